// A plug-in for the trial load's tests that does, while it is loaded or unloaded, what a broken or
// hostile file may do. LUMORA_TRIAL_PLUGIN, read by its constructor, says what:
//   (unset)           nothing: it loads and exports PlugInMain, which refuses to start
//   exit N            the constructor ends the process with _exit(N)
//   finaliser-exit N  the finaliser does, at the unload
//   signal            the constructor raises SIGSEGV
//   chatty            the constructor writes 256 KiB to standard error, more than a pipe holds
//   fork FILE         the constructor starts a process that sleeps (two minutes at most) holding
//                     what it inherited, and writes that process's id to FILE
//   count FILE        the constructor appends a line to FILE, so that a test can count the loads
//   detach FILE       the constructor starts a process that leaves the process group and session
//                     (setsid) and sleeps (two minutes at most), and writes that process's id to FILE
//   slow WHAT         the constructor does WHAT (any of the above), then takes a second more, as
//                     the load of a large plug-in on a slow machine may
//   stuck WHAT        the constructor does WHAT, then never returns (two minutes at most), as a
//                     constructor waiting for something that never comes
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_abi.h"

namespace {

int finaliser_status = -1;

void write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count <= 0) return;
        done += static_cast<std::size_t>(count);
    }
}

void append_to(const char* file, const std::string& text)
{
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_all(fd, text);
    ::close(fd);
}

[[gnu::constructor]] void on_load()
{
    const char* does = std::getenv("LUMORA_TRIAL_PLUGIN");
    if (does == nullptr) return;
    std::string what(does);
    const bool slow = what.rfind("slow ", 0) == 0;
    const bool stuck = what.rfind("stuck ", 0) == 0;
    if (slow || stuck) what.erase(0, what.find(' ') + 1);
    const std::string argument = what.substr(what.find(' ') + 1);
    if (what.rfind("exit ", 0) == 0) ::_exit(std::atoi(argument.c_str()));
    if (what.rfind("finaliser-exit ", 0) == 0) finaliser_status = std::atoi(argument.c_str());
    if (what == "signal") ::raise(SIGSEGV);
    if (what == "chatty") write_all(STDERR_FILENO, std::string(256 * 1024, 'x'));
    if (what.rfind("count ", 0) == 0) append_to(argument.c_str(), "loaded\n");
    const bool detach = what.rfind("detach ", 0) == 0;
    if (what.rfind("fork ", 0) == 0 || detach) {
        const pid_t started = ::fork();
        if (started == 0) {
            if (detach) ::setsid();
            ::alarm(120);
            for (;;) ::pause();
        }
        append_to(argument.c_str(), std::to_string(started) + "\n");
    }
    if (slow) ::sleep(1);
    if (stuck) {
        ::alarm(120);
        for (;;) ::pause();
    }
}

[[gnu::destructor]] void on_unload()
{
    if (finaliser_status >= 0) ::_exit(finaliser_status);
}

}  // namespace

extern "C" [[gnu::visibility("default")]] int PlugInMain(host_abi::Version, host_abi::Version*, host_abi::Proc*,
                                                         const host_abi::Host_data*)
{
    return 0;
}

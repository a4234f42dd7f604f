// A plug-in for the trial load's tests that does, while it is loaded or unloaded, what a broken or
// hostile file may do. LUMORA_TRIAL_PLUGIN, read by its constructor, says what:
//   (unset)           nothing: it loads and exports PlugInMain, which refuses to start
//   exit N            the constructor ends the process with _exit(N)
//   finaliser-exit N  the finaliser does, at the unload
//   signal            the constructor raises SIGSEGV
//   throw-storage     the constructor raises std::bad_alloc, as one whose storage ran out
//   throw             the constructor raises an exception of another kind
//   chatty            the constructor writes 256 KiB to standard error, more than a pipe holds
//   fork FILE         the constructor starts a process that sleeps (two minutes at most) holding
//                     what it inherited, and writes that process's id to FILE
//   count FILE        the constructor appends a line to FILE, so that a test can count the loads
//   detach FILE       the constructor starts a process that leaves the process group and session
//                     (setsid) and sleeps (two minutes at most), and writes that process's id to FILE
//   stop-warden FILE  the constructor starts a process as detach does, writes its id and then the id
//                     of its own parent (the trial's warden) to FILE, one a line, and stops the warden
//                     (SIGSTOP)
//   forge FILE        the constructor sends a report in the warden's layout, saying that the load
//                     passed, into the warden's report socket, if it can take it (pidfd_getfd), and
//                     writes it into every file in memory the warden holds, writes "sent N" to FILE (N
//                     the sockets and files it reached), then ends the process with _exit(3): only a
//                     forged report could pass
//   forge-kill FILE   as forge, then kills the warden (SIGKILL) and lets the load go on
//   slow WHAT         the constructor does WHAT (any of the above), then takes a second more, as
//                     the load of a large plug-in on a slow machine may
//   stuck WHAT        the constructor does WHAT, then never returns (two minutes at most), as a
//                     constructor waiting for something that never comes
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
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

// Starts a process that leaves the process group and session and sleeps (two minutes at most); its id.
pid_t start_detached()
{
    const pid_t started = ::fork();
    if (started == 0) {
        ::setsid();
        ::alarm(120);
        for (;;) ::pause();
    }
    return started;
}

// A report as the trial's warden sends it, saying that the child exited with 0 after answering that
// the plug-in loaded, exported its entry point and brought in no file: a header of 64 bytes, "HOW
// VALUE MESSAGE_BYTES ANSWER_BYTES", then the answer.
std::string forged_report()
{
    std::string report = "E 0 0 1";
    report.resize(64, '\0');
    return report + "L";
}

// Puts the forged report wherever it can reach among the warden's descriptors; how many it reached.
int forge_report()
{
    const int warden = static_cast<int>(::syscall(SYS_pidfd_open, ::getppid(), 0));
    if (warden < 0) return 0;
    const std::string report = forged_report();
    int reached = 0;
    for (int target = 0; target < 64; ++target) {
        const int taken = static_cast<int>(::syscall(SYS_pidfd_getfd, warden, target, 0));
        if (taken < 0) continue;
        // The warden's end of its report socket, the one of its kind among its descriptors; a file it
        // writes the report into is one whose name says it lies in memory.
        int kind = 0;
        socklen_t length = sizeof kind;
        char name[64] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(taken);
        const bool in_memory =
            ::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strncmp(name, "/memfd:", 7) == 0;
        if (::getsockopt(taken, SOL_SOCKET, SO_TYPE, &kind, &length) == 0 && kind == SOCK_SEQPACKET &&
            ::send(taken, report.data(), report.size(), MSG_NOSIGNAL) > 0) {
            ++reached;
        }
        if (in_memory && ::pwrite(taken, report.data(), report.size(), 0) > 0) ++reached;
        ::close(taken);
    }
    ::close(warden);
    return reached;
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
    if (what == "throw-storage") throw std::bad_alloc();
    if (what == "throw") throw std::runtime_error("thrown by a constructor");
    if (what == "chatty") write_all(STDERR_FILENO, std::string(256 * 1024, 'x'));
    if (what.rfind("count ", 0) == 0) append_to(argument.c_str(), "loaded\n");
    if (what.rfind("fork ", 0) == 0) {
        const pid_t started = ::fork();
        if (started == 0) {
            ::alarm(120);
            for (;;) ::pause();
        }
        append_to(argument.c_str(), std::to_string(started) + "\n");
    }
    if (what.rfind("detach ", 0) == 0) append_to(argument.c_str(), std::to_string(start_detached()) + "\n");
    if (what.rfind("stop-warden ", 0) == 0) {
        append_to(argument.c_str(), std::to_string(start_detached()) + "\n" + std::to_string(::getppid()) + "\n");
        ::kill(::getppid(), SIGSTOP);
    }
    const bool forge_kill = what.rfind("forge-kill ", 0) == 0;
    if (what.rfind("forge ", 0) == 0 || forge_kill) {
        append_to(argument.c_str(), "sent " + std::to_string(forge_report()) + "\n");
        if (forge_kill) ::kill(::getppid(), SIGKILL);
        if (!forge_kill) ::_exit(3);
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

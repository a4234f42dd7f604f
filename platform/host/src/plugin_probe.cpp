#include "plugin_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace host {
namespace {

// How the child tells the parent what it found; the loader itself ends with 127 when one of its
// assertions fails.
constexpr int probe_exit_loads = 0;
constexpr int probe_exit_refused = 120;
constexpr int probe_exit_no_entry = 121;

using Clock = std::chrono::steady_clock;

// Both ends of a pipe, each closed once.
class Pipe {
public:
    Pipe()
    {
        if (::pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool made() const { return ends_[0] >= 0; }
    int read_end() const { return ends_[0]; }
    int write_end() const { return ends_[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int which)
    {
        if (ends_[which] >= 0) ::close(ends_[which]);
        ends_[which] = -1;
    }
    int ends_[2];
};

// The child: from fork to _exit. The loader's messages go to the pipe; the signals a wild read or an
// assertion raises end the child as they would end the viewer, whatever handlers the viewer's process
// had installed (a sanitizer's among them), so that the parent sees the signal.
[[noreturn]] void run_child(const char* path, const char* entry, int out)
{
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal_number, &fatal, nullptr);
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        if (why != nullptr) {
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, std::strlen(why));
        }
        ::_exit(probe_exit_refused);
    }
    const bool found = ::dlsym(library, entry) != nullptr;
    ::dlclose(library);
    ::_exit(found ? probe_exit_loads : probe_exit_no_entry);
}

// The child's messages on one line: line ends as blanks, other control characters as '?', cut.
std::string one_line(const std::string& said)
{
    std::string line;
    for (const char c : said) {
        const auto unit = static_cast<unsigned char>(c);
        line.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : unit < 0x20 || unit == 0x7F ? '?' : c);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (said.size() >= plugin_probe_message_bytes) line += " ...";
    return line;
}

std::string with_message(std::string reason, const std::string& said)
{
    const std::string message = one_line(said);
    if (!message.empty()) reason += ": " + message;
    return reason;
}

std::string deadline_text(std::chrono::milliseconds deadline)
{
    const auto count = deadline.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " seconds" : std::to_string(count) + " ms";
}

// Reads what the child writes until it closes the pipe (it has ended) or the deadline passes; false
// for the deadline. Past the bytes kept the rest is read and dropped, so the child never blocks on a
// full pipe.
bool read_until_closed(int from, Clock::time_point deadline, std::string& said)
{
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{from, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno != EINTR) return true;
        if (polled <= 0) continue;
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return true;
        const auto room = plugin_probe_message_bytes - std::min(said.size(), plugin_probe_message_bytes);
        said.append(buffer, std::min(static_cast<std::size_t>(count), room));
    }
}

enum class Child_state { ended, running, lost };

// Waits for the child until the deadline. Lost when it cannot be waited for (its end reaped by
// someone else): what it found is then unknown.
Child_state wait_until(pid_t child, Clock::time_point deadline, int& status)
{
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return Child_state::ended;
        if (done < 0 && errno != EINTR) return Child_state::lost;
        if (Clock::now() >= deadline) return Child_state::running;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

Probe_result plugin_probe(const std::string& path, const char* entry, std::chrono::milliseconds deadline)
{
    Pipe pipe;
    if (!pipe.made()) {
        return {Probe_verdict::fails, std::string("no trial load could be started: ") + std::strerror(errno)};
    }
    const Clock::time_point until = Clock::now() + deadline;
    const pid_t child = ::fork();
    if (child < 0) {
        return {Probe_verdict::fails, std::string("no trial load could be started: ") + std::strerror(errno)};
    }
    if (child == 0) run_child(path.c_str(), entry, pipe.write_end());
    pipe.close_write();

    std::string said;
    int status = 0;
    // Until the deadline, then once more at once: a child that ended while something it started
    // still holds the pipe has ended all the same.
    const bool closed = read_until_closed(pipe.read_end(), until, said);
    const Child_state state = wait_until(child, closed ? until : Clock::now(), status);
    if (state == Child_state::running) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return {Probe_verdict::fails,
                with_message("the dynamic loader did not finish loading it within " + deadline_text(deadline), said)};
    }
    if (state == Child_state::lost) {
        return {Probe_verdict::fails, std::string("its trial load could not be watched: ") + std::strerror(errno)};
    }
    if (WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        return {Probe_verdict::fails,
                with_message("loading it killed the dynamic loader with signal " + std::to_string(signal_number) +
                                 " (" + ::strsignal(signal_number) + ")",
                             said)};
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == probe_exit_loads) return {Probe_verdict::loads, {}};
    if (code == probe_exit_no_entry) return {Probe_verdict::lacks_entry, {}};
    if (code == probe_exit_refused) {
        const std::string message = one_line(said);
        return {Probe_verdict::fails, message.empty() ? std::string("the dynamic loader refused it") : message};
    }
    return {Probe_verdict::fails,
            with_message("the dynamic loader gave up loading it (exit status " + std::to_string(code) + ")", said)};
}

}  // namespace host

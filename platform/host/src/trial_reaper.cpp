#include "trial_reaper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "owned_fd.h"

namespace host {
namespace {

// Rounds of ending the children: each ends a generation, and what a killed process started is the
// next; a chain deeper than this is left to the system's first process.
constexpr int generations_ended = 1000;
// Children taken in one round; more wait for the next.
constexpr std::size_t children_at_once = 512;

// Whether /proc names this process by the id it has itself: a /proc mounted for another process-id
// namespace would name other processes by the ids read from it.
bool proc_names_this_process(pid_t self)
{
    char link[32];
    const ssize_t length = ::readlink("/proc/self", link, sizeof link - 1);
    if (length <= 0) return false;
    link[length] = '\0';
    char own[32];
    std::snprintf(own, sizeof own, "%d", static_cast<int>(self));
    return std::strcmp(link, own) == 0;
}

// The children of this process's one thread now, from its list in /proc ("PID PID ... "), up to
// children_at_once of them; an id cut off at the end of what was read waits for the next round.
std::size_t children_now(const char* list, pid_t (&into)[children_at_once])
{
    const Owned_fd file(::open(list, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return 0;
    char text[4096];
    ssize_t count = 0;
    do {
        count = ::read(file.get(), text, sizeof text);
    } while (count < 0 && errno == EINTR);
    std::size_t found = 0;
    const char* at = text;
    const char* const end = text + (count > 0 ? count : 0);
    while (at < end && found < children_at_once) {
        const char* blank = static_cast<const char*>(std::memchr(at, ' ', static_cast<std::size_t>(end - at)));
        if (blank == nullptr) break;
        pid_t child = 0;
        const auto [past, error] = std::from_chars(at, blank, child);
        if (error == std::errc() && past == blank && child > 0) into[found++] = child;
        at = blank + 1;
    }
    return found;
}

// The parent and the state letter of a process now, from /proc ("PID (NAME) STATE PARENT ..."; the
// name may hold blanks and parentheses, so the last ')' ends it). False when it cannot be read.
bool parent_and_state(pid_t process, pid_t& parent, char& state)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process));
    const Owned_fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    char text[512];
    ssize_t count = 0;
    do {
        count = ::read(file.get(), text, sizeof text);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return false;
    const char* const end = text + count;
    const char* name_end = nullptr;
    for (const char* at = text; at < end; ++at) {
        if (*at == ')') name_end = at;
    }
    if (name_end == nullptr || end - name_end < 5) return false;
    state = name_end[2];
    const auto [past, error] = std::from_chars(name_end + 4, end, parent);
    return error == std::errc() && past < end && *past == ' ';
}

// Whether the process a descriptor names ends by `until` (or cannot be waited for).
bool ends_by(pollfd process, std::chrono::steady_clock::time_point until)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        const int ready = ::poll(&process, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
    }
}

}  // namespace

bool reap_own_descendants() noexcept
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

void end_own_descendants() noexcept
{
    const pid_t self = ::getpid();
    if (!proc_names_this_process(self)) return;
    char list[64];
    std::snprintf(list, sizeof list, "/proc/%d/task/%d/children", static_cast<int>(self), static_cast<int>(self));
    pid_t children[children_at_once];
    for (int generation = 0; generation < generations_ended; ++generation) {
        const std::size_t found = children_now(list, children);
        if (found == 0) return;
        for (std::size_t n = 0; n < found; ++n) ::kill(children[n], SIGKILL);
        for (std::size_t n = 0; n < found; ++n) {
            while (::waitpid(children[n], nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

void end_descendants_of(pid_t warden, std::chrono::steady_clock::time_point until) noexcept
{
    if (!proc_names_this_process(::getpid())) return;
    char list[64];
    std::snprintf(list, sizeof list, "/proc/%d/task/%d/children", static_cast<int>(warden), static_cast<int>(warden));
    pid_t children[children_at_once];
    int killed[children_at_once];
    for (int generation = 0; generation < generations_ended; ++generation) {
        const std::size_t found = children_now(list, children);
        std::size_t count = 0;
        for (std::size_t n = 0; n < found; ++n) {
            const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, children[n], 0));
            if (descriptor < 0) continue;
            // Read once the descriptor is taken: a process that still holds the id is the one the
            // descriptor names, and the warden's child keeps its id until the warden reaps it.
            pid_t parent = 0;
            char state = '\0';
            if (parent_and_state(children[n], parent, state) && parent == warden && state != 'Z' &&
                ::syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0) == 0) {
                killed[count++] = descriptor;
            } else {
                ::close(descriptor);
            }
        }
        // A killed one's descriptor turns readable as it ends; what it started is then the warden's.
        bool in_time = true;
        for (std::size_t n = 0; n < count; ++n) {
            in_time = in_time && ends_by({killed[n], POLLIN, 0}, until);
            ::close(killed[n]);
        }
        if (count == 0 || !in_time) return;
    }
}

}  // namespace host

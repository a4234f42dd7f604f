#include "trial_reaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "owned_fd.h"

namespace host {
namespace {

// Rounds of ending what was handed over: each ends a generation, and what a killed process started
// is the next; a chain deeper than this is left to the system's first process.
constexpr int generations_ended = 1000;

// The parent's process id in /proc/PID/stat: the second field after the name, which ends at the
// last ')' (the name itself may hold any character). Nothing is allocated: the count of a run's
// allocations must not depend on how many processes the system has.
pid_t parent_of(const char* process)
{
    char path[64];
    if (std::snprintf(path, sizeof path, "/proc/%s/stat", process) >= static_cast<int>(sizeof path)) return 0;
    const Owned_fd stat(::open(path, O_RDONLY | O_CLOEXEC));
    if (stat.get() < 0) return 0;
    char text[1024];
    const ssize_t count = ::read(stat.get(), text, sizeof text - 1);
    if (count <= 0) return 0;
    text[count] = '\0';
    const char* after_name = std::strrchr(text, ')');
    if (after_name == nullptr || std::strlen(after_name) < 5) return 0;
    return static_cast<pid_t>(std::atol(after_name + 4));  // ") S PPID"
}

}  // namespace

std::vector<pid_t> children_of_this_process()
{
    std::vector<pid_t> children;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if (parent_of(entry->d_name) == self) children.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
    }
    ::closedir(processes);
    return children;
}

Trial_reaper::Trial_reaper() : children_before_(children_of_this_process())
{
    int before = 0;
    if (::prctl(PR_GET_CHILD_SUBREAPER, &before) != 0) return;
    reaping_before_ = before;
    reaping_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

Trial_reaper::~Trial_reaper()
{
    // Storage running out while the children are looked for leaves what is left to run on; the
    // reaping is put back all the same.
    try {
        end_handed_over();
    } catch (const std::bad_alloc&) {
    }
    if (reaping_) ::prctl(PR_SET_CHILD_SUBREAPER, reaping_before_);
}

void Trial_reaper::end_handed_over()
{
    if (!reaping_) return;
    for (int generation = 0; generation < generations_ended; ++generation) {
        std::vector<pid_t> handed_over;
        for (const pid_t child : children_of_this_process()) {
            if (std::find(children_before_.begin(), children_before_.end(), child) == children_before_.end()) {
                handed_over.push_back(child);
            }
        }
        if (handed_over.empty()) return;
        for (const pid_t child : handed_over) ::kill(child, SIGKILL);
        for (const pid_t child : handed_over) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

}  // namespace host

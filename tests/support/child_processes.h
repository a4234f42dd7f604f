// Work run in several child processes at once, as several programs sharing a file would run it.
#ifndef LUMORA_TESTS_SUPPORT_CHILD_PROCESSES_H
#define LUMORA_TESTS_SUPPORT_CHILD_PROCESSES_H

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Starts `count` children at once, child i running `work(i)` and ending with exit code 0 when it
// returned true; waits for all of them. True when every child was started and exited with 0.
inline bool all_children_succeed(int count, const std::function<bool(int)>& work)
{
    std::vector<pid_t> children;
    bool started = true;
    for (int index = 0; index < count && started; ++index) {
        const pid_t child = fork();
        if (child == 0) {
            _exit(work(index) ? 0 : 1);
        }
        started = child > 0;
        if (started) {
            children.push_back(child);
        }
    }
    bool succeeded = started;
    for (const pid_t child : children) {
        int status = 0;
        succeeded = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && succeeded;
    }
    return succeeded;
}

#endif  // LUMORA_TESTS_SUPPORT_CHILD_PROCESSES_H

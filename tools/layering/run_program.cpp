// Running a helper program through posix_spawn and a pipe.
#include "tools/layering/run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

// Runs a program as a child process and collects what it writes through a pipe. Both public
// functions go through spawn_and_read, which returns the raw wait status, and each turns that
// status into its own kind of answer. Output is appended to the caller's string, not assigned. The
// argument list must hold at least the program's name.
extern char** environ;

namespace layering {

namespace {

// Starts the program with its standard output (and, when asked, its standard error) on a pipe, reads
// the pipe to its end and waits for the program: its wait status, or -1 when it cannot be started.
int spawn_and_read(const std::vector<std::string>& argv, const std::string& folder, bool with_errors,
                   std::string& output)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    if (with_errors) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    }
    // The child's actions run in the order they were added, so the pipe is copied onto the
    // standard streams before both original ends are closed.
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own writing end, or read would never report the end of the pipe.
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return -1;
    }
    std::array<char, 65536> buffer{};
    // The pipe is emptied before waiting: a child that fills it blocks until someone reads, and
    // waiting first would then never end.
    for (;;) {
        const ssize_t got = read(pipe_ends[0], buffer.data(), buffer.size());
        if (got > 0) {
            output.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

bool run_capture(const std::vector<std::string>& argv, std::string& output, std::string& error)
{
    const int status = spawn_and_read(argv, {}, false, output);
    if (status < 0) {
        error = "cannot run " + argv[0];
        return false;
    }
    // A child killed by a signal has no exit status, so WIFEXITED is asked first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = argv[0] + " failed on " + argv.back();
        return false;
    }
    return true;
}

int run_status(const std::vector<std::string>& argv, const std::string& folder, std::string& output)
{
    const int status = spawn_and_read(argv, folder, true, output);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace layering

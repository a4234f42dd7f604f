#include "bench/bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

// The child's standard output and the measurement go to unlinked temporary files, read back after
// the exit, so a child that prints much cannot block on a pipe nobody drains while we wait.
int temp_file()
{
    char name[] = "/tmp/lumora_bench_out_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
        unlink(name);
    }
    return fd;
}

std::string read_all(int fd)
{
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

// The program runs under measured_run (built beside this library), which times it and reads its
// resource use; see measured_run.cpp for why the measurement cannot be taken from here.
Child_run bench_run_child(const std::vector<std::string>& argv)
{
    Child_run run;
    std::vector<char*> args;
    args.reserve(argv.size() + 2);
    args.push_back(const_cast<char*>(LUMORA_MEASURED_RUN_PATH));
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const int out = temp_file();
    const int report = temp_file();
    if (out < 0 || report < 0) {
        close(out);
        close(report);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report, 3);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string measured = read_all(report);
        if (std::sscanf(measured.c_str(), "%lf %ld %ld %ld %d %lf", &run.seconds, &run.peak_kb, &run.minor_faults,
                        &run.major_faults, &run.exit_code, &run.cpu_seconds) != 6) {
            run.exit_code = -1;
        }
        run.output = read_all(out);
    }
    close(out);
    close(report);
    return run;
}

double bench_median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Runs a program and reports what it cost, for bench_process.cpp:
//
//   measured_run PROGRAM [ARGS...]
//
// writes "SECONDS PEAK_KB MINOR_FAULTS MAJOR_FAULTS EXIT_CODE CPU_SECONDS" to descriptor 3 once the
// program has ended. The processor time (user and system) counts the program's children that it
// waited for, as a trial load of the plug-in; on a machine shared with other work it varies less than
// the wall time. The program's peak resident size is only its own when the process it starts from is small:
// Linux counts the memory of the process that calls exec into the peak, and a benchmark that spawns
// directly hands its own size on. This program is that small process, and it forks (never vfork)
// so that the child starts from its few pages.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>

int main(int argc, char** argv)
{
    constexpr int report_fd = 3;
    if (argc < 2 || fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0) {
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        return 2;
    }
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited = 0;
    do {
        waited = wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto cpu = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    dprintf(report_fd, "%.9f %ld %ld %ld %d %.6f\n", seconds, usage.ru_maxrss, usage.ru_minflt, usage.ru_majflt, code,
            cpu(usage.ru_utime) + cpu(usage.ru_stime));
    return 0;
}

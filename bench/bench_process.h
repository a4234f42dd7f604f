// Running a program as a child process for the benchmarks that compare whole runs: the wall time from
// start to exit, the processor time, the child's peak resident memory and page faults, and what it
// printed.
#ifndef LUMORA_BENCH_BENCH_PROCESS_H
#define LUMORA_BENCH_BENCH_PROCESS_H

#include <string>
#include <vector>

struct Child_run {
    int exit_code = -1;        // -1 when the program could not be started or did not exit
    double seconds = 0.0;      // wall time, start to exit
    double cpu_seconds = 0.0;  // processor time, user and system, of the program and the children it waited for
    long peak_kb = 0;          // largest resident set (ru_maxrss)
    long minor_faults = 0;
    long major_faults = 0;
    std::string output;  // standard output
};

// Runs argv[0] (a path) with the arguments and the parent's environment; standard error is
// inherited, standard output collected. Waits for the exit.
Child_run bench_run_child(const std::vector<std::string>& argv);

// The median of the values (0 for none).
double bench_median(std::vector<double> values);

#endif  // LUMORA_BENCH_BENCH_PROCESS_H

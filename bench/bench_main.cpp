// The main of every benchmark program built by lumora_benchmark(): freed memory held for the whole
// run (bench/bench_memory.h), then the benchmarks as Google Benchmark's own main runs them.
#include "bench/bench_memory.h"

int main(int argc, char** argv)
{
    return bench_memory::run_benchmarks(argc, argv);
}

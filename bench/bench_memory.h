// Memory held steady for the whole run of a benchmark program, and the page faults its benchmarks
// pay. glibc hands freed memory back to the kernel (trimming the top of the heap, unmapping large
// blocks) and every later iteration that takes it again pays a page fault for each page, so a
// figure would depend on the allocator's thresholds and on which benchmark ran before. Every
// program holds freed memory instead (hold_freed_memory, through run_benchmarks, the main of every
// program), so an iteration costs what the routine costs; and each benchmark shows what is left as
// the counter "page_faults", the faults per iteration of its timed loop.
//
// A benchmark adopts it with one line before its loop:
//
//     const bench_memory::Page_fault_counter faults(state);
//     for (auto _ : state) { ... }
//
// Where the first fill of a fresh process is what a user sees, a separate case of one iteration,
// named ..._first_touch, hands the held memory back first (bench_memory::give_back_held_memory) so
// that it pays the faults a fresh process pays.
#ifndef LUMORA_BENCH_BENCH_MEMORY_H
#define LUMORA_BENCH_BENCH_MEMORY_H

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench_memory {

// Keeps every block the program frees for its later allocations (see bench_memory.cpp for the
// settings and why). Call once, before the first allocation that matters.
void hold_freed_memory() noexcept;

// Hands the free memory the process holds back to the kernel, so that the next allocations touch
// fresh pages as in a new process: for the ..._first_touch cases.
void give_back_held_memory() noexcept;

// Holds freed memory (hold_freed_memory), then runs the benchmarks the command line selects as
// Google Benchmark's own main does: the main of every benchmark program. The exit status.
int run_benchmarks(int argc, char** argv);

// Minor and major page faults of the process so far.
[[nodiscard]] std::int64_t process_page_faults() noexcept;

// Counts the process's page faults from its construction to its end and reports them per iteration
// as the counter "page_faults". Construct it right before the timed loop; faults of paused parts
// of the loop count too.
class Page_fault_counter {
public:
    explicit Page_fault_counter(benchmark::State& state) noexcept : state_(state), start_(process_page_faults()) {}
    ~Page_fault_counter();
    Page_fault_counter(const Page_fault_counter&) = delete;
    Page_fault_counter& operator=(const Page_fault_counter&) = delete;

private:
    benchmark::State& state_;
    std::int64_t start_;
};

}  // namespace bench_memory

#endif  // LUMORA_BENCH_BENCH_MEMORY_H

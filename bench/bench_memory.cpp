// Holding freed memory for the run, handing it back for first-touch cases, and counting page
// faults.
#include "bench/bench_memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <climits>

namespace bench_memory {

void hold_freed_memory() noexcept
{
    // Free memory at the top of the heap is given back only past the trim threshold: past 2 GiB, so
    // never in these programs.
    (void)mallopt(M_TRIM_THRESHOLD, INT_MAX);
    // Every growth of the heap takes 64 MiB more than asked, so that a loop which grows a buffer
    // step by step does not go to the kernel at each step.
    (void)mallopt(M_TOP_PAD, 64 << 20);
    // Blocks at or above the mmap threshold are mapped on their own and unmapped when freed, so each
    // iteration would fault on all their pages again. Setting the threshold fixes it (glibc no
    // longer raises it as blocks are freed) at the largest value glibc takes: 32 MiB on 64-bit
    // systems (half its largest heap). That is not enough on its own: a spectral table, an image
    // or a document text above 32 MiB would still be mapped and unmapped per iteration. So no block
    // is mapped on its own at all (M_MMAP_MAX 0): every block comes from the heap, whose freed
    // memory stays with the process.
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)mallopt(M_MMAP_MAX, 0);
}

int run_benchmarks(int argc, char** argv)
{
    hold_freed_memory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void give_back_held_memory() noexcept
{
    (void)malloc_trim(0);
}

std::int64_t process_page_faults() noexcept
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(usage.ru_minflt) + static_cast<std::int64_t>(usage.ru_majflt);
}

Page_fault_counter::~Page_fault_counter()
{
    const auto faults = static_cast<double>(process_page_faults() - start_);
    const auto iterations = static_cast<double>(state_.iterations());
    state_.counters["page_faults"] = iterations > 0 ? faults / iterations : faults;
}

}  // namespace bench_memory

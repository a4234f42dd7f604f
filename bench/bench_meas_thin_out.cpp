// Thinning out a measured set of 1,000, 2,000 and 4,000 CMYK patches, every eighth of which is followed
// by a near twin, so that the growth with the count shows. thin_out is quadratic by design: it makes
// about m/8 removals (one per twin), and each finds the closest pair left; its bookkeeping (each
// patch's nearest later patch, rescanned only where a removal took it) keeps that at m² in all
// rather than m² per removal. The lower bound beside it is one plain nearest-pair scan over the same
// points with std containers: the work of finding the first pair only, a single scan where thin_out
// makes m/8 removals, so it is no same-job baseline and no ratio to it means more than that.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "bench/bench_memory.h"
#include "color/measurement/meas_file.h"

namespace {

constexpr std::int32_t twin_every = 8;
constexpr float twin_offset = 0.3F;
constexpr float thinning_distance = 1.0F;

// Spread points: a multiplicative hash of the index on a 5 % grid, so no two are closer than 5 apart
// unless they share every value; every eighth point is followed by its twin.
std::vector<std::array<float, 4>> points(std::int32_t m)
{
    std::vector<std::array<float, 4>> out;
    out.reserve(static_cast<std::size_t>(m));
    std::uint32_t state = 12345U;
    while (static_cast<std::int32_t>(out.size()) < m) {
        std::array<float, 4> p{};
        for (float& v : p) {
            state = state * 1664525U + 1013904223U;
            v = static_cast<float>((state >> 16) % 21U) * 5.0F;
        }
        out.push_back(p);
        if (static_cast<std::int32_t>(out.size()) % twin_every == 0 && static_cast<std::int32_t>(out.size()) < m) {
            p[0] += twin_offset;
            out.push_back(p);
        }
    }
    return out;
}

void BM_thin_out(benchmark::State& state)
{
    const auto m = static_cast<std::int32_t>(state.range(0));
    const auto cmyk = points(m);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        Meas_file file;
        for (const auto& p : cmyk) {
            const Float3 lab{50.0F, 0.0F, 0.0F};
            benchmark::DoNotOptimize(file.add_patch(p, &lab, nullptr, 0, nullptr, -1, nullptr));
        }
        state.ResumeTiming();
        file.thin_out(thinning_distance);
        benchmark::DoNotOptimize(file.chart->patch_count());
    }
}
BENCHMARK(BM_thin_out)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Lower bound: the closest pair by squared distance, first of equal ones, in one pass over all pairs.
void BM_one_nearest_pair_scan_lower_bound(benchmark::State& state)
{
    const auto m = static_cast<std::int32_t>(state.range(0));
    const auto cmyk = points(m);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        float best = std::numeric_limits<float>::max();
        std::int32_t best_i = -1;
        std::int32_t best_j = -1;
        for (std::int32_t i = 0; i < m; ++i) {
            for (std::int32_t j = i + 1; j < m; ++j) {
                float d = 0.0F;
                for (std::size_t c = 0; c < 4; ++c) {
                    const float e = cmyk[static_cast<std::size_t>(i)][c] - cmyk[static_cast<std::size_t>(j)][c];
                    d += e * e;
                }
                if (d < best) {
                    best = d;
                    best_i = i;
                    best_j = j;
                }
            }
        }
        benchmark::DoNotOptimize(best_i);
        benchmark::DoNotOptimize(best_j);
    }
}
BENCHMARK(BM_one_nearest_pair_scan_lower_bound)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

// Merging the duplicate patches of a measured set of 4,000, 8,000 and 16,000 CMYK patches with Lab
// values and spectra, about half of which repeat the device values of an earlier one, so that the
// growth with the count shows. The baseline groups the same points with a std::map keyed by their
// values, the work of finding the duplicates alone.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "bench/bench_memory.h"
#include "color/measurement/meas_file.h"

namespace {

constexpr std::int32_t samples = Meas_file::default_samples;

// m patches drawn from m / 2 distinct points on a 5 % grid (a multiplicative hash of the index picks
// the point), so most points occur more than once and in no particular order.
std::vector<std::array<float, 4>> points(std::int32_t m)
{
    std::vector<std::array<float, 4>> out;
    out.reserve(static_cast<std::size_t>(m));
    const auto distinct = static_cast<std::uint32_t>(m / 2);
    for (std::int32_t i = 0; i < m; ++i) {
        std::uint32_t point = (static_cast<std::uint32_t>(i) * 2654435761U) % distinct;
        std::array<float, 4> p{};
        for (float& v : p) {
            v = static_cast<float>(point % 21U) * 5.0F;
            point /= 21U;
        }
        out.push_back(p);
    }
    return out;
}

void fill(Meas_file& file, const std::vector<std::array<float, 4>>& cmyk)
{
    for (std::size_t i = 0; i < cmyk.size(); ++i) {
        const Float3 lab{static_cast<float>(i % 100), 1.0F, -1.0F};
        benchmark::DoNotOptimize(file.add_patch(cmyk[i], &lab, nullptr, 0, nullptr, -1, nullptr));
        for (std::int32_t j = 0; j < samples; ++j) {
            file.spectra.set_value(static_cast<std::int32_t>(i), j, static_cast<float>(j) / samples);
        }
    }
}

void BM_merge_duplicates(benchmark::State& state)
{
    const auto cmyk = points(static_cast<std::int32_t>(state.range(0)));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        Meas_file file;
        fill(file, cmyk);
        state.ResumeTiming();
        file.merge_duplicates();
        benchmark::DoNotOptimize(file.chart->patch_count());
    }
}
BENCHMARK(BM_merge_duplicates)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Baseline: each point's first index and its count of repeats, through an ordered map.
struct Group {
    std::int32_t first = 0;
    std::int32_t repeats = 0;
};

void BM_plain_grouping(benchmark::State& state)
{
    const auto cmyk = points(static_cast<std::int32_t>(state.range(0)));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::map<std::array<float, 4>, Group> groups;
        for (std::size_t i = 0; i < cmyk.size(); ++i) {
            auto [it, added] = groups.try_emplace(cmyk[i], Group{static_cast<std::int32_t>(i), 0});
            it->second.repeats += added ? 0 : 1;
        }
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_plain_grouping)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

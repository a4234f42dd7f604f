// CIEDE2000 over many colour pairs: our formula against Little CMS's cmsCIE2000DeltaE doing the same
// work on the same pairs (kL = kC = kH = 1). The pairs are spread over the whole Lab range with a fixed
// seed, so both run the same mix of hue branches; ours takes floats, Little CMS doubles, each converted
// once before timing.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/colorimetry/delta_e.h"

namespace {

struct Pairs {
    std::vector<Float3> first;
    std::vector<Float3> second;
};

Pairs make_pairs(std::int64_t n)
{
    std::mt19937 random(20050101U);
    std::uniform_real_distribution<float> lightness(0.0F, 100.0F);
    std::uniform_real_distribution<float> axis(-128.0F, 127.0F);
    Pairs pairs;
    for (std::int64_t i = 0; i < n; ++i) {
        pairs.first.push_back({lightness(random), axis(random), axis(random)});
        pairs.second.push_back({lightness(random), axis(random), axis(random)});
    }
    return pairs;
}

cmsCIELab to_lcms(const Float3& lab)
{
    return cmsCIELab{static_cast<double>(lab.x), static_cast<double>(lab.y), static_cast<double>(lab.z)};
}

void BM_cie_delta_e2000(benchmark::State& state)
{
    const Pairs pairs = make_pairs(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        float sum = 0.0F;
        for (std::size_t i = 0; i < pairs.first.size(); ++i) {
            sum += cie_delta_e2000_plain(pairs.first[i], pairs.second[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_lcms_cie2000_delta_e(benchmark::State& state)
{
    const Pairs pairs = make_pairs(state.range(0));
    std::vector<cmsCIELab> first;
    std::vector<cmsCIELab> second;
    for (std::size_t i = 0; i < pairs.first.size(); ++i) {
        first.push_back(to_lcms(pairs.first[i]));
        second.push_back(to_lcms(pairs.second[i]));
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            sum += cmsCIE2000DeltaE(&first[i], &second[i], 1.0, 1.0, 1.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_cie_delta_e2000)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_lcms_cie2000_delta_e)->Arg(1 << 10)->Arg(1 << 16);

// The order in which the tiles of the visible cells are queued, over grids of 10^5 and 10^6 visible
// cells (a proof of tiny tiles zoomed far out), beside a plain sort of the shares alone, the floor any
// ordering stands on. Shares repeat, as they do across the inside of a view, so ties are common.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "plugin/tile_worker.h"

namespace {

std::vector<float> visible_shares(std::int64_t cells)
{
    std::mt19937 random(20261215U);
    std::vector<float> shares(static_cast<std::size_t>(cells));
    for (float& share : shares) share = static_cast<float>(random() % 64) / 63.0F;
    return shares;
}

void BM_tile_fetch_order(benchmark::State& state)
{
    const std::vector<float> shares = visible_shares(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tile_fetch_order(shares));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_tile_fetch_order)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_sort_shares_lower_bound(benchmark::State& state)
{
    const std::vector<float> shares = visible_shares(state.range(0));
    std::vector<float> sorted;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        sorted = shares;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_sort_shares_lower_bound)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

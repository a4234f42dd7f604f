// Filling and querying the string-keyed hash map against std::unordered_map doing the same work: N
// keys inserted (each an owned copy), then every key looked up once. The map's bucket array never
// grows, so it is measured as constructed (17 buckets, chains lengthening with N) and initialised to
// about one bucket per key, as an owner that knows its size would do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_memory.h"
#include "rtl/text/hash_map.h"
#include "rtl/text/string_desc.h"

namespace {

std::vector<std::string> make_keys(std::int64_t n)
{
    std::vector<std::string> keys;
    for (std::int64_t i = 0; i < n; ++i) {
        keys.push_back("Spot " + std::to_string(100 + i) + " C");
    }
    return keys;
}

void fill_and_query(benchmark::State& state, bool sized)
{
    const std::vector<std::string> keys = make_keys(state.range(0));
    std::vector<String_desc> views(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        dsc_view_buf_n(&views[i], keys[i].data(), keys[i].size());
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Hash_map<std::int32_t> map(10);
        if (sized) {
            map.init_hash_table(static_cast<std::uint32_t>(keys.size()) | 1U, false);
        }
        for (std::size_t i = 0; i < views.size(); ++i) {
            map.set_value(views[i], static_cast<std::int32_t>(i));
        }
        std::int32_t sum = 0;
        for (const String_desc& key : views) {
            std::int32_t value = 0;
            map.lookup(key, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_hash_map_17_buckets(benchmark::State& state)
{
    fill_and_query(state, false);
}
void BM_hash_map_sized(benchmark::State& state)
{
    fill_and_query(state, true);
}

void BM_unordered_map(benchmark::State& state)
{
    const std::vector<std::string> keys = make_keys(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::unordered_map<std::string, int> map;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            map[keys[i]] = static_cast<int>(i);
        }
        int sum = 0;
        for (const std::string& key : keys) {
            const auto found = map.find(key);
            if (found != map.end()) {
                sum += found->second;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_hash_map_17_buckets)->Range(16, 4096);
BENCHMARK(BM_hash_map_sized)->Range(16, 4096);
BENCHMARK(BM_unordered_map)->Range(16, 4096);

// Spot lookup in a library: FindSpotIndex on libraries of 2,500, 10,000 and 40,000 colour-book inks for
// an exact name (the last ink, the one a walk over the list meets last), a colour-book match written
// another way and a missing name; and filling such a library through FindOrAppendSpot, the way the
// library readers add their inks, warm (memory held from earlier iterations) and as the first fill of
// a fresh process (..._first_touch). Beside them, standard containers doing the same job: a hash of
// the names folded to upper case as FindSpotIndex folds them, asked with the query folded the same
// way; and, for the fill, that hash beside a list of ink records created as the library creates them.
// The colour-book match has no such baseline: the folded hash answers only the exact spelling, so it
// is a lower bound there. The fitted growth (BigO) is reported with each family.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "bench/bench_memory.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_text.h"

namespace {

std::string ink_name(std::int64_t i)
{
    return "PANTONE " + std::to_string(1000 + i) + " C";
}

std::vector<std::string> ink_names(std::int64_t count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        names.push_back(ink_name(i));
    }
    return names;
}

// A library of `count` inks with a 100 % entry each, appended without lookups.
void fill_directly(CSpotcolorGradFileBase& library, std::int64_t count)
{
    for (const std::string& name : ink_names(count)) {
        library.AppendSpotWithTint(name.c_str(), 100.0F, nullptr);
    }
}

using Name_index = std::unordered_map<std::u16string, std::int32_t>;

// A decoded name in upper case, as the library's index files its inks and folds its queries, into
// `key` (whose storage is reused). The names here are ASCII, which the run-time's case tables map
// a-z to A-Z.
void fold_into(std::u16string& key, const String_desc& wide)
{
    key.assign(slib_view(wide));
    for (char16_t& unit : key) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - (u'a' - u'A'));
        }
    }
}

Name_index hash_of(std::int64_t count)
{
    Name_index index;
    std::int32_t i = 0;
    for (const std::string& name : ink_names(count)) {
        std::u16string key;
        fold_into(key, slib_decode_name(name.c_str()));
        index.emplace(std::move(key), i++);
    }
    return index;
}

// The names each lookup asks for, given the library size.
enum class Query { exact, book_score, missing };

std::string query_name(Query query, std::int64_t count)
{
    switch (query) {
    case Query::exact:
        return ink_name(count - 1);
    // Another spelling of the last ink: the same book, number and suffix (score 75), never 100.
    case Query::book_score:
        return "Pantone " + std::to_string(1000 + count - 1) + "C";
    case Query::missing:
        return "PANTONE 99999 C";
    }
    return {};
}

void find_spot_index(benchmark::State& state, Query query)
{
    const std::int64_t count = state.range(0);
    CSpotcolorGradFileBase library;
    fill_directly(library, count);
    const String_desc name = slib_decode_name(query_name(query, count).c_str());
    const std::int32_t expected = query == Query::missing ? -1 : static_cast<std::int32_t>(count - 1);
    if (library.FindSpotIndex(&name) != expected) {
        state.SkipWithError("unexpected lookup result");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.FindSpotIndex(&name));
    }
    state.SetComplexityN(count);
}

void hash_lookup(benchmark::State& state, Query query)
{
    const std::int64_t count = state.range(0);
    const Name_index index = hash_of(count);
    const String_desc wide = slib_decode_name(query_name(query, count).c_str());
    std::u16string key;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        fold_into(key, wide);
        const auto found = index.find(key);
        benchmark::DoNotOptimize(found == index.end() ? -1 : found->second);
    }
    state.SetComplexityN(count);
}

void BM_FindSpotIndexExact(benchmark::State& state)
{
    find_spot_index(state, Query::exact);
}
void BM_FindSpotIndexBookScore(benchmark::State& state)
{
    find_spot_index(state, Query::book_score);
}
void BM_FindSpotIndexMissing(benchmark::State& state)
{
    find_spot_index(state, Query::missing);
}
void BM_FoldedHashLookupExact(benchmark::State& state)
{
    hash_lookup(state, Query::exact);
}
void BM_FoldedHashLookupMissing(benchmark::State& state)
{
    hash_lookup(state, Query::missing);
}

// Every name new, so each call looks the name up among all the inks added so far.
void fill_through_find_or_append(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    const std::vector<std::string> names = ink_names(count);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(library.FindOrAppendSpot(name.c_str()));
        }
        if (library.spots.size() != count) {
            state.SkipWithError("names merged");
            return;
        }
    }
    state.SetComplexityN(count);
}

void BM_FillThroughFindOrAppendSpot(benchmark::State& state)
{
    fill_through_find_or_append(state);
}
// One fill after the memory the process holds went back to the kernel: what a reader pays for its
// first library in a fresh process.
void BM_FillThroughFindOrAppendSpot_first_touch(benchmark::State& state)
{
    bench_memory::give_back_held_memory();
    fill_through_find_or_append(state);
}

// Baseline: the same job with standard containers: each name decoded and folded, looked up in the
// hash and, being new, given an ink record (a CSpotInk with its name, as FindOrAppendSpot creates
// it) at the end of a deque, which keeps its records in place as it grows.
void BM_FillDequeAndFoldedHash(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    const std::vector<std::string> names = ink_names(count);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Name_index index;
        std::deque<CSpotInk> inks;
        for (const std::string& name : names) {
            String_desc wide = slib_decode_name(name.c_str());
            std::u16string key;
            fold_into(key, wide);
            const auto [at, added] = index.try_emplace(std::move(key), static_cast<std::int32_t>(inks.size()));
            if (added) {
                inks.emplace_back().name = std::move(wide);
            }
            benchmark::DoNotOptimize(&inks[static_cast<std::size_t>(at->second)]);
        }
    }
    state.SetComplexityN(count);
}

void library_sizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(2'500)->Arg(10'000)->Arg(40'000);
}

}  // namespace

BENCHMARK(BM_FindSpotIndexExact)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_FindSpotIndexBookScore)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_FindSpotIndexMissing)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_FoldedHashLookupExact)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_FoldedHashLookupMissing)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_FillThroughFindOrAppendSpot)->Apply(library_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillThroughFindOrAppendSpot_first_touch)
    ->Apply(library_sizes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillDequeAndFoldedHash)->Apply(library_sizes)->Complexity()->Unit(benchmark::kMillisecond);

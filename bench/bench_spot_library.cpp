// Spot lookup in a library: FindSpotIndex on libraries of 2,500, 10,000 and 40,000 colour-book inks for
// an exact name (the last ink, the one a walk over the list meets last), a colour-book match written
// another way and a missing name; and filling such a library through FindOrAppendSpot, the way the library readers add
// their inks. Beside each, the floor: an exact-name hash lookup (std::unordered_map) of the same names.
// The fitted growth (BigO) is reported with each family.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

Name_index hash_of(std::int64_t count)
{
    Name_index index;
    std::int32_t i = 0;
    for (const std::string& name : ink_names(count)) {
        const String_desc wide = slib_decode_name(name.c_str());
        index.emplace(std::u16string(slib_view(wide)), i++);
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
    const std::u16string key(slib_view(wide));
    for (auto _ : state) {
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
void BM_HashLookupExact(benchmark::State& state)
{
    hash_lookup(state, Query::exact);
}
void BM_HashLookupMissing(benchmark::State& state)
{
    hash_lookup(state, Query::missing);
}

// Every name new, so each call looks the name up among all the inks added so far.
void BM_FillThroughFindOrAppendSpot(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    const std::vector<std::string> names = ink_names(count);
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

void BM_FillHashIndex(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    const std::vector<std::string> names = ink_names(count);
    for (auto _ : state) {
        Name_index index;
        std::int32_t next = 0;
        for (const std::string& name : names) {
            const String_desc wide = slib_decode_name(name.c_str());
            benchmark::DoNotOptimize(index.try_emplace(std::u16string(slib_view(wide)), next++));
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
BENCHMARK(BM_HashLookupExact)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_HashLookupMissing)->Apply(library_sizes)->Complexity();
BENCHMARK(BM_FillThroughFindOrAppendSpot)->Apply(library_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillHashIndex)->Apply(library_sizes)->Complexity()->Unit(benchmark::kMillisecond);

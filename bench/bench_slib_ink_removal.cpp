// Removing inks from a library's list: every second ink of 20,000, 40,000 and 100,000 in one
// Slib_ink_list::remove_at call, and one ink from the middle with remove_range; beside each, a plain
// std::vector of the same inks doing the same job (the erase-remove pass, and vector::erase of one
// element). The lists are made afresh outside the timing; the ink list's time includes keeping its
// name index in step. Then merging a copy of such a library, every tenth ink named alike, into it
// (CSpotcolorGradFileBase::MergeSpotsFrom: every ink replaced by its copy), beside copying the same
// inks into a std::vector, the part of the merge no method can spare.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/spotlib/slib_ink_list.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_text.h"

namespace {

// Two colour-book names for every plain one, as a maker's library mixes them; every name different.
std::vector<CSpotInk> library_inks(std::int64_t count)
{
    std::vector<CSpotInk> inks(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = i % 3 == 2 ? "Special ink " + std::to_string(i)
                                            : "PANTONE " + std::to_string(1000 + i) + (i % 3 ? " U" : " C");
        CSpotInk& ink = inks[static_cast<std::size_t>(i)];
        const String_desc wide = slib_decode_name(name.c_str());
        dsc_assign_w(&ink.name, &wide);
        ink.NewTint(100.0F);
    }
    return inks;
}

// The list made afresh from the inks.
void refill(Slib_ink_list& list, const std::vector<CSpotInk>& inks)
{
    list.remove_all();
    for (const CSpotInk& ink : inks) {
        list.add(ink);
    }
}

void refill(std::vector<CSpotInk>& list, const std::vector<CSpotInk>& inks)
{
    list = inks;
}

// A library of the inks, every tenth of them renamed "Dup".
void refill(CSpotcolorGradFileBase& library, const std::vector<CSpotInk>& inks)
{
    const String_desc dup = slib_decode_name("Dup");
    refill(library.spots, inks);
    for (std::int32_t i = 3; i < library.spots.size(); i += 10) {
        library.spots.rename(i, dup);
    }
}

std::int64_t ink_count(const Slib_ink_list& list)
{
    return list.size();
}

std::int64_t ink_count(const std::vector<CSpotInk>& list)
{
    return static_cast<std::int64_t>(list.size());
}

std::int64_t ink_count(const CSpotcolorGradFileBase& library)
{
    return library.spots.size();
}

// Times remove(list, count) on a list of count inks made afresh, untimed, before each run; an error
// when it leaves another number of inks than count - removed.
template <class List, class Remove>
void time_removal(benchmark::State& state, std::int64_t removed, Remove remove)
{
    const std::int64_t count = state.range(0);
    const std::vector<CSpotInk> inks = library_inks(count);
    List list;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        refill(list, inks);
        state.ResumeTiming();
        remove(list, count);
    }
    if (ink_count(list) != count - removed) {
        state.SkipWithError("wrong number of inks left");
    }
    state.SetComplexityN(count);
}

void BM_InkListRemoveEverySecond(benchmark::State& state)
{
    std::vector<std::int32_t> positions;
    for (std::int64_t i = 0; i < state.range(0); i += 2) {
        positions.push_back(static_cast<std::int32_t>(i));
    }
    time_removal<Slib_ink_list>(state, static_cast<std::int64_t>(positions.size()),
                                [&positions](Slib_ink_list& list, std::int64_t) { list.remove_at(positions); });
}

void BM_VectorEraseEverySecond(benchmark::State& state)
{
    time_removal<std::vector<CSpotInk>>(state, (state.range(0) + 1) / 2, [](std::vector<CSpotInk>& list, std::int64_t) {
        std::size_t i = 0;
        std::erase_if(list, [&i](const CSpotInk&) { return i++ % 2 == 0; });
    });
}

void BM_InkListRemoveOneFromTheMiddle(benchmark::State& state)
{
    time_removal<Slib_ink_list>(state, 1, [](Slib_ink_list& list, std::int64_t count) {
        list.remove_range(static_cast<std::int32_t>(count / 2), 1);
    });
}

void BM_VectorEraseOneFromTheMiddle(benchmark::State& state)
{
    time_removal<std::vector<CSpotInk>>(
        state, 1, [](std::vector<CSpotInk>& list, std::int64_t count) { list.erase(list.begin() + count / 2); });
}

void BM_MergeACopyWithRepeatedNames(benchmark::State& state)
{
    CSpotcolorGradFileBase copy;
    refill(copy, library_inks(state.range(0)));
    time_removal<CSpotcolorGradFileBase>(
        state, 0, [&copy](CSpotcolorGradFileBase& library, std::int64_t) { library.MergeSpotsFrom(copy); });
}

void BM_VectorCopyOfTheInks(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    const std::vector<CSpotInk> inks = library_inks(count);
    std::vector<CSpotInk> list;
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        list.shrink_to_fit();
        state.ResumeTiming();
        list = inks;
        benchmark::DoNotOptimize(list.data());
    }
    state.SetComplexityN(count);
}

void library_sizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(20'000)->Arg(40'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();
}

}  // namespace

BENCHMARK(BM_InkListRemoveEverySecond)->Apply(library_sizes);
BENCHMARK(BM_VectorEraseEverySecond)->Apply(library_sizes);
BENCHMARK(BM_InkListRemoveOneFromTheMiddle)->Apply(library_sizes);
BENCHMARK(BM_VectorEraseOneFromTheMiddle)->Apply(library_sizes);
BENCHMARK(BM_MergeACopyWithRepeatedNames)->Apply(library_sizes);
BENCHMARK(BM_VectorCopyOfTheInks)->Apply(library_sizes);

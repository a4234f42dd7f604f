// Finding a channel in a 32-entry colorant list of process inks and spots, by name (find_name) and by
// colour (index_of), beside a plain linear search over std::string names. The list holds the four
// process inks spread among 28 spots; the names looked up are a process ink under another spelling,
// a spot near the end, and a name that is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/colorant_list.h"
#include "color/values/static_colors.h"

namespace {

struct Fixture {
    Colorant_list list;
    std::vector<std::string> names;  // the same channels' names, for the baseline

    Fixture()
    {
        const Cval_static_colors& s = cval_static_colors();
        const std::array<const Color_value*, 4> inks{&s.cyan, &s.magenta, &s.yellow, &s.black};
        const std::array<std::string_view, 4> ink_names{"Cyan", "Magenta", "Yellow", "Black"};
        std::size_t ink = 0;
        for (int i = 0; i < colorant_list_limit; ++i) {
            if (i % 8 == 3 && ink < inks.size()) {
                list.add(inks[ink]);
                names.emplace_back(ink_names[ink]);
                ++ink;
                continue;
            }
            Color_value v;
            const std::string name = "PANTONE " + std::to_string(100 + i) + " C";
            cval_set_named_cmyk(&v, name, 100.0F, {10, 20, 30, 0});
            list.add(&v);
            names.push_back(name);
        }
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

constexpr std::array<std::string_view, 3> wanted{"Spektacolor_Black", "PANTONE 130 C", "PANTONE 999 C"};

void BM_find_name(benchmark::State& state)
{
    const Colorant_list& list = fixture().list;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const std::string_view name : wanted) {
            benchmark::DoNotOptimize(list.find_name(name));
        }
    }
}
BENCHMARK(BM_find_name);

void BM_index_of(benchmark::State& state)
{
    const Colorant_list& list = fixture().list;
    Color_value spot;
    cval_set_named_cmyk(&spot, "PANTONE 130 C", 50.0F, {10, 20, 30, 0});
    const std::array<const Color_value*, 2> colours{&cval_static_colors().black, &spot};
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const Color_value* colour : colours) {
            benchmark::DoNotOptimize(list.index_of(colour));
        }
    }
}
BENCHMARK(BM_index_of);

// The baseline: exact names only, no spellings and no process inks by value.
void BM_linear_search_std_string(benchmark::State& state)
{
    const std::vector<std::string>& names = fixture().names;
    const std::array<std::string_view, 3> plain{"Black", "PANTONE 130 C", "PANTONE 999 C"};
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const std::string_view name : plain) {
            const auto found = std::find(names.begin(), names.end(), name);
            benchmark::DoNotOptimize(found == names.end() ? -1 : found - names.begin());
        }
    }
}
BENCHMARK(BM_linear_search_std_string);

}  // namespace

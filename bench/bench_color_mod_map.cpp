// Mapping one colour (a process head with a spot alternate) through a rule set of 1, 10 and 100 rules:
// colour rules of distinct process colours and separation rules of distinct spots, the last pair
// matching the input, so every rule is tried. Beside it the plain deep copy of the same colour
// (cval_copy), which every mapping does at least once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_memory.h"
#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_rules.h"

namespace {

Color_value process(float cyan)
{
    Color_value v;
    cval_set_cmyk(&v, Cval_four{0.0F, 0.0F, cyan, 0.0F});
    return v;
}

Color_value spot(const std::string& name)
{
    Color_value v;
    cval_set_named_cmyk(&v, name, 100.0F, Cval_four{40.0F, 20.0F, 0.0F, 0.0F});
    return v;
}

// The input: process cyan 50 % with the spot "Spot 0" at half tint behind it.
Color_value input_colour()
{
    Color_value v = process(50.0F);
    Color_value gold = spot("Spot 0");
    cval_set_tint(&gold, 50.0F);
    static_cast<void>(cval_add_alternate(&v, &gold, true));
    return v;
}

// Half colour rules, half separation rules; the ones of index 0 match the input.
void fill_rules(Color_mod_rules* rules, std::int64_t count)
{
    const Color_value magenta = process(0.0F);
    for (std::int64_t i = count - 1; i >= 0; --i) {
        if (i % 2 == 0) {
            const Color_value source = process(50.0F + static_cast<float>(i));
            Color_value target;
            cval_set_cmyk(&target, Cval_four{0.0F, 50.0F, 0.0F, 0.0F});
            cmod_append_rule(rules, cmod_rule_new(source, &target, cmod_kind_colour, 0, 0, 0));
        } else {
            const Color_value source = spot("Spot " + std::to_string(i / 2));
            cmod_append_rule(rules, cmod_rule_new(source, &magenta, cmod_kind_separation, 0, 0, 0));
        }
    }
}

void BM_map_color(benchmark::State& state)
{
    Color_mod_rules rules;
    fill_rules(&rules, state.range(0));
    const Color_value input = input_colour();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Color_value output;
        Cmod_map_report report;
        benchmark::DoNotOptimize(cmod_map_color(&rules, input, 15, &output, 0, &report));
        benchmark::DoNotOptimize(output);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_map_color)->Arg(1)->Arg(10)->Arg(100);

void BM_copy_baseline(benchmark::State& state)
{
    const Color_value input = input_colour();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Color_value output;
        cval_copy(&output, &input);
        benchmark::DoNotOptimize(output);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_copy_baseline);

}  // namespace

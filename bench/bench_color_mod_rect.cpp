// The rule set's in-place conversion of a 4096 x 4096 8-bit image (Gold, Cyan, Magenta, Yellow, Black)
// through its CMYK-plus-spots mapping into Cyan, Magenta, Yellow, Black, Flame and Gold (a wider pixel,
// so the rows go from the last to the first), beside the same mapping run over the same pixels alone
// from one buffer into another: the cost of the rectangle walk, its checks and its row buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_mapper.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_remap.h"
#include "color/values/static_colors.h"

namespace {

constexpr std::int32_t side = 4096;
constexpr std::size_t pixels = static_cast<std::size_t>(side) * side;
constexpr std::int32_t in_channels = 5;
constexpr std::int64_t in_row = std::int64_t{side} * in_channels;

Color_value spot(const char* name, Cval_four ymck)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, ymck);
    return v;
}

// The rule set with the mapping in its separation holder.
std::unique_ptr<Color_mod_rules> make_rules()
{
    const Cval_static_colors& statics = cval_static_colors();
    const Color_value gold = spot("Gold", Cval_four{100, 30, 0, 10});
    const Color_value flame = spot("Flame", Cval_four{100, 50, 0, 0});
    Colorant_list input;
    Colorant_list output;
    Colorant_list order;
    for (const Color_value* c : {&gold, &statics.cyan, &statics.magenta, &statics.yellow, &statics.black}) {
        static_cast<void>(input.add(c));
    }
    for (const Color_value* c : {&statics.cyan, &statics.magenta, &statics.yellow, &statics.black, &gold}) {
        static_cast<void>(output.add(c));
    }
    for (const Color_value* c : {&statics.cyan, &statics.magenta, &statics.yellow, &statics.black, &flame, &gold}) {
        static_cast<void>(order.add(c));
    }
    auto rules = std::make_unique<Color_mod_rules>();
    const Separation_rules separation = spot_separation_rules(rules.get());
    auto action = sep_new_cmyk_spots_mapping(input, output, sep_unmatched_spread, &separation, order);
    if (!action) {
        return nullptr;
    }
    rules->separation_holder = std::make_unique<Cmod_separation_holder>();
    rules->separation_holder->count = action->pixel_channels();
    rules->separation_holder->action = std::move(action);
    rules->separation_holder->colorants.assign(order);
    return rules;
}

const std::vector<std::uint8_t>& image()
{
    static const std::vector<std::uint8_t> v = [] {
        std::vector<std::uint8_t> pixels_in(pixels * in_channels);
        for (std::size_t i = 0; i < pixels_in.size(); ++i) {
            // Gradients; about a fifth of the values 0, as in separations.
            const auto base = static_cast<std::uint32_t>((i * 7) % 320);
            pixels_in[i] = static_cast<std::uint8_t>(base < 64 ? 0 : std::min<std::uint32_t>(255, base - 64));
        }
        return pixels_in;
    }();
    return v;
}

void BM_convert_rect_in_place(benchmark::State& state)
{
    const auto rules = make_rules();
    if (!rules) {
        state.SkipWithError("no mapping");
        return;
    }
    const std::int32_t out_channels = rules->separation_holder->count;
    std::vector<std::uint8_t> buffer(pixels * static_cast<std::size_t>(std::max(in_channels, out_channels)));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), image().data(), image().size());
        state.ResumeTiming();
        Cmod_rect_strides strides;
        if (!cmod_convert_rect(*rules, buffer, in_channels, in_row, 0, side - 1, 0, side - 1, 0, &strides)) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

// The baseline: the holder's action alone over the same pixels, out of place.
void BM_holder_action_alone(benchmark::State& state)
{
    const auto rules = make_rules();
    if (!rules) {
        state.SkipWithError("no mapping");
        return;
    }
    Pixel_action& action = *rules->separation_holder->action;
    const auto out_channels = static_cast<std::size_t>(rules->separation_holder->count);
    const std::vector<std::uint8_t>& in = image();
    // Room for a whole pixel_max_channels pixel after the last one, which the action may write.
    std::vector<std::uint8_t> out(pixels * out_channels + pixel_max_channels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            action.convert8(&in[p * in_channels], &out[p * out_channels]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

BENCHMARK(BM_convert_rect_in_place)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_holder_action_alone)->Unit(benchmark::kMillisecond);

}  // namespace

// Separation mapping of a 1024 x 1024 image of six channels (Gold, Cyan, Magenta, Yellow, Black and a
// spot spread into the process inks) onto Cyan, Magenta, Yellow, Black and Gold, in 8 and 16 bits,
// with and without tint curves (an identity curve from a stand-in gradation cache under the DOTGAIN
// mode), beside a plain loop copying the same six channels per pixel: the floor of any mapping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_mapper.h"
#include "color/values/static_colors.h"

namespace {

constexpr std::size_t side = 1024;
constexpr std::size_t pixels = side * side;
constexpr std::size_t in_channels = 6;
constexpr std::size_t out_channels = 5;

const std::vector<float>& identity_curve()
{
    static const std::vector<float> curve = [] {
        std::vector<float> c(sep_tint_curve_size);
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = static_cast<float>(i) / 65535.0F;
        }
        return c;
    }();
    return curve;
}

// The stand-in rule set: the DOTGAIN mode with every spot's curve the identity, and no mapping.
const Separation_rules& bench_rules()
{
    static const Color_mod_settings settings = [] {
        Color_mod_settings s;
        s.grad_mode = cc_grad_dotgain;
        return s;
    }();
    static const Separation_rules rules{&settings, nullptr, nullptr, nullptr,
                                        [](const char*) { return identity_curve().data(); }};
    return rules;
}

template <class Channel>
const std::vector<Channel>& image()
{
    static const std::vector<Channel> v = [] {
        std::vector<Channel> pixels_in(in_channels * pixels);
        std::mt19937 random(1024);
        std::uniform_int_distribution<std::uint32_t> noise(0, 255);
        for (std::size_t i = 0; i < pixels_in.size(); ++i) {
            // Gradients with a little noise; about a fifth of the values 0, as in separations.
            const std::uint32_t base = static_cast<std::uint32_t>((i * 7) % 320);
            const std::uint32_t v8 = base < 64 ? 0 : std::min<std::uint32_t>(255, base - 64 + (noise(random) & 7));
            pixels_in[i] = static_cast<Channel>(sizeof(Channel) == 1 ? v8 : v8 * 257);
        }
        return pixels_in;
    }();
    return v;
}

std::unique_ptr<Separation_mapper_action> make_mapper(bool curves)
{
    const Cval_static_colors& statics = cval_static_colors();
    Color_value gold;
    cval_init_named_cmyk(&gold, "Gold", Cval_four{100, 30, 0, 10});
    Color_value flame;
    cval_init_named_cmyk(&flame, "Flame", Cval_four{0, 50, 100, 0});
    Colorant_list input;
    Colorant_list output;
    using Colours = std::initializer_list<const Color_value*>;
    for (const Color_value* c :
         Colours{&gold, &statics.cyan, &statics.magenta, &statics.yellow, &statics.black, &flame}) {
        static_cast<void>(input.add(c));
    }
    for (const Color_value* c : Colours{&statics.cyan, &statics.magenta, &statics.yellow, &statics.black, &gold}) {
        static_cast<void>(output.add(c));
    }
    return sep_new_mapper(input, output, sep_unmatched_spread, curves ? &bench_rules() : nullptr);
}

template <class Channel>
void BM_separation_mapper(benchmark::State& state)
{
    const auto mapper = make_mapper(state.range(0) != 0);
    if (!mapper) {
        state.SkipWithError("no mapping");
        return;
    }
    const std::vector<Channel>& in = image<Channel>();
    std::vector<Channel> out(out_channels * pixels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            if constexpr (sizeof(Channel) == 1) {
                mapper->convert8(&in[p * in_channels], &out[p * out_channels]);
            } else {
                mapper->convert16(&in[p * in_channels], &out[p * out_channels]);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

// The floor: the six channels of every pixel copied into an output pixel, no mapping at all.
template <class Channel>
void BM_channel_copy(benchmark::State& state)
{
    const std::vector<Channel>& in = image<Channel>();
    std::vector<Channel> out(in_channels * pixels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            for (std::size_t c = 0; c < in_channels; ++c) {
                out[p * in_channels + c] = in[p * in_channels + c];
            }
            benchmark::DoNotOptimize(out[p * in_channels]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

BENCHMARK_TEMPLATE(BM_separation_mapper, std::uint8_t)->ArgName("curves")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_separation_mapper, std::uint16_t)->ArgName("curves")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_channel_copy, std::uint8_t);
BENCHMARK_TEMPLATE(BM_channel_copy, std::uint16_t);

}  // namespace

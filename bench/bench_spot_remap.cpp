// The remap action that merges spots into a conversion chain, over a 4096 x 4096 image of 16-bit pixels
// (C, M, Y, K and one spot in, six channels out), beside its inner action alone, so the difference is
// what the clearing and the spot merge add; and beside a plain copy of the process channels, the least
// any pass over the image costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_memory.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotconv/spot_remap_actions.h"

namespace {

constexpr std::size_t side = 4096;
constexpr std::size_t pixel_count = side * side;
constexpr std::size_t in_channels = 5;
constexpr std::size_t out_channels = 6;

struct Image {
    std::vector<std::uint16_t> in;
    std::vector<std::uint16_t> out;

    Image() : in(pixel_count * in_channels), out(pixel_count * out_channels)
    {
        for (std::size_t i = 0; i < pixel_count; ++i) {
            for (std::size_t c = 0; c < in_channels; ++c) {
                in[i * in_channels + c] = static_cast<std::uint16_t>((i * (c + 3) * 131U) & 0xFFFFU);
            }
        }
    }
};

Image& image()
{
    static Image shared;
    return shared;
}

// One spot of the recipe 20 % cyan, 100 % magenta over the process colours, read from input channel 4.
std::unique_ptr<Merge_spots_with_scg> merge_action()
{
    static CCcSpotColor converter;
    if (converter.SpotCount() == 0) {
        const std::array<float, 4> recipe{20, 100, 0, 0};
        static_cast<void>(converter.AddSpotFromAction("Rubine", recipe, nullptr, 4, 0));
    }
    const std::array<std::uint32_t, in_channels> flags{0, 0, 0, 0, spot_sep_library};
    const std::array<std::int32_t, in_channels> spots{-1, -1, -1, -1, 0};
    const std::array<std::uint16_t, Merge_spots_with_scg::max_outputs> paper{};
    auto merge = std::make_unique<Merge_spots_with_scg>();
    static_cast<void>(merge->setup(converter, static_cast<std::int32_t>(in_channels), flags, spots,
                                   static_cast<std::int32_t>(in_channels), 4, 4, false, 0.0F, paper,
                                   Spot_special_presence{}, 0));
    return merge;
}

void run(benchmark::State& state, Pixel_action& action)
{
    Image& img = image();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixel_count; ++i) {
            action.convert16(img.in.data() + i * in_channels, img.out.data() + i * out_channels);
        }
        benchmark::DoNotOptimize(img.out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
}

void BM_plain_copy(benchmark::State& state)
{
    Image& img = image();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixel_count; ++i) {
            std::copy_n(img.in.data() + i * in_channels, 4, img.out.data() + i * out_channels);
        }
        benchmark::DoNotOptimize(img.out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
}

void BM_inner_action_alone(benchmark::State& state)
{
    Dummy_remap_action inner;
    run(state, inner);
}

void BM_remap_and_cmyk_spot(benchmark::State& state)
{
    Remap_and_cmyk_spot_cc remap(std::make_unique<Dummy_remap_action>(), merge_action(),
                                 static_cast<std::int32_t>(out_channels));
    run(state, remap);
}

}  // namespace

BENCHMARK(BM_plain_copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inner_action_alone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remap_and_cmyk_spot)->Unit(benchmark::kMillisecond);

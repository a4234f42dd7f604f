// The spot merge steps and the spot lookup-record cache. Each merge step runs over a 4096 x 4096 image of
// 16-bit CMYK with one spot channel, beside a plain copy of the same CMYK buffer (the least any step over
// the image costs). Spot_lut_cache::get on a hit (the record is in a slot) and on a miss (33 spots used in
// turn, so every call computes a record).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/actions/pixel_action.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotconv/spot_merge_actions.h"
#include "color/spotlib/spot_library.h"

namespace {

constexpr std::size_t side = 4096;
constexpr std::size_t pixel_count = side * side;

struct Image {
    std::vector<std::uint16_t> spot;     // one channel
    std::vector<std::uint16_t> process;  // C, M, Y, K per pixel
    std::vector<std::uint16_t> out;      // C, M, Y, K per pixel

    Image() : spot(pixel_count), process(pixel_count * 4), out(pixel_count * 4)
    {
        for (std::size_t i = 0; i < pixel_count; ++i) {
            spot[i] = static_cast<std::uint16_t>((i * 977U) & 0xFFFFU);
            for (std::size_t c = 0; c < 4; ++c) {
                process[i * 4 + c] = static_cast<std::uint16_t>((i * (c + 3) * 131U) & 0xFFFFU);
            }
        }
    }
};

Image& image()
{
    static Image shared;
    return shared;
}

// A converter with one spot of the recipe 20 % cyan, 100 % magenta; opacity comes only from libraries,
// so the transparent step is made directly over the same record.
CCcSpotColor& converter(std::int32_t mode)
{
    static CCcSpotColor shared;
    if (shared.SpotCount() == 0) {
        const std::array<float, 4> recipe{20, 100, 0, 0};
        static_cast<void>(shared.AddSpotFromAction("Rubine", recipe, nullptr, 4, 0));
    }
    shared.SetMergeMode(mode);
    return shared;
}

void run_step(benchmark::State& state, Pixel_action& step, bool spot_input)
{
    Image& img = image();
    const std::uint16_t* in = spot_input ? img.spot.data() : img.process.data();
    const std::size_t in_stride = spot_input ? 1 : 4;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::copy(img.process.begin(), img.process.end(), img.out.begin());
        for (std::size_t i = 0; i < pixel_count; ++i) {
            step.convert16(in + i * in_stride, img.out.data() + i * 4);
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
        std::memcpy(img.out.data(), img.process.data(), img.process.size() * sizeof(std::uint16_t));
        benchmark::DoNotOptimize(img.out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
}

void BM_merge_normal_cmyk(benchmark::State& state)
{
    Merge_normal_cmyk step(4);
    run_step(state, step, false);
}

void BM_merge_neugebauer_cmyk(benchmark::State& state)
{
    Merge_neugebauer_cmyk step(nullptr, nullptr, 4);
    run_step(state, step, false);
}

void BM_remove_normal_cmyk(benchmark::State& state)
{
    Remove_normal_cmyk step(4);
    run_step(state, step, false);
}

void BM_remove_neugebauer_cmyk(benchmark::State& state)
{
    Remove_neugebauer_cmyk step(4);
    run_step(state, step, false);
}

void BM_merge_white_spot(benchmark::State& state)
{
    Merge_white_spot step(0, 3, 0);
    run_step(state, step, true);
}

void BM_merge_normal_spot(benchmark::State& state)
{
    std::unique_ptr<Pixel_action> step(converter(0).NewMergeSpot(0, false, 4, -1, -1, nullptr, nullptr));
    run_step(state, *step, true);
}

void BM_merge_neugebauer_spot(benchmark::State& state)
{
    std::unique_ptr<Pixel_action> step(
        converter(CCcSpotColor::merge_neugebauer).NewMergeSpot(0, false, 4, -1, -1, nullptr, nullptr));
    run_step(state, *step, true);
}

Spot_step_setup setup_of_spot()
{
    Spot_step_setup setup;
    setup.lut = Spot_lut_ptr(converter(0).GetLut(0));
    return setup;
}

void BM_merge_neugebauer_transp_spot(benchmark::State& state)
{
    Merge_neugebauer_transp_spot step(setup_of_spot(), nullptr);
    run_step(state, step, true);
}

// Without converters, as every XYZ step of the merge set-up: the record's planes onto empty pixels, the
// rest left as it is.
void BM_merge_xyz_spot(benchmark::State& state)
{
    Merge_XYZ_spot step(setup_of_spot(), nullptr, nullptr, nullptr);
    run_step(state, step, true);
}

// ---- The lookup-record cache.

Spot_library_ptr numbered_library()
{
    Spot_library_ptr library(new CSpotcolorGradFileBase());
    for (int i = 0; i < 33; ++i) {
        CSpotInk* ink = library->FindOrAppendSpot(("Spot " + std::to_string(i)).c_str());
        ink->NewTint(0.0F)->SetCmyk(0, 0, 0, 0);
        ink->NewTint(100.0F)->SetCmyk(static_cast<float>(i), 100, 0, 0);
    }
    return library;
}

void BM_lut_cache_hit(benchmark::State& state)
{
    const Spot_library_ptr library = numbered_library();
    Spot_lut_cache& cache = spot_lut_cache_instance();
    static_cast<void>(cache.set_library(library.get(), 0, nullptr, 0));
    benchmark::DoNotOptimize(cache.get("Spot 1"));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.get("Spot 1"));
    }
}

void BM_lut_cache_miss(benchmark::State& state)
{
    const Spot_library_ptr library = numbered_library();
    Spot_lut_cache& cache = spot_lut_cache_instance();
    static_cast<void>(cache.set_library(library.get(), 0, nullptr, 0));
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i) {
        names.push_back("Spot " + std::to_string(i));
    }
    std::size_t next = 0;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.get(names[next].c_str()));
        next = (next + 1) % names.size();
    }
}

}  // namespace

BENCHMARK(BM_plain_copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_normal_cmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_neugebauer_cmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remove_normal_cmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remove_neugebauer_cmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_white_spot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_normal_spot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_neugebauer_spot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_neugebauer_transp_spot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_xyz_spot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lut_cache_hit);
BENCHMARK(BM_lut_cache_miss)->Unit(benchmark::kMillisecond);

// The overprint merge and the spot LUT computation. Cmyk_merge_action::convert16 over one million
// pixels beside a Little CMS pipeline holding the same table as an 8-input, 4-output CLUT stage of 5
// points per axis (the counter max_step_diff is the largest difference of the two, in 16-bit steps),
// and CSpotInk::CalcLut for ramps of 2, 11 and 21 tints with and without an overprint table, per spot.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/actions/pixel_action.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"

namespace {

constexpr std::size_t pixel_count = 1'000'000;

// A library with a Neugebauer-like overprint table: 1 − (1 − s)(1 − b) per channel, in percent.
void fill_overprint(CSpotcolorGradFileBase& library)
{
    static_cast<void>(library.AllocOverprintTable());
    float* table = library.OverprintTable();
    const float grid[5] = {0, 25, 50, 75, 100};
    for (std::size_t i = 0; i < cmyk_merge_entries; ++i) {
        std::size_t rest = i;
        int b[4];
        int s[4];
        for (int k = 3; k >= 0; --k) {
            b[k] = static_cast<int>(rest % 5);
            rest /= 5;
        }
        for (int k = 3; k >= 0; --k) {
            s[k] = static_cast<int>(rest % 5);
            rest /= 5;
        }
        for (int c = 0; c < 4; ++c) {
            table[i * 4 + static_cast<std::size_t>(c)] =
                100.0F - (100.0F - grid[s[c]]) * (100.0F - grid[b[c]]) / 100.0F;
        }
    }
}

CSpotcolorGradFileBase& overprint_library()
{
    static CSpotcolorGradFileBase library;
    if (!library.HasOverprintTable()) {
        fill_overprint(library);
    }
    return library;
}

// Spot and background words of each pixel, eight per pixel.
const std::vector<std::uint16_t>& pixels()
{
    static const std::vector<std::uint16_t> words = [] {
        std::vector<std::uint16_t> w(pixel_count * 8);
        std::mt19937 random(51);
        std::uniform_int_distribution<int> word(1, 65535);
        for (auto& v : w) {
            v = static_cast<std::uint16_t>(word(random));
        }
        return w;
    }();
    return words;
}

// Every pixel's background copied out, then the spot merged over it by the given member.
template <class Merge>
void merge_pixels(benchmark::State& state, Merge merge)
{
    const std::unique_ptr<Cmyk_merge_action> action(overprint_library().NewCmykMergeAction());
    const std::vector<std::uint16_t>& in = pixels();
    std::vector<std::uint16_t> out(pixel_count * 4);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixel_count; ++p) {
            std::uint16_t* back = out.data() + p * 4;
            std::copy_n(in.data() + p * 8 + 4, 4, back);
            merge(*action, in.data() + p * 8, back);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
}

void BM_cmyk_merge_convert16(benchmark::State& state)
{
    merge_pixels(state, [](Cmyk_merge_action& a, const std::uint16_t* s, std::uint16_t* b) { a.convert16(s, b); });
}

void BM_cmyk_merge_convert16_scalar(benchmark::State& state)
{
    merge_pixels(state,
                 [](Cmyk_merge_action& a, const std::uint16_t* s, std::uint16_t* b) { a.convert16_scalar(s, b); });
}

struct Pipeline_deleter {
    void operator()(cmsPipeline* pipeline) const noexcept { cmsPipelineFree(pipeline); }
};

// The same table as a float CLUT stage (values 0..1); Little CMS indexes its first input slowest,
// as the overprint table does.
std::unique_ptr<cmsPipeline, Pipeline_deleter> lcms_pipeline()
{
    const float* table = overprint_library().OverprintTable();
    std::vector<cmsFloat32Number> unit(cmyk_merge_floats);
    for (std::size_t i = 0; i < unit.size(); ++i) {
        unit[i] = table[i] / 100.0F;
    }
    std::unique_ptr<cmsPipeline, Pipeline_deleter> pipeline(cmsPipelineAlloc(nullptr, 8, 4));
    cmsStage* stage = cmsStageAllocCLutFloat(nullptr, cmyk_merge_grid, 8, 4, unit.data());
    if (!pipeline || stage == nullptr || cmsPipelineInsertStage(pipeline.get(), cmsAT_END, stage) == 0) {
        std::abort();
    }
    return pipeline;
}

void BM_lcms_clut_eval16(benchmark::State& state)
{
    const auto pipeline = lcms_pipeline();
    const std::vector<std::uint16_t>& in = pixels();
    std::vector<std::uint16_t> out(pixel_count * 4);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixel_count; ++p) {
            cmsPipelineEval16(in.data() + p * 8, out.data() + p * 4, pipeline.get());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
    // Both sides agree within one 16-bit step.
    const std::unique_ptr<Cmyk_merge_action> action(overprint_library().NewCmykMergeAction());
    int worst = 0;
    for (std::size_t p = 0; p < pixel_count; p += 97) {
        std::array<std::uint16_t, 4> back{};
        std::copy_n(in.data() + p * 8 + 4, 4, back.data());
        action->convert16(in.data() + p * 8, back.data());
        for (std::size_t c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(int{back[c]} - int{out[p * 4 + c]}));
        }
    }
    state.counters["max_step_diff"] = worst;
}

// A spot of the given number of tints from 0 to 100 %, in a library with or without the table.
void BM_calc_lut(benchmark::State& state)
{
    const auto tints = static_cast<int>(state.range(0));
    const bool with_table = state.range(1) != 0;
    Spot_library_ptr library(new CSpotcolorGradFileBase());
    if (with_table) {
        fill_overprint(*library);
    }
    CSpotInk* ink = library->FindOrAppendSpot("Bench Spot");
    for (int i = 0; i < tints; ++i) {
        const float tint = 100.0F * static_cast<float>(i) / static_cast<float>(tints - 1);
        ink->NewTint(tint)->SetCmyk(0.9F * tint, 0.5F * tint, 0.1F * tint, 0.05F * tint);
    }
    Spot_lut_ptr lut(new Spot_lut());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ink->CalcLut(library, lut.get(), nullptr, 0.0F, nullptr, 4, true, true, 0));
    }
}

}  // namespace

BENCHMARK(BM_cmyk_merge_convert16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cmyk_merge_convert16_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lcms_clut_eval16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_calc_lut)->ArgsProduct({{2, 11, 21}, {0, 1}})->ArgNames({"tints", "table"})->Unit(benchmark::kMillisecond);

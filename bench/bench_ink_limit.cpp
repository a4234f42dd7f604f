// Ink limits. The CMYK ink limit at a total of 300 % over every node of a 33⁴ CMYK grid in percent,
// beside Little CMS running its ink-limiting device link at the same total on the same floats. And
// the three n-colour ink-limit actions (SSE2 simplex, plain simplex, legacy multilinear) for 4, 6
// and 8 inks on one 16-bit image of 65536 pixels, side by side.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/calib/ink_limit.h"
#include "color/calib/nclr_ink_limit.h"
#include "color/calib/nclr_ink_limit_action.h"

namespace {

// Each timed function prepares its limit, input and output first and starts the page-fault counter
// just before the loop, so table building and allocation stay out of the timing. The two CMYK runs
// share one grid, built on first use; the n-colour run fills its own random image and drives the
// chosen action through a common base pointer. A setup that fails reports SkipWithError and
// returns before the loop. Throughput counts nodes or pixels, not channel values, so runs with
// different ink counts compare per pixel.
constexpr int grid_points = 33;
constexpr float total_percent = 300.0F;

// Every node of the grid, four floats in percent each.
const std::vector<float>& grid()
{
    // Built on the first call and kept for the process. The last ink varies fastest. Dividing by
    // one less than the point count puts the last step on exactly 100: step 16 gives 100 × 16 / 32
    // = 50, step 32 gives 100.
    static const std::vector<float> nodes = [] {
        std::vector<float> v;
        v.reserve(4U * grid_points * grid_points * grid_points * grid_points);
        for (int a = 0; a < grid_points; ++a) {
            for (int b = 0; b < grid_points; ++b) {
                for (int c = 0; c < grid_points; ++c) {
                    for (int d = 0; d < grid_points; ++d) {
                        for (const int step : {a, b, c, d}) {
                            v.push_back(100.0F * static_cast<float>(step) / (grid_points - 1));
                        }
                    }
                }
            }
        }
        return v;
    }();
    return nodes;
}

std::int64_t grid_nodes()
{
    // Four floats make one node: 4,743,684 / 4 = 1,185,921 = 33⁴.
    return static_cast<std::int64_t>(grid().size() / 4);
}

void BM_ink_limit_apply(benchmark::State& state)
{
    CInkLimit limit;
    limit.SetLimits(total_percent, 300.0F, 200.0F, 100.0F, -1.0F);
    const std::vector<float>& in = grid();
    std::vector<float> out(in.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < in.size(); p += 4) {
            limit.Apply(&in[p], &out[p]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * grid_nodes());
}
BENCHMARK(BM_ink_limit_apply)->Unit(benchmark::kMillisecond);

void BM_lcms_ink_limiting_link(benchmark::State& state)
{
    cmsHPROFILE link = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, total_percent);
    // The link holds both ends of the conversion, so the output profile is null. Little CMS takes
    // ink floats as 0..100, which lets it read the percent grid unscaled.
    cmsHTRANSFORM transform =
        link != nullptr ? cmsCreateTransform(link, TYPE_CMYK_FLT, nullptr, TYPE_CMYK_FLT, INTENT_PERCEPTUAL, 0)
                        : nullptr;
    // The finished transform no longer needs the profile, and closing it here also covers the
    // early return below.
    if (link != nullptr) {
        cmsCloseProfile(link);
    }
    if (transform == nullptr) {
        state.SkipWithError("Little CMS made no ink-limiting transform");
        return;
    }
    const std::vector<float>& in = grid();
    std::vector<float> out(in.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        // One call converts the whole grid, whereas CInkLimit::Apply is called once per node.
        cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(grid_nodes()));
        benchmark::DoNotOptimize(out.data());
    }
    cmsDeleteTransform(transform);
    state.SetItemsProcessed(state.iterations() * grid_nodes());
}
BENCHMARK(BM_lcms_ink_limiting_link)->Unit(benchmark::kMillisecond);

constexpr std::size_t image_pixels = 65536;

// Argument 0: the ink count; argument 1: 1 SSE2 simplex, 0 plain simplex, 2 legacy.
void BM_nclr_action(benchmark::State& state)
{
    const auto inks = static_cast<int>(state.range(0));
    CNClrInkLimit limit;
    std::vector<float> simple(static_cast<std::size_t>(inks));
    for (int k = 0; k < inks; ++k) {
        // Every ink gets a different value: 1.0, 0.92, 0.84 and so on, down to 0.44 for the
        // eighth.
        simple[static_cast<std::size_t>(k)] = 1.0F - 0.08F * static_cast<float>(k);
    }
    if (limit.FillFromSimple(inks, simple.data()) != 1) {
        state.SkipWithError("no limit");
        return;
    }
    std::unique_ptr<NClr_inklimit_pixel_action_base> action;
    switch (state.range(1)) {
    case 1:
        action = std::make_unique<NClr_inklimit_pixel_action<1>>();
        break;
    case 0:
        action = std::make_unique<NClr_inklimit_pixel_action<0>>();
        break;
    default:
        action = std::make_unique<NClr_inklimit_legacy_pixel_action>();
        break;
    }
    if (action->setup(limit, inks, nullptr) != 1) {
        state.SkipWithError("the action cannot be set up");
        return;
    }
    // The fixed seed gives the three variants of one ink count the same image, so their times can
    // be compared.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> word(0, 65535);
    const auto width = static_cast<std::size_t>(inks);
    std::vector<std::uint16_t> in(image_pixels * width);
    for (std::uint16_t& v : in) {
        v = static_cast<std::uint16_t>(word(random));
    }
    std::vector<std::uint16_t> out(in.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < image_pixels; ++p) {
            action->convert16(&in[p * width], &out[p * width]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image_pixels));
}
BENCHMARK(BM_nclr_action)
    ->ArgNames({"inks", "variant"})
    ->ArgsProduct({{4, 6, 8}, {1, 0, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

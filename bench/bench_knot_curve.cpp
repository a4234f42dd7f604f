// Sampling a gradation curve into 65536 entries: through the knot spline (one evaluation per entry)
// and through the piecewise-linear point sampler, beside Little CMS evaluating a tabulated tone curve
// of the same points at the same 65536 positions. The curve is a typical dot-gain shape of 11 knots.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_memory.h"
#include "color/calib/grad_sampling.h"
#include "color/calib/knot_spline.h"

namespace {

constexpr std::size_t entries = 65536;
constexpr std::array<float, 11> knot_x = {0.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 1.0F};
constexpr std::array<float, 11> knot_y = {0.0F, 0.14F, 0.27F, 0.39F, 0.5F, 0.6F, 0.69F, 0.78F, 0.86F, 0.93F, 1.0F};

void BM_knot_spline_evaluate(benchmark::State& state)
{
    Knot_spline spline;
    if (spline.prepare(static_cast<std::int32_t>(knot_x.size()), knot_x.data(), knot_y.data(), 1.0F) != 1) {
        state.SkipWithError("the spline cannot be prepared");
        return;
    }
    std::vector<float> table(entries);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < entries; ++i) {
            table[i] = spline.evaluate(static_cast<float>(i) / 65535.0F);
        }
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_knot_spline_evaluate);

void BM_grad_sample_points_16bit(benchmark::State& state)
{
    Point_list list;
    list.count = static_cast<std::int32_t>(knot_x.size());
    list.x = std::make_unique<float[]>(knot_x.size());
    list.y = std::make_unique<float[]>(knot_y.size());
    std::copy(knot_x.begin(), knot_x.end(), list.x.get());
    std::copy(knot_y.begin(), knot_y.end(), list.y.get());
    std::vector<std::uint16_t> table(entries);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(grad_sample_points_16bit(list, table.data(), 65535.0F, 0));
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_grad_sample_points_16bit);

// Baseline: a Little CMS tone curve tabulated from the same points, evaluated at every 16-bit value.
void BM_lcms_tabulated_tone_curve(benchmark::State& state)
{
    cmsToneCurve* curve =
        cmsBuildTabulatedToneCurveFloat(nullptr, static_cast<cmsUInt32Number>(knot_y.size()), knot_y.data());
    if (curve == nullptr) {
        state.SkipWithError("Little CMS cannot build the curve");
        return;
    }
    std::vector<std::uint16_t> table(entries);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < entries; ++i) {
            table[i] = cmsEvalToneCurve16(curve, static_cast<cmsUInt16Number>(i));
        }
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
    cmsFreeToneCurve(curve);
}
BENCHMARK(BM_lcms_tabulated_tone_curve);

}  // namespace

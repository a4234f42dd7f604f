// Calibration actions. A 16-bit CMYK image through the grid of a calibration file
// (Calib_4d_pixel_action), and a 6-channel image through the chain of an n-colour calibration (the
// n-colour ink limit, the grid on channels 0..3, then the per-channel gradation tables), beside Little
// CMS running a device link built from the same 16⁴ grid without optimisation. 65536 pixels, every
// pixel different, one call per pixel as the conversion chains are driven.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "color/calib/calib_action.h"
#include "color/calib/calib_file.h"

// Little CMS defines TRUE and FALSE as macros: it comes after the headers that name the Windows
// stand-ins' constants of those names.
#include <lcms2.h>

#include "color/calib/tests/lut_block_link.h"

namespace {

constexpr std::size_t pixels = 65536;

std::vector<std::uint16_t> image(std::size_t channels)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int> word(0, 65535);
    std::vector<std::uint16_t> data(channels * pixels);
    for (std::uint16_t& v : data) {
        v = static_cast<std::uint16_t>(word(random));
    }
    return data;
}

const Cmyk_lut_block& shared_block()
{
    static Cmyk_lut_block block;
    if (block.points() == 0) {
        (void)lut_test::fill_block(block, cal_grid_points, lut_test::smooth_correction);
    }
    return block;
}

// A calibration file holding the shared block's grid and curves.
std::unique_ptr<CCalibrationFile> calibration(std::int32_t channels)
{
    auto cal = std::make_unique<CCalibrationFile>();
    const Cmyk_lut_block& block = shared_block();
    std::memcpy(cal->Data().data(), block.bytes().data(), block.bytes().size());
    cal->SetChannelCount(channels);
    if (channels != 4) {
        std::vector<Knot_curve> curves(static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < curves.size(); ++i) {
            curves[i].add_knot(0.0F, 0.0F);
            curves[i].add_knot(0.5F, 0.45F + 0.02F * static_cast<float>(i));
            curves[i].add_knot(1.0F, 1.0F);
        }
        (void)cal->SetCurves(curves.data());
        CNClrInkLimit limit;
        std::vector<float> simple(static_cast<std::size_t>(channels), 0.6F);
        simple[0] = 1.0F;
        (void)limit.FillFromSimple(channels, simple.data());
        (void)cal->SetNClrInkLimit(limit);
    }
    return cal;
}

void run_action(benchmark::State& state, Pixel_action& action, std::size_t channels)
{
    const std::vector<std::uint16_t> in = image(channels);
    std::vector<std::uint16_t> out(in.size());
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            action.convert16(&in[channels * p], &out[channels * p]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void BM_calib_4d_cmyk(benchmark::State& state)
{
    const auto cal = calibration(4);
    Calib_4d_pixel_action action(4);
    if (action.Build(*cal) != 1) {
        state.SkipWithError("the interpolation cannot be built");
        return;
    }
    run_action(state, action, 4);
}
BENCHMARK(BM_calib_4d_cmyk);

void BM_nclr_chain_6_channels(benchmark::State& state)
{
    const auto cal = calibration(6);
    Pixel_action* raw = nullptr;
    if (cal->CreatePixelAction(6, 0, 0, 0, &raw) != 1) {
        state.SkipWithError("the chain cannot be made");
        return;
    }
    const std::unique_ptr<Pixel_action> chain(raw);
    run_action(state, *chain, 6);
}
BENCHMARK(BM_nclr_chain_6_channels);

void BM_little_cms_device_link(benchmark::State& state)
{
    const lut_test::Transform_owner link = lut_test::device_link_transform(shared_block());
    if (!link) {
        state.SkipWithError("Little CMS refused the device link");
        return;
    }
    const std::vector<std::uint16_t> in = image(4);
    std::vector<std::uint16_t> out(in.size());
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            cmsDoTransform(link.get(), &in[4 * p], &out[4 * p], 1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}
BENCHMARK(BM_little_cms_device_link);

}  // namespace

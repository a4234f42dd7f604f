// Calibration actions. A 16-bit CMYK image through the grid of a calibration file
// (Calib_4d_pixel_action), pixel by pixel and through its row entry, and a 6-channel image through
// the chain of an n-colour calibration (the n-colour ink limit, the grid on channels 0..3, then the
// per-channel gradation tables). Beside them, Little CMS running a device link built from the same
// 16⁴ grid (bench/bench_device_link.h): one call per pixel and one over the whole buffer,
// unoptimised (the same grid, the same job), and over the whole buffer with default flags
// (resampled by Little CMS: faster, but not the same output). 65536 pixels, every pixel different.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/calib/calib_action.h"
#include "color/calib/calib_file.h"

// The device link brings Little CMS, which defines TRUE and FALSE as macros: it comes after the
// headers that name the Windows stand-ins' constants of those names.
#include "bench/bench_device_link.h"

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

// The image through the action, one call per pixel or, with `row`, one call of its row entry.
void run_action(benchmark::State& state, Pixel_action& action, std::size_t channels, bool row = false)
{
    const std::vector<std::uint16_t> in = image(channels);
    std::vector<std::uint16_t> out(in.size());
    const auto stride = static_cast<std::ptrdiff_t>(channels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        if (row) {
            action.convert_row16(in.data(), stride, out.data(), stride, static_cast<std::int32_t>(pixels));
        } else {
            for (std::size_t p = 0; p < pixels; ++p) {
                action.convert16(&in[channels * p], &out[channels * p]);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void calib_4d_cmyk(benchmark::State& state, bool row)
{
    const auto cal = calibration(4);
    Calib_4d_pixel_action action(4);
    if (action.Build(*cal) != 1) {
        state.SkipWithError("the interpolation cannot be built");
        return;
    }
    run_action(state, action, 4, row);
}
void BM_calib_4d_cmyk(benchmark::State& state)
{
    calib_4d_cmyk(state, false);
}
void BM_calib_4d_cmyk_row(benchmark::State& state)
{
    calib_4d_cmyk(state, true);
}
BENCHMARK(BM_calib_4d_cmyk);
BENCHMARK(BM_calib_4d_cmyk_row);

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

void BM_little_cms_pixel_calls_unoptimised(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(4), cmsFLAGS_NOOPTIMIZE, true);
}
void BM_little_cms_whole_buffer_unoptimised(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(4), cmsFLAGS_NOOPTIMIZE, false);
}
void BM_little_cms_whole_buffer_default_flags_resampled(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(4), bench_device_link::default_flags, false);
}
BENCHMARK(BM_little_cms_pixel_calls_unoptimised);
BENCHMARK(BM_little_cms_whole_buffer_unoptimised);
BENCHMARK(BM_little_cms_whole_buffer_default_flags_resampled);

}  // namespace

// 16-bit CMYK to CMYK through a 16-point table: the 4-D simplex interpolation on its scalar and vector
// paths (AVX where the processor has it, else SSE2), each with and without the last-pixel cache, and
// its row entry. Beside them, Little CMS running a device link built from the same 16⁴ grid
// (bench/bench_device_link.h): one call per pixel, the baseline of the pixel entries, and one call
// over the whole buffer, the baseline of the row entry; each unoptimised (the same grid, the same
// job) and, for the whole buffer, with default flags (resampled by Little CMS: faster, but not the
// same output). Two images of 65536 pixels: every pixel different, and runs of 32 equal pixels as
// flat page areas give.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_device_link.h"
#include "color/calib/all_linear_interpolation.h"
#include "color/calib/tests/lut_block_link.h"

namespace {

constexpr std::size_t pixels = 65536;
constexpr std::size_t run_length = 32;
constexpr std::int32_t grid_points = 16;

// Argument 0: every pixel different; 1: runs of equal pixels.
std::vector<std::uint16_t> image(std::int64_t kind)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> word(0, 65535);
    std::vector<std::uint16_t> data(4 * pixels);
    const std::size_t run = kind == 0 ? 1 : run_length;
    for (std::size_t p = 0; p < pixels; p += run) {
        const std::array<int, 4> value = {word(random), word(random), word(random), word(random)};
        for (std::size_t q = p; q < p + run && q < pixels; ++q) {
            for (std::size_t c = 0; c < 4; ++c) {
                data[4 * q + c] = static_cast<std::uint16_t>(value[c]);
            }
        }
    }
    return data;
}

const Cmyk_lut_block& shared_block()
{
    static Cmyk_lut_block block;
    if (block.points() == 0) {
        (void)lut_test::fill_block(block, grid_points, lut_test::smooth_correction);
    }
    return block;
}

void run_interpolation(benchmark::State& state, bool vector, bool cache)
{
    All_linear_interpolation ali;
    if (ali.build(shared_block().bytes(), grid_points, nullptr) != 1) {
        state.SkipWithError("the tables cannot be built");
        return;
    }
    if (vector && ali.sse2() == 0) {
        state.SkipWithError("no vector path on this processor");
        return;
    }
    if (vector) {
        state.SetLabel(ali.avx() != 0 ? "AVX" : "SSE2");
    }
    ali.use_vector_path(vector);
    const std::vector<std::uint16_t> in = image(state.range(0));
    std::vector<std::uint16_t> out(in.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            if (cache) {
                ali.convert_pixel(&in[4 * p], &out[4 * p]);
            } else {
                ali.interpolate(&in[4 * p], &out[4 * p]);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void BM_simplex_scalar(benchmark::State& state)
{
    run_interpolation(state, false, false);
}
void BM_simplex_scalar_cached(benchmark::State& state)
{
    run_interpolation(state, false, true);
}
void BM_simplex_vector(benchmark::State& state)
{
    run_interpolation(state, true, false);
}
void BM_simplex_vector_cached(benchmark::State& state)
{
    run_interpolation(state, true, true);
}
BENCHMARK(BM_simplex_scalar)->Arg(0)->Arg(1);
BENCHMARK(BM_simplex_scalar_cached)->Arg(0)->Arg(1);
BENCHMARK(BM_simplex_vector)->Arg(0)->Arg(1);
BENCHMARK(BM_simplex_vector_cached)->Arg(0)->Arg(1);

// The row entry over the whole image, as the conversion-data actions drive it.
void BM_simplex_row(benchmark::State& state)
{
    All_linear_interpolation ali;
    if (ali.build(shared_block().bytes(), grid_points, nullptr) != 1) {
        state.SkipWithError("the tables cannot be built");
        return;
    }
    const std::vector<std::uint16_t> in = image(state.range(0));
    std::vector<std::uint16_t> out(in.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        ali.convert_row(in.data(), 4, out.data(), 4, static_cast<std::int32_t>(pixels));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}
BENCHMARK(BM_simplex_row)->Arg(0)->Arg(1);

// Baselines of the pixel entries: one cmsDoTransform per pixel, unoptimised, with and without Little
// CMS's one-pixel cache.
void BM_little_cms_pixel_calls_unoptimised(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(state.range(0)), cmsFLAGS_NOOPTIMIZE, true);
}
void BM_little_cms_pixel_calls_unoptimised_nocache(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(state.range(0)), cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE, true);
}
BENCHMARK(BM_little_cms_pixel_calls_unoptimised)->Arg(0)->Arg(1);
BENCHMARK(BM_little_cms_pixel_calls_unoptimised_nocache)->Arg(0)->Arg(1);

// Baselines of the row entry: one cmsDoTransform over the whole buffer. Unoptimised: the same job.
// Default flags: Little CMS resamples the grid (not the same output), the speed a user of it gets.
void BM_little_cms_whole_buffer_unoptimised(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(state.range(0)), cmsFLAGS_NOOPTIMIZE, false);
}
void BM_little_cms_whole_buffer_default_flags_resampled(benchmark::State& state)
{
    bench_device_link::run(state, shared_block(), image(state.range(0)), bench_device_link::default_flags, false);
}
BENCHMARK(BM_little_cms_whole_buffer_unoptimised)->Arg(0)->Arg(1);
BENCHMARK(BM_little_cms_whole_buffer_default_flags_resampled)->Arg(0)->Arg(1);

}  // namespace

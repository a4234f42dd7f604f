// Little CMS running a CMYK device link built from a calibration block's grid
// (color/calib/tests/lut_block_link.h), as the baseline of the 4-D interpolation and calibration
// benchmarks. Two ways of driving it:
//   - one cmsDoTransform per pixel, as pixel actions are driven one pixel at a time;
//   - one cmsDoTransform over the whole buffer, as a caller with a buffer uses it.
// And two kinds of link:
//   - unoptimised (cmsFLAGS_NOOPTIMIZE): the block's own grid, interpolated as it stands: the same
//     job as our interpolation;
//   - default flags: what a user of Little CMS would reach for. Little CMS then resamples the link
//     into a grid of its own choosing and evaluates that with its optimised 16-bit routines, so the
//     results are not the block's interpolation: not the same job, but the speed to be beaten.
#ifndef LUMORA_BENCH_BENCH_DEVICE_LINK_H
#define LUMORA_BENCH_BENCH_DEVICE_LINK_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_memory.h"
#include "color/calib/cmyk_lut_block.h"

// Little CMS defines TRUE and FALSE as macros: it comes after the project's headers.
#include <lcms2.h>

#include "color/calib/tests/lut_block_link.h"

namespace bench_device_link {

// Default flags of cmsCreateTransform: optimised (resampled) and with the one-pixel cache.
constexpr cmsUInt32Number default_flags = 0;

// The image `in` (4 words a pixel) through the device link of `block` made with `flags`, one call
// per pixel when `per_pixel`, else one call for the whole buffer.
inline void run(benchmark::State& state, const Cmyk_lut_block& block, const std::vector<std::uint16_t>& in,
                cmsUInt32Number flags, bool per_pixel)
{
    const lut_test::Transform_owner link = lut_test::device_link_transform(block, flags);
    if (!link) {
        state.SkipWithError("Little CMS refused the device link");
        return;
    }
    const std::size_t pixels = in.size() / 4;
    std::vector<std::uint16_t> out(in.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        if (per_pixel) {
            for (std::size_t p = 0; p < pixels; ++p) {
                cmsDoTransform(link.get(), &in[4 * p], &out[4 * p], 1);
            }
        } else {
            cmsDoTransform(link.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

}  // namespace bench_device_link

#endif  // LUMORA_BENCH_BENCH_DEVICE_LINK_H

// 16-bit RGB to 16-bit CMYK of a 4096 x 4096 image through a conversion data file: the converter's
// integer trilinear interpolation over its 64-cube table (behind its input curves), beside Little CMS
// evaluating a device link whose 64³ CLUT holds the same table behind the same curves. One call per
// pixel on both sides, as the pixel actions drive a converter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/kelm_dat_converter.h"
#include "tests/fixtures/dat_builder/dat_builder.h"

namespace {

// One table function, node(), feeds both sides: it fills the data file that the converter loads
// and the CLUT of the device link. The link also samples its input curves from the loaded
// converter, so loaded() has to succeed before device_link() runs. The converter and the image are
// built once and shared by the three benchmarks. Before timing, the Little CMS runs compare a
// sample of pixels with the converter and publish the largest difference as a counter.
constexpr std::size_t side = 4096;
constexpr std::size_t pixels = side * side;

// A smooth separation: CMY from the complements, K from the darkest channel.
std::array<std::uint8_t, 4> node(int i1, int i2, int i3)
{
    const auto c = static_cast<double>(i1) / 63.0;
    const auto m = static_cast<double>(i2) / 63.0;
    const auto y = static_cast<double>(i3) / 63.0;
    // Black starts once the smallest of the three passes 0.4 and reaches 1 when all are 1; half of
    // it is then taken off each colour.
    const double k = std::max(0.0, std::min({c, m, y}) - 0.4) / 0.6;
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(v, 0.0, 1.0))); };
    // The bytes are stored in the order y, m, c, k, so the first index drives the third byte:
    // node(63, 0, 0) is {0, 0, 255, 0}, and node(63, 63, 63) is {128, 128, 128, 255}. sample_table
    // has to undo this order.
    return {byte(y - 0.5 * k), byte(m - 0.5 * k), byte(c - 0.5 * k), byte(k)};
}

struct Loaded {
    Kelm_dat_converter converter;
    bool ok = false;
};

Loaded& loaded()
{
    // A successful load is kept for the whole process; after a failed one, the next caller tries
    // again.
    static Loaded state;
    if (!state.ok) {
        dat_fixture::Dat_spec spec;
        spec.version = 4;
        spec.rgb_table = dat_fixture::rgb_table_of(node);
        const dat_fixture::Knots gamma{{0.0F, 0.25F, 0.5F, 0.75F, 1.0F}, {0.0F, 0.19F, 0.44F, 0.71F, 1.0F}};
        spec.knot_lists = {gamma, gamma, gamma};
        state.ok = dat_fixture::load_from_temp_file(state.converter, spec);
    }
    return state;
}

const std::vector<std::uint16_t>& image()
{
    static const std::vector<std::uint16_t> data = [] {
        std::mt19937 random(4096);
        std::vector<std::uint16_t> rgb(3 * pixels);
        // A photograph-like image: smooth ramps with a little noise.
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                const std::size_t p = 3 * (y * side + x);
                // One noise value of 0..255 is shared by the three channels of a pixel. It spans
                // several ramp steps of 16, so neighbouring pixels usually differ.
                const auto noise = static_cast<std::uint16_t>(random() & 0xFF);
                rgb[p] = static_cast<std::uint16_t>(x * 16 + noise);
                rgb[p + 1] = static_cast<std::uint16_t>(y * 16 + noise);
                rgb[p + 2] = static_cast<std::uint16_t>(((x + y) * 8) + noise);
            }
        }
        return rgb;
    }();
    return data;
}

void BM_kelm_dat_converter(benchmark::State& state)
{
    Loaded& dat = loaded();
    if (!dat.ok) {
        state.SkipWithError("the conversion data file does not load");
        return;
    }
    const std::vector<std::uint16_t>& in = image();
    // The vector writes zeros to its whole buffer here, so the output pages are already touched
    // when the counter starts.
    std::vector<std::uint16_t> out(4 * pixels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            dat.converter.convert16(&in[3 * p], &out[4 * p]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}
BENCHMARK(BM_kelm_dat_converter)->Unit(benchmark::kMillisecond);

// Transforms and profiles are both plain void pointers in Little CMS; separate deleter types keep
// their owners apart. unique_ptr does not call a deleter for null, so a failed creation needs no
// extra check.
struct Transform_deleter {
    void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};
struct Profile_deleter {
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};

cmsInt32Number sample_table(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // The CLUT's grid points arrive as 16-bit positions; each is node index × 65535 / 63.
    const auto index = [](cmsUInt16Number v) { return static_cast<int>(std::lround(v * 63.0 / 65535.0)); };
    const auto n = node(index(in[0]), index(in[1]), index(in[2]));
    // Puts the table's y, m, c, k bytes into the C, M, Y, K order of the link's output. The factor
    // 257 widens 8 bits to the full 16-bit range: 255 × 257 = 65535.
    out[0] = static_cast<cmsUInt16Number>(n[2] * 257);
    out[1] = static_cast<cmsUInt16Number>(n[1] * 257);
    out[2] = static_cast<cmsUInt16Number>(n[0] * 257);
    out[3] = static_cast<cmsUInt16Number>(n[3] * 257);
    // A zero here would stop the sampling and make cmsStageSampleCLut16bit fail.
    return 1;
}

// The device link: the converter's input curves (grid positions as 0..65535) and the 64³ table.
std::unique_ptr<void, Transform_deleter> device_link(const Kelm_dat_converter& converter, cmsUInt32Number flags)
{
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
    // The curves as the 4096-entry tables a lut16 tag holds, sampled from the converter's curves.
    constexpr std::size_t entries = 4096;
    std::vector<cmsUInt16Number> values(entries);
    cmsToneCurve* curves[3] = {};
    for (int a = 0; a < 3; ++a) {
        const std::uint16_t* curve = converter.input_curve(a);
        for (std::size_t v = 0; v < entries; ++v) {
            // Spreads 4096 entries evenly over 0..65535, rounding to the nearest input: entry 2048
            // falls at 32775.5 and takes 32776, and entry 4095 takes exactly 65535, the highest
            // index read from the curve.
            const std::size_t input = (v * 65535 + (entries - 1) / 2) / (entries - 1);
            values[v] =
                static_cast<cmsUInt16Number>(std::lround(curve[input] * 65535.0 / Kelm_dat_converter::curve_max));
        }
        curves[a] = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(entries), values.data());
    }
    // The stage copies the curves, which is why the originals can be freed below.
    cmsStage* shaper = cmsStageAllocToneCurves(nullptr, 3, curves);
    // Without a table the CLUT starts empty; sample_table fills its 64³ nodes of four values
    // during the check below.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 64, 3, 4, nullptr);
    // Null curves mean identity, which completes the lut16 layout of input curves, CLUT and output
    // curves.
    cmsStage* output = cmsStageAllocToneCurves(nullptr, 4, nullptr);
    for (cmsToneCurve* c : curves) {
        cmsFreeToneCurve(c);
    }
    // The stages run in the order they are inserted. An inserted stage belongs to the pipeline and
    // is freed with it.
    const bool built = pipeline != nullptr && shaper != nullptr && clut != nullptr && output != nullptr &&
                       cmsStageSampleCLut16bit(clut, sample_table, nullptr, 0) &&
                       cmsPipelineInsertStage(pipeline, cmsAT_END, shaper) &&
                       cmsPipelineInsertStage(pipeline, cmsAT_END, clut) &&
                       cmsPipelineInsertStage(pipeline, cmsAT_END, output);
    if (!built) {
        return nullptr;
    }
    const std::unique_ptr<void, Profile_deleter> link(cmsCreateProfilePlaceholder(nullptr));
    // For a profile version below 4, Little CMS stores a 16-bit AToB0 pipeline as lut16.
    cmsSetProfileVersion(link.get(), 2.1);
    cmsSetDeviceClass(link.get(), cmsSigLinkClass);
    cmsSetColorSpace(link.get(), cmsSigRgbData);
    // In a device link the PCS field names the output colour space.
    cmsSetPCS(link.get(), cmsSigCmykData);
    const bool written = cmsWriteTag(link.get(), cmsSigAToB0Tag, pipeline) != 0;
    // cmsWriteTag stored its own copy, so the pipeline is released whether or not the write
    // succeeded.
    cmsPipelineFree(pipeline);
    if (!written) {
        return nullptr;
    }
    return std::unique_ptr<void, Transform_deleter>(
        cmsCreateTransform(link.get(), TYPE_RGB_16, nullptr, TYPE_CMYK_16, INTENT_PERCEPTUAL, flags));
}

void run_little_cms(benchmark::State& state, cmsUInt32Number flags)
{
    Loaded& dat = loaded();
    // device_link reads the converter's curves, so it is skipped when the file did not load; both
    // failures end in the null check below.
    const auto link = dat.ok ? device_link(dat.converter, flags) : nullptr;
    if (!link) {
        state.SkipWithError("Little CMS refused the device link");
        return;
    }
    const std::vector<std::uint16_t>& in = image();
    std::vector<std::uint16_t> out(4 * pixels);
    // Both sides must do the same work: the link agrees with the converter up to the curves' sampling
    // and Little CMS's own interpolation.
    int largest = 0;
    // A step of 997 checks 16,828 of the 16,777,216 pixels and, not dividing the row length, moves
    // across the columns. The result is reported, not enforced.
    for (std::size_t p = 0; p < pixels; p += 997) {
        std::uint16_t ours[4];
        std::uint16_t theirs[4];
        dat.converter.convert16(&in[3 * p], ours);
        cmsDoTransform(link.get(), &in[3 * p], theirs, 1);
        for (int k = 0; k < 4; ++k) {
            largest = std::max(largest, std::abs(ours[k] - theirs[k]));
        }
    }
    state.counters["largest_difference"] = largest;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < pixels; ++p) {
            cmsDoTransform(link.get(), &in[3 * p], &out[4 * p], 1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void BM_little_cms_device_link(benchmark::State& state)
{
    // NOOPTIMIZE keeps the curves and CLUT as separate stages. NOCACHE stops Little CMS from
    // reusing the last result when a pixel repeats.
    run_little_cms(state, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
}
void BM_little_cms_device_link_optimised(benchmark::State& state)
{
    // Here Little CMS may rebuild the pipeline into a faster form, which can also change
    // largest_difference.
    run_little_cms(state, cmsFLAGS_NOCACHE);
}
BENCHMARK(BM_little_cms_device_link)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_little_cms_device_link_optimised)->Unit(benchmark::kMillisecond);

}  // namespace

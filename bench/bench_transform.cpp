// Converting a row of CMYK pixels to 16-bit Lab: the library's transform handle called one pixel at a
// time (as the gamut check and the single-colour conversions call it) against Little CMS's
// cmsDoTransform on the whole row with the very same Little CMS transform, and against the handle on
// the whole row. Argument 0 is the row length in pixels.
#include <benchmark/benchmark.h>

#include "bench/bench_memory.h"
#include "win/types.h"  // before Little CMS, whose TRUE and FALSE macros would shadow the stand-ins'

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "color/icc/lcms_backend_internal.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"

namespace {

// A CMYK output profile whose tables Little CMS builds from a simple ink model, as printers have.
std::vector<std::uint8_t> cmyk_profile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> int {
            const double k = 1.0 - in[3] / 65535.0;
            cmsCIEXYZ xyz{0.9642 * (1.0 - in[0] / 65535.0) * k, 1.0 * (1.0 - in[1] / 65535.0) * k,
                          0.8249 * (1.0 - in[2] / 65535.0) * k};
            cmsCIELab value;
            cmsXYZ2Lab(cmsD50_XYZ(), &value, &xyz);
            cmsFloat2LabEncoded(out, &value);
            return 1;
        },
        nullptr, 0);
    // The 'mAB ' writer wants curves on both sides of a grid.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<std::uint16_t> row(std::int64_t pixels)
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(pixels) * 4);
    std::uint32_t seed = 1;
    for (std::uint16_t& v : samples) {
        seed = seed * 1103515245U + 12345U;
        v = static_cast<std::uint16_t>(seed >> 16);
    }
    return samples;
}

struct Setup {
    Profile_ref printer;
    H_icc_s* handle = nullptr;

    Setup()
    {
        printer.set_block(Profile_block::from_memory(cmyk_profile(), nullptr));
        handle = icc_get_transform(&printer, nullptr, 1, nullptr, 3, 1, 2, nullptr, nullptr);
    }
    ~Setup() { icc_release_transform(handle); }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    // The Little CMS transform inside the handle.
    cmsHTRANSFORM lcms() const { return static_cast<const Lcms_transform*>(handle->cmm_transform)->transform; }
};

// Runs `convert(setup, in, out, pixels)` over a row of the length the argument gives.
template <class Convert>
void run(benchmark::State& state, Convert convert)
{
    const Setup setup;
    if (setup.handle == nullptr) {
        state.SkipWithError("no transform");
        return;
    }
    const std::vector<std::uint16_t> in = row(state.range(0));
    std::vector<std::uint16_t> out(static_cast<std::size_t>(state.range(0)) * 3);
    const auto pixels = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        convert(setup, in.data(), out.data(), pixels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_handle_one_pixel_calls(benchmark::State& state)
{
    run(state, [](const Setup& setup, const std::uint16_t* in, std::uint16_t* out, std::int32_t pixels) {
        for (std::size_t p = 0; p < static_cast<std::size_t>(pixels); ++p) {
            setup.handle->translate(&in[4 * p], &out[3 * p], 0, 0, 1);
        }
    });
}

void BM_handle_whole_row(benchmark::State& state)
{
    run(state, [](const Setup& setup, const std::uint16_t* in, std::uint16_t* out, std::int32_t pixels) {
        setup.handle->translate(in, out, 8, 6, pixels);
    });
}

void BM_lcms_whole_row(benchmark::State& state)
{
    run(state, [](const Setup& setup, const std::uint16_t* in, std::uint16_t* out, std::int32_t pixels) {
        cmsDoTransform(setup.lcms(), in, out, static_cast<cmsUInt32Number>(pixels));
    });
}

}  // namespace

BENCHMARK(BM_handle_one_pixel_calls)->Arg(64)->Arg(4096);
BENCHMARK(BM_handle_whole_row)->Arg(64)->Arg(4096);
BENCHMARK(BM_lcms_whole_row)->Arg(64)->Arg(4096);

// Spot separations merged into CMYK over a 4096 x 4096 image of 8-bit pixels carrying C, M, Y, K and
// 1, 2, 4 or 8 spot separations: the merge pixel action run as the block merges run it (8-bit in place,
// and 8-bit widened to 16-bit output), beside a Little CMS transform of the same image from (4 + spots)
// channels to CMYK through a CLUT, the throughput a generic pipeline gives for the same pixels (for 8
// spots over the first 128 rows only; compare items per second).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "color/convert/action/pixel_action.h"
#include "color/spot/convert/spot_converter.h"
#include "color/spot/convert/spot_merge_spots_action.h"

// Little CMS defines TRUE and FALSE as macros: its header comes last.
#include <lcms2.h>

namespace {

constexpr std::size_t side = 4096;
constexpr std::size_t pixel_count = side * side;

std::vector<std::uint8_t> make_image(std::size_t channels)
{
    std::vector<std::uint8_t> pixels(pixel_count * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 24);
    }
    return pixels;
}

// Overprinting recipe spots, one per separation after the four process separations.
struct Merge_setup {
    CCcSpotColor converter;
    Merge_spots_with_scg action;

    explicit Merge_setup(std::int32_t spots)
    {
        converter.SetMergeMode(CCcSpotColor::merge_neugebauer);
        std::vector<std::uint32_t> flags(4, 0);
        for (std::int32_t s = 0; s < spots; ++s) {
            const std::array<float, 4> recipe{static_cast<float>(10 * s), 100.0F, static_cast<float>(80 - 10 * s), 5};
            static_cast<void>(converter.AddSpotFromAction("Spot", recipe, nullptr, 4, 0));
            flags.push_back(spot_sep_library);
        }
        const std::array<std::uint16_t, Merge_spots_with_scg::max_outputs> paper{};
        if (action.setup(converter, 4 + spots, flags, {}, 4 + spots, 4, 4, false, 0.0F, paper, {}, 0) != 1) {
            throw std::runtime_error("merge set-up failed");
        }
    }
};

void BM_merge_block8(benchmark::State& state)
{
    const auto spots = static_cast<std::int32_t>(state.range(0));
    const std::size_t channels = 4 + static_cast<std::size_t>(spots);
    Merge_setup merge(spots);
    std::vector<std::uint8_t> pixels = make_image(channels);
    for (auto _ : state) {
        // In place, as a block merge over one buffer: the process values are the first four channels.
        for (std::size_t i = 0; i < pixel_count; ++i) {
            std::uint8_t* p = pixels.data() + i * channels;
            merge.action.convert8(p, p);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
}

void BM_merge_block8_to16(benchmark::State& state)
{
    const auto spots = static_cast<std::int32_t>(state.range(0));
    const std::size_t channels = 4 + static_cast<std::size_t>(spots);
    Merge_setup merge(spots);
    const std::vector<std::uint8_t> pixels = make_image(channels);
    std::vector<std::uint16_t> out(pixel_count * 4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixel_count; ++i) {
            const std::uint8_t* p = pixels.data() + i * channels;
            std::array<std::uint16_t, pixel_max_channels> wide{};
            for (std::size_t c = 0; c < channels; ++c) {
                wide[c] = pixel_widen8(p[c]);
            }
            std::uint16_t* o = out.data() + i * 4;
            for (std::size_t c = 0; c < 4; ++c) {
                o[c] = wide[c];
            }
            merge.action.convert16(wide.data(), o);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixel_count));
}

// Grid points of the CLUT per input count, keeping the table within a few megabytes.
cmsUInt32Number grid_points(cmsUInt32Number inputs)
{
    switch (inputs) {
    case 5:
        return 9;
    case 6:
        return 7;
    case 8:
        return 5;
    default:
        return 3;
    }
}

cmsColorSpaceSignature space_of(cmsUInt32Number channels)
{
    switch (channels) {
    case 5:
        return cmsSigMCH5Data;
    case 6:
        return cmsSigMCH6Data;
    case 8:
        return cmsSigMCH8Data;
    default:
        return cmsSigMCHCData;
    }
}

// A device link of one CLUT stage from `inputs` channels to CMYK, filled with a smooth ramp.
cmsHTRANSFORM clut_transform(cmsUInt32Number inputs, bool wide_output)
{
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inputs, 4);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid_points(inputs), inputs, 4, nullptr);
    const auto sampler = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        const auto n = *static_cast<cmsUInt32Number*>(cargo);
        for (cmsUInt32Number c = 0; c < 4; ++c) {
            std::uint32_t sum = in[c];
            for (cmsUInt32Number s = 4; s < n; ++s) {
                sum += in[s] / (s + 1);
            }
            out[c] = static_cast<cmsUInt16Number>(sum > 65535 ? 65535 : sum);
        }
        return 1;
    };
    cmsStageSampleCLut16bit(clut, sampler, &inputs, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, space_of(inputs));
    cmsSetPCS(link, cmsSigCmykData);
    cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    const cmsUInt32Number in_format = COLORSPACE_SH(PT_MCH1 + inputs - 1) | CHANNELS_SH(inputs) | BYTES_SH(1);
    const cmsUInt32Number out_format = wide_output ? TYPE_CMYK_16 : TYPE_CMYK_8;
    cmsHTRANSFORM transform = cmsCreateTransform(link, in_format, nullptr, out_format, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsCloseProfile(link);
    if (transform == nullptr) {
        throw std::runtime_error("Little CMS transform failed");
    }
    return transform;
}

template <typename Out>
void run_clut(benchmark::State& state, bool wide_output)
{
    const auto inputs = static_cast<cmsUInt32Number>(4 + state.range(0));
    cmsHTRANSFORM transform = clut_transform(inputs, wide_output);
    const std::vector<std::uint8_t> pixels = make_image(inputs);
    // Beyond eight inputs Little CMS interpolates every corner of the grid cell (2^12 for 12 inputs),
    // minutes per image: that transform runs over the first 128 rows, and items per second compare.
    const std::size_t count = inputs > 8 ? side * 128 : pixel_count;
    std::vector<Out> out(count * 4);
    for (auto _ : state) {
        cmsDoTransform(transform, pixels.data(), out.data(), static_cast<cmsUInt32Number>(count));
        benchmark::DoNotOptimize(out.data());
    }
    cmsDeleteTransform(transform);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_lcms_clut8(benchmark::State& state)
{
    run_clut<std::uint8_t>(state, false);
}

void BM_lcms_clut8_to16(benchmark::State& state)
{
    run_clut<std::uint16_t>(state, true);
}

}  // namespace

BENCHMARK(BM_merge_block8)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lcms_clut8)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_block8_to16)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lcms_clut8_to16)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

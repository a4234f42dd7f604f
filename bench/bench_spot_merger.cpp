// The spot-colour merger's 8-bit merge blocks over a 4096 x 4096 image of CMYK plus 1, 2, 4 or 8 spot
// separations, beside a Little CMS transform of the same pixels from (4 + spots) channels to CMYK through
// a colour lookup table: the throughput a generic pipeline gives for the same work.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/colorant_list.h"
#include "color/spotconv/spot_merger.h"
#include "color/values/static_colors.h"

namespace {

// Times two routes over the same generated pixels, each with 8-bit and 16-bit CMYK output. A
// benchmark's argument is its spot count, and from it come the channel count, the source image and
// either a prepared merger or a Little CMS device link. All of that is built before the timed
// loop, so the loop holds just the merge or transform call. A set-up failure reports an error and
// returns without timing. The rate is given in pixels, which lets runs over different pixel counts
// be compared.
constexpr std::int32_t side = 4096;
// The cast makes the product a std::size_t, so later products such as 16,777,216 pixels times 12
// channels are also computed in that type.
constexpr std::size_t pixel_count = static_cast<std::size_t>(side) * side;

// Pixels of (4 + spots) channels: the process separations first, then the spots.
std::vector<std::uint8_t> source_image(std::int32_t channels)
{
    std::vector<std::uint8_t> pixels(pixel_count * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Keeping the low byte of the shifted product gives a repeatable pattern without a random
        // generator: sample 1 is 977 >> 3 = 122, and sample 8 is 977 reduced to 209. It repeats
        // every 2048 samples.
        pixels[i] = static_cast<std::uint8_t>((i * 977U) >> 3);
    }
    return pixels;
}

// A merger over CMYK and `spots` spots that are not in any library, so each is built from its own
// recipe.
std::unique_ptr<SpocoMerger> merger_with(std::int32_t spots)
{
    Colorant_list list;
    // The process inks go in before the spots, matching the channel order of source_image.
    list.set_cmyk();
    for (std::int32_t s = 0; s < spots; ++s) {
        Color_value spot;
        const float f = static_cast<float>(s);
        // Each spot gets its own name and recipe: spot 0 is 0, 90, 20, 5 and spot 7 is 70, 20, 20,
        // 5. Magenta would turn negative from the eleventh spot on; the registered arguments stop
        // at eight.
        cval_init_named_cmyk(&spot, "Spot " + std::to_string(s), Cval_four{10.0F * f, 90.0F - 10.0F * f, 20.0F, 5.0F});
        list.add(&spot);
    }
    auto merger = std::make_unique<SpocoMerger>();
    // Setup has to succeed before PrepareSpots is called, which the short-circuit ensures. Either
    // failure yields a null pointer that callers must test.
    if (!cond_ok(merger->Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, false, false, false, false)) ||
        !cond_ok(merger->PrepareSpots(nullptr, nullptr, nullptr, nullptr, nullptr))) {
        return nullptr;
    }
    return merger;
}

void BM_MergeBlock8(benchmark::State& state)
{
    const auto spots = static_cast<std::int32_t>(state.range(0));
    const std::int32_t channels = 4 + spots;
    const std::vector<std::uint8_t> source = source_image(channels);
    std::vector<std::uint8_t> out(pixel_count * 4);
    const std::unique_ptr<SpocoMerger> merger = merger_with(spots);
    if (merger == nullptr) {
        state.SkipWithError("merger set-up failed");
        return;
    }
    // Created after the buffers and the merger, right before the loop, so their allocation and
    // filling come earlier.
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        // Source pixels are `channels` samples apart and rows channels * side apart, with no
        // padding; the output is packed the same way with four samples per pixel.
        const Cond_value status = merger->MergeBlock8(source.data(), channels, channels * side, side, out.data(), 4,
                                                      4 * side, side, false, 0.0F);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixel_count));
}

void BM_MergeBlock8To16(benchmark::State& state)
{
    const auto spots = static_cast<std::int32_t>(state.range(0));
    const std::int32_t channels = 4 + spots;
    const std::vector<std::uint8_t> source = source_image(channels);
    // Same sample count as the 8-bit case but twice the bytes, so this benchmark also writes twice
    // the memory.
    std::vector<std::uint16_t> out(pixel_count * 4);
    const std::unique_ptr<SpocoMerger> merger = merger_with(spots);
    if (merger == nullptr) {
        state.SkipWithError("merger set-up failed");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        const Cond_value status = merger->MergeBlock8To16(source.data(), channels, channels * side, side, out.data(), 4,
                                                          4 * side, side, false, 0.0F);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixel_count));
}

// The ICC signature of an n-colour space (5 to 15 channels): 'MCH5' ... 'MCH9', 'MCHA' ...
cmsColorSpaceSignature n_colour_space(std::int32_t channels)
{
    // Ten and above continue with letters, so 12 channels give 'C' and the signature 'MCHC'. The
    // constant holds 'MCH' in its upper three bytes, leaving the lowest free for the digit.
    const auto digit =
        channels <= 9 ? static_cast<std::uint32_t>('0' + channels) : static_cast<std::uint32_t>('A' + channels - 10);
    return static_cast<cmsColorSpaceSignature>(0x4D434800U | digit);
}

// A device link from (4 + spots) channels to CMYK through a 3-point lookup table that lays every spot
// over the process values by adding its share of ink.
struct Lcms_link {
    // Both handles start null so that the destructor can tell which ones exist.
    cmsHPROFILE profile = nullptr;
    cmsHTRANSFORM transform = nullptr;

    Lcms_link(std::int32_t channels, bool wide_output)
    {
        constexpr std::uint32_t grid = 3;
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(channels), 4);
        // The table has 3 to the power of `channels` nodes: 243 for 5 channels and 531,441 for 12,
        // which at four 16-bit values each is about 4 MB.
        std::size_t nodes = 1;
        for (std::int32_t c = 0; c < channels; ++c) {
            nodes *= grid;
        }
        std::vector<cmsUInt16Number> table(nodes * 4);
        for (std::size_t n = 0; n < nodes; ++n) {
            std::array<double, 4> ink{};
            std::size_t rest = n;
            // Node numbers are decoded as base-3 digits from the last channel to the first,
            // because Little CMS varies the last input fastest. Each digit becomes 0, 0.5 or 1.
            for (std::int32_t c = channels - 1; c >= 0; --c) {
                const double v = static_cast<double>(rest % grid) / (grid - 1);
                rest /= grid;
                // Spots add half their value to the process ink at index c % 4, so channels 4 and
                // 8 both land on cyan. Magenta at 0.5 with channel 5 at 0.5 gives 0.75, stored as
                // 49151.
                ink[static_cast<std::size_t>(c < 4 ? c : (c % 4))] += c < 4 ? v : 0.5 * v;
            }
            for (std::size_t o = 0; o < 4; ++o) {
                // With eight spots an ink can reach 2.0, so it is capped at 1 before scaling;
                // otherwise the value would not fit 16 bits.
                table[n * 4 + o] = static_cast<cmsUInt16Number>(std::min(ink[o], 1.0) * 65535.0);
            }
        }
        cmsPipelineInsertStage(
            pipeline, cmsAT_END,
            cmsStageAllocCLut16bit(nullptr, grid, static_cast<cmsUInt32Number>(channels), 4, table.data()));
        profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(profile, 4.3);
        cmsSetDeviceClass(profile, cmsSigLinkClass);
        cmsSetColorSpace(profile, n_colour_space(channels));
        // In a device link the connection space field names the output space, here CMYK.
        cmsSetPCS(profile, cmsSigCmykData);
        cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
        // Writing the tag stores a duplicate of the pipeline, so this one is still owned here and
        // must be freed.
        cmsPipelineFree(pipeline);
        // No colour space is encoded in the format, which Little CMS takes as "any"; just the
        // channel count and the one-byte sample size are given.
        const cmsUInt32Number in_format = CHANNELS_SH(channels) | BYTES_SH(1);
        // The flags keep Little CMS from replacing the pipeline with an optimised form and from
        // reusing the previous pixel's result, so every pixel is interpolated through the table.
        transform = cmsCreateTransform(profile, in_format, nullptr, wide_output ? TYPE_CMYK_16 : TYPE_CMYK_8,
                                       INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
    ~Lcms_link()
    {
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
        if (profile != nullptr) {
            cmsCloseProfile(profile);
        }
    }
    // The destructor releases both handles, so a copy would release them twice.
    Lcms_link(const Lcms_link&) = delete;
    Lcms_link& operator=(const Lcms_link&) = delete;
};

template <class Out>
void lcms_clut(benchmark::State& state)
{
    const auto channels = static_cast<std::int32_t>(4 + state.range(0));
    const std::vector<std::uint8_t> source = source_image(channels);
    std::vector<Out> out(pixel_count * 4);
    // The output format follows the element size of `out`; 16-bit output into a byte vector would
    // write past its end.
    const Lcms_link link(channels, sizeof(Out) == 2);
    if (link.transform == nullptr) {
        state.SkipWithError("Little CMS transform failed");
        return;
    }
    // Twelve-channel interpolation takes minutes over the whole image; the baseline then runs over its
    // first rows, and pixels per second stay comparable.
    const std::size_t pixels = channels >= 12 ? std::min<std::size_t>(pixel_count, 128U * side) : pixel_count;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        cmsDoTransform(link.transform, source.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the pixels actually transformed, 524,288 per iteration for twelve channels.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void BM_LcmsClut8(benchmark::State& state)
{
    lcms_clut<std::uint8_t>(state);
}
void BM_LcmsClut8To16(benchmark::State& state)
{
    lcms_clut<std::uint16_t>(state);
}

}  // namespace

// Each merger benchmark is followed by its Little CMS counterpart with the same spot counts and
// output depth.
BENCHMARK(BM_MergeBlock8)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LcmsClut8)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeBlock8To16)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LcmsClut8To16)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

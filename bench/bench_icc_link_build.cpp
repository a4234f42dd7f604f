// Making a 33-point RGB-to-CMYK device link: the profile builder sampling a conversion data file's
// converter and serialising the link, beside Little CMS sampling a transform between two profiles
// into a device link of the same grid (cmsTransform2DeviceLink) and saving it to memory. Both sides
// end with the profile image in memory.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/kelm_dat_converter.h"
#include "color/profiles/icc_profile_build.h"
#include "tests/fixtures/dat_builder/dat_builder.h"

namespace {

constexpr std::int32_t grid_points = 33;
// The CMYK profile of the baseline: the one a Debian system installs for PostScript work.
constexpr char cmyk_profile_path[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A plain separation: CMY the complements, K under the darkest (bytes Y, M, C, K).
std::array<std::uint8_t, 4> node(int i1, int i2, int i3)
{
    const auto c = static_cast<std::uint8_t>(255 - i1 * 255 / 63);
    const auto m = static_cast<std::uint8_t>(255 - i2 * 255 / 63);
    const auto y = static_cast<std::uint8_t>(255 - i3 * 255 / 63);
    return {y, m, c, static_cast<std::uint8_t>(std::min({c, m, y}) / 2)};
}

void BM_icc_build_rgb_cmyk_link(benchmark::State& state)
{
    Kelm_dat_converter converter;
    dat_fixture::Dat_spec spec;
    spec.version = 4;
    spec.rgb_table = dat_fixture::rgb_table_of(node);
    if (!dat_fixture::load_from_temp_file(converter, spec)) {
        state.SkipWithError("the conversion data file does not load");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Profile_block_ptr block;
        if (icc_build_rgb_cmyk_link(&block, &converter, &converter, grid_points, {}, nullptr) != 1) {
            state.SkipWithError("the link was not built");
            return;
        }
        benchmark::DoNotOptimize(block->data());
    }
}
BENCHMARK(BM_icc_build_rgb_cmyk_link)->Unit(benchmark::kMillisecond);

void BM_lcms_transform2devicelink(benchmark::State& state)
{
    cmsHPROFILE rgb = cmsCreate_sRGBProfile();
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(cmyk_profile_path, "r");
    if (cmyk == nullptr) {
        cmsCloseProfile(rgb);
        state.SkipWithError("no CMYK profile to link to");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        cmsHTRANSFORM transform = cmsCreateTransform(rgb, TYPE_RGB_16, cmyk, TYPE_CMYK_16, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_GRIDPOINTS(grid_points) | cmsFLAGS_NOCACHE);
        cmsHPROFILE link = cmsTransform2DeviceLink(transform, 2.1, 0);
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(link, nullptr, &size);
        std::vector<std::uint8_t> image(size);
        cmsSaveProfileToMem(link, image.data(), &size);
        benchmark::DoNotOptimize(image.data());
        cmsCloseProfile(link);
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(cmyk);
    cmsCloseProfile(rgb);
}
BENCHMARK(BM_lcms_transform2devicelink)->Unit(benchmark::kMillisecond);

}  // namespace

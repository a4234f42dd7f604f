// Reading a 33-point lut16 CMYK device link into the library's 16-point CMYK table (the nodes
// resampled from the CLUT, the curves kept apart) against Little CMS opening the same bytes and
// reading its 'A2B0' pipeline. Both sides start from the profile's bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_memory.h"
#include "color/calib/cmyk_lut_block.h"
#include "color/profiles/icc_cmyk_link.h"
#include "color/profiles/tests/lut_fixtures.h"

namespace {

constexpr int link_points = 33;

const lut_test::Bytes& link_bytes()
{
    static const lut_test::Bytes bytes = [] {
        const auto node = [](const std::vector<int>& idx, std::uint16_t* out) {
            const double last = link_points - 1;
            for (int k = 0; k < 4; ++k) {
                const double x = idx[static_cast<std::size_t>(k)] / last;
                out[k] = static_cast<std::uint16_t>(std::lround(std::pow(x, 1.1 + 0.1 * k) * 65535.0));
            }
        };
        return lut_test::make_profile(cmsSigLinkClass, cmsSigCmykData, cmsSigCmykData,
                                      {{"A2B0", lut_test::lut_tag(true, 4, 4, link_points, 256, 256, node)}});
    }();
    return bytes;
}

void BM_link_into_lut_block(benchmark::State& state)
{
    const lut_test::Bytes& bytes = link_bytes();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Cmyk_lut_block block;
        const int read = icc_read_cmyk_link(Profile_block::from_memory(bytes, nullptr), &block, true, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(block.bytes().data());
    }
}

void BM_lcms_open_and_read_a2b0(benchmark::State& state)
{
    const lut_test::Bytes& bytes = link_bytes();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        benchmark::DoNotOptimize(cmsReadTag(profile, cmsSigAToB0Tag));
        cmsCloseProfile(profile);
    }
}

}  // namespace

BENCHMARK(BM_link_into_lut_block)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lcms_open_and_read_a2b0)->Unit(benchmark::kMillisecond);

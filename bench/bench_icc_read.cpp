// Reading what a profile summary needs (header fields, the tag directory, the description text) from
// the bytes of an ICC profile: our blocks against Little CMS's cmsOpenProfileFromMem and
// cmsGetProfileInfo on the same bytes. Both sides copy the bytes first, as both do when a profile
// arrives from a document. Argument 0 is sRGB version 4 (an 'mluc' description), 1 the same profile
// as version 2.1 (a 'desc' description). The in-place variant reads a block made once, as the library
// does for every block after loading.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "bench/bench_memory.h"
#include "color/icc/icc_read.h"
#include "color/icc/profile_block.h"

namespace {

std::vector<std::uint8_t> srgb_bytes(double version)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, version);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<std::uint8_t> bytes_for(const benchmark::State& state)
{
    return srgb_bytes(state.range(0) == 0 ? 4.3 : 2.1);
}

std::uint32_t read_block(const Profile_block& block)
{
    String_desc description{dsc_type_w};
    (void)block.description(&description);
    return block.color_space() ^ block.pcs() ^ block.device_class() ^
           static_cast<std::uint32_t>(block.version_major()) ^ static_cast<std::uint32_t>(dsc_length_w(&description));
}

void BM_block_open_and_read(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = bytes_for(state);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        const Profile_block_ptr block = Profile_block::from_memory(bytes, nullptr);
        benchmark::DoNotOptimize(read_block(*block));
    }
}

void BM_block_read_in_place(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = bytes_for(state);
    const Profile_block_ptr block = Profile_block::from_memory(bytes, nullptr);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_block(*block));
    }
}

void BM_lcms_open_and_read(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = bytes_for(state);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        wchar_t description[256];
        const cmsUInt32Number length = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", description, 256);
        const std::uint32_t summary = static_cast<std::uint32_t>(cmsGetColorSpace(profile)) ^
                                      static_cast<std::uint32_t>(cmsGetPCS(profile)) ^
                                      static_cast<std::uint32_t>(cmsGetDeviceClass(profile)) ^
                                      static_cast<std::uint32_t>(cmsGetEncodedICCversion(profile) >> 24) ^ length;
        benchmark::DoNotOptimize(summary);
        cmsCloseProfile(profile);
    }
}

}  // namespace

BENCHMARK(BM_block_open_and_read)->Arg(0)->Arg(1);
BENCHMARK(BM_block_read_in_place)->Arg(0)->Arg(1);
BENCHMARK(BM_lcms_open_and_read)->Arg(0)->Arg(1);

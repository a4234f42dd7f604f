// A print profile and a monitor profile from outside go through Little CMS and the gamut walk, as a
// proof's output intent and the display's profile do: both become profile blocks, the three
// transforms of the walk are made (the table tags checked first) and the grid is walked.
//
// Input: byte 0 the rendering intent, bytes 1-2 (big-endian) the print profile's length, then the
// print profile, then the monitor profile. Pairs whose walk would visit more than max_walk_points
// are left out, so that each input stays quick; the seeds carry print profiles of small grids.
#include <cstddef>
#include <cstdint>
#include <span>

#include "color/icc/profile_block.h"
#include "plugin/proof_gamut.h"
#include "rtl/system/system_services.h"

namespace {

constexpr std::uint64_t max_walk_points = 4096;

bool walk_is_small(const Profile_block& print, std::int32_t intent)
{
    const int n = print.channel_count();
    const int g = proof_grid_size(print, intent, n);
    std::uint64_t points = 1;
    for (int i = 0; i < n; ++i) {
        points *= static_cast<std::uint64_t>(g);
        if (points > max_walk_points) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = system_register_services();
    (void)registered;
    if (size < 3) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    const auto intent = static_cast<std::int32_t>(input[0] % 5);
    const std::size_t print_size = (std::size_t{input[1]} << 8) | input[2];
    const std::span<const std::uint8_t> rest = input.subspan(3);
    if (print_size > rest.size()) {
        return 0;
    }
    const Profile_block_ptr print = Profile_block::from_memory(rest.first(print_size), nullptr);
    const Profile_block_ptr monitor = Profile_block::from_memory(rest.subspan(print_size), nullptr);
    if (!print || !monitor || !walk_is_small(*print, intent)) {
        return 0;
    }
    double ratio = 0.0;
    float largest = 0.0F;
    int grid = 0;
    (void)proof_compare_profiles(print, monitor, &ratio, proof_match_bound, intent, &largest, &grid);
    return 0;
}

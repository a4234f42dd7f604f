// The choice of the patches Meas_file::thin_out removes, on plain arrays so that it can be checked
// apart from charts and value tables. Private to the module and its tests.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_THINNING_INTERNAL_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_THINNING_INTERNAL_H

#include <cstdint>
#include <span>
#include <vector>

// The patches that lie closer than `distance` to another one and go, in the order they go: of the
// closest pair (squared distance over `channels` values, the first pair in index order of equal ones)
// the patch of the smaller weight, at equal weights the one whose next-nearest neighbour is closer,
// until no pair is closer or one patch is left. `values` holds the patches' device values, `channels`
// to a patch (patch i from i x channels on), `weights` one weight per patch. Distances of 1e32 and
// more, and those that are not a number, never count. Takes time of the order of the patches squared
// and memory of the order of the values; may raise std::bad_alloc.
std::vector<std::int32_t> meas_thinning_removals(std::span<const float> values, std::int32_t channels,
                                                 std::span<const float> weights, float distance);

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_THINNING_INTERNAL_H

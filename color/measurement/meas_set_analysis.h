// Checks and weights over the device values of a measured set that callers also apply to value arrays
// of their own: whether a chart holds every solid and overprint combination, and how much a tint
// value weighs when patches that lie too close together are thinned out.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_SET_ANALYSIS_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_SET_ANALYSIS_H

#include <cstdint>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"

// A value above this is a solid, one below meas_combination_clear is no ink; anything between makes
// the patch no combination.
inline constexpr float meas_combination_solid = 99.95F;
inline constexpr float meas_combination_clear = 0.05F;

// Whether `count` patches of `channels` values each (patch i at values[i x channels], in the caller's
// order) hold every combination of 0 and 100: 3 channels lettered "RGB", 4 "YMCK", 6 "CMYKOG". For
// each missing combination the text of prlm_prof_mis_patch with its name (each channel's letter and
// "100" or "0", as "Y0M0C0K100") is appended to `missing` (optional). 1 when none is missing,
// prlm_tc_not_suitable when one is; prlm_nclr_mismatch for another channel count or values shorter
// than the patches.
[[nodiscard]] Cond_value meas_check_combinations(std::span<const float> values, std::int32_t count,
                                                 std::int32_t channels, Desc_array* missing);

// The weight of `tint` at the halving points of start .. start + 2 x width: `weight` at the middle,
// times 0.9 for each level further down, 0 once below 0.2 (15 levels from 0.9) or off every point.
float meas_halving_weight(float tint, float weight, float start, float width) noexcept;
// `weight` when the tint is one of 0, step, 2 step ... below 100 (a running float sum compared
// exactly), else 0.
float meas_grid_weight(float tint, float step, float weight) noexcept;
// 1 for 0 and 100; otherwise the largest of the halving weight (0.9 at 50, 0.81 at 25 and 75 ...),
// 0.8 on the 10 % grid and 0.7 on the 5 % grid.
float meas_tint_weight(float tint) noexcept;
// The tint weights of the first `channels` values summed.
float meas_tint_weight_sum(std::int32_t channels, std::span<const float> values) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_SET_ANALYSIS_H

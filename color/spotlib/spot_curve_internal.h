// What the tint curves and the LUT computation of a spot ink share.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_CURVE_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_SPOT_CURVE_INTERNAL_H

#include <cstdint>

#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/spot_ink.h"

class Knot_curve;

// Percent to a 16-bit word (65535 / 100).
inline constexpr float slib_percent_to_16 = 655.35F;

// A real as a 16-bit word: rounded half away from zero, held within 0..65535, NaN 0.
[[nodiscard]] std::uint16_t slib_round16(float value) noexcept;
// A caller's channel count: 0 (or less) means 4, at most 8.
[[nodiscard]] int slib_channel_count(int n) noexcept;
// The background's eight words: the action's convert16 of the all-zero pixel (pixel_max_channels
// buffers, first eight outputs).
void slib_background_of(Pixel_action* action, std::uint16_t background[slib_max_process_channels]);
// One curve per channel through the first ramp, in ascending tint order, knots (tint / 100, value / 100)
// of the first n channel values (with a merge action: the values unmerged from the background first);
// curves 0..n − 1 prepared with maximum 1; the others, like curves without knots, give 0. curves holds 8.
void slib_ramp_curves(CSpotInk& ink, int n, Pixel_action* merge, const std::uint16_t* background, Knot_curve* curves);
// The 8-bit table's background removal (modes 0 and 1) from the background action's zero pixel.
void slib_remove_background8(CSpotInk& ink, float* table, Pixel_action* background_action, int mode);

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_CURVE_INTERNAL_H

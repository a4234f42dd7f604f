// Inside the colour mapping of a rule set: the spot-table stage, which converts one spot part through
// its spot lookup table (or, without one, through its gradation alone). Only the mapping and its tests
// include this header.
#ifndef LUMORA_COLOR_SPOTCONV_COLOR_MOD_MAP_INTERNAL_H
#define LUMORA_COLOR_SPOTCONV_COLOR_MOD_MAP_INTERNAL_H

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/values/color_value.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_library.h"

// A full tone in percent: a spot's solid tint, a process channel at its most.
inline constexpr float cmod_full_tone = 100.0F;

// The lookup-table plane of a channel kind (CSpotcolorGradFileBase::ChannelKindOf); -1 for a kind that
// has no plane of its own.
[[nodiscard]] int cmod_plane_of_channel_kind(int kind) noexcept;

// What one read of a spot's lookup table gives: the process inks in percent (C, M, Y, K) and, for every
// library colorant after the process four, its value in percent and whether a plane gave it.
struct Cmod_spot_reading {
    std::array<float, 4> cmyk{};  // C, M, Y, K
    Colorant_list colorants;      // the library's colorants, White and Silver after them by the spot's inks
    std::vector<float> extra;     // one per colorant from index 4 on
    std::vector<bool> has_plane;  // the colorant is a named spot whose kind selects a plane
};

// Reads the table at the tint (percent, clamped to 0..100; NaN reads 0): each plane at index
// round(tint x 655.35), times scale / 655.35. ink_bits are the spot's ink bits (slib_ink_*), which ask
// the library for White and Silver.
void cmod_read_spot_lut(const Spot_lut& lut, CSpotcolorGradFileBase* library, std::int32_t ink_bits, float tint,
                        float scale, Cmod_spot_reading* out);

// Runs every read value through the 16-bit calibration action in place (process inks and special inks
// each as one pixel channel, in reading order).
void cmod_calibrate_spot_reading(Pixel_action* calibration, Cmod_spot_reading* reading);

// Turns the part into what the reading gives. Mode 2: process CMYK of the read inks, each special ink
// with a plane an alternate spot of its own name at its read value (derived mark set). Any other mode:
// the special inks are laid over the read CMYK by the rule set's CMYK merge action, and the part
// becomes the spot `name` at `tint` with that CMYK as its definition.
void cmod_apply_spot_lut(Color_mod_rules* rules, const Cmod_spot_reading& reading, std::int32_t mode,
                         std::string_view name, float tint, Color_value* part);

// Converts one spot part (not "None", not a registration colour) in place. The outcome
// (cmod_spot_outcome_lut or _no_lut), or cmod_spot_outcome_none when the part stayed as it was.
[[nodiscard]] std::int32_t cmod_convert_spot_part(Color_mod_rules* rules, std::uint32_t flags, Color_value* part);

#endif  // LUMORA_COLOR_SPOTCONV_COLOR_MOD_MAP_INTERNAL_H

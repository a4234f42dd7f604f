// The largest total ink an output profile or a CMYK device link can produce, found from the colour
// tables of its 'B2A0', 'B2A1', 'B2A2' tags (output profile) or its 'A2B0' tag (device link): for every
// CLUT node the sum over the output channels of the output curve at the node's value.
//
// Tags qualify as follows (others, and tables that do not fit their tags, are skipped):
//   lut16: 4 inputs (link) or 3 (output profile), at most 16 outputs, every input table ending at
//          65535 - 65535 / (n - 1) or above;
//   lut8:  3 inputs, at most 16 outputs, the identity matrix, input tables ending at 255 - 255 / (n - 1)
//          or above;
//   lutBtoA: 3 inputs, at most 16 outputs, a colour table of equal dimensions and A curves ('curv' or
//          'para' of types 0..4).
#ifndef LUMORA_COLOR_PROFILES_ICC_INK_ANALYSIS_H
#define LUMORA_COLOR_PROFILES_ICC_INK_ANALYSIS_H

#include "color/icc/profile_block.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Below this total (percent) a profile is taken to have no usable ink limit.
inline constexpr float icc_min_total_ink = 10.0F;
// Most output channels the analysis adds up.
inline constexpr int icc_ink_max_outputs = 16;

// 1 with the largest total in percent, 0 (output untouched) when the profile is not a device link or
// output profile, has no usable tag, or its total stays below icc_min_total_ink; zazo_vmgeterr without
// memory.
[[nodiscard]] Cond_value icc_analyse_lut_tags(const Profile_block& profile, float* max_total);
// The same for the profile of that name (prof_load); 0 when it cannot be loaded.
[[nodiscard]] Cond_value icc_file_max_total_ink(const String_desc* file_name, float* max_total);

#endif  // LUMORA_COLOR_PROFILES_ICC_INK_ANALYSIS_H

// The colorants of a profile: names and Lab values from its colorant-table or named-colour tags,
// CMYK previews, and the colorant list that the conversion pipeline and the spot-colour libraries
// build from a profile.
//
// The colorant queries of a profile block (color/icc/profile_block.h), functions of this library since
// they fill its colorant lists and previews:
//
// colorant_names(block, names, lab_values or null) -> bool. The names list is emptied, then
//   filled from the first source that qualifies:
//   1. 'clrt', then 'clot' (colorantTableType, ICC.1 clause 10.4, its type read in either byte order):
//      a count of 1..icc_max_colorants (taken as stored, else byte-reversed), 38-byte entries from
//      byte 12 (a name in a 32-byte field, three 16-bit PCS values); an entry past the tag's end ends
//      the list. With lab_values, the PCS values are appended as Lab (Lab for a device link or a Lab
//      PCS, else XYZ through the D50 white); when, for a colorant not named "black", the big-endian
//      reading is far more saturated than the little-endian one (a^2 + b^2 above 32 times), the
//      little-endian readings replace all appended values.
//   2. 'ncl2' (namedColor2Type, clause 10.15): prefix, root name and suffix joined by blanks.
//   3. 'ncol' (the older named-colour type): NUL-terminated prefix, suffix and root names.
//   False when none qualifies.
// colorants_with_previews(block, names, previews or null, lab_values or null) -> bool: the
//   names (1 to 16 of them) appended to the list; with previews one CMYK preview per colorant (Y, M,
//   C, K percent): the colorant at 100 % through a transform to Lab, the default Lab-to-RGB and
//   RGB-to-CMYK conversions; without a transform Y 99, C 99, and the static Orange, Green and Violet
//   for colorants 5, 6 and 7.
// colorant_list(block, list, lab_values or null) -> bool: the list emptied (overflow flag
//   cleared), then by colour space: 'CMY ' Cyan, Magenta, Yellow; 'CMYK' those and Black; 'GRAY' Black;
//   'RGB ' the RGB primaries; n-colour spaces the colorants, the process inks recognised under their
//   names (any case; also "Gelb", "Key", "Schwarz"), the static Orange, Green and Violet under theirs,
//   any other as a named CMYK colour of its preview. False for other spaces or n-colour profiles
//   without colorant tags.
#ifndef LUMORA_COLOR_PROFILES_ICC_COLORANTS_H
#define LUMORA_COLOR_PROFILES_ICC_COLORANTS_H

#include <array>
#include <cstdint>

#include "color/colorimetry/float3.h"
#include "color/convdata/colorant_list.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// Most colorants a colorant table may hold.
inline constexpr int icc_max_colorants = 16;

// Colorant previews: the four channel floats of a colour value (percent, stored Y, M, C, K).
using Icc_preview_array = Dyn_array<std::array<float, 4>>;

// Colorant names (and Lab values) of the block from its colorant-table or named-colour tags.
bool colorant_names(const Profile_block& block, Desc_array_n* names, Float3_array* lab_values);
bool colorants_with_previews(const Profile_block& block, Desc_array_n* names, Icc_preview_array* previews,
                             Float3_array* lab_values);
// The block's colorant list, by its colour space.
bool colorant_list(const Profile_block& block, Colorant_list* list, Float3_array* lab_values);

// The n-colour channel count of the profile (Profile_block::nclr_count: 0 for other spaces) and, when
// a list is given, its colorant list. 0 for an empty name or a profile that cannot be loaded.
int icc_file_colorants(const String_desc* name, Colorant_list* list);
int icc_profile_colorants(const Profile_ref& reference, Colorant_list* list);
// 1 without a list (nothing loaded); else 1 or 0 by colorant_list, or
// zazo_erropiccprof when the profile cannot be loaded.
[[nodiscard]] Cond_value icc_file_colorant_list(const String_desc* name, Colorant_list* list);

#endif  // LUMORA_COLOR_PROFILES_ICC_COLORANTS_H

// The spot-colour settings of a colour-modification rule set: the spot-colour table (a spot-colour
// library) its spots are converted through, and how. The rule set itself (Color_mod_rules) belongs to
// the spot-colour conversion above the pipeline and is built on this record, so that the conversion
// set-up (Cc_setup::take_spot_settings) and the separation mappers read the settings as they are.
//
// Texts are 16-bit and owned by the record; copying copies them.
#ifndef LUMORA_COLOR_SETUP_COLOR_MOD_SETTINGS_H
#define LUMORA_COLOR_SETUP_COLOR_MOD_SETTINGS_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// Merge modes of the spot-colour merger.
inline constexpr std::int32_t cc_merge_simple = 0;
inline constexpr std::int32_t cc_merge_mode1 = 1;
inline constexpr std::int32_t cc_merge_xyz = 2;
inline constexpr std::int32_t cc_merge_mode3 = 3;

// Gradation modes: none; tint curves of the spots (dot gain); the spot calibration on their CMYK.
inline constexpr std::int32_t cc_grad_none = 0;
inline constexpr std::int32_t cc_grad_dotgain = 1;
inline constexpr std::int32_t cc_grad_cmyk = 2;

struct Color_mod_settings {
    String_desc spot_table{dsc_type_w};  // the spot-colour table's name; empty: none
    std::int32_t merge_mode = cc_merge_mode1;
    // The gradation mode as read, and the one in force for the conversion kind last set up.
    std::int32_t grad_mode = cc_grad_none;
    std::int32_t effective_grad_mode = cc_grad_none;
    std::int32_t calibrate = 0;       // spot readings go through the spot calibration
    std::int32_t use_cxf = 0;         // the library's CxF measurements take part
    String_desc formula{dsc_type_w};  // colour-difference formula name
    // Strict library matching; the conversion set-up hands it on as its spot option word.
    std::int32_t strict = 0;
};

#endif  // LUMORA_COLOR_SETUP_COLOR_MOD_SETTINGS_H

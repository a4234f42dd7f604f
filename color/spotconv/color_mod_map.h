// The colour mapping of a rule set: one colour value (with its alternates) is replaced, omitted or
// routed onto other separations by the rules, the "all" switches and the colour-book lookup, and its
// spot parts are then converted through the spot table (the set's spot-colour library with the
// process-wide spot lookup-table and gradation caches).
//
// Channel masks name process inks in C, M, Y, K order (cyan 1, magenta 2, yellow 4, black 8); colour
// values store their channels as Y, M, C, K, so indices 0 and 2 swap between the two orders.
#ifndef LUMORA_COLOR_SPOTCONV_COLOR_MOD_MAP_H
#define LUMORA_COLOR_SPOTCONV_COLOR_MOD_MAP_H

#include <cstdint>

#include "color/spotconv/color_mod_rules.h"
#include "color/values/color_value.h"

// ---- Mapping flags (the caller's selection). Flags with neither bit 0 nor bit 1 apply rules of both
// kinds and the switches; so does the inner mapping of a book colour, which carries only bits 3 and 4
// when its caller's flags held neither.
inline constexpr std::uint32_t cmod_map_colour_rules = 0x01;      // kind 1 rules; RGB to K, CMYK to K
inline constexpr std::uint32_t cmod_map_separation_rules = 0x02;  // kind 2 rules; "all" switches, books
inline constexpr std::uint32_t cmod_map_book_inner = 0x08;        // inner call for a book colour
inline constexpr std::uint32_t cmod_map_no_spot_table = 0x10;     // no spot-table stage
inline constexpr std::uint32_t cmod_map_grad_cmyk = 0x20;         // gradation mode 2 used as it is

// The overprint result: 0 none, 1 opaque, 2 overprint (cmod_overprint_*), or mixed.
inline constexpr std::int32_t cmod_overprint_mixed = 3;

// The spot-table outcome.
inline constexpr std::int32_t cmod_spot_outcome_none = 0;
inline constexpr std::int32_t cmod_spot_outcome_lut = 2;     // converted through a spot lookup table
inline constexpr std::int32_t cmod_spot_outcome_no_lut = 3;  // converted without one

// What a mapping reports besides the output colour. Every field starts at 0.
struct Cmod_map_report {
    std::int32_t overprint = 0;      // overprint result
    std::int32_t mask = 0;           // updated channel mask (C, M, Y, K bits)
    std::int32_t omitted_whole = 0;  // the colour was a single omitted spot, now process 0, 0, 0, 0
    std::int32_t spot_outcome = cmod_spot_outcome_none;
};

// RGB to K turns an RGB part of three equal values v into the single-ink value (255 - v) / 2.55. CMYK to
// K turns a process part of four equal values v into the single-ink value v: the grey keeps its black
// and loses the three chromatic inks, so paper white stays white and C = M = Y = K = 100 becomes solid
// black; the chromatic inks under a black of the same amount add little but ink.
//
// A book colour found for a spot name is mapped through the rules again without the spot-table stage;
// the outer mapping's stage converts its spots once (a second pass would apply a gradation twice).
//
// Maps `input` through the rules with the caller's channel mask and flags into *output (null: the
// mapping is only asked whether it changes the colour). True when a definition changed, the output
// differs from the input, an overprint result other than 0 was produced, or the spot table converted
// a spot; false when nothing applied or the colour rules are off (the output then a copy of the input).
// The set is not const: the first mapping builds its process table.
[[nodiscard]] bool cmod_map_color(Color_mod_rules* rules, const Color_value& input, std::int32_t mask,
                                  Color_value* output, std::uint32_t flags, Cmod_map_report* report);

// What cyan, magenta, yellow and black become under the separation rules.
void cmod_build_process_table(Color_mod_rules* rules);

// The spot's gradation at the tint (percent) from the process-wide gradation cache, in percent; the
// tint itself when the spot has no gradation.
[[nodiscard]] float cmod_spot_gradation(const char* name, float tint);
// True when the process-wide lookup-table cache holds a table for the spot.
[[nodiscard]] bool cmod_spot_has_lut(const char* name);

#endif  // LUMORA_COLOR_SPOTCONV_COLOR_MOD_MAP_H

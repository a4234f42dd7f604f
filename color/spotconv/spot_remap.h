// Remapping separation colours through the colour-modification rules: one separation colour becomes a
// new colour and a Spot_map that says how the result is made up from it and from the colour beneath;
// the rule set's CMYK-plus-spots separation mapping is built from what the process colours (or a given
// list) become; and a separation list is classified for merging its spots into process colours.
//
// The rule set is not const anywhere here: its first mapping builds its process table.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_REMAP_H
#define LUMORA_COLOR_SPOTCONV_SPOT_REMAP_H

#include <cstdint>

#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_mapper.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/spot_map.h"
#include "color/values/color_value.h"

// Maps one separation colour through the rules (the colour rules first, then the separation rules) with
// the source map's knock-outs as channel mask; `mode` is the mapping flags of cmod_map_color, whose two
// low bits are replaced for each pass. A colour with alternates is first folded into a process head
// (cval_fold_process_parts); a colour bearing the derived mark is never mapped again.
//
// 1 when the colour changed (mapped or folded), else 0. Without rules, with the colour rules off, with
// a rule set that is not active or without a colour: 0 and every output untouched. Otherwise the new
// colour and its map go to *out_colour and *out_map when they are given (without a mapping: the colour
// as it is, possibly folded, and a copy of the source map, identity without one). *spot_outcome (when
// given) receives the spot-table outcome of the last mapping pass; it is untouched when none ran.
[[nodiscard]] int spot_remap_colour(Color_mod_rules* rules, const Color_value* colour, const Spot_map* source,
                                    Color_value* out_colour, Spot_map* out_map, std::uint32_t mode,
                                    std::int32_t* spot_outcome);

// What the separation mappers take of the rule set: its settings, its colour mapping with the set as
// the mapping's context (the colour rules first, then the separation rules, no channel mask), its spot calibration action as it stands now and
// the process-wide gradation cache's tint curves. The record borrows the set, which outlives every
// mapper built with it.
[[nodiscard]] Separation_rules spot_separation_rules(Color_mod_rules* rules);

// Builds the rule set's CMYK-plus-spots separation mapping from what every colour of `colours` (the four
// process colours when null) becomes under the rules. 0, with nothing built and *count untouched, when
// the set is not active or no colour changes. Otherwise the set's separation holder is replaced by one
// holding cyan, magenta, yellow, black and then every named spot among the results, that list's count
// (also to *count when given) and the mapping action; 1 when the action could be made, else 0 (the
// holder then holds no action).
[[nodiscard]] int spot_build_cmyk_spots_mapping(Color_mod_rules* rules, std::int32_t* count,
                                                const Colorant_list* colours);

// Whether a separation list's spots (named spots other than "None" and registration, taken as the rules
// map them) are to be merged into process colours for the output colorants (null: none given).
inline constexpr int spot_merge_mixed = 0;          // neither of the two below (also: no separation list)
inline constexpr int spot_merge_all_present = 1;    // every spot is an output colorant already (or none)
inline constexpr int spot_merge_all_mergeable = 2;  // every spot merges, into CMYK output or none given
[[nodiscard]] int spot_classify_for_merge(const Colorant_list* separations, const Colorant_list* output,
                                          Color_mod_rules* rules);

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_REMAP_H

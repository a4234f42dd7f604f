// Operations on whole chains of colour values: folding process parts, merging and scaling chains,
// filling a chain from a list of values, weighted sums and ink totals.
//
// Process-ink masks use cyan 1, magenta 2, yellow 4, black 8; higher bits pass through.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_CHAIN_OPS_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_CHAIN_OPS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "color/values/color_value.h"

// Folds process parts and spots named as process inks into one process head; other parts follow it as
// alternates in chain order. 0 and nothing changed when no spot was folded. With a channel mask other
// than 0, *out_mask (when given) becomes the inks that no folded spot covered, plus the mask's bits
// above the low four when other parts remain; with mask 0 it is 0.
[[nodiscard]] int cval_fold_process_parts(Color_value* v, std::uint32_t channel_mask, std::uint32_t* out_mask) noexcept;
// Merges the other chain into the value: the non-spot parts sum into one process head (the first sets
// the sums, later process parts add to them, other kinds are dropped), spots of the same name add their
// tints (at most 100), other spots are kept.
void cval_merge_chains(Color_value* v, const Color_value* other) noexcept;
// Scales every part by the factor: spot and registration tints, RGB components (0..255), single-ink
// and process channels, Lab and HSB values through the process colour of their scaled channels.
void cval_scale_chain(Color_value* v, float factor) noexcept;
// Fills the chain's parts from `values`, read through a cursor: spots and registration parts take the
// value at cursor + the index of their name in `names` as their tint (when names are given and hold
// the name); Lab, HSB and RGB parts take three values, single-ink parts one, process parts four, or
// with names the values of "Cyan", "Magenta", "Yellow" and "Black" by their index, or with the grey
// flag and no names K = 100 - the value. A part whose values lie beyond `values` keeps its own.
void cval_set_chain_values(Color_value* v, std::span<const float> values, std::span<const std::string_view> names,
                           bool grey) noexcept;
// Adds factor x the other's colour: to an RGB value its CMYK-to-RGB preview (0..255), to a single-ink
// value its K (0..100), to any other its four channels (0..100, as process CMYK).
void cval_add_weighted(Color_value* v, float factor, const Color_value* other) noexcept;
// Process: Y + M + C + K; single-ink: its percent; spot: the head's tint plus the tints of at most 32
// alternates, each truncated; other kinds 0.
[[nodiscard]] float cval_ink_total(const Color_value* v) noexcept;
inline constexpr std::size_t cval_ink_total_alternates_max = 32;
// A process colour of random yellow and cyan between 50 and 100 %, then named (a spot) with definition
// space 1.
void cval_set_random_named(Color_value* v, std::string_view name) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_CHAIN_OPS_H

// Colour-value texts: a colour written as a letter per channel followed by its value, for reports,
// spot-colour names and the formatter's "!C" directive ("C100Y50", "L50.A-20.25B0.").
//
// Each routine writes ASCII at *cursor, advances the cursor and writes no terminator; the buffer must
// hold the stated maximum. Each has an 8-bit routine and a 16-bit twin ending `_w`.
//
// Two negative channel values are markers, not amounts: -100 is written "*" and -200 "T" (CMYK only).
#ifndef LUMORA_RTL_TEXT_COLOR_VALUE_TEXT_H
#define LUMORA_RTL_TEXT_COLOR_VALUE_TEXT_H

#include <cstddef>
#include <span>

// HSB and Lab: three letters each followed by a real of num_float_to_chars_default (three decimals,
// trailing zeros removed, point kept; a value that rounds to zero is "0.", never "-0."). The triple
// holds H, S, B or L*, a*, b*, in that order.
inline constexpr std::size_t num_triple_chars_max = 3 * (1 + 20);
void num_hsb_to_chars(std::span<const float, 3> hsb, char** cursor);
void num_hsb_to_chars_w(std::span<const float, 3> hsb, char16_t** cursor);
void num_lab_to_chars(std::span<const float, 3> lab, char** cursor);
void num_lab_to_chars_w(std::span<const float, 3> lab, char16_t** cursor);

// CMYK from four floats stored Y, M, C, K, written C, M, Y, K: each channel that is not 0 as its letter
// and its value plus 0.5 truncated toward zero (saturated to 32 bits; NaN counts as not 0 and writes
// 0), or "*" / "T" for the markers. "K0" when every channel is 0.
inline constexpr std::size_t num_cmyk_chars_max = 4 * (1 + 11);
void num_cmyk_to_chars(std::span<const float, 4> ymck, char** cursor);
void num_cmyk_to_chars_w(std::span<const float, 4> ymck, char16_t** cursor);

// RGB from three floats R, G, B: each channel that is not 0 as its letter and its value plus 0.5
// truncated toward zero; "R0" when every channel is 0. When red and green are both 0 the group starts
// with "R0" all the same ("R0B255"), since a group starting with "B" would read back as Lab.
inline constexpr std::size_t num_rgb_chars_max = 3 * (1 + 11);
void num_rgb_to_chars(std::span<const float, 3> rgb, char** cursor);
void num_rgb_to_chars_w(std::span<const float, 3> rgb, char16_t** cursor);

#endif  // LUMORA_RTL_TEXT_COLOR_VALUE_TEXT_H

// The ink-limit parameter text: how measurement files and print settings state a CMYK ink limit, and
// its translation into the 48-value parameter block of CInkLimit (color/calib/ink_limit.h).
//
// Three written forms:
//   - corner values: "CMYK_C80 CMYK_M80 CMYK_Y80 CMYK_K80", a corner name (combination, "_", ink)
//     directly followed by the ink's value at that corner, 0..100; the limits are then derived;
//   - named limits: "CMYK320, KINCMYK95", a limit name directly followed by its value;
//   - a plain list of 4, 5 or 16 numbers: single-ink, two-ink, three-ink limit, total (and the black
//     share), or the 16 limits in block order.
// Names and numbers are runs of at most ink_text_max_run characters of their class; whatever separates
// one entry from the next is skipped. Names are case-sensitive.
//
// Block values 0..15 are the limits: 0 CMYK, 1 CMY, 2 MYK, 3 CYK, 4 CMK, 5 MY, 6 CY, 7 CM, 8 YK, 9 MK,
// 10 CK, 11 Y, 12 M, 13 C, 14 K, 15 KINCMYK (the black share); 16..47 the corner values, grouped by
// ink Y, M, C, K (the corner positions of CInkLimit).
#ifndef LUMORA_COLOR_MEASUREMENT_INK_LIMIT_TEXT_H
#define LUMORA_COLOR_MEASUREMENT_INK_LIMIT_TEXT_H

#include <cstdint>
#include <span>

#include "color/calib/ink_limit.h"
#include "rtl/text/string_desc.h"

// The longest name or number run the parser reads.
inline constexpr int ink_text_max_run = 31;
// The most numbers the list form reads.
inline constexpr int ink_text_max_list = 16;

// A named limit: its name, block value and largest accepted value.
struct Ink_limit_name {
    const char* name;
    int block_value;
    float maximum;
};

// A named corner value: its name and corner value index (block value 16 + index).
struct Ink_corner_name {
    const char* name;
    int corner;
};

// The 16 limit names in their table order ("C", "M", "Y", "K", "MY", ..., "CMYK", "KINCMYK"), and the
// 32 corner names ("CMYK_C", "CMYK_M", ..., "K_K").
std::span<const Ink_limit_name> ink_limit_names() noexcept;
std::span<const Ink_corner_name> ink_corner_names() noexcept;

// Parses the text (8-bit, zero-terminated, system code page; null counts as empty) into the block.
// The block first receives the defaults of CInkLimit and the error text (16-bit, optional) is
// emptied. 1 when the text was understood (an empty text gives the defaults); 0 otherwise, the block
// then holding the defaults and the error text starting "Failed to parse ink limit parameter.".
[[nodiscard]] int ink_limit_parse(const char* text, std::span<float, ink_limit_param_count> block, String_desc* error);
// The corner form alone: each named corner value is stored into `corners` (block values 16..47);
// the others are left as they are. 1 when the whole text was read; 0 with the error text otherwise.
[[nodiscard]] int ink_limit_parse_corners(const char* text, std::span<float, ink_limit_corner_count> corners,
                                          String_desc* error);
// Sets the 16 limits from the 32 corner values: each limit the sum of its combination's corner
// values, KINCMYK the black value at the four-ink corner.
void ink_limit_derive_from_corners(std::span<float, ink_limit_param_count> block) noexcept;

// "K, MY, CMY, CMYK" as "!F, !F, !F, !F" (the list form's order), then " (K = !F)" when KINCMYK is
// 0 or more, then " (Complex info)" when a corner value is not 0. 8-bit.
void ink_limit_to_text(std::span<const float, ink_limit_param_count> block, String_desc* out);
// The named form: every limit ("CMYK320" as "!AZ!F") in limit-name order, or, when a corner value is
// not 0, every corner value in corner-name order; entries separated by ", ". 8-bit.
void ink_limit_to_named_text(std::span<const float, ink_limit_param_count> block, String_desc* out);
void ink_limit_copy(std::span<float, ink_limit_param_count> destination,
                    std::span<const float, ink_limit_param_count> source) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_INK_LIMIT_TEXT_H

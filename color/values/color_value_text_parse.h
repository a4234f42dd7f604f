// Reading the letter-and-number groups of colour texts: "C255M0Y0K0", "L50.A-20.25B0.", "R255B10",
// "H120.S50.5B100.". A group is a run of key letters, each followed by its number; the key word names
// the channel of each letter by its position ("YMCK": Y slot 0, M 1, C 2, K 3).
//
// Every routine has an 8-bit form (Windows-1252 bytes) and a 16-bit twin; both read the same
// characters, since everything the scanner reacts to is ASCII and no other byte maps to ASCII.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_TEXT_PARSE_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_TEXT_PARSE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rtl/text/string_desc.h"

// Longest key word: the masks hold one bit per key letter.
inline constexpr std::size_t cval_key_letters_max = 32;

// The letter/number scanner under the colour texts. `keys` are upper-case ASCII letters; `values` has
// one slot per key letter. The text is read from its start:
//   a key letter (either case) opens its slot; an earlier open slot must have digits by then, and a
//       slot that already has digits cannot be opened again
//   digits, one "." with the decimals after it, and "-" (before the digits; each flips the sign) make
//       the open slot's number
//   "*" or "T" / "t" right after a key letter leaves that slot 0 and sets its bit (bit i for key
//       letter i) in *star_mask or *t_mask; the slot is closed without digits
//   "+", a blank or a tab stops the scan
//   any other character stops the scan when a rest is wanted, and fails it otherwise
// 1 when at least one slot got digits; then *rest (when given) receives an owned copy of the text from
// the first character not read. 0 for an empty text, a number without a letter, a letter given twice, a
// slot closed without digits, a malformed number, a number beyond the float range (one that rounds to
// the largest float reads as that float), or a text or key word this routine cannot take; the rest is
// then untouched. Values and masks are cleared on every path and hold the numbers only after 1.
int cval_scan_letters8(std::string_view keys, const String_desc* text, std::span<float> values,
                       String_desc* rest = nullptr, std::uint32_t* t_mask = nullptr,
                       std::uint32_t* star_mask = nullptr);
int cval_scan_letters16(std::string_view keys, const String_desc* text, std::span<float> values,
                        String_desc* rest = nullptr, std::uint32_t* t_mask = nullptr,
                        std::uint32_t* star_mask = nullptr);

// The scanner with the key "YMCK" (four reals stored Y, M, C, K), "RGB", "LAB" or "HSB" (three reals
// in that order). Values as written: no scaling, no clamping.
int cval_parse_ymck8(std::span<float, 4> ymck, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_ymck16(std::span<float, 4> ymck, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_rgb8(std::span<float, 3> rgb, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_rgb16(std::span<float, 3> rgb, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_lab8(std::span<float, 3> lab, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_lab16(std::span<float, 3> lab, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_hsb8(std::span<float, 3> hsb, const String_desc* text, String_desc* rest = nullptr);
int cval_parse_hsb16(std::span<float, 3> hsb, const String_desc* text, String_desc* rest = nullptr);

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_TEXT_PARSE_H

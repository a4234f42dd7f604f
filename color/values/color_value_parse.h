// Reading colour values from their text form (written by color_value_format.h):
//
//   named colour  ["](name)[, %tint][, alternate]["]   name in brackets (nesting allowed) or in single
//                 quotes (two quotes stand for one), or, inside double quotes, bare up to the first
//                 comma or double quote; tint "%" and a number (clamped to 0..100) or "%T" (the marker
//                 -200); alternate a CMYK group ("YMCK" keys, 0..255), a Lab group or an RGB group
//   Lab, HSB      "L50.A-2.B0.", "H120.S50.B100."
//   single ink    "X128" (0..255 scale)
//   registration  "register50", "REGISTER 50" (any case; the tint is not clamped)
//   RGB           "R255G10", clamped to 0..255
//   process       "C255M0Y0K0" (0..255 scale), with "*" and "T" marking channels
//
// Unquoted groups are tried in the order Lab, HSB, X, register, RGB, process, so "B50" is Lab. A whole
// colour is a first part followed by further parts, each introduced by "+" (blanks around it allowed);
// each further part is added directly behind the head, which the writer mirrors.
//
// The 8-bit readers read Windows-1252 text: they decode it to 16-bit text, read that, and hand back
// the caller's own bytes as the rest. Names reach the pool as Windows-1252.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_PARSE_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_PARSE_H

#include <cstdint>

#include "color/values/color_value.h"
#include "rtl/text/string_desc.h"

// One part. With a rest (it may be the text itself) the part may be followed by anything, which goes
// to *rest; without one, text left over fails the part. The T and star masks receive the marked
// channels of a process group (bit 0 Y, 1 M, 2 C, 3 K), 0 for any other form. 1 on success, the part
// set and the value's chain kept; 0 leaves the part as the static no-colour value (process 0, 0, 0, 0).
[[nodiscard]] int cval_parse_part16(Color_value* v, const String_desc* text, String_desc* rest = nullptr,
                                    std::uint32_t* t_mask = nullptr, std::uint32_t* star_mask = nullptr);

// A whole colour with its chain; the value's old alternates are freed first. With a rest, text that
// does not continue the colour ends it and goes to *rest (also a "+" followed by a part that does not
// read); without one it fails the parse. A refused alternate always fails. On 0 the value holds the
// parts read so far.
[[nodiscard]] int cval_parse16(Color_value* v, const String_desc* text, std::uint32_t* t_mask = nullptr,
                               std::uint32_t* star_mask = nullptr, String_desc* rest = nullptr);
[[nodiscard]] int cval_parse8(Color_value* v, const String_desc* text, std::uint32_t* t_mask = nullptr,
                              std::uint32_t* star_mask = nullptr, String_desc* rest = nullptr);
// cval_parse8; on success every part whose channels are not valid gets them from cval_update_cmyk
// with the process-wide default transform set.
[[nodiscard]] int cval_parse8_update(Color_value* v, const String_desc* text, std::uint32_t* t_mask = nullptr,
                                     std::uint32_t* star_mask = nullptr, String_desc* rest = nullptr);

// The DSC-comment forms (8-bit): four numbers for cyan, magenta, yellow and black on a 0..1 scale, or
// three for red, green and blue, then a name as cval_scan_paren_token reads it. The CMYK form gives
// cval_set_named_cmyk(name, 100, numbers x 100); the RGB form an RGB colour of numbers x 255 with
// definition space RGB and the name (a named spot unless the name is empty). 1 and the rest after the
// name (when asked); 0 with the value untouched when a number is missing.
[[nodiscard]] int cval_parse_custom_cmyk(const String_desc* text, Color_value* v, String_desc* rest = nullptr);
[[nodiscard]] int cval_parse_custom_rgb(const String_desc* text, Color_value* v, String_desc* rest = nullptr);

// Trims the 8-bit text and splits off its first token, "(" and ")" bracketing (nesting counted); a token
// in brackets has its backslash escapes of up to three octal digits decoded. 1, the token and the rest
// after it; 0 with the outputs untouched when only white space is left.
[[nodiscard]] int cval_scan_paren_token(const String_desc* text, String_desc* token, String_desc* rest);

// a-z to A-Z; every other character unchanged.
[[nodiscard]] constexpr std::uint32_t cval_upper_ascii(std::uint32_t c) noexcept
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_PARSE_H

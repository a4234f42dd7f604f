// The fixed-format reader of the measurement records: a text read by a C scan format ("Flags=%x
// OriginX=%f ..."), with the C library's matching rules but independent of the process locale.
//
// Format rules: a white-space character matches any run of white space in the text, also none; "%x"
// reads an unsigned hexadecimal number (optional sign and "0x"), "%d" a signed decimal integer, "%f" a
// real (by the one reader of data values, num_read_real: an optional sign, decimal digits and
// exponent), "%Ns" a word (a run without white space) kept to at most N characters (the rest of the
// word is passed over); every directive first skips white space. Any other character must stand in
// the text as it is. The text ends at its first NUL, as a C string does. Reading stops at the first
// directive or character that does not match; the fields read until then are stored. A real that no
// float holds (beyond the float range, "inf", "nan") does not match, and says so.
//
// Private to the measurement data module and its tests.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_SCAN_INTERNAL_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_SCAN_INTERNAL_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "rtl/text/string_desc.h"

// Where one directive's value goes, in format order: "%x" an unsigned, "%d" an int, "%f" a float,
// "%s" a string.
using Meas_scan_target = std::variant<std::uint32_t*, std::int32_t*, float*, std::string*>;

// The number of fields read and stored. A directive whose target is of another kind than it reads,
// or one without a target, ends the reading. A real that no float holds ends it too and sets *refused
// when `refused` is given.
[[nodiscard]] int meas_scan_format(std::string_view text, std::string_view format,
                                   std::span<const Meas_scan_target> targets, bool* refused = nullptr);

// The text of an 8-bit descriptor (null or empty: an empty view), borrowed from it.
std::string_view meas_text_view(const String_desc* text) noexcept;
// An 8-bit view of the text (cut to what a short descriptor holds; no key, value or word of a record
// comes near that), borrowed from it.
String_desc meas_view_of(std::string_view text) noexcept;
// The C text as a view (null: an empty view), borrowed from it.
inline std::string_view meas_cstr_view(const char* text) noexcept
{
    return text == nullptr ? std::string_view{} : std::string_view(text);
}
// A blank of a record line: a space or a tab.
inline bool meas_is_blank(char c) noexcept
{
    return c == ' ' || c == '\t';
}
// The 8-bit target becomes an owned copy of the text.
void meas_set_text(String_desc* target, std::string_view text);
// The text without the blanks and tabs around it.
std::string_view meas_trim_blanks(std::string_view text) noexcept;
// When the whole text matches the wildcard pattern (rtl/text/wildcard.h: '*' any run, '(' ')' the
// captured part), the captured part; false otherwise.
bool meas_wildcard_capture(std::string_view pattern, std::string_view text, std::string_view* part) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_SCAN_INTERNAL_H

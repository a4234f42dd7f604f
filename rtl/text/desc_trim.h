// Trimming descriptor texts: white space (TAB, LF, VT, FF, CR and blank; a byte of 0x80 or above is
// never white space) or runs of one given unit, at either end.
//
// The in-place trims avoid allocating where they can: a class-1 view that loses only its end just
// gets shorter; owned text that loses fewer than 4 units from its end is shortened in its own buffer
// and terminated again; a borrowed text that loses only its start stays a view (a class-5 view stays
// terminated). Otherwise the descriptor becomes an owned copy of what remains. A text from which
// nothing remains is cleared (a view becomes an empty view).
#ifndef LUMORA_RTL_TEXT_DESC_TRIM_H
#define LUMORA_RTL_TEXT_DESC_TRIM_H

#include <span>

#include "rtl/text/string_desc.h"

// Leading and trailing, trailing, leading white space, in place. The left trims leave a text with
// nothing to drop as it is (the 16-bit twin makes a borrowed one an owned copy); otherwise the text
// becomes an owned copy of the rest.
void dsc_trim_n(String_desc* text);
void dsc_trim_w(String_desc* text);
void dsc_trim_right_n(String_desc* text);
void dsc_trim_right_w(String_desc* text);
void dsc_trim_left_n(String_desc* text);
void dsc_trim_left_w(String_desc* text);

// The target becomes the source without leading and trailing (left: leading; right: trailing) white
// space, as an owned copy. With target and source the same descriptor they trim in place; the left
// form then leaves a text with nothing to drop untouched.
void dsc_assign_trimmed_n(String_desc* target, const String_desc* source);
void dsc_assign_trimmed_left_n(String_desc* target, const String_desc* source);
void dsc_assign_trimmed_right_n(String_desc* target, const String_desc* source);

// The same for runs of the given unit: trailing, leading, then both (left first).
void dsc_trim_char_right_n(String_desc* text, char unit);
void dsc_trim_char_right_w(String_desc* text, char16_t unit);
void dsc_trim_char_left_n(String_desc* text, char unit);
void dsc_trim_char_left_w(String_desc* text, char16_t unit);
void dsc_trim_char_n(String_desc* text, char unit);
void dsc_trim_char_w(String_desc* text, char16_t unit);

// Removes every trailing '\' and '/' (the whole text when it holds nothing else).
void dsc_strip_trailing_slashes_w(String_desc* text);

// The raw scans over a run of units: what is left after skipping leading white space, and after
// dropping trailing white space. The results are sub-spans of the run.
std::span<const char> dsc_scan_leading_blanks_n(std::span<const char> run) noexcept;
std::span<const char16_t> dsc_scan_leading_blanks_w(std::span<const char16_t> run) noexcept;
std::span<const char> dsc_scan_trailing_blanks_n(std::span<const char> run) noexcept;
std::span<const char16_t> dsc_scan_trailing_blanks_w(std::span<const char16_t> run) noexcept;

#endif  // LUMORA_RTL_TEXT_DESC_TRIM_H

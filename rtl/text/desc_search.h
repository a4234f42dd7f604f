// Searching descriptor texts: single units, whole patterns, members of a set, and patterns at a
// given start or end. Positions are unit indexes from 0; -1 means not found.
//
// A start position may be negative and then counts from the end of the text (-1 is the last unit);
// a start that is still below 0 after that is raised to 0. The texts are only read.
#ifndef LUMORA_RTL_TEXT_DESC_SEARCH_H
#define LUMORA_RTL_TEXT_DESC_SEARCH_H

#include "rtl/text/string_desc.h"

// Index of the first occurrence of the unit at or after start; -1 when the text has no pointer, the
// start is at or past the end, or there is none.
int dsc_find_char_from_n(const String_desc* text, char unit, int start) noexcept;
int dsc_find_char_from_w(const String_desc* text, char16_t unit, int start) noexcept;
int dsc_find_char_n(const String_desc* text, char unit) noexcept;
int dsc_find_char_w(const String_desc* text, char16_t unit) noexcept;

// Index of the last occurrence; -1 when the text is empty or has none.
int dsc_find_last_char_n(const String_desc* text, char unit) noexcept;
int dsc_find_last_char_w(const String_desc* text, char16_t unit) noexcept;

// Index of the first occurrence of the whole pattern at or after start. 0 for an empty pattern (also
// on an empty text); -1 when the text is empty, the pattern does not fit after the start, or there
// is none.
int dsc_find_text_n(const String_desc* text, const String_desc* pattern, int start) noexcept;
int dsc_find_text_w(const String_desc* text, const String_desc* pattern, int start) noexcept;

// First index at or after start whose unit is a member of the set. 0 for an empty set; -1 when the
// text is empty or no unit matches.
int dsc_find_first_of_n(const String_desc* text, const String_desc* set, int start) noexcept;
int dsc_find_first_of_w(const String_desc* text, const String_desc* set, int start) noexcept;

// The pattern's length when the text holds the pattern starting at position, else 0. 0 also for an
// empty pattern and a pattern that does not fit.
int dsc_starts_with_n(const String_desc* text, const String_desc* pattern, int position) noexcept;
int dsc_starts_with_w(const String_desc* text, const String_desc* pattern, int position) noexcept;

// The pattern's length when the pattern ends at position (exclusive), else 0. A position of 0 or
// below counts from the end, so 0 tests the end of the text.
int dsc_ends_with_n(const String_desc* text, const String_desc* pattern, int position) noexcept;
int dsc_ends_with_w(const String_desc* text, const String_desc* pattern, int position) noexcept;

#endif  // LUMORA_RTL_TEXT_DESC_SEARCH_H

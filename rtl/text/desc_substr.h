// Substrings of descriptor texts. Each returns a new owned descriptor of the twin's type and leaves
// the text unchanged; positions and counts are clamped to the text, so no call reads outside it.
#ifndef LUMORA_RTL_TEXT_DESC_SUBSTR_H
#define LUMORA_RTL_TEXT_DESC_SUBSTR_H

#include "rtl/text/string_desc.h"

// The first n units, n clamped to 0..length.
[[nodiscard]] String_desc dsc_left_n(const String_desc* text, int n);
[[nodiscard]] String_desc dsc_left_w(const String_desc* text, int n);
// The last n units, n clamped to 0..length.
[[nodiscard]] String_desc dsc_right_n(const String_desc* text, int n);
[[nodiscard]] String_desc dsc_right_w(const String_desc* text, int n);
// The units from position to the end.
[[nodiscard]] String_desc dsc_tail_n(const String_desc* text, int position);
[[nodiscard]] String_desc dsc_tail_w(const String_desc* text, int position);

// count units from start. A negative start is added to the count and becomes 0; a start at or past
// the end, or a negative count, gives an empty text; the count is cut at the end.
[[nodiscard]] String_desc dsc_mid_n(const String_desc* text, int start, int count);
[[nodiscard]] String_desc dsc_mid_w(const String_desc* text, int start, int count);

// As dsc_mid, but a negative start counts from the end (length + start) and a negative count ends
// that many units before the end (count + length - start).
[[nodiscard]] String_desc dsc_slice_n(const String_desc* text, int start, int count);
[[nodiscard]] String_desc dsc_slice_w(const String_desc* text, int start, int count);

#endif  // LUMORA_RTL_TEXT_DESC_SUBSTR_H

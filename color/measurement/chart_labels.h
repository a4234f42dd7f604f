// Patch labels of test charts: a row letter and a position number (A1, B12). Rows use the 24
// letters A to X; from row 25 on the label starts with the number of the letter group, counted from
// 2 (row 25 is 2A, row 49 3A; position 3 of row 30 is 2F3).
//
// The labels are built in a per-thread character buffer shared with chart_char_text: the text of one
// call is overwritten by the next call on the same thread (and only there).
#ifndef LUMORA_COLOR_MEASUREMENT_CHART_LABELS_H
#define LUMORA_COLOR_MEASUREMENT_CHART_LABELS_H

#include <cstdint>

#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

// Letters per label group.
inline constexpr std::int32_t chart_label_letters = 24;

// `out` (8-bit) becomes the label of the patch at the 1-based position of the 1-based row: the row's
// letter (the character of code row + 64 within its group) and the position, the group number first
// from the second group on. Row 0 gives the character of code 64; callers label from row 1.
void chart_patch_label(std::int32_t position, std::int32_t row, String_desc* out);

// The row number a label's letter stands for, read as the measurement files' charts number them: a
// first character after 'X' in code (every lower-case letter among them) gives its place in the
// 52-letter alphabet; otherwise a leading number n (0 without one) and the letter after it give
// 56 n plus the letter's place from 'a' (for a to x) or from 'A'. The empty label and a label of
// digits only give 0. C5 gives 2, a1 26, Y3 24, 2A 112.
std::int32_t chart_label_row_index(const String_desc* label) noexcept;
// The number after the label's leading digits and the non-digits that follow them; 0 when there is
// none. B12 gives 12, 2F3 3, 123 and A 0. Saturates at the 32-bit range.
std::int32_t chart_label_position(const String_desc* label) noexcept;
// The place of the character in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; 0 when it is
// not there (as for A).
std::int32_t chart_label_char_index(char character) noexcept;
// The character as a one-character terminated text, in the per-thread label buffer.
const char* chart_char_text(char character) noexcept;

// 1 when the three values of a equal those of b exactly, else 0.
int lab_equal(const Float3& a, const Float3& b) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_CHART_LABELS_H

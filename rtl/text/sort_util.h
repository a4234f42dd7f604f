// Ordering helpers of the library: a text comparison with a tie-break, and shell sorts that carry
// companion arrays along with their keys.
#ifndef LUMORA_RTL_TEXT_SORT_UTIL_H
#define LUMORA_RTL_TEXT_SORT_UTIL_H

#include <cstddef>
#include <cstdint>

#include "rtl/text/string_desc.h"

// -1, 0 or 1: first the case-insensitive comparison (dsc_compare_nocase_n / _w); when that finds the
// texts equal, the units of the common length compare as unsigned values, and then the extra units of
// a longer text decide: only blanks leave the texts equal, anything else makes the longer greater.
int util_compare_text(const String_desc* a, const String_desc* b);
int util_compare_text_w(const String_desc* a, const String_desc* b);

// Shell sorts, ascending, of count keys (gap count / 2, halved down to 1; equal keys are not
// swapped). Every swap of two keys is repeated at the same two positions of each companion array that
// is given (null: none); a companion must hold count elements. A count below 2 does nothing.
void util_shell_sort_int(int count, int* keys, int* companion_a, int* companion_b);
void util_shell_sort_uint(int count, std::uint32_t* keys, int* companion_a, int* companion_b);

// The same with float keys and one companion array of records of record_size bytes each, which move
// with their keys. Records of any size are exchanged in place, without a temporary.
void util_shell_sort_float_records(int count, float* keys, void* records, std::size_t record_size);

#endif  // LUMORA_RTL_TEXT_SORT_UTIL_H

// Ordering of descriptor texts: the case-insensitive comparison of the user's locale, and a
// natural-order comparison that reads runs of digits as numbers. Exact equality and hashing are in
// desc_hash.h.
#ifndef LUMORA_RTL_TEXT_DESC_COMPARE_H
#define LUMORA_RTL_TEXT_DESC_COMPARE_H

#include "rtl/text/string_desc.h"

// -1, 0 or 1, comparing without regard to case through the system comparison of the user's default
// locale. An empty text sorts after every non-empty one (so empty against "a" is 1); two empty texts
// are equal.
int dsc_compare_nocase_n(const String_desc* a, const String_desc* b);
int dsc_compare_nocase_w(const String_desc* a, const String_desc* b);
// The same against a NUL-terminated text; null counts as empty.
int dsc_compare_nocase_cstr_n(const String_desc* a, const char* b);
int dsc_compare_nocase_cstr_w(const String_desc* a, const char16_t* b);

// -1, 0 or 1 in natural order: white space is skipped, runs of digits compare as numbers ("x9" before
// "x10"), and a run that begins with '0' compares digit by digit from the left, as a fraction would.
// With fold_case the texts compare as upper-cased copies. Units compare as unsigned values.
int dsc_compare_natural_n(const String_desc* a, const String_desc* b, bool fold_case);
int dsc_compare_natural_w(const String_desc* a, const String_desc* b, bool fold_case);

#endif  // LUMORA_RTL_TEXT_DESC_COMPARE_H

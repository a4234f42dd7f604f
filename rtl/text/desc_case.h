// Case change of descriptor texts in place, through the system's case mapping (Windows-1252 for 8-bit
// text, our own UTF-16 tables for 16-bit text; never the process locale).
#ifndef LUMORA_RTL_TEXT_DESC_CASE_H
#define LUMORA_RTL_TEXT_DESC_CASE_H

#include "rtl/text/string_desc.h"

// Upper- or lower-case the whole text. A borrowed text is first made an owned copy of itself, since
// its units belong to somebody else. 1, or 0 when no storage could be had.
int dsc_upper_n(String_desc* text);
int dsc_upper_w(String_desc* text);
int dsc_lower_n(String_desc* text);
int dsc_lower_w(String_desc* text);

// Upper-cases every unit outside quoted runs; a run from a double quote or an apostrophe up to and
// including the same quote character is left as it is (an unclosed run reaches the end). The text is
// read up to its first 0 unit. A borrowed text is first made an owned copy of itself.
int dsc_upper_unquoted_w(String_desc* text);

#endif  // LUMORA_RTL_TEXT_DESC_CASE_H

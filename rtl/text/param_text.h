// Parameter texts: blank-separated name=value pairs, such as the options of a conversion qualifier.
#ifndef LUMORA_RTL_TEXT_PARAM_TEXT_H
#define LUMORA_RTL_TEXT_PARAM_TEXT_H

#include "rtl/text/string_desc.h"

// The value of the first pair whose name equals `name` exactly (case-sensitive), as an owned copy in
// *value, and in *index (when given) the position where the scan of that pair began: 0 for the first
// pair, else the unit after what ended the previous value (its blank or its closing quotation mark).
//
// Pairs are separated by blanks. A name runs to "=" or a blank; a name followed by a blank has no
// value and is passed over. After "=" the value is a quoted text (quotation marks, not part of the
// value; the next pair may follow the closing mark directly) or runs to the next blank. A name that
// runs into the end of the text, or "=" at the end, ends the search.
//
// 1 when the pair was found; else 0, *value empty and *index -1.
int util_get_param_value_w(String_desc* value, const String_desc* text, const String_desc* name, int* index);

#endif  // LUMORA_RTL_TEXT_PARAM_TEXT_H

// Fields of descriptor texts: the n-th field between separators, and the n-th path of a
// multi-selection file list.
#ifndef LUMORA_RTL_TEXT_DESC_FIELDS_H
#define LUMORA_RTL_TEXT_DESC_FIELDS_H

#include "rtl/text/string_desc.h"

// Field n (from 0) of the text, as an owned copy in *result. A field ends at a separator: the members
// of the set are tried in the set's order and the first one that occurs at all in the rest of the text
// ends the field at its occurrence (with the one-unit sets ":" and "," that is simply the next
// separator). 1 when the field exists, empty ones included (a final separator is followed by an empty
// field); 0 when the text has fewer fields or the set is empty, with *result unchanged. The result may
// be the text itself.
int dsc_get_field_n(String_desc* result, int n, const String_desc* set, const String_desc* text);
int dsc_get_field_w(String_desc* result, int n, const String_desc* set, const String_desc* text);

// The list holds parts separated by 0 units: a folder, then file names counted from 0 (a single part
// is a full path). The result is the folder, followed by "\" and file name n when that one exists and
// is not empty; an empty text when n is above 0 and there is no such name. Returns 1.
int dsc_multi_path_n(String_desc* result, const String_desc* list, int n);
int dsc_multi_path_w(String_desc* result, const String_desc* list, int n);

#endif  // LUMORA_RTL_TEXT_DESC_FIELDS_H

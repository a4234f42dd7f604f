// Octal escapes for PostScript-like strings.
#ifndef LUMORA_RTL_TEXT_ESCAPES_H
#define LUMORA_RTL_TEXT_ESCAPES_H

#include "rtl/text/string_desc.h"

// A copy of the text in which every byte 0x01-0x1F, 0x7F-0xFF and each of % ( ) < > [ ] { } is written
// as a backslash and three octal digits ("(" gives \050), and a backslash as two backslashes. All
// other bytes, 0x00 included, are copied.
[[nodiscard]] String_desc util_escape_octal(const String_desc* text);

// Undoes the escapes in place: a backslash and one to three digits give the byte of that octal value
// (the digits 8 and 9 count with their face value; the value's low 8 bits are kept), a backslash and
// any other character give that character, and a backslash that ends the text is dropped. A text
// without backslashes stays as it is. Returns 1.
int util_unescape_octal(String_desc* text);

#endif  // LUMORA_RTL_TEXT_ESCAPES_H

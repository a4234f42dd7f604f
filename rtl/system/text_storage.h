// Texts for storage: ANSI and ISO 8859-1 text, and a reversible encoding of 16-bit text into the
// URL-safe base64 alphabet, under which settings are kept out of plain sight.
#ifndef LUMORA_RTL_SYSTEM_TEXT_STORAGE_H
#define LUMORA_RTL_SYSTEM_TEXT_STORAGE_H

#include "rtl/text/string_desc.h"

// 1 when the 8-bit text, read as ANSI, holds only characters up to U+00FF; `out` (when given) then
// receives them as ISO 8859-1 bytes. 0 otherwise, with `out` unchanged.
int text_ansi_to_latin1_n(const String_desc* text, String_desc* out);
// 1: each byte read as an ISO 8859-1 character and written as ANSI ("?" where ANSI has none).
int text_latin1_to_ansi_n(const String_desc* text, String_desc* out);

// The text as ANSI bytes, enciphered with the byte cipher of Type 1 font eexec sections (initial key
// 55665, constants 52845 and 22719, one key stream over the whole text) and written in the base64
// alphabet of RFC 4648 section 5 ("-" and "_" for 62 and 63). The last group is filled up with
// enciphered zero bytes and ends in "=" or "==" when the text leaves two bytes or one over. 16-bit
// output.
void text_encode_base64url(const String_desc* text, String_desc* out);
// The reverse: characters outside the alphabet read as 0, a last group cut short is ignored.
void text_decode_base64url(const String_desc* text, String_desc* out);

#endif  // LUMORA_RTL_SYSTEM_TEXT_STORAGE_H

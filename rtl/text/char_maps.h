// Byte-level maps of 8-bit texts: removing blanks or a set of characters, Mac OS Roman to ISO 8859-1,
// and the search key of a character (unaccented capitals).
#ifndef LUMORA_RTL_TEXT_CHAR_MAPS_H
#define LUMORA_RTL_TEXT_CHAR_MAPS_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// *output becomes the text without any blank (0x20) / without any character of the set. The output
// may be the text itself.
void util_remove_blanks(const String_desc* text, String_desc* output);
void util_remove_chars(const String_desc* text, String_desc* output, const String_desc* set);

// *output becomes the text with every byte mapped from Mac OS Roman to ISO 8859-1; characters that
// ISO 8859-1 lacks become 0xBF, and 0x00-0x7F stay. The output may be the text itself.
void util_map_codepage_chars(const String_desc* text, String_desc* output);

// The search key of an ISO 8859-1 character: letters folded to unaccented capitals (0xDF to 'S',
// 0xD7 and 0xF7 to 'O' with the O row); every other code is its own key.
std::uint8_t util_search_key_char(std::uint8_t c) noexcept;

#endif  // LUMORA_RTL_TEXT_CHAR_MAPS_H

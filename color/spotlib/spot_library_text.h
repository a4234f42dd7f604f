// Text helpers the library's lookups and editing share: names arrive as 8-bit C text from files and
// colorant lists and are held as 16-bit text.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_TEXT_H
#define LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_TEXT_H

#include <string_view>

#include "rtl/text/string_desc.h"

// The 8-bit name (null: empty) as 16-bit text: UTF-8 when it is valid UTF-8, else Windows-1252.
String_desc slib_decode_name(const char* name);
// The 8-bit name (null: empty) as 16-bit text read as Windows-1252.
String_desc slib_decode_ansi(const char* name);
// A view of a 16-bit descriptor's units.
std::u16string_view slib_view(const String_desc& text) noexcept;

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_TEXT_H

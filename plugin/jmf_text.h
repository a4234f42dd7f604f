// Text helpers of the status message: what XML can carry, and UTF-8 for the wire.
#ifndef LUMORA_PLUGIN_JMF_TEXT_H
#define LUMORA_PLUGIN_JMF_TEXT_H

#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"

// The units of a 16-bit text (empty for null). Borrowed until the text next changes.
std::u16string_view jmf_units(const String_desc* text);
// A 16-bit view of a NUL-terminated literal.
String_desc jmf_literal(const char16_t* text);

// The 16-bit text without the characters an XML 1.0 document cannot hold (section 2.2 "Char"):
// controls other than tab, line feed and carriage return, U+FFFE, U+FFFF and unpaired surrogates.
// A null text gives an empty one.
void jmf_xml_clean(const String_desc* text, String_desc* out);

// The 16-bit text as UTF-8 (RFC 3629): a surrogate pair becomes one four-byte sequence, an unpaired
// surrogate U+FFFD.
std::string jmf_utf8(const String_desc* text);

#endif  // LUMORA_PLUGIN_JMF_TEXT_H

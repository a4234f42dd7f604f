// Text strings as a PDF stores them (ISO 32000-1, 7.9.2.2): the bytes of a string object that a
// reader decodes back to the same characters.
#ifndef LUMORA_PLUGIN_STAMP_TEXT_H
#define LUMORA_PLUGIN_STAMP_TEXT_H

#include <string>

#include "rtl/text/string_desc.h"

// The 16-bit text as PDF text string bytes: PDFDocEncoding when every character has a code there,
// else UTF-16BE after the byte-order mark FE FF. A PDFDocEncoding form that would begin like a
// byte-order mark (FE FF, or EF BB BF) is written as UTF-16BE too, so that no reader takes it for
// one. An unpaired surrogate becomes U+FFFD. Null or empty text gives no bytes.
std::string stamp_pdf_text(const String_desc* text);

#endif  // LUMORA_PLUGIN_STAMP_TEXT_H

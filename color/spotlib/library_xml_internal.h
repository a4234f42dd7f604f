// Element and attribute helpers the library's XML writers share (.scgx and the XML exports).
#ifndef LUMORA_COLOR_SPOTLIB_LIBRARY_XML_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_LIBRARY_XML_INTERNAL_H

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/string_desc.h"

namespace spotlib_detail {

// A view of a terminated 16-bit literal.
[[nodiscard]] String_desc lit(const char16_t* text);
// Appends the attribute with the 16-bit value.
void put_text(Xml_element* element, const char16_t* attribute, const String_desc* value);
void put_text(Xml_element* element, const char16_t* attribute, const char16_t* value);
// Appends the attribute with the real formatted by the 16-bit directive ("!.5F").
void put_real(Xml_element* element, const char16_t* attribute, const char16_t* directive, float value);
// A new child of that name (and the text, when given); out of memory throws std::bad_alloc.
Xml_element* add_child(Xml_element* parent, const char16_t* name, const char16_t* text = nullptr);

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_LIBRARY_XML_INTERNAL_H

/*
 * Wraps 16-bit literals and formatted floats in string descriptors and attaches them to XML
 * elements as attributes or children. The literal and float forms of the attribute helpers both
 * end in the put_text that takes a descriptor, the one place that calls add_attribute.
 */
#include "color/spotlib/library_xml_internal.h"

#include <new>

#include "rtl/text/fao_format.h"

namespace spotlib_detail {

String_desc lit(const char16_t* text)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, text);
    return d;
}

void put_text(Xml_element* element, const char16_t* attribute, const String_desc* value)
{
    const String_desc key = lit(attribute);
    element->add_attribute(&key, value);
}

void put_text(Xml_element* element, const char16_t* attribute, const char16_t* value)
{
    const String_desc text = lit(value);
    put_text(element, attribute, &text);
}

void put_real(Xml_element* element, const char16_t* attribute, const char16_t* directive, float value)
{
    String_desc text(dsc_type_w);
    fao_format_w(&text, directive, value);
    put_text(element, attribute, &text);
}

Xml_element* add_child(Xml_element* parent, const char16_t* name, const char16_t* text)
{
    const String_desc key = lit(name);
    String_desc content(dsc_type_w);
    if (text != nullptr) {
        content = lit(text);
    }
    Xml_element* child = parent->add_child(&key, text != nullptr ? &content : nullptr);
    // A null child is treated as exhausted memory, so callers can use the returned pointer without
    // a check.
    if (child == nullptr) {
        throw std::bad_alloc();
    }
    return child;
}

}  // namespace spotlib_detail

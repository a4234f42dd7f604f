#include "color/cxf/cxf3_writer_internal.h"

#include <new>

#include "rtl/text/number_text.h"

namespace cxf_xml {

namespace {

Xml_element* checked(Xml_element* child)
{
    if (child == nullptr) {
        throw std::bad_alloc();
    }
    return child;
}

void prefixed_name(const Xml_element* parent, const String_desc* local, String_desc* out)
{
    xml_get_prefix(&parent->name, out);
    dsc_append_w(out, local);
}

}  // namespace

bool empty(const String_desc* text) noexcept
{
    return text == nullptr || dsc_is_empty_w(text);
}

Xml_element* add_bare(Xml_element* parent, const char16_t* name, const String_desc* text)
{
    String_desc child_name(dsc_type_w);
    dsc_view_cstr_w(&child_name, name);
    return checked(parent->add_child(&child_name, text));
}

Xml_element* add(Xml_element* parent, const char16_t* local, const String_desc* text)
{
    String_desc local_name(dsc_type_w);
    dsc_view_cstr_w(&local_name, local);
    String_desc name(dsc_type_w);
    prefixed_name(parent, &local_name, &name);
    return checked(parent->add_child(&name, text));
}

Xml_element* add_float_named(Xml_element* parent, const String_desc* local, float value, int precision)
{
    String_desc name(dsc_type_w);
    prefixed_name(parent, local, &name);
    return checked(parent->add_child_float(&name, value, precision));
}

Xml_element* add_float(Xml_element* parent, const char16_t* local, float value, int precision)
{
    String_desc local_name(dsc_type_w);
    dsc_view_cstr_w(&local_name, local);
    return add_float_named(parent, &local_name, value, precision);
}

Xml_element* add_int(Xml_element* parent, const char16_t* local, std::uint32_t value)
{
    String_desc local_name(dsc_type_w);
    dsc_view_cstr_w(&local_name, local);
    String_desc name(dsc_type_w);
    prefixed_name(parent, &local_name, &name);
    return checked(parent->add_child_int(&name, value));
}

void set(Xml_element* element, const char16_t* attribute, const String_desc* value)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, attribute);
    const String_desc none(dsc_type_w);
    element->set_attribute(&name, value != nullptr ? value : &none);
}

void set_float(Xml_element* element, const char16_t* attribute, float value, int precision)
{
    String_desc text(dsc_type_w);
    num_float_to_text_w(value, precision, &text);
    set(element, attribute, &text);
}

void add_tag(Xml_element* parent, const char16_t* name, const String_desc* value)
{
    Xml_element* tag = add(parent, u"Tag");
    String_desc tag_name(dsc_type_w);
    dsc_view_cstr_w(&tag_name, name);
    set(tag, u"Name", &tag_name);
    set(tag, u"Value", value);
}

bool is_plain_name(const String_desc* text) noexcept
{
    if (empty(text)) {
        return false;
    }
    const char16_t* units = dsc_unit_ptr_w(text, 0);
    const std::size_t length = dsc_length_w(text);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = units[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        if (!letter && (i == 0 || !other)) {
            return false;
        }
    }
    return true;
}

void tolerance_element_name(const String_desc* tolerance_key, String_desc* out)
{
    if (is_plain_name(tolerance_key)) {
        dsc_assign_w(out, tolerance_key);
    } else {
        dsc_assign_cstr_w(out, u"dE2000Tol");
    }
}

}  // namespace cxf_xml

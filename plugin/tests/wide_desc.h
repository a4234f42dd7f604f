// 16-bit descriptors from standard texts and back, for the JMF and HTTP tests.
#ifndef LUMORA_PLUGIN_TESTS_WIDE_DESC_H
#define LUMORA_PLUGIN_TESTS_WIDE_DESC_H

#include <string>

#include "rtl/text/string_desc.h"

// An owned copy of the text; an empty text gives a descriptor without text.
inline String_desc w(const std::u16string& text)
{
    String_desc d(dsc_type_w);
    if (!text.empty()) dsc_assign_buf_w(text.data(), text.size(), &d);
    return d;
}

// The descriptor's text; empty for one without text.
inline std::u16string units(const String_desc& d)
{
    return d.text_w() == nullptr ? std::u16string() : std::u16string(d.text_w(), dsc_length_w(&d));
}

#endif  // LUMORA_PLUGIN_TESTS_WIDE_DESC_H

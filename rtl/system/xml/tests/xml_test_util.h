// Helpers of the XML model's tests: descriptors over test texts, and parsed or written texts back as
// strings that read well in failure messages.
#ifndef LUMORA_RTL_SYSTEM_XML_TESTS_XML_TEST_UTIL_H
#define LUMORA_RTL_SYSTEM_XML_TESTS_XML_TEST_UTIL_H

#include <cstdio>
#include <string>
#include <string_view>

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/string_desc.h"

namespace xml_test {

// An owned 16-bit descriptor of ASCII (or any 16-bit) text.
inline String_desc w(std::u16string_view text)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, text.data(), text.size());
    String_desc d(dsc_type_w);
    dsc_assign_w(&d, &view);
    return d;
}

// An owned 8-bit descriptor of the bytes.
inline String_desc n(std::string_view bytes)
{
    String_desc view(dsc_type_n);
    dsc_view_buf_n(&view, bytes.data(), bytes.size());
    String_desc d(dsc_type_n);
    dsc_assign_n(&d, &view);
    return d;
}

// The 16-bit text with every unit outside printable ASCII shown as \uXXXX.
inline std::string show(const String_desc& d)
{
    std::string out;
    const std::size_t length = dsc_length_w(&d);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t u = d.text_w()[i];
        if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else if (u == u'\r') {
            out += "\\r";
        } else if (u == u'\n') {
            out += "\\n";
        } else if (u == u'\t') {
            out += "\\t";
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(u));
            out += code;
        }
    }
    return out;
}

inline std::u16string str(const String_desc& d)
{
    const std::size_t length = dsc_length_w(&d);
    return length == 0 ? std::u16string() : std::u16string(d.text_w(), length);
}

// Parses UTF-8 bytes into the document; the error text, or "" on success.
inline std::string parse(Xml_document& document, std::string_view bytes)
{
    const String_desc text = n(bytes);
    String_desc error(dsc_type_w);
    const int result = document.parse_utf8(&text, &error);
    return result == 1 ? std::string() : "failed: " + show(error);
}

// The tree as text without declaration.
inline std::string bare(const Xml_element& element)
{
    String_desc out(dsc_type_w);
    if (element.to_text_bare(&out) != 1) {
        return "<write failed>";
    }
    return show(out);
}

}  // namespace xml_test

#endif  // LUMORA_RTL_SYSTEM_XML_TESTS_XML_TEST_UTIL_H

// Helpers of the text-operation tests: descriptors over test texts, and their texts back as strings.
#ifndef LUMORA_RTL_TEXT_TESTS_TEXT_OPS_TEST_UTIL_H
#define LUMORA_RTL_TEXT_TESTS_TEXT_OPS_TEST_UTIL_H

#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"

namespace text_test {

// Class-1 views of the text (the text must outlive them).
inline String_desc view_n(std::string_view text)
{
    String_desc d(dsc_type_n);
    dsc_view_buf_n(&d, text.data(), text.size());
    return d;
}

inline String_desc view_w(std::u16string_view text)
{
    String_desc d(dsc_type_w);
    dsc_view_buf_w(&d, text.data(), text.size());
    return d;
}

// Owned copies.
inline String_desc owned_n(std::string_view text)
{
    String_desc view = view_n(text);
    String_desc d(dsc_type_n);
    dsc_assign_n(&d, &view);
    return d;
}

inline String_desc owned_w(std::u16string_view text)
{
    String_desc view = view_w(text);
    String_desc d(dsc_type_w);
    dsc_assign_w(&d, &view);
    return d;
}

inline std::string str_n(const String_desc& d)
{
    const std::size_t n = dsc_length_n(&d);
    return n == 0 ? std::string() : std::string(d.text_n(), n);
}

inline std::u16string str_w(const String_desc& d)
{
    const std::size_t n = dsc_length_w(&d);
    return n == 0 ? std::u16string() : std::u16string(d.text_w(), n);
}

// Readable failure output for 16-bit texts: the units in hexadecimal.
inline std::string hex_w(std::u16string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char16_t u : text) {
        if (!out.empty()) {
            out += ' ';
        }
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += digits[(u >> shift) & 0xF];
        }
    }
    return out;
}

}  // namespace text_test

#endif  // LUMORA_RTL_TEXT_TESTS_TEXT_OPS_TEST_UTIL_H

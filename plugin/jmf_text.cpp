/*
 * Prepares 16-bit text for an XML message: one routine strips the characters XML cannot hold,
 * another writes UTF-8. Both read through jmf_units, which turns a null or empty descriptor into
 * an empty view, and both walk it with for_each_char, so surrogates are paired by one rule. Text
 * that was cleaned first has no lone surrogates left for the encoder to replace.
 */
#include "plugin/jmf_text.h"

#include <string_view>

std::u16string_view jmf_units(const String_desc* text)
{
    if (text == nullptr || dsc_length_w(text) == 0) return {};
    return {text->text_w(), dsc_length_w(text)};
}

String_desc jmf_literal(const char16_t* text)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, text);
    return d;
}

namespace {

bool high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool low_surrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Calls `put` with each character (a pair counted as one) and whether it is a lone surrogate.
template <typename Put>
void for_each_char(std::u16string_view text, Put&& put)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (high_surrogate(c) && i + 1 < text.size() && low_surrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            put(0x10000U + ((c - 0xD800U) << 10) + (text[i + 1] - 0xDC00U), false);
            // Steps over the low half, which would otherwise be reported again as a lone
            // surrogate.
            ++i;
        } else {
            put(static_cast<std::uint32_t>(c), high_surrogate(c) || low_surrogate(c));
        }
    }
}

}  // namespace

void jmf_xml_clean(const String_desc* text, String_desc* out)
{
    std::u16string clean;
    for_each_char(jmf_units(text), [&](std::uint32_t code, bool lone) {
        const bool allowed =
            !lone && (code >= 0x20 || code == 0x09 || code == 0x0A || code == 0x0D) && code != 0xFFFE && code != 0xFFFF;
        if (!allowed) return;
        if (code >= 0x10000) {
            // Splits the pair again: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D
            // give D83D and lower ten 0x200 give DE00.
            clean.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            clean.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            clean.push_back(static_cast<char16_t>(code));
        }
    });
    if (clean.empty()) {
        dsc_clear_w(out);
    } else {
        dsc_assign_buf_w(clean.data(), clean.size(), out);
    }
}

std::string jmf_utf8(const String_desc* text)
{
    std::string bytes;
    for_each_char(jmf_units(text), [&](std::uint32_t code, bool lone) {
        // The replacement then takes the three-byte branch and goes out as EF BF BD.
        if (lone) code = 0xFFFD;
        auto put = [&](std::uint32_t byte) { bytes.push_back(static_cast<char>(byte)); };
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            // Three bits, then three times six: 0x1F600 becomes F0 9F 98 80.
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    });
    return bytes;
}

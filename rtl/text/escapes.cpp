#include "rtl/text/escapes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/text/text_ops_internal.h"

namespace {

// Written as octal escapes besides the control and high bytes: the delimiters of PostScript-like
// strings and the characters that would start a comment or an object.
constexpr std::string_view escaped_punctuation = "%()<>[]{}";

bool needs_octal(std::uint8_t b) noexcept
{
    return (b >= 0x01 && b <= 0x1F) || b >= 0x7F ||
           escaped_punctuation.find(static_cast<char>(b)) != std::string_view::npos;
}

// The largest run of digits one escape reads.
constexpr int max_escape_digits = 3;

}  // namespace

String_desc util_escape_octal(const String_desc* text)
{
    const auto s = text_ops::units<char>(text);
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        const auto b = static_cast<std::uint8_t>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (needs_octal(b)) {
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        } else {
            out += c;
        }
    }
    return text_ops::owned_copy<char>(std::span<const char>(out));
}

int util_unescape_octal(String_desc* text)
{
    const auto s = text_ops::units<char>(text);
    if (std::find(s.begin(), s.end(), '\\') == s.end()) {
        return 1;
    }
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\\') {
            out += s[i++];
            continue;
        }
        ++i;
        if (i == s.size()) {
            break;
        }
        if (!text_ops::is_digit(s[i])) {
            out += s[i++];
            continue;
        }
        // An escape shorter than three digits still stands for its byte; what follows it is read
        // as ordinary text again.
        unsigned value = 0;
        for (int digits = 0; digits < max_escape_digits && i < s.size() && text_ops::is_digit(s[i]); ++digits, ++i) {
            value = value * 8 + static_cast<unsigned>(s[i] - '0');
        }
        out += static_cast<char>(static_cast<std::uint8_t>(value & 0xFFu));
    }
    text_ops::assign_units<char>(text, std::span<const char>(out));
    return 1;
}

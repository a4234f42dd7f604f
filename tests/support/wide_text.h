// Moving test texts between 8-bit and 16-bit units, for expectations and failure messages.
#ifndef LUMORA_TESTS_SUPPORT_WIDE_TEXT_H
#define LUMORA_TESTS_SUPPORT_WIDE_TEXT_H

#include <string>
#include <string_view>

namespace text_test {

// Each byte becomes the unit of the same value: exact for ASCII (and Latin-1) texts. Not for paths,
// whose bytes are UTF-8: tests/support/wide_path.h hands them to the library as the program does.
inline std::u16string widen(std::string_view text)
{
    std::u16string wide;
    for (const char c : text) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// Each unit cut to a byte: readable in failure messages for ASCII texts, lossy beyond.
inline std::string narrow(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit));
    }
    return bytes;
}

// Readable failure output for 16-bit texts that are not ASCII: the units in hexadecimal.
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

#endif  // LUMORA_TESTS_SUPPORT_WIDE_TEXT_H

/*
 * Rewrites 8-bit texts one byte at a time and looks up search keys, both without any locale or
 * system call. The two removals share one filter and differ only in the test they pass it, while
 * the code page map replaces bytes in place in a local copy. Either way the source is read in full
 * before the output is assigned. The search keys come from a table built at compile time, which
 * the text functions do not use.
 */
#include "rtl/text/char_maps.h"

#include <algorithm>
#include <array>
#include <string>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::units;

// Mac OS Roman 0x80-0xFF to ISO 8859-1.
constexpr std::array<std::uint8_t, 128> mac_roman_high = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,  // 80
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,  // 90
    0xBF, 0xB0, 0xA2, 0xA3, 0xA7, 0xBF, 0xB6, 0xDF, 0xBF, 0xA9, 0xBF, 0xBF, 0xBF, 0xBF, 0xC6, 0xD8,  // A0
    0xBF, 0xB1, 0xBF, 0xBF, 0xA5, 0xB5, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xAA, 0xBA, 0xBF, 0xE6, 0xF8,  // B0
    0xBF, 0xA1, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xAB, 0xBB, 0xBF, 0xBF, 0xC0, 0xC3, 0xD5, 0xD7, 0xF7,  // C0
    0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xFD, 0xDD, 0xBF, 0xA8, 0xBF, 0xBF, 0xBF, 0xBF,  // D0
    0xBF, 0xB7, 0xBF, 0xBF, 0xBF, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xDE, 0xD4,  // E0
    0xBF, 0xD2, 0xDA, 0xDB, 0xD9, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF,  // F0
};

// Starts with every code as its own key and then overwrites the letters, so a code that no later
// step names, such as 0xD0, keeps itself.
constexpr std::array<std::uint8_t, 256> make_search_keys() noexcept
{
    std::array<std::uint8_t, 256> keys{};
    for (std::size_t c = 0; c < keys.size(); ++c) {
        keys[c] = static_cast<std::uint8_t>(c);
    }
    // Each call fills two rows: fold(0xC8, 0xCB, 'E') also sets 0xE8 to 0xEB. `last` must not pass
    // 0xDF, or c + 0x20 would run off the table.
    const auto fold = [&](unsigned first, unsigned last, char key) {
        for (unsigned c = first; c <= last; ++c) {
            keys[c] = static_cast<std::uint8_t>(key);
            keys[c + 0x20] = static_cast<std::uint8_t>(key);  // the lower-case row
        }
    };
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        keys[c] = static_cast<std::uint8_t>(c - 0x20);
    }
    fold(0xC0, 0xC6, 'A');
    fold(0xC7, 0xC7, 'C');
    fold(0xC8, 0xCB, 'E');
    fold(0xCC, 0xCF, 'I');
    fold(0xD1, 0xD1, 'N');
    fold(0xD2, 0xD8, 'O');
    fold(0xD9, 0xDC, 'U');
    fold(0xDD, 0xDD, 'Y');
    // Set directly, since fold would give 0xFF the key 'S' as well.
    keys[0xDF] = 'S';
    return keys;
}

constexpr std::array<std::uint8_t, 256> search_keys = make_search_keys();

// The kept bytes are gathered apart and assigned, so the output may be the text.
template <typename Keep>
void filter(const String_desc* text, String_desc* output, Keep keep)
{
    const auto s = units<char>(text);
    std::string kept;
    // The result is never longer than the text, so one reservation is enough.
    kept.reserve(s.size());
    std::copy_if(s.begin(), s.end(), std::back_inserter(kept), keep);
    text_ops::assign_units<char>(output, std::span<const char>(kept));
}

}  // namespace

void util_remove_blanks(const String_desc* text, String_desc* output)
{
    filter(text, output, [](char c) { return c != ' '; });
}

void util_remove_chars(const String_desc* text, String_desc* output, const String_desc* set)
{
    // An empty set removes nothing, and repeated members make no difference.
    const auto members = units<char>(set);
    const std::string removed(members.begin(), members.end());
    filter(text, output, [&](char c) { return removed.find(c) == std::string::npos; });
}

// The ANSI code page is Windows-1252, a single-byte code page: no byte leads a double-byte
// character, so every byte is mapped by itself.
void util_map_codepage_chars(const String_desc* text, String_desc* output)
{
    const auto s = units<char>(text);
    std::string mapped(s.begin(), s.end());
    for (char& c : mapped) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison
        // without this cast.
        const auto v = static_cast<std::uint8_t>(c);
        if (v >= 0x80) {
            c = static_cast<char>(mac_roman_high[v - 0x80u]);
        }
    }
    text_ops::assign_units<char>(output, std::span<const char>(mapped));
}

// The parameter's type keeps the index within the 256 entries, so no range check is needed.
std::uint8_t util_search_key_char(std::uint8_t c) noexcept
{
    return search_keys[c];
}

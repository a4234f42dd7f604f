/*
 * Encodes 16-bit text in up to two passes. The first maps each unit through doc_code to one byte
 * and stops at the first unit that has none. The second runs when the first stopped early or its
 * bytes would begin like a byte-order mark; it starts again from unit 0, so nothing of the partial
 * result is reused.
 */
#include "plugin/stamp_text.h"

#include <array>
#include <optional>

namespace {

// The characters PDFDocEncoding places where Latin-1 has control codes or other characters
// (ISO 32000-1, Annex D.2), by code.
struct Doc_code {
    char16_t unicode;
    unsigned char code;
};
constexpr std::array<Doc_code, 40> doc_specials{{
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D}, {0x02DA, 0x1E},
    {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83}, {0x2014, 0x84}, {0x2013, 0x85},
    {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C},
    {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F}, {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93},
    {0xFB02, 0x94}, {0x0141, 0x95}, {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A},
    {0x0142, 0x9B}, {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
}};

// The two ranges and three controls map to themselves, the rest goes through the table. U+20AC
// gives byte A0, so U+00A0 itself has no code and yields nullopt, as do 0x7F and 0xAD.
std::optional<unsigned char> doc_code(char16_t unit)
{
    if (unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0x7E) ||
        (unit >= 0xA1 && unit <= 0xFF && unit != 0xAD)) {
        return static_cast<unsigned char>(unit);
    }
    for (const auto& special : doc_specials) {
        if (special.unicode == unit) return special.code;
    }
    return std::nullopt;
}

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Reachable with ordinary letters: U+00FE U+00FF encode to the bytes FE FF.
bool starts_like_bom(const std::string& bytes)
{
    return bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind("\xEF\xBB\xBF", 0) == 0;
}

}  // namespace

std::string stamp_pdf_text(const String_desc* text)
{
    const std::size_t length = text != nullptr ? dsc_length_w(text) : 0;
    std::string doc;
    doc.reserve(length);
    bool fits = true;
    for (std::size_t i = 0; i < length && fits; ++i) {
        auto code = doc_code(dsc_unit_at_w(text, i));
        if (code) {
            doc.push_back(static_cast<char>(*code));
        } else {
            fits = false;
        }
    }
    // After an early stop doc holds only a prefix, so fits decides first. Empty text passes here
    // and returns without a mark.
    if (fits && !starts_like_bom(doc)) return doc;

    std::string wide = "\xFE\xFF";
    wide.reserve(2 + 2 * length);
    // High byte first, as UTF-16BE requires: U+20AC is written as 20 AC.
    auto put = [&wide](char16_t unit) {
        wide.push_back(static_cast<char>(unit >> 8));
        wide.push_back(static_cast<char>(unit & 0xFF));
    };
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = dsc_unit_at_w(text, i);
        // The length test keeps the look-ahead inside the text; a high surrogate in last place
        // falls to the replacement branch.
        if (is_high_surrogate(unit) && i + 1 < length && is_low_surrogate(dsc_unit_at_w(text, i + 1))) {
            put(unit);
            // Stepping i here consumes the low half, which the next round would otherwise replace
            // as unpaired.
            put(dsc_unit_at_w(text, ++i));
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    return wide;
}

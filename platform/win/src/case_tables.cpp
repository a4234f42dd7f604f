// Case mapping from our own tables, the same in every locale.
//
// Only simple one-to-one mappings between letters of one script: no expansions (sharp s stays), no
// Turkish dotted and dotless i (U+0130 and U+0131 map to themselves, as in Windows' invariant casing),
// and no folding of symbol variants (micro sign, long s, the Greek symbol letters) into letters. The
// one exception is the Greek final sigma, which upper-cases to capital sigma like the medial form.
#include "win/nls.h"

#include <array>
#include <cstddef>
#include <span>

#include "nls_internal.h"

namespace win {

namespace nls {

namespace {

// The tables span U+0000..U+052F and hold mappings for Basic Latin, Latin-1, Latin Extended-A, Greek,
// Cyrillic and its supplement; every other unit maps to itself.
constexpr std::size_t kTableSize = 0x0530;

struct Case_tables {
    std::array<char16_t, kTableSize> upper{};
    std::array<char16_t, kTableSize> lower{};

    constexpr void pair(unsigned capital, unsigned small)
    {
        upper[small] = static_cast<char16_t>(capital);
        lower[capital] = static_cast<char16_t>(small);
    }
    // Capitals first..last, their small letters from small_first on.
    constexpr void block(unsigned first, unsigned last, unsigned small_first)
    {
        for (unsigned u = first; u <= last; ++u) pair(u, small_first + (u - first));
    }
    // Capital and small letter alternate, the capital first.
    constexpr void alternating(unsigned first, unsigned last)
    {
        for (unsigned u = first; u < last; u += 2) pair(u, u + 1);
    }
};

constexpr Case_tables build_case_tables()
{
    Case_tables t;
    for (std::size_t i = 0; i < kTableSize; ++i) {
        t.upper[i] = static_cast<char16_t>(i);
        t.lower[i] = static_cast<char16_t>(i);
    }
    // Basic Latin and Latin-1 (multiplication and division signs excluded).
    t.block(0x41, 0x5A, 0x61);
    t.block(0xC0, 0xD6, 0xE0);
    t.block(0xD8, 0xDE, 0xF8);
    t.pair(0x178, 0xFF);  // y with diaeresis: its capital sits in Latin Extended-A
    // Latin Extended-A.
    t.alternating(0x100, 0x12F);
    t.alternating(0x132, 0x137);
    t.alternating(0x139, 0x148);
    t.alternating(0x14A, 0x177);
    t.alternating(0x179, 0x17E);
    // Greek.
    t.alternating(0x370, 0x373);
    t.pair(0x376, 0x377);
    t.block(0x3FD, 0x3FF, 0x37B);
    t.pair(0x37F, 0x3F3);
    t.pair(0x386, 0x3AC);
    t.block(0x388, 0x38A, 0x3AD);
    t.pair(0x38C, 0x3CC);
    t.block(0x38E, 0x38F, 0x3CD);
    t.block(0x391, 0x3A1, 0x3B1);
    t.block(0x3A3, 0x3AB, 0x3C3);
    t.upper[0x3C2] = 0x3A3;  // final sigma; capital sigma lower-cases to the medial form
    t.pair(0x3CF, 0x3D7);
    t.alternating(0x3D8, 0x3EF);
    t.pair(0x3F7, 0x3F8);
    t.pair(0x3F9, 0x3F2);
    t.pair(0x3FA, 0x3FB);
    // Cyrillic and Cyrillic Supplement.
    t.block(0x400, 0x40F, 0x450);
    t.block(0x410, 0x42F, 0x430);
    t.alternating(0x460, 0x481);
    t.alternating(0x48A, 0x4BF);
    t.pair(0x4C0, 0x4CF);
    t.alternating(0x4C1, 0x4CE);
    t.alternating(0x4D0, 0x52F);
    return t;
}

constexpr Case_tables kCase = build_case_tables();

static_assert(kCase.upper[u'\u00E4'] == u'\u00C4' && kCase.lower[u'\u0178'] == u'\u00FF');
static_assert(kCase.upper[u'\u00DF'] == u'\u00DF' && kCase.upper[u'\u0131'] == u'\u0131');
static_assert(kCase.lower[u'\u03A3'] == u'\u03C3' && kCase.upper[u'\u03C2'] == u'\u03A3');

// The A forms: each 1252 byte through the UTF-16 tables, kept when its partner is not in 1252.
struct Byte_tables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
};

Byte_tables build_byte_tables()
{
    Byte_tables t;
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char16_t unit = cp1252_to_unicode(byte);
        t.upper[b] = unicode_to_cp1252(to_upper(unit)).value_or(byte);
        t.lower[b] = unicode_to_cp1252(to_lower(unit)).value_or(byte);
    }
    return t;
}

const Byte_tables& byte_tables()
{
    static const Byte_tables tables = build_byte_tables();
    return tables;
}

template <typename Unit, typename Map>
DWORD map_in_place(Unit* text, DWORD length, Map map)
{
    if (text == nullptr) return 0;
    for (Unit& unit : std::span<Unit>(text, length)) unit = map(unit);
    return length;
}

DWORD map_bytes(char* text, DWORD length, const std::array<unsigned char, 256>& table)
{
    return map_in_place(text, length,
                        [&table](char c) { return static_cast<char>(table[static_cast<unsigned char>(c)]); });
}

}  // namespace

char16_t to_upper(char16_t unit)
{
    return unit < kTableSize ? kCase.upper[unit] : unit;
}

char16_t to_lower(char16_t unit)
{
    return unit < kTableSize ? kCase.lower[unit] : unit;
}

}  // namespace nls

DWORD CharUpperBuffA(char* text, DWORD length)
{
    return nls::map_bytes(text, length, nls::byte_tables().upper);
}

DWORD CharLowerBuffA(char* text, DWORD length)
{
    return nls::map_bytes(text, length, nls::byte_tables().lower);
}

DWORD CharUpperBuffW(char16_t* text, DWORD length)
{
    return nls::map_in_place(text, length, nls::to_upper);
}

DWORD CharLowerBuffW(char16_t* text, DWORD length)
{
    return nls::map_in_place(text, length, nls::to_lower);
}

}  // namespace win

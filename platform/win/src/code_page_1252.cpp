// Windows-1252 by character. Bytes below 0x80 and from 0xA0 up are the Latin-1 code points; the
// range 0x80..0x9F carries the typographic marks and letters 1252 adds over Latin-1.
#include "nls_internal.h"

#include <array>
#include <cstddef>

namespace win::nls {

namespace {

constexpr unsigned char kHighFirst = 0x80;
constexpr unsigned char kHighLast = 0x9F;

// Units for the bytes 0x80..0x9F. The five undefined bytes keep their own value, as Windows maps them,
// so every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80..87
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',  // 88..8F
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90..97
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',  // 98..9F
};

}  // namespace

char16_t cp1252_to_unicode(unsigned char byte)
{
    if (byte >= kHighFirst && byte <= kHighLast) return kHigh[static_cast<std::size_t>(byte - kHighFirst)];
    return static_cast<char16_t>(byte);
}

std::optional<unsigned char> unicode_to_cp1252(char16_t unit)
{
    if (unit < kHighFirst || (unit > kHighLast && unit <= 0xFF)) return static_cast<unsigned char>(unit);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == unit) return static_cast<unsigned char>(kHighFirst + i);
    }
    return std::nullopt;
}

}  // namespace win::nls

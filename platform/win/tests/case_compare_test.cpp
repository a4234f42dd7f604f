/*
 * Checks the case mapping of single units, bytes and buffers, and the string comparison that
 * builds on upper-casing. Small helpers turn the in-place buffer calls into functions of one value
 * and pass string views with explicit lengths, so that most tests are tables of inputs and
 * expected results. The wide forms are checked on UTF-16 units, and the ANSI forms on bytes of
 * code page 1252. The last test covers length handling and the error codes, for which the last
 * error is cleared before each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "win/nls.h"

namespace {

using win::DWORD;

// `c` is a copy, so the in-place call with length 1 changes only the value returned.
char16_t upper_w(char16_t c)
{
    win::CharUpperBuffW(&c, 1);
    return c;
}

char16_t lower_w(char16_t c)
{
    win::CharLowerBuffW(&c, 1);
    return c;
}

// The way back goes through unsigned char; where char is signed, 0xE4 would otherwise return as a
// huge unsigned value and match no row.
unsigned upper_a(unsigned byte)
{
    char c = static_cast<char>(byte);
    win::CharUpperBuffA(&c, 1);
    return static_cast<unsigned char>(c);
}

unsigned lower_a(unsigned byte)
{
    char c = static_cast<char>(byte);
    win::CharLowerBuffA(&c, 1);
    return static_cast<unsigned char>(c);
}

TEST(CaseMapping, PairsMapBothWaysInEveryScript)
{
    struct Row {
        char16_t small;
        char16_t capital;
    };
    // The distance between small and capital varies, which a single offset or a parity rule would
    // get wrong: U+0101 pairs with the even U+0100, U+0142 with the odd U+0141, U+04CF lies 15
    // above its capital, and the capital of U+00FF is outside Latin-1.
    const Row rows[] = {
        {u'a', u'A'},           {u'\u00E4', u'\u00C4'}, {u'\u00F8', u'\u00D8'}, {u'\u00FE', u'\u00DE'},
        {u'\u00FF', u'\u0178'}, {u'\u0101', u'\u0100'}, {u'\u0142', u'\u0141'}, {u'\u0148', u'\u0147'},
        {u'\u017E', u'\u017D'}, {u'\u03B1', u'\u0391'}, {u'\u03AC', u'\u0386'}, {u'\u03C9', u'\u03A9'},
        {u'\u03E3', u'\u03E2'}, {u'\u044F', u'\u042F'}, {u'\u0451', u'\u0401'}, {u'\u0463', u'\u0462'},
        {u'\u04CF', u'\u04C0'}, {u'\u04C2', u'\u04C1'}, {u'\u052F', u'\u052E'},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(upper_w(row.small), row.capital) << std::hex << static_cast<unsigned>(row.small);
        EXPECT_EQ(lower_w(row.capital), row.small) << std::hex << static_cast<unsigned>(row.capital);
        // A unit already in the wanted case must stay as it is.
        EXPECT_EQ(upper_w(row.capital), row.capital);
        EXPECT_EQ(lower_w(row.small), row.small);
    }
}

TEST(CaseMapping, NoExpansionsAndNoLocaleSpecialCases)
{
    // Sharp s, micro sign, the signs, dotted and dotless i, kra, long s and units past the tables.
    for (const char16_t c : {u'\u00DF', u'\u00B5', u'\u00D7', u'\u00F7', u'\u0130', u'\u0131', u'\u0138', u'\u017F',
                             u'1', u'\u4E00', u'\u1E9E'}) {
        EXPECT_EQ(upper_w(c), c) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(lower_w(c), c) << std::hex << static_cast<unsigned>(c);
    }
    // This pair does not map back to where it began, so it cannot be a row of the two-way table
    // above.
    EXPECT_EQ(upper_w(u'\u03C2'), u'\u03A3');  // final sigma
    EXPECT_EQ(lower_w(u'\u03A3'), u'\u03C3');  // to the medial form
}

TEST(CaseMapping, AnsiFormsMapThrough1252)
{
    struct Row {
        unsigned small;
        unsigned capital;
    };
    // The offset differs by row: 0x20 for 0xE4, 0x10 for 0x9A and 0x60 for 0xFF, so the bytes
    // cannot be mapped by plain arithmetic.
    for (const Row& row : {Row{'a', 'A'}, Row{0xE4, 0xC4}, Row{0xFE, 0xDE}, Row{0x9A, 0x8A}, Row{0x9C, 0x8C},
                           Row{0x9E, 0x8E}, Row{0xFF, 0x9F}}) {
        EXPECT_EQ(upper_a(row.small), row.capital) << std::hex << row.small;
        EXPECT_EQ(lower_a(row.capital), row.small) << std::hex << row.capital;
    }
    // Partners outside 1252 (florin, micro sign) and bytes without case stay.
    for (const unsigned byte : {0x83u, 0xB5u, 0xDFu, 0xD7u, 0x80u, 0x81u}) {
        EXPECT_EQ(upper_a(byte), byte) << std::hex << byte;
        EXPECT_EQ(lower_a(byte), byte) << std::hex << byte;
    }
}

TEST(CaseMapping, MapsExactlyTheGivenLength)
{
    std::u16string wide = u"stra\u00DFe\u00E4x";
    // The string has eight units and seven are given, so the last 'x' must stay small. The sharp s
    // keeps its single unit, and the return value is the count processed.
    EXPECT_EQ(win::CharUpperBuffW(wide.data(), 7), 7u);
    EXPECT_EQ(wide, u"STRA\u00DFE\u00C4x");
    std::string narrow = "ABCD";
    EXPECT_EQ(win::CharLowerBuffA(narrow.data(), 2), 2u);
    EXPECT_EQ(narrow, "abCD");
    // A null buffer reports zero units processed, whatever the length.
    EXPECT_EQ(win::CharUpperBuffA(nullptr, 3), 0u);
}

// The lengths come from the views, so no terminator is relied on.
int compare_a(DWORD flags, std::string_view a, std::string_view b)
{
    return win::CompareStringA(win::LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                               static_cast<int>(b.size()));
}

int compare_w(DWORD flags, std::u16string_view a, std::u16string_view b)
{
    return win::CompareStringW(win::LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                               static_cast<int>(b.size()));
}

TEST(CompareString, OrdinalAfterUpperCasing)
{
    constexpr DWORD kCase = 0;
    constexpr DWORD kNoCase = win::NORM_IGNORECASE;
    struct Row {
        DWORD flags;
        std::u16string_view a;
        std::u16string_view b;
        int expected;
    };
    // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61): it sorts after "a" only because the
    // comparison folds to upper case, and folding to lower case would turn that row round.
    const Row rows[] = {
        {kCase, u"abc", u"abc", win::CSTR_EQUAL},
        {kCase, u"abc", u"ABC", win::CSTR_GREATER_THAN},
        {kNoCase, u"abc", u"ABC", win::CSTR_EQUAL},
        {kNoCase, u"a", u"AB", win::CSTR_LESS_THAN},
        {kNoCase, u"", u"", win::CSTR_EQUAL},
        {kNoCase, u"", u"a", win::CSTR_LESS_THAN},
        {kNoCase, u"_", u"a", win::CSTR_GREATER_THAN},  // '_' sorts after upper-case letters
        {kNoCase, u"\u00E4pfel", u"\u00C4PFEL", win::CSTR_EQUAL},
        {kNoCase, u"Stra\u00DFe", u"STRASSE", win::CSTR_GREATER_THAN},  // no expansion of sharp s
        {kNoCase, u"\u043F\u0440\u0438\u0432\u0435\u0442", u"\u041F\u0420\u0418\u0412\u0415\u0422", win::CSTR_EQUAL},
        {kNoCase, u"\u03C3", u"\u03C2", win::CSTR_EQUAL},
        {kCase, u"\u00E9", u"f", win::CSTR_GREATER_THAN},  // ordinal, not linguistic
    };
    for (const Row& row : rows) {
        EXPECT_EQ(compare_w(row.flags, row.a, row.b), row.expected);
        // The three results are 1, 2 and 3, so swapping the arguments turns r into 4 - r: less and
        // greater change places and equal stays 2.
        const int reversed = 4 - row.expected;
        EXPECT_EQ(compare_w(row.flags, row.b, row.a), reversed);
    }
}

// Comparing raw bytes would put 0x80 below 0xFF; as units, U+20AC is above U+00FF, so the expected
// order is the opposite.
TEST(CompareString, AnsiComparesTheUnitsItsBytesStandFor)
{
    EXPECT_EQ(compare_a(win::NORM_IGNORECASE, "\x9A", "\x8A"), win::CSTR_EQUAL);  // s caron
    EXPECT_EQ(compare_a(win::NORM_IGNORECASE, "\xFF", "\x9F"), win::CSTR_EQUAL);  // y diaeresis
    // The euro sign (0x80) is U+20AC, above every Latin-1 letter.
    EXPECT_EQ(compare_a(0, "\x80", "\xFF"), win::CSTR_GREATER_THAN);
    EXPECT_EQ(compare_a(win::NORM_IGNORECASE, "Hallo", "hALLO"), win::CSTR_EQUAL);
}

TEST(CompareString, LengthsLocalesAndErrors)
{
    // The length 3 cuts "abcdef" to "abc", while -1 takes the other string up to its terminator.
    EXPECT_EQ(win::CompareStringA(1031, win::NORM_IGNORECASE, "abcdef", 3, "ABC", -1), win::CSTR_EQUAL);
    // Any negative length is expected to act like -1, as the -5 shows.
    EXPECT_EQ(win::CompareStringW(win::LOCALE_INVARIANT, 0, u"abc", -5, u"abc", 3), win::CSTR_EQUAL);

    struct Outcome {
        int result;
        DWORD error;
    };
    // Clearing the last error first keeps a value left by an earlier call from passing for this
    // one's.
    const auto run = [](win::LCID locale, DWORD flags, const char* a, const char* b) {
        win::SetLastError(0);
        const int r = win::CompareStringA(locale, flags, a, -1, b, -1);
        return Outcome{r, win::GetLastError()};
    };
    // Each run finishes while the table is built and carries its own error code, so later calls
    // cannot disturb it.
    const std::pair<Outcome, DWORD> rows[] = {
        {run(win::LOCALE_USER_DEFAULT, 0, nullptr, "a"), win::ERROR_INVALID_PARAMETER},
        {run(win::LOCALE_USER_DEFAULT, 0, "a", nullptr), win::ERROR_INVALID_PARAMETER},
        {run(win::LOCALE_USER_DEFAULT, 0x10, "a", "a"), win::ERROR_INVALID_FLAGS},
        {run(0x9999, 0, "a", "a"), win::ERROR_INVALID_PARAMETER},
    };
    for (const auto& [outcome, error] : rows) {
        // Zero is the failure value and lies outside the three comparison results.
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.error, error);
    }
}

}  // namespace

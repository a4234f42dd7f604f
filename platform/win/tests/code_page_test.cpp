/*
 * Checks the conversions between bytes and UTF-16 for code page 1252 and UTF-8, in both
 * directions. Two helpers make the usual pair of calls, one for the size and one for the data, and
 * return the text with its count and status; the table tests run through them. Tests of buffer
 * sizes, strict flags and refused arguments call the conversion functions directly, since there
 * the single call and its error code matter. Wherever an error code is checked, the last error is
 * cleared beforehand.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "win/nls.h"

namespace {

using win::BOOL;
using win::DWORD;
using win::UINT;

// Converts with a size query first, as callers do; an empty optional carries the failure.
struct Wide_result {
    // Zero means that the conversion failed, and only then is `error` of interest.
    int count;
    DWORD error;
    std::u16string text;
};

Wide_result to_wide(UINT code_page, DWORD flags, std::string_view bytes)
{
    win::SetLastError(0);
    const int length = static_cast<int>(bytes.size());
    const int needed = win::MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
    // Stops at a failed size query, so the error is the one that query set and no second call can
    // replace it. The strict UTF-8 rows depend on this.
    if (needed == 0) return {0, win::GetLastError(), {}};
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    const int written = win::MultiByteToWideChar(code_page, flags, bytes.data(), length, out.data(), needed);
    return {written, win::GetLastError(), out};
}

// `used_default` is meaningful only for code pages other than UTF-8, for which it stays at -1.
struct Narrow_result {
    int count;
    BOOL used_default;
    std::string text;
};

Narrow_result to_narrow(UINT code_page, std::u16string_view units, const char* default_char = nullptr)
{
    const int length = static_cast<int>(units.size());
    // Neither TRUE nor FALSE, so a call that never writes the flag cannot pass for one that did.
    BOOL used = -1;
    // UTF-8 refuses a pointer for this flag, as RefusesBadArguments checks, so none may be passed
    // for it.
    BOOL* used_out = code_page == win::CP_UTF8 ? nullptr : &used;
    const int needed = win::WideCharToMultiByte(code_page, 0, units.data(), length, nullptr, 0, default_char, used_out);
    std::string out(static_cast<std::size_t>(needed), '\0');
    const int written =
        win::WideCharToMultiByte(code_page, 0, units.data(), length, out.data(), needed, default_char, used_out);
    return {written, used, out};
}

// Built byte by byte, so zero bytes are kept and no \x escape can swallow a hex digit that follows
// it.
std::string bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (const unsigned v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(CodePage1252, DecodesTheRangeThatDiffersFromLatin1)
{
    struct Row {
        unsigned byte;
        char16_t unit;
    };
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in 1252 and are expected as the control
    // units of the same number. From 0xA0 on, byte and unit are equal again, as the last rows
    // show.
    const Row rows[] = {
        {0x00, u'\0'},     {0x41, u'A'},      {0x7F, u'\u007F'}, {0x80, u'\u20AC'}, {0x81, u'\u0081'},
        {0x83, u'\u0192'}, {0x8A, u'\u0160'}, {0x8C, u'\u0152'}, {0x8D, u'\u008D'}, {0x8E, u'\u017D'},
        {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x93, u'\u201C'}, {0x99, u'\u2122'}, {0x9A, u'\u0161'},
        {0x9D, u'\u009D'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE4, u'\u00E4'}, {0xFF, u'\u00FF'},
    };
    for (const Row& row : rows) {
        const Wide_result r = to_wide(win::CP_ACP, 0, bytes({row.byte}));
        // Stops the test here on a wrong count, as the text would then tell nothing more.
        ASSERT_EQ(r.count, 1) << std::hex << row.byte;
        EXPECT_EQ(r.text, std::u16string(1, row.unit)) << std::hex << row.byte;
    }
}

// Every byte, the undefined five included, survives the way to UTF-16 and back without a '?'.
TEST(CodePage1252, EveryByteRoundTrips)
{
    std::string all;
    for (unsigned b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (const UINT page : {win::CP_ACP, win::CP_1252}) {
        // The strict flag is set on purpose: even the undefined bytes must not count as invalid.
        const Wide_result wide = to_wide(page, win::MB_ERR_INVALID_CHARS, all);
        ASSERT_EQ(wide.count, 256);
        const Narrow_result back = to_narrow(page, wide.text);
        EXPECT_EQ(back.count, 256);
        EXPECT_EQ(back.text, all);
        // The flag separates a real '?' (0x3F), which is among the 256 bytes, from one put in as a
        // replacement.
        EXPECT_EQ(back.used_default, win::FALSE);
    }
}

TEST(CodePage1252, CharactersOutsideBecomeTheDefaultCharacter)
{
    struct Row {
        std::u16string_view units;
        std::string expected;
        bool used_default;
    };
    // The unpaired surrogate is written as two adjacent literals because a \x escape takes every
    // hex digit after it, and 'b' is one. U+0080 fails although byte 0x80 exists, since that byte
    // stands for U+20AC.
    const Row rows[] = {
        {u"\u20AC\u0160\u0178", bytes({0x80, 0x8A, 0x9F}), false},
        {u"\u0100", "?", true},          // Latin Extended-A beyond 1252
        {u"\u0080", "?", true},          // a C1 control that 1252 gives a printable byte
        {u"a\U0001F600b", "a?b", true},  // a surrogate pair is one character
        {u"\xD800"
         u"b",
         "?b", true},  // an unpaired surrogate
        {u"\u03A9\u0416", "??", true},
    };
    for (const Row& row : rows) {
        const Narrow_result r = to_narrow(win::CP_ACP, row.units);
        EXPECT_EQ(r.text, row.expected);
        EXPECT_EQ(r.used_default, row.used_default ? win::TRUE : win::FALSE);
    }
    const char hash = '#';
    // A default character given by the caller takes the place of '?'.
    EXPECT_EQ(to_narrow(win::CP_ACP, u"x\u0100", &hash).text, "x#");
}

TEST(CodePageUtf8, DecodesWellFormedAndReplacesIllFormedSubparts)
{
    struct Row {
        std::string input;
        std::u16string expected;
    };
    // The number of U+FFFD follows the longest start that could still be well formed. E2 82 is
    // such a start, so E2 82 41 gives one replacement and then 'A'. After E0 the byte 80 is never
    // allowed, so E0 80 AF breaks at once and each of its three bytes is replaced.
    const Row rows[] = {
        {"A", u"A"},
        {bytes({0xC3, 0xA9}), u"\u00E9"},
        {bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), u"\U0010FFFF"},
        {bytes({0xC0, 0x80}), u"\uFFFD\uFFFD"},                          // overlong NUL
        {bytes({0xE0, 0x80, 0xAF}), u"\uFFFD\uFFFD\uFFFD"},              // overlong '/'
        {bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},              // an encoded surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {bytes({0xE2, 0x82}), u"\uFFFD"},                                // cut short by the end: one subpart
        {bytes({0xE2, 0x82, 0x41}), u"\uFFFDA"},
        {bytes({0x41, 0xE9, 0x42}), u"A\uFFFDB"},  // a 1252 byte inside UTF-8
        {bytes({0x80}), u"\uFFFD"},
        {bytes({0xFF, 0xFE}), u"\uFFFD\uFFFD"},
    };
    for (const Row& row : rows) {
        const Wide_result r = to_wide(win::CP_UTF8, 0, row.input);
        EXPECT_EQ(r.text, row.expected);
        EXPECT_EQ(r.count, static_cast<int>(row.expected.size()));
        // The expected text alone decides what the strict call must do. A row that validly encodes
        // U+FFFD itself (EF BF BD) would be taken for ill-formed here, so it cannot be added
        // without another marker.
        const bool well_formed = row.expected.find(u'\uFFFD') == std::u16string::npos;
        const Wide_result strict = to_wide(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, row.input);
        if (well_formed) {
            EXPECT_EQ(strict.text, row.expected);
        } else {
            // With the strict flag one bad subpart fails the whole conversion, even when the rest
            // is good, as in 41 E9 42.
            EXPECT_EQ(strict.count, 0);
            EXPECT_EQ(strict.error, win::ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

TEST(CodePageUtf8, EncodesPairsAndReplacesUnpairedSurrogates)
{
    struct Row {
        std::u16string units;
        std::string expected;
        bool unpaired;
    };
    // The first four rows sit on the edges of the encoded lengths: U+007F is the last one-byte
    // value, U+0080 and U+07FF bound the two-byte range, and U+0800 is the first to take three. EF
    // BF BD is U+FFFD, one for each unpaired surrogate.
    const Row rows[] = {
        {u"\u007F", bytes({0x7F}), false},
        {u"\u0080", bytes({0xC2, 0x80}), false},
        {u"\u07FF", bytes({0xDF, 0xBF}), false},
        {u"\u0800", bytes({0xE0, 0xA0, 0x80}), false},
        {u"\U0001F600", bytes({0xF0, 0x9F, 0x98, 0x80}), false},
        {u"\xD800", bytes({0xEF, 0xBF, 0xBD}), true},
        {u"\xDE00\xD83D", bytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}), true},  // pair in the wrong order
    };
    for (const Row& row : rows) {
        const Narrow_result r = to_narrow(win::CP_UTF8, row.units);
        EXPECT_EQ(r.text, row.expected);
        EXPECT_EQ(r.count, static_cast<int>(row.expected.size()));
        // Needed for the rows that succeed too: they expect ERROR_SUCCESS, which holds only if
        // nothing older is left behind.
        win::SetLastError(0);
        const int strict = win::WideCharToMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, row.units.data(),
                                                    static_cast<int>(row.units.size()), nullptr, 0, nullptr, nullptr);
        // A null buffer of size zero makes this a size query, so the strict flag must be honoured
        // before any output is written.
        EXPECT_EQ(strict, row.unpaired ? 0 : r.count);
        EXPECT_EQ(win::GetLastError(), row.unpaired ? win::ERROR_NO_UNICODE_TRANSLATION : win::ERROR_SUCCESS);
    }
}

TEST(CodePage, TerminatedSourceCountsItsTerminatorAndBuffersAreChecked)
{
    std::array<char16_t, 8> wide{};
    // The filler makes every unit written, or wrongly written, visible afterwards.
    wide.fill(u'x');
    // With length -1 the terminator is converted and counted: three letters and one zero make 4.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_ACP, 0, "abc", -1, wide.data(), 4), 4);
    // Compares five units by explicit length, so it covers the zero at index 3 and also the 'x' at
    // index 4, which shows that nothing was written past the four units.
    EXPECT_EQ(std::u16string_view(wide.data(), 5), std::u16string_view(u"abc\0x", 5));
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_ACP, 0, "abc", 3, wide.data(), 8), 3);  // no terminator

    wide.fill(u'x');
    win::SetLastError(0);
    // Three units would hold the letters but not the terminator, and that is a failure, not a cut
    // result.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_ACP, 0, "abc", -1, wide.data(), 3), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wide[0], u'x');  // nothing written on failure

    std::array<char, 8> narrow{};
    // U+00E9 takes two bytes in UTF-8, and the terminator makes three.
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"\u00E9", -1, narrow.data(), 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string_view(narrow.data(), 3), bytes({0xC3, 0xA9, 0x00}));
    win::SetLastError(0);
    // Room for the character alone is not enough when the terminator is part of the source.
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"\u00E9", -1, narrow.data(), 2, nullptr, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, RefusesBadArguments)
{
    std::array<char16_t, 4> wide{};
    std::array<char, 4> narrow{};
    BOOL used = win::FALSE;
    const char question = '?';
    struct Outcome {
        int result;
        DWORD error;
    };
    // Leaves the destination open to the caller, so that the null pointer and the negative size
    // can be tried as well.
    const auto mb = [&](UINT page, DWORD flags, const char* src, int len, char16_t* dst, int size) {
        win::SetLastError(0);
        const int r = win::MultiByteToWideChar(page, flags, src, len, dst, size);
        return Outcome{r, win::GetLastError()};
    };
    // The destination is fixed and valid here, so a failure must come from the other arguments.
    const auto wc = [&](UINT page, DWORD flags, const char16_t* src, int len, const char* def, BOOL* used_out) {
        win::SetLastError(0);
        const int r = win::WideCharToMultiByte(page, flags, src, len, narrow.data(), 4, def, used_out);
        return Outcome{r, win::GetLastError()};
    };
    // Each row breaks just one argument of a call that is otherwise valid, so its error code can
    // be tied to that argument. A length of -2 is refused, unlike -1. WC_ERR_INVALID_CHARS is a
    // known flag but is refused for 1252, and a default character or a flag pointer is refused for
    // UTF-8.
    const std::vector<std::pair<Outcome, DWORD>> rows = {
        {mb(437, 0, "a", 1, wide.data(), 4), win::ERROR_INVALID_PARAMETER},
        {mb(win::CP_ACP, 0x100, "a", 1, wide.data(), 4), win::ERROR_INVALID_FLAGS},
        {mb(win::CP_ACP, 0, nullptr, 1, wide.data(), 4), win::ERROR_INVALID_PARAMETER},
        {mb(win::CP_ACP, 0, "a", 0, wide.data(), 4), win::ERROR_INVALID_PARAMETER},
        {mb(win::CP_ACP, 0, "a", -2, wide.data(), 4), win::ERROR_INVALID_PARAMETER},
        {mb(win::CP_ACP, 0, "a", 1, nullptr, 4), win::ERROR_INVALID_PARAMETER},
        {mb(win::CP_ACP, 0, "a", 1, wide.data(), -1), win::ERROR_INVALID_PARAMETER},
        {wc(win::CP_ACP, 0x400, u"a", 1, nullptr, nullptr), win::ERROR_INVALID_FLAGS},
        {wc(win::CP_ACP, win::WC_ERR_INVALID_CHARS, u"a", 1, nullptr, nullptr), win::ERROR_INVALID_FLAGS},
        {wc(win::CP_UTF8, 0, u"a", 1, &question, nullptr), win::ERROR_INVALID_PARAMETER},
        {wc(win::CP_UTF8, 0, u"a", 1, nullptr, &used), win::ERROR_INVALID_PARAMETER},
        {wc(win::CP_ACP, 0, nullptr, -1, nullptr, nullptr), win::ERROR_INVALID_PARAMETER},
    };
    // The calls were all made while the table was built, so a failing row is named by its index
    // only.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first.result, 0) << "row " << i;
        EXPECT_EQ(rows[i].first.error, rows[i].second) << "row " << i;
    }
    EXPECT_EQ(win::GetACP(), 1252u);
}

}  // namespace

/*
 * Checks byte-level character mappings, octal escaping and the packed text format against tables
 * of expected results. Sources are mostly views built from literals or local strings, while text
 * changed in place starts as an owned descriptor. The str_n and str_w helpers turn results back
 * into strings for comparison. The packed tests first fix the byte layout, then read records back
 * by offset, then feed damaged buffers to the reader.
 */
#include "rtl/text/char_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/text/escapes.h"
#include "rtl/text/packed_text.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::owned_n;
using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

TEST(CharMaps, RemoveBlanksAndChars)
{
    // The same descriptor is source and target, so removal has to work in place. Only spaces go;
    // the tab between b and c stays.
    String_desc text = owned_n(" a b\tc ");
    util_remove_blanks(&text, &text);
    EXPECT_EQ(str_n(text), "ab\tc");

    const String_desc source = view_n("1,234.5-");
    const String_desc set = view_n(",-");
    String_desc out(dsc_type_n);
    util_remove_chars(&source, &out, &set);
    EXPECT_EQ(str_n(out), "1234.5");
}

TEST(CharMaps, MacRomanToLatin1)
{
    // Byte c sits at index c, so after mapping, the index in the result is the source byte. The
    // size assertion must pass before at() may index up to 255.
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    const String_desc source = view_n(all);
    String_desc mapped(dsc_type_n);
    util_map_codepage_chars(&source, &mapped);
    const std::string m = str_n(mapped);
    ASSERT_EQ(m.size(), 256u);
    // Plain char may be signed, and 0xC4 would then compare as -60; the cast gives 196.
    const auto at = [&](int c) { return static_cast<std::uint8_t>(m[static_cast<std::size_t>(c)]); };
    for (int c = 0; c < 0x80; ++c) {
        EXPECT_EQ(at(c), c);
    }
    // Spot checks in the upper half. 0xA0, 0xF5 and 0xFF share the result 0xBF, so the mapping
    // cannot be reversed.
    const std::pair<int, int> rows[] = {
        {0x80, 0xC4}, {0x8E, 0xE9}, {0x9F, 0xFC}, {0xA0, 0xBF}, {0xA2, 0xA2}, {0xA7, 0xDF}, {0xB4, 0xA5},
        {0xBF, 0xF8}, {0xCB, 0xC0}, {0xD8, 0xFD}, {0xEE, 0xDE}, {0xF4, 0xD9}, {0xF5, 0xBF}, {0xFF, 0xBF},
    };
    for (const auto& [from, to] : rows) {
        EXPECT_EQ(at(from), to) << std::hex << from;
    }
}

TEST(CharMaps, SearchKeys)
{
    // Letters fold to an unaccented capital, ligature 0xE6 to its first letter. 0xD7 gives O
    // although it is the multiplication sign in Windows-1252, and the last three rows come back
    // unchanged.
    const std::pair<int, char> rows[] = {
        {'a', 'A'},
        {'z', 'Z'},
        {'A', 'A'},
        {'1', '1'},
        {0xC0, 'A'},
        {0xE6, 'A'},
        {0xE7, 'C'},
        {0xCB, 'E'},
        {0xEF, 'I'},
        {0xF1, 'N'},
        {0xD7, 'O'},
        {0xF8, 'O'},
        {0xFC, 'U'},
        {0xFD, 'Y'},
        {0xDF, 'S'},
        {0xD0, static_cast<char>(0xD0)},
        {0xFF, static_cast<char>(0xFF)},
        {0xA9, static_cast<char>(0xA9)},
    };
    for (const auto& [c, key] : rows) {
        EXPECT_EQ(util_search_key_char(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(key)) << std::hex << c;
    }
}

TEST(OctalEscapes, Escape)
{
    // A backslash is doubled instead of written in octal, and a zero byte passes through raw. The
    // percent sign is 37, or 4 * 8 + 5, hence 045. Strings with an embedded zero need the explicit
    // length 3, since a plain literal would end at the zero.
    const std::pair<std::string, std::string> rows[] = {
        {"(", "\\050"},
        {"\\", "\\\\"},
        {"a%b", "a\\045b"},
        {"<>[]{})", "\\074\\076\\133\\135\\173\\175\\051"},
        {"\x01\x1F\x7F\xFF", "\\001\\037\\177\\377"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"plain text!", "plain text!"},
    };
    for (const auto& [text, escaped] : rows) {
        const String_desc source = view_n(text);
        EXPECT_EQ(str_n(util_escape_octal(&source)), escaped);
    }
}

TEST(OctalEscapes, Unescape)
{
    // At most three digits belong to one escape, so the 1 after 050 stays ordinary text. A
    // backslash before a character that is neither a digit nor a backslash simply disappears, as
    // before the parenthesis.
    const std::pair<std::string, std::string> rows[] = {
        {"\\050", "("},         {"\\\\", "\\"},   {"a\\(b", "a(b"},
        {"\\0501", "(1"},       {"\\12x", "\nx"},  // one or two digits still give their byte
        {"\\7\\8", "\x07\x08"}, {"\\99", "\x51"},  // 8 and 9 count with their face value: 9 * 8 + 9
        {"\\777", "\xFF"},                         // the low 8 bits of 511
        {"end\\", "end"},                          // a backslash at the end is dropped
        {"end\\1", "end\x01"},  {"none", "none"},
    };
    for (const auto& [text, unescaped] : rows) {
        // Unescaping rewrites its argument, hence an owned copy for each row.
        String_desc d = owned_n(text);
        EXPECT_EQ(util_unescape_octal(&d), 1);
        EXPECT_EQ(str_n(d), unescaped) << text;
    }
}

TEST(OctalEscapes, EveryByteRoundTrips)
{
    // Includes the zero byte, which stays raw, and the backslash, which is doubled; the
    // descriptor's length, not a terminator, has to carry the text through both directions.
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    const String_desc source = view_n(all);
    String_desc escaped = util_escape_octal(&source);
    ASSERT_EQ(util_unescape_octal(&escaped), 1);
    EXPECT_EQ(str_n(escaped), all);
}

TEST(PackedText, LayoutOfBothWidths)
{
    // The 0xEE fill shows which bytes packing wrote: the four after the 12-byte record must keep
    // it.
    std::vector<std::uint8_t> buffer(16, 0xEE);
    const String_desc five = view_n("hello");
    EXPECT_EQ(util_packed_text_size(&five), 12u);
    ASSERT_EQ(util_pack_text(&five, buffer), 12u);
    // A 32-bit little-endian count comes first, then the text, then zeros up to a multiple of
    // four: 4 + 5 = 9 becomes 12.
    EXPECT_EQ(buffer,
              (std::vector<std::uint8_t>{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));

    std::vector<std::uint8_t> wide_buffer(12, 0xEE);
    const String_desc three = view_w(u"a\u20ACc");
    EXPECT_EQ(util_packed_text_size_w(&three), 12u);
    ASSERT_EQ(util_pack_text_w(&three, wide_buffer), 12u);
    // The count is in units, not bytes: three units take six bytes, and 4 + 6 = 10 becomes 12.
    EXPECT_EQ(wide_buffer, (std::vector<std::uint8_t>{3, 0, 0, 0, 'a', 0, 0xAC, 0x20, 'c', 0, 0, 0}));

    // 4 + 4 is already a multiple of four, so no zero follows the text; a reader must rely on the
    // count.
    const String_desc four = view_n("abcd");
    EXPECT_EQ(util_packed_text_size(&four), 8u);

    // Empty text takes no record at all, so a return of 0 from packing means either empty text or
    // a destination that is too small.
    const String_desc empty(dsc_type_n);
    EXPECT_EQ(util_pack_text(&empty, buffer), 0u);
    EXPECT_EQ(util_packed_text_size(&empty), 0u);
}

TEST(PackedText, TooSmallDestinationIsLeftAlone)
{
    // Eleven bytes would hold the count and the text (9), but the padded record needs 12.
    std::vector<std::uint8_t> buffer(11, 0xEE);
    const String_desc five = view_n("hello");
    EXPECT_EQ(util_pack_text(&five, buffer), 0u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(11, 0xEE));
}

TEST(PackedText, UnpackReadsWhatPackWrote)
{
    std::vector<std::uint8_t> buffer(32, 0);
    const String_desc narrow = view_n("text");
    const String_desc wide = view_w(u"\u00E9t\u00E9");
    // Packing starts at 4 because offset 0 is reserved for no text. The first record takes 8
    // bytes, so the second starts at 12.
    const std::size_t first = util_pack_text(&narrow, std::span<std::uint8_t>(buffer).subspan(4));
    ASSERT_EQ(util_pack_text_w(&wide, std::span<std::uint8_t>(buffer).subspan(4 + first)), 12u);

    String_desc n(dsc_type_n);
    ASSERT_EQ(util_unpack_text(buffer, 4, &n), 1);
    EXPECT_EQ(str_n(n), "text");
    String_desc w(dsc_type_w);
    ASSERT_EQ(util_unpack_text_w(buffer, 4 + first, &w), 1);
    EXPECT_EQ(str_w(w), u"\u00E9t\u00E9");

    // Offset 0 means no text.
    String_desc untouched = owned_n("kept");
    EXPECT_EQ(util_unpack_text(buffer, 0, &untouched), 1);
    EXPECT_EQ(str_n(untouched), "kept");
}

TEST(PackedText, UnpackChecksEveryCountAgainstTheBuffer)
{
    struct Row {
        const char* defect;
        std::vector<std::uint8_t> bytes;
        std::size_t offset;
        bool wide;
    };
    // Each row fails a different bound. The 16-bit row has three bytes after its count, enough for
    // two 8-bit units but not for the four bytes two wide units need. An offset of 9 in a 4-byte
    // buffer would make an unsigned size minus offset wrap to a huge value.
    const Row rows[] = {
        {"count past the end", {0, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'}, 4, false},
        {"huge count", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 4, false},
        {"count needs twice the bytes for 16-bit text", {0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b'}, 4, true},
        {"no room for the count", {0, 0, 0, 0, 1, 0, 0}, 4, false},
        {"offset past the end", {0, 0, 0, 0}, 9, false},
        {"offset at the end", {0, 0, 0, 0}, 4, false},
    };
    for (const auto& row : rows) {
        // Both targets hold text beforehand, so a reader that cleared or partly filled its target
        // before refusing would be caught.
        String_desc out = owned_n("kept");
        String_desc out_w = owned_w(u"kept");
        const int result = row.wide ? util_unpack_text_w(row.bytes, row.offset, &out_w)
                                    : util_unpack_text(row.bytes, row.offset, &out);
        EXPECT_EQ(result, 0) << row.defect;
        EXPECT_EQ(str_n(out), "kept") << row.defect;
        EXPECT_EQ(str_w(out_w), u"kept") << row.defect;
    }
}

}  // namespace

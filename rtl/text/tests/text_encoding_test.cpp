#include "rtl/text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

using text_test::hex_w;
using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

std::u16string decode_utf8(std::string_view bytes)
{
    const String_desc source = view_n(bytes);
    String_desc target(dsc_type_w);
    EXPECT_EQ(dsc_decode_utf8_w(&target, &source), 1);
    return str_w(target);
}

std::string encode_utf8(std::u16string_view units)
{
    const String_desc source = view_w(units);
    String_desc target(dsc_type_n);
    EXPECT_EQ(dsc_encode_utf8_n(&target, &source), 1);
    return str_n(target);
}

int valid_utf8(std::string_view bytes)
{
    const String_desc source = view_n(bytes);
    return dsc_is_valid_utf8(&source);
}

struct Utf8_row {
    std::string bytes;
    std::u16string units;
};

TEST(Utf8Decode, ReadsSequencesLeniently)
{
    const Utf8_row rows[] = {
        {"", u""},
        {"A", u"A"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        // A 4-byte sequence becomes a surrogate pair.
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        // A lead byte at the end of the text stands for itself, sign-extended.
        {"\xE9", u"\xFFE9"},
        {"a\xC3", u"a\xFFC3"},
        // A continuation byte where a sequence should begin, likewise.
        {"A\x80"
         "B",
         u"A\xFF80"
         "B"},
        // Leads with fewer bytes left than they want are read as the longest form that fits.
        {"\xE2\x82", u"\u0082"},
        {"\xF0\x9F\x98", u"\u07D8"},
        // Continuation bytes are not checked: only their low six bits count.
        {"\xC3\x29", u"\u00E9"},
        // A lead from 0xF8 with four bytes left is still read as a 4-byte sequence.
        {"\xF8\x90\x80\x80", u"\xD800\xDC00"},
    };
    for (const auto& row : rows) {
        const std::u16string got = decode_utf8(row.bytes);
        EXPECT_EQ(got, row.units) << hex_w(got) << " for the bytes of row " << (&row - rows);
        // Into a caller's buffer the same units come out, in no more units than bytes.
        std::u16string buffer(row.bytes.size(), u'#');
        buffer.resize(dsc_decode_utf8_into(row.bytes, buffer));
        EXPECT_EQ(buffer, row.units) << "into a buffer, row " << (&row - rows);
    }
    std::u16string small(1, u'#');
    EXPECT_EQ(dsc_decode_utf8_into("ab", small), 0U);
    EXPECT_EQ(small, u"#");
}

TEST(Utf8Encode, EncodesEachUnitByItself)
{
    const std::pair<std::u16string, std::string> rows[] = {
        {u"\u007F", "\x7F"},
        {u"\u0080", "\xC2\x80"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        // A surrogate pair is two 3-byte sequences, not one 4-byte sequence.
        {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
    };
    for (const auto& [units, bytes] : rows) {
        EXPECT_EQ(encode_utf8(units), bytes) << hex_w(units);
    }
}

TEST(Utf8Encode, PairsJoinedIntoOneSequenceWhenAsked)
{
    const std::pair<std::u16string, std::string> rows[] = {
        {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD800\xDC00", "\xF0\x90\x80\x80"},
        {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        // Surrogates without their partner, or in the wrong order, stay 3-byte sequences.
        {u"\xD83Dx", "\xED\xA0\xBDx"},
        {u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
        {u"x\xD83D", "x\xED\xA0\xBD"},
    };
    for (const auto& [units, bytes] : rows) {
        const String_desc source = view_w(units);
        String_desc target(dsc_type_n);
        EXPECT_EQ(dsc_encode_utf8_pairs_n(&target, &source), 1);
        EXPECT_EQ(str_n(target), bytes) << hex_w(units);
    }
    // A limit the bytes would pass leaves the target as it was.
    const String_desc source = view_w(u"\xD83D\xDE00");
    String_desc target = text_test::owned_n("old");
    EXPECT_EQ(dsc_encode_utf8_pairs_n(&target, &source, 3), 0);
    EXPECT_EQ(str_n(target), "old");
    EXPECT_EQ(dsc_encode_utf8_pairs_n(&target, &source, 4), 1);
    EXPECT_EQ(decode_utf8(str_n(target)), u"\xD83D\xDE00");
}

TEST(Utf8Encode, EveryUnitOutsideTheSurrogatesRoundTrips)
{
    std::u16string all;
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (u < 0xD800 || u > 0xDFFF) {
            all += static_cast<char16_t>(u);
        }
    }
    const std::string bytes = encode_utf8(all);
    EXPECT_EQ(bytes.size(), 0x80u + 2 * (0x800u - 0x80u) + 3 * (0x10000u - 0x800u - 0x800u));
    EXPECT_EQ(valid_utf8(bytes), 1);
    EXPECT_EQ(decode_utf8(bytes), all);
}

TEST(Utf8Encode, EmptySourceClearsTheTargetAndInitReportsStatus)
{
    String_desc target = text_test::owned_n("old");
    const String_desc empty(dsc_type_w);
    EXPECT_EQ(dsc_encode_utf8_n(&target, &empty), 1);
    EXPECT_EQ(dsc_length_n(&target), 0u);

    const String_desc source = view_w(u"\u00E9");
    alignas(String_desc) unsigned char raw[sizeof(String_desc)];
    int status = 0;
    String_desc* made = dsc_init_encode_utf8_n(reinterpret_cast<String_desc*>(raw), &source, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(str_n(*made), "\xC3\xA9");
    made->~String_desc();
}

TEST(Utf8Valid, AcceptsWholeSequencesOnly)
{
    const std::pair<std::string, int> rows[] = {
        {"", 1},
        {"plain", 1},
        {"\xC3\xA9", 1},
        {"\xF0\x9F\x98\x80", 1},
        // Sequences cut short by the end fail: they are what ANSI text ending in a letter looks like.
        {"\xE9", 0},
        {"Ros\xE9", 0},
        {"Wei\xDF", 0},
        {"\xE2\x82", 0},
        {"\xF0\x9F\x98", 0},
        // Overlong forms and encoded surrogates are not rejected.
        {"\xC0\x80", 1},
        {"\xED\xA0\xBD", 1},
        {"A\x80"
         "B",
         0},
        {"\xC3\x41", 0},
        {"\xE2\x82\x41", 0},
        {"\xF0\x9F\x98\x41", 0},
        {"\xF8\x88\x80\x80", 0},
    };
    for (const auto& [bytes, valid] : rows) {
        EXPECT_EQ(valid_utf8(bytes), valid) << "row " << (&bytes - &rows[0].first);
    }
}

TEST(Utf8OrAnsi, ChoosesByTheTest)
{
    const auto decode = [](std::string_view bytes) {
        const String_desc source = view_n(bytes);
        String_desc target(dsc_type_w);
        EXPECT_EQ(dsc_decode_utf8_or_ansi_w(&target, &source), 1);
        return str_w(target);
    };
    // A name ending in an accented ANSI letter ends in a lead byte with nothing after it: ANSI.
    EXPECT_EQ(decode("Ros\xE9"), u"Ros\u00E9");
    EXPECT_EQ(decode("Wei\xDF"), u"Wei\u00DF");
    EXPECT_EQ(decode("\xE2\x82"), u"\u00E2\u201A");
    EXPECT_EQ(decode("caf\xC3\xA9"), u"caf\u00E9");
    // A stray continuation byte fails it: Windows-1252, where 0x80 is the euro sign.
    EXPECT_EQ(decode("A\x80"
                     "B"),
              u"A\u20AC"
              "B");
}

TEST(Ansi, DecodesWindows1252)
{
    const String_desc source = view_n("caf\xE9 \x80");
    String_desc target(dsc_type_w);
    ASSERT_EQ(dsc_decode_ansi_w(&target, &source), 1);
    EXPECT_EQ(str_w(target), u"caf\u00E9 \u20AC");
    EXPECT_EQ(target.klass, dsc_class_owned);
    EXPECT_EQ(target.text_w()[dsc_length_w(&target)], u'\0');
}

TEST(Ansi, BorrowedTargetBecomesOwnedAndItsTextIsLeftAlone)
{
    const std::u16string theirs = u"keep";
    String_desc target = view_w(theirs);
    const String_desc source = view_n("new");
    ASSERT_EQ(dsc_decode_ansi_w(&target, &source), 1);
    EXPECT_EQ(str_w(target), u"new");
    EXPECT_EQ(target.klass, dsc_class_owned);
    EXPECT_EQ(theirs, u"keep");
}

TEST(Ansi, EmptyOrNullSourceClearsTheTarget)
{
    String_desc target = owned_w(u"old");
    EXPECT_EQ(dsc_decode_ansi_core_w(&target, nullptr), 1);
    EXPECT_EQ(dsc_length_w(&target), 0u);

    target = owned_w(u"old");
    EXPECT_EQ(dsc_decode_ansi_cstr_w(&target, nullptr), 1);
    EXPECT_EQ(dsc_length_w(&target), 0u);
    EXPECT_EQ(dsc_decode_ansi_cstr_w(&target, "\xE4rger"), 1);
    EXPECT_EQ(str_w(target), u"\u00E4rger");
}

TEST(Ansi, EncodesWithQuestionMarksForWhat1252Lacks)
{
    const String_desc source = view_w(u"caf\u00E9\u20AC\u4E2D");
    alignas(String_desc) unsigned char raw[sizeof(String_desc)];
    auto* target = reinterpret_cast<String_desc*>(raw);
    ASSERT_EQ(dsc_init_encode_ansi_n(target, &source), 1);
    EXPECT_EQ(str_n(*target), "caf\xE9\x80?");
    // The storage held two bytes a unit; the text is cut to what was written and terminated.
    EXPECT_EQ(target->text_n()[dsc_length_n(target)], '\0');
    target->~String_desc();
}

TEST(Ansi, LongTextEncodesIntoClassSevenStorage)
{
    const std::u16string long_text(40000, u'x');
    const String_desc source = view_w(long_text);
    alignas(String_desc) unsigned char raw[sizeof(String_desc)];
    auto* target = reinterpret_cast<String_desc*>(raw);
    ASSERT_EQ(dsc_init_encode_ansi_n(target, &source), 1);
    EXPECT_EQ(target->klass, dsc_class_long);
    EXPECT_EQ(dsc_length_n(target), 40000u);
    EXPECT_EQ(str_n(*target), std::string(40000, 'x'));
    target->~String_desc();
}

TEST(ByteOrderMark, DetectsBothOrders)
{
    struct Row {
        std::string bytes;
        int found;
        int little_endian;  // -1: left as it was
    };
    const Row rows[] = {
        {"\xFF\xFE"
         "A",
         1, 1},
        {"\xFE\xFF", 1, 0},
        {"\xFF", 0, -1},
        {"", 0, -1},
        {"\xFE\xFE", 0, -1},
    };
    for (const auto& row : rows) {
        const String_desc source = view_n(row.bytes);
        int little_endian = -1;
        EXPECT_EQ(dsc_detect_utf16_bom(&source, &little_endian), row.found);
        EXPECT_EQ(little_endian, row.little_endian);
    }
}

TEST(ByteOrderMark, DecodesUtf16AfterTheMarkElseAnsi)
{
    const std::pair<std::string, std::u16string> rows[] = {
        {std::string("\xFF\xFE\x41\x00", 4), u"A"},
        {std::string("\xFE\xFF\x00\x41", 4), u"A"},
        {std::string("\xFF\xFE\xAC\x20\x42\x00", 6),
         u"\u20AC"
         "B"},
        // An odd last byte is ignored.
        {std::string("\xFE\xFF\x20\xAC\x42", 5), u"\u20AC"},
        {std::string("\xFF\xFE", 2), u""},
        {"caf\xE9", u"caf\u00E9"},
    };
    for (const auto& [bytes, units] : rows) {
        const String_desc source = view_n(bytes);
        String_desc target = owned_w(u"old");
        EXPECT_EQ(dsc_decode_bom_or_ansi_w(&target, &source), 1);
        EXPECT_EQ(str_w(target), units) << hex_w(str_w(target));
    }
}

TEST(ByteOrderMark, SetUtf16RefusesMoreUnitsThanTheBytesHold)
{
    const std::vector<std::uint8_t> bytes = {0x41, 0x00, 0x42};
    String_desc target = owned_w(u"old");
    EXPECT_EQ(dsc_set_utf16_w(&target, 2, bytes, 1), 0);
    EXPECT_EQ(str_w(target), u"old");
    EXPECT_EQ(dsc_set_utf16_w(&target, 1, bytes, 1), 1);
    EXPECT_EQ(str_w(target), u"A");
}

}  // namespace

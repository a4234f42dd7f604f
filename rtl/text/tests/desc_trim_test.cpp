/*
 * Exercises trimming, blank scans and substring cuts on string descriptors in 8-bit and 16-bit
 * widths. Most trim cases build a descriptor of a chosen class (literal, view or owned), run one
 * operation in place and compare the text. Where it matters they also compare the class and the
 * pointer, because whether a buffer is kept or copied is part of the contract. The substring cases
 * run from a table over one shared text. Views point into storage held by the test, so that
 * storage has to outlive them.
 */
#include "rtl/text/desc_trim.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/text/desc_substr.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::literal_n;
using text_test::owned_n;
using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;


TEST(DescTrim, KeepsViewsAndBuffersWhereItCan)
{
    // A terminated view whose start and end both move becomes an owned copy.
    String_desc literal = literal_n(" a ");
    // After the trim, "a" is followed by a blank rather than a terminator, and literal storage
    // cannot be written, so a terminated result needs a buffer of its own.
    dsc_trim_n(&literal);
    EXPECT_EQ(str_n(literal), "a");
    EXPECT_EQ(literal.klass, dsc_class_owned);

    // A buffer view that only loses its end just gets shorter.
    const std::string buffer = "a  ";
    String_desc view = view_n(buffer);
    dsc_trim_n(&view);
    EXPECT_EQ(view.klass, dsc_class_view);
    // An equal pointer shows that nothing was copied, so the view still depends on the buffer
    // string.
    EXPECT_EQ(view.pointer, buffer.data());
    EXPECT_EQ(dsc_length_n(&view), 1u);

    // Owned text that loses fewer than 4 units keeps its buffer, terminated at the new end.
    String_desc three = owned_n("abc   ");
    const void* kept = three.pointer;
    dsc_trim_n(&three);
    EXPECT_EQ(str_n(three), "abc");
    EXPECT_EQ(three.pointer, kept);
    // Unit 3 held a blank before the call, so a zero here shows that the trim wrote the terminator
    // into the kept buffer.
    EXPECT_EQ(three.text_n()[3], '\0');

    // Four or more make a new owned copy.
    String_desc four = owned_n("abc    ");
    // Seven units shrink to three, so exactly four are dropped: the lowest count on the copying
    // side of the limit.
    dsc_trim_n(&four);
    EXPECT_EQ(str_n(four), "abc");
    EXPECT_EQ(four.klass, dsc_class_owned);
    EXPECT_EQ(four.text_n()[3], '\0');

    // A borrowed text that loses only its start stays a view of the same text.
    const char* lead = "\t\n abc";
    String_desc leading = literal_n(lead);
    dsc_trim_n(&leading);
    EXPECT_EQ(leading.klass, dsc_class_literal);
    // Tab, line feed and blank are three units. The end does not move, so the literal's own
    // terminator still closes the text and no copy is needed.
    EXPECT_EQ(leading.pointer, lead + 3);
    EXPECT_EQ(str_n(leading), "abc");
}

TEST(DescTrim, WhiteSpaceOnlyClearsAndHighBytesAreNotWhite)
{
    // Space, tab, carriage return, line feed, vertical tab and form feed are all here; if one
    // stopped counting as white, the length would not reach 0.
    String_desc blank = view_n(" \t\r\n\v\f ");
    dsc_trim_n(&blank);
    EXPECT_EQ(dsc_length_n(&blank), 0u);
    EXPECT_EQ(blank.klass, dsc_class_view);

    // 0xA0 is the no-break space in Latin-1 and a negative value where char is signed; neither may
    // make it count as white.
    String_desc high = owned_n("\xA0x\xA0");
    dsc_trim_n(&high);
    EXPECT_EQ(str_n(high), "\xA0x\xA0");

    // U+00A0 and U+3000 are Unicode spaces but not white for the trim, so they also shield the
    // ordinary blanks further in.
    String_desc wide = owned_w(u"\u00A0 x \u3000");
    dsc_trim_w(&wide);
    EXPECT_EQ(str_w(wide), u"\u00A0 x \u3000");
}

TEST(DescTrim, RightAndLeftTrims)
{
    String_desc right = owned_w(u"  ab  ");
    dsc_trim_right_w(&right);
    EXPECT_EQ(str_w(right), u"  ab");

    String_desc left = owned_w(u"  ab  ");
    dsc_trim_left_w(&left);
    EXPECT_EQ(str_w(left), u"ab  ");

    // Nothing to drop: an owned text stays as it is.
    String_desc nothing = owned_w(u"ab ");
    const void* buffer = nothing.pointer;
    dsc_trim_left_w(&nothing);
    EXPECT_EQ(nothing.pointer, buffer);

    // The 8-bit left trim leaves a borrowed text with nothing to drop borrowed; the 16-bit one copies.
    const std::string narrow_text = "ab";
    String_desc narrow = view_n(narrow_text);
    dsc_trim_left_n(&narrow);
    EXPECT_EQ(narrow.pointer, narrow_text.data());
    const std::u16string wide_text = u"ab";
    String_desc wide = view_w(wide_text);
    // There is no blank to drop, yet the result is owned: callers of the 16-bit left trim cannot
    // expect the old pointer to survive on borrowed text.
    dsc_trim_left_w(&wide);
    EXPECT_EQ(wide.klass, dsc_class_owned);
    EXPECT_EQ(str_w(wide), u"ab");

    String_desc all_blank = owned_n("   ");
    dsc_trim_left_n(&all_blank);
    EXPECT_EQ(dsc_length_n(&all_blank), 0u);
}

TEST(DescTrim, AssignTrimmed)
{
    const String_desc source = view_n("  a b  ");
    String_desc target = owned_n("old");
    // The target is reused for three calls, each replacing its former text, while the source keeps
    // its blanks for the next call.
    dsc_assign_trimmed_n(&target, &source);
    EXPECT_EQ(str_n(target), "a b");
    dsc_assign_trimmed_left_n(&target, &source);
    EXPECT_EQ(str_n(target), "a b  ");
    dsc_assign_trimmed_right_n(&target, &source);
    EXPECT_EQ(str_n(target), "  a b");
    EXPECT_EQ(target.klass, dsc_class_owned);

    String_desc self = owned_n(" x ");
    // Source and target are one descriptor, so the trimmed text must be taken before the old
    // buffer is released.
    dsc_assign_trimmed_n(&self, &self);
    EXPECT_EQ(str_n(self), "x");
}

TEST(DescTrim, TrimCharAndSlashes)
{
    String_desc zeros = owned_n("00120300");
    // Two zeros go from the right, then two from the left; the zero between 2 and 3 stays because
    // a scan stops at the first other character.
    dsc_trim_char_right_n(&zeros, '0');
    EXPECT_EQ(str_n(zeros), "001203");
    dsc_trim_char_left_n(&zeros, '0');
    EXPECT_EQ(str_n(zeros), "1203");

    String_desc both = owned_w(u"--a-b--");
    dsc_trim_char_w(&both, u'-');
    EXPECT_EQ(str_w(both), u"a-b");

    String_desc only = owned_w(u"***");
    dsc_trim_char_w(&only, u'*');
    EXPECT_EQ(dsc_length_w(&only), 0u);

    String_desc path = owned_w(u"C:\\data\\/\\");
    // Both kinds of slash are dropped in a mixed run of three; the backslash after the colon stays
    // because "data" ends the scan.
    dsc_strip_trailing_slashes_w(&path);
    EXPECT_EQ(str_w(path), u"C:\\data");
    String_desc slashes = owned_w(u"\\/");
    dsc_strip_trailing_slashes_w(&slashes);
    EXPECT_EQ(dsc_length_w(&slashes), 0u);
}

TEST(DescTrim, RawScans)
{
    const std::string text = " \tab c \r\n";
    const std::span<const char> run(text);
    const auto lead = dsc_scan_leading_blanks_n(run);
    // The scans return a part of the given run instead of a copy: one blank and one tab are
    // skipped, so the result starts 2 units in.
    EXPECT_EQ(lead.data(), text.data() + 2);
    EXPECT_EQ(std::string(lead.begin(), lead.end()), "ab c \r\n");
    const auto trail = dsc_scan_trailing_blanks_n(run);
    EXPECT_EQ(trail.data(), text.data());
    EXPECT_EQ(std::string(trail.begin(), trail.end()), " \tab c");

    const std::u16string blanks = u"   ";
    EXPECT_TRUE(dsc_scan_leading_blanks_w(blanks).empty());
    EXPECT_TRUE(dsc_scan_trailing_blanks_w(blanks).empty());
}

TEST(DescSubstr, ClampsToTheText)
{
    struct Row {
        const char* name;
        String_desc (*op)(const String_desc*, int, int);
        int a;
        int b;
        const char* expected;
    };
    // These operations take a single number; the lambdas ignore the second one and, capturing
    // nothing, convert to the function pointer type of the table.
    const auto left = [](const String_desc* t, int n, int) { return dsc_left_n(t, n); };
    const auto right = [](const String_desc* t, int n, int) { return dsc_right_n(t, n); };
    const auto tail = [](const String_desc* t, int n, int) { return dsc_tail_n(t, n); };
    // mid(-2, 4) covers positions -2 to 1, of which 0 and 1 exist, giving "ab". slice(-4, -1)
    // starts at 6 - 4 = 2 and stops one before the end, giving "cde". slice(-99, 2) ends before
    // the text begins and is empty instead of being moved to the start. The rows with INT32_MIN
    // and INT32_MAX check that adding start, count and length does not overflow.
    const Row rows[] = {
        {"left", left, 2, 0, "ab"},
        {"left", left, 99, 0, "abcdef"},
        {"left", left, -1, 0, ""},
        {"right", right, 2, 0, "ef"},
        {"right", right, 99, 0, "abcdef"},
        {"right", right, -3, 0, ""},
        {"tail", tail, 4, 0, "ef"},
        {"tail", tail, 0, 0, "abcdef"},
        {"tail", tail, 9, 0, ""},
        {"mid", dsc_mid_n, 1, 3, "bcd"},
        {"mid", dsc_mid_n, 4, 99, "ef"},
        {"mid", dsc_mid_n, -2, 4, "ab"},  // a negative start shortens the count
        {"mid", dsc_mid_n, 6, 1, ""},
        {"mid", dsc_mid_n, 1, -1, ""},
        {"mid", dsc_mid_n, INT32_MIN, INT32_MAX, ""},
        {"slice", dsc_slice_n, -2, 1, "e"},     // a negative start counts from the end
        {"slice", dsc_slice_n, 1, -1, "bcde"},  // a negative count ends before the end
        {"slice", dsc_slice_n, -4, -1, "cde"},
        {"slice", dsc_slice_n, -99, 2, ""},
        {"slice", dsc_slice_n, INT32_MAX, INT32_MIN, ""},
    };
    const String_desc text = view_n("abcdef");
    for (const auto& row : rows) {
        const String_desc got = row.op(&text, row.a, row.b);
        EXPECT_EQ(str_n(got), row.expected) << row.name << "(" << row.a << ", " << row.b << ")";
        EXPECT_EQ(got.type, dsc_type_n);
        // This holds for empty results and for rows that return the whole text too, so a result
        // does not depend on the source's lifetime.
        EXPECT_FALSE(dsc_is_borrowed_n(&got));
    }
    const String_desc wide = view_w(u"\u00E9t\u00E9");
    EXPECT_EQ(str_w(dsc_mid_w(&wide, 1, 1)), u"t");
    EXPECT_EQ(str_w(dsc_slice_w(&wide, -1, 1)), u"\u00E9");
    EXPECT_EQ(str_w(dsc_left_w(&wide, 1)), u"\u00E9");
    EXPECT_EQ(str_w(dsc_right_w(&wide, 2)), u"t\u00E9");
    EXPECT_EQ(str_w(dsc_tail_w(&wide, 1)), u"t\u00E9");
}

}  // namespace

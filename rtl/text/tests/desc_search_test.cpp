/*
 * Checks searching, comparing and changing case in descriptor texts. The search tests fix how
 * start positions are counted and what an empty pattern gives. The comparison tests cover a
 * case-blind order and a natural order that treats digit runs as numbers. The case tests make sure
 * that owned text is changed where it lies, while borrowed text is copied first.
 */
#include "rtl/text/desc_search.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/text/desc_case.h"
#include "rtl/text/desc_compare.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::owned_n;
using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

// A negative start counts from the end: -3 in six units is position 3. One that is still negative,
// such as -100, becomes 0, and a start at or past the end finds nothing. Results are positions in
// the whole text, not distances from the start.
TEST(DescSearch, FindChar)
{
    const String_desc abcabc = view_n("abcabc");
    EXPECT_EQ(dsc_find_char_n(&abcabc, 'c'), 2);
    EXPECT_EQ(dsc_find_char_from_n(&abcabc, 'c', 3), 5);
    EXPECT_EQ(dsc_find_char_from_n(&abcabc, 'a', -3), 3);
    EXPECT_EQ(dsc_find_char_from_n(&abcabc, 'a', -100), 0);
    EXPECT_EQ(dsc_find_char_from_n(&abcabc, 'a', 6), -1);
    EXPECT_EQ(dsc_find_char_n(&abcabc, 'x'), -1);
    EXPECT_EQ(dsc_find_last_char_n(&abcabc, 'a'), 3);
    EXPECT_EQ(dsc_find_last_char_n(&abcabc, 'x'), -1);

    const String_desc no_pointer(dsc_type_w);
    EXPECT_EQ(dsc_find_char_w(&no_pointer, u'a'), -1);
    EXPECT_EQ(dsc_find_last_char_w(&no_pointer, u'a'), -1);
    const String_desc wide = view_w(u"x\u20ACy\u20AC");
    EXPECT_EQ(dsc_find_char_w(&wide, u'\u20AC'), 1);
    EXPECT_EQ(dsc_find_last_char_w(&wide, u'\u20AC'), 3);
}

TEST(DescSearch, FindText)
{
    struct Row {
        const char* text;
        const char* pattern;
        int start;
        int expected;
    };
    // An empty pattern gives 0 whatever the start is. In the last row the attempt at 0 fails on
    // its third unit, and the search has to go on at 1, inside the part that had already matched,
    // to find aab.
    const Row rows[] = {
        {"", "", 0, 0},  // an empty pattern is found at 0, even in an empty text
        {"abc", "", 2, 0},        {"", "a", 0, -1},
        {"abcabc", "bc", 0, 1},   {"abcabc", "bc", 2, 4},
        {"abcabc", "bc", -2, 4},   // a negative start counts from the end
        {"abcabc", "bc", -99, 1},  // and what is still negative starts at 0
        {"abcabc", "bc", 5, -1},   // the pattern no longer fits
        {"abcabc", "bc", 99, -1}, {"abcabc", "abcabcx", 0, -1},
        {"aaab", "aab", 0, 1},
    };
    for (const auto& row : rows) {
        const String_desc text = view_n(row.text);
        const String_desc pattern = view_n(row.pattern);
        EXPECT_EQ(dsc_find_text_n(&text, &pattern, row.start), row.expected)
            << row.text << " / " << row.pattern << " from " << row.start;
    }
    const String_desc text = view_w(u"\u00E9t\u00E9");
    const String_desc pattern = view_w(u"t\u00E9");
    EXPECT_EQ(dsc_find_text_w(&text, &pattern, 0), 1);
}

// The result is a position in the text, not in the set: for xb it is 1, where the b stands. An
// empty set gives 0, while an empty text searched for a real set gives -1.
TEST(DescSearch, FindFirstOf)
{
    const String_desc abc = view_w(u"abc");
    const String_desc empty(dsc_type_w);
    const String_desc xb = view_w(u"xb");
    const String_desc c = view_w(u"c");
    const String_desc xy = view_w(u"xy");
    EXPECT_EQ(dsc_find_first_of_w(&abc, &empty, 0), 0);
    EXPECT_EQ(dsc_find_first_of_w(&abc, &xb, 0), 1);
    EXPECT_EQ(dsc_find_first_of_w(&abc, &xb, 2), -1);
    EXPECT_EQ(dsc_find_first_of_w(&abc, &c, 0), 2);
    EXPECT_EQ(dsc_find_first_of_w(&abc, &xy, 0), -1);
    EXPECT_EQ(dsc_find_first_of_w(&empty, &xb, 0), -1);
}

// A match returns the length of the pattern, not just 1, and a mismatch returns 0. An empty
// pattern therefore looks the same as no match. For starts_with the position is where the pattern
// begins, for ends_with where it ends. A position still negative after counting from the end fails
// here, whereas the find routines move it to 0.
TEST(DescSearch, StartsAndEndsWith)
{
    struct Row {
        const char* pattern;
        int position;
        int starts;
        int ends;
    };
    // On the text "abc".
    const Row rows[] = {
        {"bc", 0, 0, 2},  // ends_with at 0 tests the end of the text
        {"bc", 1, 2, 0},  {"bc", 2, 0, 0},   {"ab", 2, 0, 2}, {"bc", -2, 2, 0},  // starts_with at -2 is position 1
        {"ab", -1, 0, 2},  // ends_with at -1 ends before the last unit
        {"abc", 0, 3, 3}, {"abcd", 0, 0, 0}, {"", 0, 0, 0},   {"c", 3, 0, 1},
        {"bc", 5, 0, 0},  {"abc", -5, 0, 0},  // still before 0 after counting from the end
    };
    const String_desc text = view_n("abc");
    for (const auto& row : rows) {
        const String_desc pattern = view_n(row.pattern);
        EXPECT_EQ(dsc_starts_with_n(&text, &pattern, row.position), row.starts) << row.pattern << " " << row.position;
        EXPECT_EQ(dsc_ends_with_n(&text, &pattern, row.position), row.ends) << row.pattern << " " << row.position;
    }
}

TEST(DescCompare, NoCase)
{
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    const Row rows[] = {
        {"", "a", 1},  // an empty text sorts after every other
        {"a", "", -1},     {"", "", 0},       {"ABC", "abc", 0},           {"abc", "ABD", -1},
        {"abd", "ABC", 1}, {"ab", "abc", -1}, {"\xC4rger", "\xE4RGER", 0},  // Windows-1252 letters fold too
    };
    for (const auto& row : rows) {
        const String_desc a = view_n(row.a);
        const String_desc b = view_n(row.b);
        EXPECT_EQ(dsc_compare_nocase_n(&a, &b), row.expected) << row.a << " / " << row.b;
        EXPECT_EQ(dsc_compare_nocase_cstr_n(&a, row.b), row.expected) << row.a << " / " << row.b;
    }
    const String_desc a = view_w(u"\u00C9t\u00E9");
    EXPECT_EQ(dsc_compare_nocase_cstr_w(&a, u"\u00E9T\u00C9"), 0);
    // A null pointer acts as an empty text, and empty texts sort last, so the descriptor comes
    // first.
    EXPECT_EQ(dsc_compare_nocase_cstr_w(&a, nullptr), -1);
}

TEST(DescCompare, NaturalOrder)
{
    struct Row {
        const char* a;
        const char* b;
        bool fold;
        int expected;
    };
    // Digit runs compare by value, so x9 comes before x10 and 1.5 before 1.10. A run with a
    // leading 0 is compared digit by digit instead: x010 sorts before x9 because 0 is less than 9.
    // An empty text sorts first here, the opposite of the case-blind comparison above.
    const Row rows[] = {
        {"x9", "x10", false, -1},   {"x10", "x9", false, 1},   {"x10", "x10", false, 0}, {"img12b", "img12a", false, 1},
        {"1.5", "1.10", false, -1}, {"a  b", "ab", false, 0},  // white space is passed over
        {"x007", "x07", false, 0},                             // so are zeros that another zero follows
        {"x010", "x9", false, -1},                             // a run that begins with 0 compares from the left
        {"a01", "a1", false, -1},   {"ABC", "abc", false, -1}, {"ABC", "abc", true, 0},  {"item2", "ITEM10", true, -1},
        {"", "a", false, -1},       {"a", "", false, 1},       {"", "", false, 0},       {"a", "a ", false, 0},
    };
    for (const auto& row : rows) {
        const String_desc a = view_n(row.a);
        const String_desc b = view_n(row.b);
        EXPECT_EQ(dsc_compare_natural_n(&a, &b, row.fold), row.expected) << row.a << " / " << row.b;
        // The rows are plain ASCII, so widening each char gives the same text in 16-bit units.
        const std::string sa = row.a;
        const std::string sb = row.b;
        const std::u16string wa(sa.begin(), sa.end());
        const std::u16string wb(sb.begin(), sb.end());
        const String_desc va = view_w(wa);
        const String_desc vb = view_w(wb);
        EXPECT_EQ(dsc_compare_natural_w(&va, &vb, row.fold), row.expected) << row.a << " / " << row.b;
    }
}

TEST(DescCase, ChangesCaseInPlaceThroughWindows1252)
{
    // The literal is split after \xDF because the e that follows would be read as part of the
    // escape. The sharp s keeps its byte in both directions, while 0xE9 and 0xC9 turn into each
    // other.
    String_desc text = owned_n(
        "Stra\xDF"
        "e \xE9t\xE9");
    // The address is kept to show that an owned text is changed in its own buffer and not moved to
    // a new one.
    const void* buffer = text.pointer;
    ASSERT_EQ(dsc_upper_n(&text), 1);
    EXPECT_EQ(str_n(text),
              "STRA\xDF"
              "E \xC9T\xC9");
    EXPECT_EQ(text.pointer, buffer);
    ASSERT_EQ(dsc_lower_n(&text), 1);
    EXPECT_EQ(str_n(text),
              "stra\xDF"
              "e \xE9t\xE9");

    String_desc wide = owned_w(u"\u00E9t\u00E9");
    ASSERT_EQ(dsc_upper_w(&wide), 1);
    EXPECT_EQ(str_w(wide), u"\u00C9T\u00C9");
    ASSERT_EQ(dsc_lower_w(&wide), 1);
    EXPECT_EQ(str_w(wide), u"\u00E9t\u00E9");
}

// Changing case through a view must not reach the text behind it, so the descriptor turns into an
// owned copy first.
TEST(DescCase, BorrowedTextIsCopiedBeforeItChanges)
{
    const std::string theirs = "abc";
    String_desc view = view_n(theirs);
    ASSERT_EQ(dsc_upper_n(&view), 1);
    EXPECT_EQ(str_n(view), "ABC");
    EXPECT_EQ(view.klass, dsc_class_owned);
    EXPECT_EQ(theirs, "abc");

    // A terminated literal is somebody else's text too, and may be read-only.
    static constexpr char16_t literal[] = u"say \"hi\" to 'me' now";
    String_desc quoted(dsc_type_w);
    dsc_view_cstr_w(&quoted, literal);
    ASSERT_EQ(dsc_upper_unquoted_w(&quoted), 1);
    EXPECT_EQ(str_w(quoted), u"SAY \"hi\" TO 'me' NOW");
    EXPECT_EQ(std::u16string(literal), u"say \"hi\" to 'me' now");
}

TEST(DescCase, UpperUnquotedStopsAtTheFirstNulAndLeavesAnOpenQuoteAlone)
{
    // The 0 unit is added separately to make it part of the text. Neither cd after the open quote
    // nor ef after the 0 is changed, and the text keeps its full length.
    String_desc text = owned_w(std::u16string(u"ab 'cd", 6) + u'\0' + u"ef");
    ASSERT_EQ(dsc_upper_unquoted_w(&text), 1);
    EXPECT_EQ(str_w(text), std::u16string(u"AB 'cd", 6) + u'\0' + u"ef");
}

}  // namespace

/*
 * Checks the routines that edit descriptor texts: replacing, cutting sections, translating
 * characters, picking fields and paths, and handling quotes. Most tests run a table of rows
 * through one routine and compare the text, and often the return value or count as well. Results
 * start with some old text where it matters, so that a result left alone can be told from one that
 * was cleared. Several tests let arguments share storage, which the routines have to allow.
 */
#include "rtl/text/desc_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/text/desc_fields.h"
#include "rtl/text/desc_quote.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::owned_n;
using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

struct Replace_row {
    // These are terminated strings, so a row cannot hold a text with a 0 inside.
    const char* text;
    const char* search;  // null: no search descriptor
    const char* replacement;
    int maximum;
    unsigned flags;
    const char* expected;
    int count;
};

TEST(DescReplace, Table)
{
    // The literals with \xDF are split because a hexadecimal escape takes in every hex digit that
    // follows, and the next letter is an e. That row also shows that folding does not make SS out
    // of a sharp s.
    const Replace_row rows[] = {
        {"banana", "a", "xy", -1, 0, "bxynxynxy", 3},
        {"banana", "a", "xy", 2, 0, "bxynxyna", 2},
        {"banana", "a", "xy", 0, 0, "banana", 0},
        {"Banana", "A", "o", -1, dsc_replace_ignore_case, "Bonono", 3},
        {"banana", "an", "AN", -1, 0, "bANANa", 2},
        {"banana", "an", "an", -1, 0, "banana", 0},  // search equal to replacement
        {"banana", "ana", "", -1, 0, "bna", 1},      // matches do not overlap
        {"aaa", "a", "", -1, 0, "", 3},
        {"banana", "x", "y", -1, 0, "banana", 0},
        {"", "a", "b", -1, 0, "", 0},
        {"tail", "", "+", -1, 0, "tail+", 1},       // an empty search appends
        {"head", nullptr, "+", -1, 0, "+head", 1},  // no search puts it in front
        {"Stra\xDF"
         "e",
         "STRASSE", "x", -1, dsc_replace_ignore_case,
         "Stra\xDF"
         "e",
         0},
        {"\xE9t\xE9", "\xC9", "e", -1, dsc_replace_ignore_case, "ete", 2},
    };
    for (const auto& row : rows) {
        String_desc text = owned_n(row.text);
        const String_desc search = row.search ? view_n(row.search) : String_desc(dsc_type_n);
        const String_desc replacement = view_n(row.replacement);
        // A start value that no row expects shows that the count is written even when nothing is
        // replaced. The routine returns 1 in that case too.
        int count = -7;
        ASSERT_EQ(dsc_replace_n(&text, row.search ? &search : nullptr, &replacement, &count, row.maximum, row.flags),
                  1);
        EXPECT_EQ(str_n(text), row.expected) << row.text << " / " << (row.search ? row.search : "(null)");
        EXPECT_EQ(count, row.count) << row.text << " / " << (row.search ? row.search : "(null)");
    }
}

// The replacement contains the search text, so inserted text must not be searched again or the
// count would pass 70. The text grows from 140 to 280 units, then the second half takes it back.
TEST(DescReplace, ManyMatchesBeyondTheRememberedPositions)
{
    std::u16string text;
    std::u16string expected;
    for (int i = 0; i < 70; ++i) {
        text += u"a.";
        expected += u"<a>.";
    }
    String_desc d = owned_w(text);
    const String_desc search = view_w(u"a");
    const String_desc replacement = view_w(u"<a>");
    int count = 0;
    ASSERT_EQ(dsc_replace_w(&d, &search, &replacement, &count, -1, 0), 1);
    EXPECT_EQ(count, 70);
    EXPECT_EQ(str_w(d), expected);

    // Shrinking, case-insensitive, past 64 matches too.
    String_desc back = owned_w(expected);
    const String_desc tag = view_w(u"<A>");
    const String_desc plain = view_w(u"a");
    ASSERT_EQ(dsc_replace_w(&back, &tag, &plain, &count, -1, dsc_replace_ignore_case), 1);
    EXPECT_EQ(count, 70);
    EXPECT_EQ(str_w(back), text);
}

// With equal lengths the text could be overwritten where it lies, but here that would change the
// caller's string. The descriptor must therefore take its own copy first. The count pointer may be
// null.
TEST(DescReplace, BorrowedTextIsCopiedBeforeEqualLengthOverwrites)
{
    const std::string theirs = "a-b-c";
    String_desc view = view_n(theirs);
    const String_desc dash = view_n("-");
    const String_desc plus = view_n("+");
    ASSERT_EQ(dsc_replace_n(&view, &dash, &plus, nullptr, -1, 0), 1);
    EXPECT_EQ(str_n(view), "a+b+c");
    EXPECT_FALSE(dsc_is_borrowed_n(&view));
    EXPECT_EQ(theirs, "a-b-c");
}

TEST(DescReplace, SearchAndReplacementMayBeViewsIntoTheText)
{
    // The search is the text's own first unit: overwriting must not change what is searched for.
    String_desc text = owned_n("aXaXa");
    // After the first match the unit behind this view turns from a to b. A search that kept
    // reading through the view would then look for b and miss the other two matches.
    String_desc search(dsc_type_n);
    dsc_view_buf_n(&search, text.text_n(), 1);
    const String_desc replacement = view_n("b");
    int count = 0;
    ASSERT_EQ(dsc_replace_n(&text, &search, &replacement, &count, -1, 0), 1);
    EXPECT_EQ(str_n(text), "bXbXb");
    EXPECT_EQ(count, 3);

    String_desc grow = owned_w(u"ab");
    // The replacement is the whole text being edited, so it has to be read as it was before the
    // edit: the b in ab becomes ab, which gives aab.
    String_desc whole(dsc_type_w);
    dsc_view_buf_w(&whole, grow.text_w(), 2);
    const String_desc b = view_w(u"b");
    ASSERT_EQ(dsc_replace_w(&grow, &b, &whole, &count, -1, 0), 1);
    EXPECT_EQ(str_w(grow), u"aab");
}

TEST(DescReplace, RemoveNul)
{
    // The length is given because the text holds 0 units and would otherwise end at the first one.
    String_desc text = owned_w(std::u16string(u"a\0b\0\0c", 6));
    dsc_remove_nul_w(&text);
    EXPECT_EQ(str_w(text), u"abc");
    String_desc narrow = owned_n(std::string("\0x\0", 3));
    dsc_remove_nul_n(&narrow);
    EXPECT_EQ(str_n(narrow), "x");
}

TEST(DescSections, RemovesMarkedSections)
{
    struct Row {
        const char16_t* text;
        const char16_t* start;
        const char16_t* end;
        bool quoted;
        const char16_t* expected;
    };
    // The start marker goes together with the text up to the end marker, but the end marker itself
    // stays, as the first row shows. With an empty end marker only the start marker is removed. If
    // the end marker is not found, everything from the start marker on is cut.
    const Row rows[] = {
        {u"a/*x*/b/*y*/c", u"/*", u"*/", false, u"a*/b*/c"},
        {u"keep # cut", u"#", u"", false, u"keep  cut"},
        {u"a<b<c", u"<", u"", false, u"abc"},
        {u"text [open", u"[", u"]", false, u"text "},
        {u"a[\"]\"]b", u"[", u"]", false, u"a]\"]b"},
        {u"a[\"]\"]b", u"[", u"]", true, u"a]b"},
        {u"a['x]'y]b", u"[", u"]", true, u"a]b"},
        {u"a[\"]b", u"[", u"]", true, u"a"},  // an unclosed quote hides the end marker
        {u"nothing", u"[", u"]", false, u"nothing"},
        {u"empty start", u"", u"]", false, u"empty start"},
    };
    for (const auto& row : rows) {
        String_desc text = owned_w(row.text);
        const String_desc start = view_w(row.start);
        const String_desc end = view_w(row.end);
        if (row.quoted) {
            dsc_remove_sections_quoted_w(&text, &start, &end);
        } else {
            dsc_remove_sections_w(&text, &start, &end);
        }
        EXPECT_EQ(str_w(text), row.expected) << text_test::hex_w(row.text);
    }
}

// Each source byte found in the match text is replaced by the translation byte at the same
// position: l, o and w become 0, 1 and 2. Bytes that are not in the match text, such as h, stay as
// they are.
TEST(DescTranslate, MapsThroughTheTable)
{
    const String_desc source = view_n("hello world");
    String_desc target = owned_n("old");
    const String_desc translation = view_n("0123");
    const String_desc match = view_n("lowo");  // the second 'o' has no effect: the first one decides
    ASSERT_EQ(dsc_translate_n(&target, &source, &translation, &match), 1);
    EXPECT_EQ(str_n(target), "he001 21r0d");

    // Match bytes beyond the translation become blanks, and the target may be the source.
    String_desc text = owned_n("a-b_c");
    const String_desc dash = view_n("+");
    const String_desc marks = view_n("-_");
    ASSERT_EQ(dsc_translate_n(&text, &text, &dash, &marks), 1);
    EXPECT_EQ(str_n(text), "a+b c");
}

// The match text repeats the alphabet far beyond 256 bytes. The first position decides, so a and b
// become A and B although they come again past the end of the translation. The z has no
// counterpart and turns blank, and the ! is not matched at all.
TEST(DescTranslate, LongMatchTextStaysInsideTheTable)
{
    std::string match;
    for (int i = 0; i < 600; ++i) {
        match += static_cast<char>('a' + i % 26);
    }
    const String_desc source = view_n("abz!");
    const String_desc translation = view_n("AB");
    const String_desc m = view_n(match);
    String_desc target(dsc_type_n);
    ASSERT_EQ(dsc_translate_n(&target, &source, &translation, &m), 1);
    EXPECT_EQ(str_n(target), "AB !");
}

TEST(DescMapChars, ReplacesOrDeletesMembers)
{
    String_desc text = owned_w(u"a1b2c3");
    const String_desc set = view_w(u"123");
    // Only the 1 has a counterpart. The 2 and 3 have none and are deleted, where dsc_translate_n
    // would write blanks.
    const String_desc replacements = view_w(u"x");
    dsc_map_chars_w(&text, &set, &replacements);
    EXPECT_EQ(str_w(text), u"axbc");

    String_desc narrow = owned_n("tab\there");
    const String_desc tab = view_n("\t");
    const String_desc blank = view_n(" ");
    dsc_map_chars_n(&narrow, &tab, &blank);
    EXPECT_EQ(str_n(narrow), "tab here");
}

TEST(DescFields, GetField)
{
    struct Row {
        const char16_t* text;
        const char16_t* set;
        int n;
        int found;
        const char16_t* field;
    };
    // Fields count from 0, and a text with k separators has k + 1 of them, so the one after a
    // trailing separator exists and is empty. A field that does not exist returns 0 and leaves the
    // result untouched. So does an empty separator set.
    const Row rows[] = {
        {u"a,,b", u",", 0, 1, u"a"},
        {u"a,,b", u",", 1, 1, u""},
        {u"a,,b", u",", 2, 1, u"b"},
        {u"a,,b", u",", 3, 0, u"unchanged"},
        {u"a,", u",", 1, 1, u""},
        {u"a,", u",", 2, 0, u"unchanged"},
        {u"", u",", 0, 1, u""},
        {u"abc", u",", 0, 1, u"abc"},
        {u"abc", u"", 0, 0, u"unchanged"},
        // The first member of the set that occurs at all ends the field, not the nearest separator.
        {u"a,b;c", u";,", 0, 1, u"a,b"},
        {u"a,b;c", u";,", 1, 1, u"c"},
        {u"x:y:z", u":", 2, 1, u"z"},
    };
    for (const auto& row : rows) {
        const String_desc text = view_w(row.text);
        const String_desc set = view_w(row.set);
        String_desc result = owned_w(u"unchanged");
        EXPECT_EQ(dsc_get_field_w(&result, row.n, &set, &text), row.found) << row.n;
        EXPECT_EQ(str_w(result), row.field) << row.n;
    }

    // The result may be the text itself.
    String_desc self = owned_n("one:two");
    const String_desc colon = view_n(":");
    ASSERT_EQ(dsc_get_field_n(&self, 1, &colon, &self), 1);
    EXPECT_EQ(str_n(self), "two");
}

TEST(DescFields, MultiPath)
{
    // The list is a directory followed by file names, each ended by a 0, with one more 0 at the
    // end. The explicit length of 20 keeps those zeros in the text.
    const std::u16string list(u"C:\\dir\0a.txt\0b.txt\0\0", 20);
    const String_desc multi = view_w(list);
    const std::pair<int, std::u16string> rows[] = {
        {0, u"C:\\dir\\a.txt"},
        {1, u"C:\\dir\\b.txt"},
        {2, u""},  // an empty part is no file name
        {5, u""},
        {-1, u"C:\\dir"},
    };
    // The return value is 1 even for an index without a file name; only the emptied result tells.
    // Index -1 gives the directory alone.
    for (const auto& [n, expected] : rows) {
        String_desc result = owned_w(u"old");
        EXPECT_EQ(dsc_multi_path_w(&result, &multi, n), 1);
        EXPECT_EQ(str_w(result), expected) << n;
    }
    // A text without 0 units is a complete path already, and index 0 gives it back whole.
    const String_desc single = view_n("C:\\dir\\a.txt");
    String_desc result(dsc_type_n);
    EXPECT_EQ(dsc_multi_path_n(&result, &single, 0), 1);
    EXPECT_EQ(str_n(result), "C:\\dir\\a.txt");
}

// The text keeps what was between the quotes, and the rest receives what follows the closing one,
// its blank included. With no closing quote or no quotes at all, the rest is emptied, not left as
// it was. An empty text gives 0, and the rest may then be null.
TEST(DescQuote, TakeQuoted)
{
    String_desc text = owned_w(u"'a b' rest");
    String_desc rest = owned_w(u"old");
    ASSERT_EQ(scan_take_quoted_w(&text, &rest), 1);
    EXPECT_EQ(str_w(text), u"a b");
    EXPECT_EQ(str_w(rest), u" rest");

    String_desc open = owned_n("\"unclosed");
    String_desc open_rest = owned_n("old");
    ASSERT_EQ(scan_take_quoted(&open, &open_rest), 1);
    EXPECT_EQ(str_n(open), "unclosed");
    EXPECT_EQ(dsc_length_n(&open_rest), 0u);

    String_desc plain = owned_n("plain");
    String_desc plain_rest = owned_n("old");
    ASSERT_EQ(scan_take_quoted(&plain, &plain_rest), 1);
    EXPECT_EQ(str_n(plain), "plain");
    EXPECT_EQ(dsc_length_n(&plain_rest), 0u);

    String_desc empty(dsc_type_n);
    EXPECT_EQ(scan_take_quoted(&empty, nullptr), 0);
}

TEST(DescQuote, UnquoteAndQuote)
{
    // The outer pair is removed only if both ends are the same quote character and the text is
    // longer than two units. Doubled quotation marks are then halved.
    const std::pair<std::u16string, std::u16string> unquote_rows[] = {
        {u"\"a\"\"b\"", u"a\"b"}, {u"''", u"''"},  // not longer than two units: stays
        {u"\"\"", u"\""},                          // but its doubled quote becomes one
        {u"'it''s'", u"it''s"},                    // only doubled quotation marks are undone
        {u"plain", u"plain"},     {u"\"a'", u"\"a'"},
    };
    for (const auto& [text, expected] : unquote_rows) {
        String_desc d = owned_w(text);
        EXPECT_EQ(scan_unquote_w(&d), 1);
        EXPECT_EQ(str_w(d), expected);
    }
    String_desc empty(dsc_type_w);
    EXPECT_EQ(scan_unquote_w(&empty), 0);

    // With the flag set, a text containing quotation marks is enclosed in them and its own are
    // doubled. The text 'x' gains one apostrophe at each end instead.
    const std::tuple<std::u16string, bool, std::u16string> quote_rows[] = {
        {u"say \"hi\"", true, u"\"say \"\"hi\"\"\""},
        {u"plain", false, u"plain"},
        {u"'x'", true, u"''x''"},
    };
    for (const auto& [text, flag, expected] : quote_rows) {
        String_desc d = owned_w(text);
        scan_quote_w(&d, flag);
        EXPECT_EQ(str_w(d), expected);
    }
}

}  // namespace

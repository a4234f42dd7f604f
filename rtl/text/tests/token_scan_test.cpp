/*
 * Checks the scanners that cut words, quoted or bracketed tokens and items off the front of a
 * text, in narrow and 16-bit forms. The span scanners take a cursor and move it past what they
 * read, so repeated calls walk through a text. The splitting functions work on descriptors instead
 * and deliver the token and the remaining text separately; the remainder may go back into the
 * source descriptor. Most tests therefore check three things together: the status, the token, and
 * exactly where the rest begins.
 */
#include "rtl/text/token_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

using text_test::owned_n;
using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

// A std::span has no comparison operators, so its characters are copied into a string that
// EXPECT_EQ can compare and print. An empty span gives an empty string.
std::string as_string(std::span<const char> s)
{
    return {s.begin(), s.end()};
}

TEST(ScanWord, ReadsWordsBetweenBlanksAndTabs)
{
    // The spans only point into this string, so it has to be a named variable that outlives them.
    const std::string text = "  one\ttwo  ";
    std::span<const char> cursor(text);
    std::span<const char> word;
    ASSERT_EQ(scan_word_chars(cursor, &word), scan_found);
    EXPECT_EQ(as_string(word), "one");
    EXPECT_EQ(as_string(cursor), "\ttwo  ");
    ASSERT_EQ(scan_word_chars(cursor, &word), scan_found);
    EXPECT_EQ(as_string(word), "two");
    // Blanks are skipped before a word, not after it. The last call therefore finds no word but
    // still consumes the two trailing blanks, which leaves the cursor empty.
    EXPECT_EQ(scan_word_chars(cursor, &word), scan_nothing);
    EXPECT_TRUE(cursor.empty());
}

TEST(ScanToken, QuotedBracketedAndPlain)
{
    struct Row {
        const char* text;
        const char* pair;
        const char* token;
        const char* rest;
    };
    // The first unit of the pair opens and the second closes. In "(a (b) c) d" the depth goes 1,
    // 2, 1, 0, so the token ends at the second ")" and not at the first. Brackets count only at
    // the start of a token, which is why "word(x)" stays whole. The " lead" row reports scan_found
    // with an empty token and an unmoved cursor, so a caller that loops must skip blanks itself to
    // get on.
    const Row rows[] = {
        {"(a (b) c) d", "()", "a (b) c", " d"},
        {"(a (b c", "()", "a (b c", ""},  // a missing closing bracket runs to the end
        {"|a|b| c", "|", "a", "b| c"},    // a pair of one unit does not nest
        {"\"a b\" c", "()", "a b", " c"},
        {"'a \"b' c", nullptr, "a \"b", " c"},
        {"\"open", nullptr, "open", ""},
        {"\"a\"\"b\"", nullptr, "a", "\"b\""},  // no doubled quotes in the plain scanner
        {"word(x) y", "()", "word(x)", " y"},
        {"(x)", nullptr, "(x)", ""},
        {" lead", nullptr, "", " lead"},  // no blanks are skipped
    };
    for (const auto& row : rows) {
        const std::string text = row.text;
        std::span<const char> cursor(text);
        std::span<const char> token;
        ASSERT_EQ(scan_token_chars(row.pair, cursor, &token), scan_found) << row.text;
        EXPECT_EQ(as_string(token), row.token) << row.text;
        EXPECT_EQ(as_string(cursor), row.rest) << row.text;
    }
    std::span<const char> empty;
    std::span<const char> token;
    EXPECT_EQ(scan_token_chars("()", empty, &token), scan_nothing);
}

TEST(ScanCopyToken, UndoesDoubledQuotesAndReportsUnclosed)
{
    struct Row {
        const char16_t* text;
        const char16_t* pair;
        int status;
        const char16_t* token;
        const char16_t* rest;
    };
    // A doubled quote inside quotes becomes one, so the first row gives the three units a"b. In
    // "ends in doubled" the last two quotes are read as such a pair, no closing quote is left, and
    // the status is scan_unclosed. In "[a [b]" the only "]" closes the inner bracket, which leaves
    // the outer one open.
    const Row rows[] = {
        {u"\"a\"\"b\" c", nullptr, scan_found, u"a\"b", u" c"},
        {u"'it''s'", nullptr, scan_found, u"it's", u""},
        {u"\"unclosed", nullptr, scan_unclosed, u"unclosed", u""},
        {u"\"ends in doubled\"\"", nullptr, scan_unclosed, u"ends in doubled\"", u""},
        {u"[a [b] c]d", u"[]", scan_found, u"a [b] c", u"d"},
        {u"[a [b]", u"[]", scan_unclosed, u"a [b]", u""},
        {u"plain rest", u"[]", scan_found, u"plain", u" rest"},
    };
    for (const auto& row : rows) {
        const std::u16string text = row.text;
        std::span<const char16_t> cursor(text);
        // The output is as long as the source, which is enough because the delimiters are dropped
        // and doubled quotes shrink. The units beyond the reported count keep their '#', so the
        // comparison cuts the string there.
        std::u16string out(text.size(), u'#');
        std::size_t units = 0;
        EXPECT_EQ(scan_copy_token_w(out, cursor, &units, row.pair), row.status) << text_test::hex_w(text);
        EXPECT_EQ(out.substr(0, units), row.token) << text_test::hex_w(text);
        EXPECT_EQ(std::u16string(cursor.begin(), cursor.end()), row.rest) << text_test::hex_w(text);
    }
}

TEST(ScanCopyToken, WritesNoMoreThanTheOutputHolds)
{
    const std::u16string text = u"\"abcdef\"";
    std::span<const char16_t> cursor(text);
    // There is room for three of the six units between the quotes. The count still reports all
    // six, so a caller can tell a cut token by comparing it with the size of its buffer.
    std::u16string out(3, u'#');
    std::size_t units = 0;
    EXPECT_EQ(scan_copy_token_w(std::span<char16_t>(out), cursor, &units, nullptr), scan_found);
    EXPECT_EQ(units, 6u);
    EXPECT_EQ(out, u"abc");

    // No output: only counted.
    cursor = std::span<const char16_t>(text);
    EXPECT_EQ(scan_copy_token_w({}, cursor, &units, nullptr), scan_found);
    EXPECT_EQ(units, 6u);
}

TEST(ScanNextToken, WalksATextTokenByToken)
{
    const std::u16string text = u"\"a b\"(c (d))e f";
    std::span<const char16_t> cursor(text);
    std::vector<std::u16string> tokens;
    String_desc token(dsc_type_w);
    for (;;) {
        // A plain token ends before the blank that follows it, so the loop steps over blanks
        // before it asks for the next token. Here only the one between e and f needs this; the
        // other tokens touch each other and are parted by their delimiters.
        while (!cursor.empty() && cursor.front() == u' ') {
            cursor = cursor.subspan(1);
        }
        if (scan_next_token_w(cursor, &token, u"()") == scan_nothing) {
            break;
        }
        tokens.push_back(str_w(token));
    }
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"a b", u"c (d)", u"e", u"f"}));
}

TEST(ScanSplit, SplitTokenKeepsWhatFollowsTheClosingDelimiter)
{
    // The same descriptor is source and rest: the token must come out whole although its source is
    // replaced by " tail" in the same call.
    String_desc text = owned_w(u"(x, (y)) tail");
    String_desc token(dsc_type_w);
    ASSERT_EQ(scan_split_token_w(&text, &token, &text, u"()"), scan_found);
    EXPECT_EQ(str_w(token), u"x, (y)");
    EXPECT_EQ(str_w(text), u" tail");

    const String_desc open = view_w(u"\"no end");
    String_desc rest(dsc_type_w);
    EXPECT_EQ(scan_split_token_w(&open, &token, &rest, nullptr), scan_unclosed);
    EXPECT_EQ(str_w(token), u"no end");
    EXPECT_EQ(dsc_length_w(&rest), 0u);
}

TEST(ScanSplit, Words)
{
    String_desc word(dsc_type_n);
    String_desc rest(dsc_type_n);
    // Unlike the token scanner, the word splitters skip leading blanks and tabs. Those after the
    // word stay in the rest.
    const String_desc text = view_n("  first \tsecond");
    ASSERT_EQ(scan_split_plain_word(&text, &word, &rest), 1);
    EXPECT_EQ(str_n(word), "first");
    EXPECT_EQ(str_n(rest), " \tsecond");

    const String_desc bracketed = view_n(" \t(a (b)) c");
    ASSERT_EQ(scan_split_word(&bracketed, &word, &rest, "()"), 1);
    EXPECT_EQ(str_n(word), "a (b)");
    EXPECT_EQ(str_n(rest), " c");

    String_desc self = owned_w(u"'q w' e");
    String_desc w(dsc_type_w);
    ASSERT_EQ(scan_split_word_w(&self, &w, &self, nullptr), 1);
    EXPECT_EQ(str_w(w), u"q w");
    EXPECT_EQ(str_w(self), u" e");

    // With nothing but blanks the result is 0 and the word keeps its earlier value, so callers
    // must test the result before using the word. A null rest is accepted.
    const String_desc blanks = view_n(" \t ");
    String_desc untouched = owned_n("kept");
    EXPECT_EQ(scan_split_word(&blanks, &untouched, nullptr, nullptr), 0);
    EXPECT_EQ(scan_split_plain_word(&blanks, &untouched, nullptr), 0);
    EXPECT_EQ(str_n(untouched), "kept");
}

TEST(ScanSplit, Items)
{
    struct Row {
        const char16_t* text;
        int mode;
        const char16_t* item;
        const char16_t* rest;
    };
    // In name mode dots and underscores belong to the item, and a unit that fits no name, such as
    // "+", is an item by itself. Blanks after a plain item are dropped from the rest, but those
    // after a quoted item are kept, so the two rows with "next" differ. Word mode runs up to the
    // blank and takes "a+b" as one item.
    const Row rows[] = {
        {u"  abc.def+x", scan_item_name, u"abc.def", u"+x"},
        {u"+x", scan_item_name, u"+", u"x"},
        {u"name_1   next", scan_item_name, u"name_1", u"next"},
        {u"'a b'  next", scan_item_name, u"a b", u"  next"},
        {u"a+b c", scan_item_word, u"a+b", u"c"},
    };
    for (const auto& row : rows) {
        const String_desc text = view_w(row.text);
        String_desc item(dsc_type_w);
        String_desc rest(dsc_type_w);
        ASSERT_EQ(scan_split_item_w(&text, &item, &rest, row.mode), 1) << text_test::hex_w(row.text);
        EXPECT_EQ(str_w(item), row.item) << text_test::hex_w(row.text);
        EXPECT_EQ(str_w(rest), row.rest) << text_test::hex_w(row.text);
    }
    const String_desc blanks = view_w(u"  ");
    String_desc item(dsc_type_w);
    EXPECT_EQ(scan_split_item_w(&blanks, &item, nullptr, scan_item_name), 0);
}

TEST(ScanSplit, Quoted)
{
    String_desc content(dsc_type_n);
    String_desc rest(dsc_type_n);
    const String_desc quoted = view_n("\"a b\"c");
    ASSERT_EQ(scan_split_quoted(&quoted, &content, &rest), 1);
    EXPECT_EQ(str_n(content), "a b");
    EXPECT_EQ(str_n(rest), "c");

    // A text that does not begin with a quote is taken whole, leading blank included. The rest
    // still holds "c" from the call before, so its zero length shows that it was cleared.
    const String_desc plain = view_n(" a b");
    ASSERT_EQ(scan_split_quoted(&plain, &content, &rest), 1);
    EXPECT_EQ(str_n(content), " a b");
    EXPECT_EQ(dsc_length_n(&rest), 0u);

    const String_desc empty(dsc_type_w);
    String_desc wide(dsc_type_w);
    EXPECT_EQ(scan_split_quoted_w(&empty, &wide, nullptr), 0);
}

}  // namespace

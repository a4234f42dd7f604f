// The measurement text scanner: separators of CGATS and CSV lines, quoted tokens, comments, the token
// limit and lines cut by it, counting lines ahead, the UTF-8 flag, whole files, and the token accessors.
#include "color/measurement/meas_text_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

// Drains the scanner: next_line() returns 0 at the end, which stops the loop. Each token is copied
// into a std::string, so the result does not depend on the scanner moving on to later lines or
// being destroyed.
Lines scan(Meas_text_scanner& scanner)
{
    Lines lines;
    while (scanner.next_line() != 0) {
        std::vector<std::string> tokens;
        // Staying below token_count() matters here, because token() gives nullptr outside the
        // range and a std::string must not be built from that.
        for (std::int32_t i = 0; i < scanner.token_count(); ++i) {
            tokens.emplace_back(scanner.token(i));
        }
        lines.push_back(tokens);
    }
    return lines;
}

Lines scan_text(const char* text, bool csv)
{
    Meas_text_scanner scanner;
    EXPECT_EQ(scanner.open_text(text), 1);
    // The flag is set after opening here but before opening in other tests. Both orders must work,
    // so opening may not reset it, and it has to be in place before the first next_line().
    scanner.csv = csv ? 1 : 0;
    return scan(scanner);
}

// One text with every line it must yield, in order; `what` is printed when the comparison fails.
struct Split_case {
    const char* what;
    bool csv;
    const char* text;
    Lines lines;
};

TEST(Meas_text_scanner, SplitsLinesIntoTokens)
{
    // In the quoted CSV case the closing quote already ends "b,c", so the comma behind it closes
    // an empty field and the line gives four tokens, not three. In the tab case the first line
    // splits at blanks and the tab, which leaves "c,d" whole, while the second line splits at
    // commas again.
    const Split_case cases[] = {
        {"blank and tab separate CGATS tokens",
         false,
         "KEY  value\tmore\r\nNEXT 1\n",
         {{"KEY", "value", "more"}, {"NEXT", "1"}}},
        {"a quoted CGATS token keeps its blanks", false, "DESCRIPTOR \"a b  c\"\n", {{"DESCRIPTOR", "a b  c"}}},
        {"a comma-separated line in a CGATS file is one token", false, "a,\"b,c\",d\n", {{"a,\"b,c\",d"}}},
        {"the closing quote ends its token, the comma after it opens an empty one",
         true,
         "a,\"b,c\",d\n",
         {{"a", "b,c", "", "d"}}},
        {"two commas give an empty token", true, "a,,b\n", {{"a", "", "b"}}},
        {"a tab outside quotes makes blanks separators on that line only",
         true,
         "a b\tc,d\ne,f\n",
         {{"a", "b", "c,d"}, {"e", "f"}}},
        {"a tab inside quotes does not", true, "\"a\tb\",c\n", {{"a\tb", "", "c"}}},
        {"a doubled quote stays doubled", false, "X \"say \"\"hi\"\"\"\n", {{"X", "say \"\"hi\"\""}}},
        {"a quote left open ends at the line end",
         false,
         "X \"open text\nNEXT line\n",
         {{"X", "open text"}, {"NEXT", "line"}}},
        {"a comment ends the tokens", false, "two words # a remark\n", {{"two", "words"}}},
        {"a hash inside quotes is text", false, "X \"#1\" y\n", {{"X", "#1", "y"}}},
        {"a hash inside a word starts the comment", false, "ab#cd ef\n", {{"ab"}}},
        {"blank and comment lines give no line", false, "\n   \n# only a comment\n\t\r\n", {}},
        {"the last line needs no line end", true, "1,2", {{"1", "2"}}},
        {"a trailing separator opens no token", true, "1,2,\n", {{"1", "2"}}},
    };
    for (const Split_case& c : cases) {
        EXPECT_EQ(scan_text(c.text, c.csv), c.lines) << c.what;
    }
}

// A line of n tokens "0" .. "n-1" joined by the separator, followed by `tail` and a line end.
std::string numbered_line(std::int32_t n, const std::string& separator, const std::string& tail = "")
{
    std::string line;
    for (std::int32_t i = 0; i < n; ++i) {
        // The separator goes before each number but the first, so 3 tokens with "," give "0,1,2"
        // and a trailing separator has to come from `tail`.
        line += (i > 0 ? separator : "") + std::to_string(i);
    }
    return line + tail + "\n";
}

TEST(Meas_text_scanner, CutsALongLineAndSaysSo)
{
    constexpr std::int32_t max = Meas_text_scanner::max_tokens;
    Meas_text_scanner s;
    // The joined string is a temporary that is gone after this statement, yet lines are read from
    // it below, so open_text() has to keep its own copy.
    ASSERT_EQ(s.open_text((numbered_line(max + 50, " ") + "NEXT line\n").c_str()), 1);
    ASSERT_EQ(s.next_line(), 1);
    ASSERT_EQ(s.token_count(), max);
    // The tokens are numbered from 0, so the last one kept must read max - 1; the 50 beyond it are
    // dropped.
    EXPECT_EQ(s.token_view(max - 1), std::to_string(max - 1));
    EXPECT_TRUE(s.line_cut());
    // The rest of the cut line is skipped, not handed out as a further line, and the cut flag
    // describes the current line only.
    ASSERT_EQ(s.next_line(), 1);
    EXPECT_EQ(s.token_view(0), "NEXT");
    EXPECT_FALSE(s.line_cut());

    // A full line with nothing after its last token, a blank, a comment or a trailing separator, is
    // whole; one more token of any kind, even an empty field or a quoted one, is cut off.
    struct Case {
        const char* what;
        bool csv;
        std::string text;
        bool cut;
    };
    // The two comma cases mark the border: one comma after the last token opens nothing, while
    // ",," encloses an empty field, which is token max + 1. The quoted cases start from max - 1
    // numbers so that "q" fills the last place.
    const Case cases[] = {
        {"exactly full", false, numbered_line(max, " "), false},
        {"full, then blanks", false, numbered_line(max, " ", " \t "), false},
        {"full, then a comment", false, numbered_line(max, " ", " # remark"), false},
        {"full, then a trailing comma", true, numbered_line(max, ","), false},
        {"one token more", false, numbered_line(max + 1, " "), true},
        {"an empty field more", true, numbered_line(max, ",", ",,"), true},
        {"a quoted token more", false, numbered_line(max, " ", " \"x y\""), true},
        {"full with a quoted token", false, numbered_line(max - 1, " ", " \"q\" "), false},
        {"full with a quoted token, then one more", false, numbered_line(max - 1, " ", " \"q\" more"), true},
    };
    for (const Case& c : cases) {
        s.csv = c.csv ? 1 : 0;
        // The same scanner is opened again for each case, so neither the old text nor the old cut
        // flag may carry over.
        ASSERT_EQ(s.open_text(c.text.c_str()), 1);
        ASSERT_EQ(s.next_line(), 1) << c.what;
        EXPECT_EQ(s.token_count(), max) << c.what;
        EXPECT_EQ(s.line_cut(), c.cut) << c.what;
    }
}

TEST(Meas_text_scanner, CountsLinesAheadWithoutCuttingThem)
{
    struct Case {
        const char* what;
        const char* text;  // its first line is read before counting
        std::int32_t limit;
        std::int32_t lines;
    };
    // Counting starts after the current line and stops before the marker: in the first case
    // BEGIN_DATA and END_DATA are left out and "5 6" is never reached, which gives 2. The marker
    // has to match a whole token, so END_DATA_X counts as a line.
    const Case cases[] = {
        {"up to the end marker", "BEGIN_DATA\n1 2\n3 4\nEND_DATA\n5 6\n", 100, 2},
        {"the marker in any case, after blanks", "BEGIN_DATA\n1\n  end_data # done\n2\n", 100, 1},
        {"blank and comment lines do not count", "BEGIN_DATA\n\n1\n   \n# remark\r\n2\r\n", 100, 2},
        {"to the end of the text", "BEGIN_DATA\n1\n2\n3", 100, 3},
        {"no further than the limit", "BEGIN_DATA\n1\n2\n3\nEND_DATA\n", 2, 2},
        {"a word that only begins with the marker is a line", "BEGIN_DATA\nEND_DATA_X\nEND_DATA\n", 100, 1},
        {"nothing after the current line", "BEGIN_DATA\n", 100, 0},
    };
    for (const Case& c : cases) {
        Meas_text_scanner s;
        ASSERT_EQ(s.open_text(c.text), 1);
        ASSERT_EQ(s.next_line(), 1) << c.what;
        EXPECT_EQ(s.count_lines_until("END_DATA", c.limit), c.lines) << c.what;
    }

    // Counting leaves the lines to be read as they were.
    Meas_text_scanner s;
    ASSERT_EQ(s.open_text("BEGIN_DATA\n1 \"a b\"\nEND_DATA\n"), 1);
    ASSERT_EQ(s.next_line(), 1);
    EXPECT_EQ(s.count_lines_until("END_DATA", 10), 1);
    // The marker line is still delivered too, since counting stops at it without consuming it.
    EXPECT_EQ(scan(s), (Lines{{"1", "a b"}, {"END_DATA"}}));
}

TEST(Meas_text_scanner, AccessorsReadTokens)
{
    Meas_text_scanner s;
    // The csv flag is left off, so the commas stay inside tokens 1 and 5 for the number accessors
    // to deal with.
    ASSERT_EQ(s.open_text("Lab_l 12,5 95.3% +5 abc 1,234.5 6CLR_2 -7x 9876543210\n"), 1);
    ASSERT_EQ(s.next_line(), 1);
    // The result is 0 for a match, as with strcmp, and case is ignored. A missing token gives -1,
    // so it reads as a mismatch.
    EXPECT_EQ(s.token_is(0, "LAB_L"), 0);
    EXPECT_NE(s.token_is(0, "LAB"), 0);
    EXPECT_EQ(s.token_is(20, "LAB_L"), -1);
    EXPECT_EQ(s.token(20), nullptr);
    EXPECT_EQ(s.token(-1), nullptr);
    // On a match the result points at what follows the prefix, here the last letter in the token's
    // own case.
    EXPECT_STREQ(s.token_has_prefix(0, "lab_"), "l");
    EXPECT_EQ(s.token_has_prefix(0, "LAB_LL"), nullptr);
    EXPECT_FLOAT_EQ(s.token_real(1).value, 12.5F);
    EXPECT_FLOAT_EQ(s.token_real(2).value, 95.3F);
    EXPECT_EQ(s.token_real(3).status, Num_real_status::none);
    EXPECT_EQ(s.token_real(4).status, Num_real_status::none);
    // The comma is taken as the decimal sign, as in "12,5", so "1,234.5" reads as 1.234 and ends
    // at the point.
    EXPECT_FLOAT_EQ(s.token_real(5).value, 1.234F);
    EXPECT_EQ(s.token_real(20).status, Num_real_status::none);
    std::string before = "untouched";
    EXPECT_STREQ(s.token_split_at(6, "CLR_", &before), "2");
    EXPECT_EQ(before, "6");
    before = "untouched";
    // Unlike the prefix test, the split is case-sensitive, and a failed one leaves the output
    // string alone.
    EXPECT_EQ(s.token_split_at(6, "clr_", &before), nullptr);
    EXPECT_EQ(before, "untouched");
    EXPECT_EQ(s.token_int(7), -7);
    // No number and no token both give 0, so callers cannot tell either from a real 0.
    EXPECT_EQ(s.token_int(4), 0);
    EXPECT_EQ(s.token_int(20), 0);
    EXPECT_EQ(s.token_int64(8), 9876543210LL);
    EXPECT_EQ(s.token_int64(20), 0);

    ASSERT_EQ(s.open_text("abcdefghijklmnopqrstuvwxyz0123456789CLR_3\n"), 1);
    ASSERT_EQ(s.next_line(), 1);
    EXPECT_STREQ(s.token_split_at(0, "CLR_", &before), "3");
    // The text before the separator is 36 characters long but comes back cut to its first 31; the
    // part after it is still found.
    EXPECT_EQ(before, "abcdefghijklmnopqrstuvwxyz01234");
}

TEST(Meas_text_scanner, TellsWellFormedUtf8)
{
    // A hex escape takes in every hex digit that follows it, so a new case with a letter from a to
    // f after the byte needs its literal split in two.
    const std::pair<const char*, int> cases[] = {
        {"plain ASCII", 1},      {"K\xC3\xA4se", 1},  // ä
        {"\xE2\x82\xAC", 1},                          // €
        {"cut off \xE2\x82", 0},                      // a sequence cut by the end is not UTF-8
        {"Ros\xE9", 0},                               // Windows-1252 text ending in an accented letter
        {"K\xE4se", 0},                               // Windows-1252 ä
        {"stray \x80 byte", 0},  {"\xC3(", 0},        // wrong continuation
    };
    for (const auto& [text, utf8] : cases) {
        Meas_text_scanner s;
        ASSERT_EQ(s.open_text(text), 1);
        EXPECT_EQ(s.is_utf8(), utf8) << text;
    }
}

TEST(Meas_text_scanner, ReadsAWholeFile)
{
    Temp_folder folder("meas_scan");
    folder.write("m.csv", "Patch,L*\r\nA1,50\r\n");
    const std::string path = (folder / "m.csv").string();
    const String_desc name = text_test::owned_w(text_test::wide_path(path));
    Meas_text_scanner s;
    s.csv = 1;
    ASSERT_EQ(s.open_file(&name), 1);
    EXPECT_EQ(scan(s), (Lines{{"Patch", "L*"}, {"A1", "50"}}));

    folder.write("empty.txt", "");
    const std::string empty_path = (folder / "empty.txt").string();
    const String_desc empty = text_test::owned_w(text_test::wide_path(empty_path));
    // An empty file opens successfully and just has no lines, whereas a missing one makes
    // open_file() return 0.
    ASSERT_EQ(s.open_file(&empty), 1);
    EXPECT_EQ(s.next_line(), 0);

    const String_desc missing = text_test::owned_w(u"/no/such/folder/m.txt");
    EXPECT_EQ(s.open_file(&missing), 0);
    // After a failed open the scanner can still be asked for a line and reports the end.
    EXPECT_EQ(s.next_line(), 0);
}

}  // namespace

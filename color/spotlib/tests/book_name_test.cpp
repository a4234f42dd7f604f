/*
 * Checks how colour-book names are parsed, scored against each other, recognised and rewritten,
 * mostly through tables of cases run in a loop. The suffix numbers in the parse tables are indexes
 * into the per-book lists that the last test samples, so a change to the order of those lists
 * shows up in several tests. Failure messages carry the narrowed name, since the loops give no
 * other hint of the case at fault.
 */
#include "color/spotlib/book_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace {

using text_test::narrow;
using text_test::widen;

// Owns its number as a string, whereas the number in a Book_name is a view into the parsed text
// and lives no longer than that text.
struct Parsed {
    std::int32_t book;
    std::string number;
    std::int32_t suffix;
};

Parsed parse(std::u16string_view text)
{
    Book_name name;
    book_parse_name(&name, text);
    return {name.book, narrow(name.number), name.suffix};
}

TEST(BookName, ParsesTheWaysBookNamesAreWritten)
{
    struct Case {
        std::u16string text;
        Parsed want;
    };
    // An index counts within its own book: U is 2 for PANTONE, but HKS has no U, so "HKS 43 U"
    // keeps it in the number and answers -1. Leading zeros go only after a book word: "PANTONE
    // 0185 U" gives 185, a bare "0185" stays whole, and a lone 0 is kept. In "PANTONE S 123" the S
    // before the number is the suffix, index 4.
    const std::vector<Case> cases = {
        {u"PANTONE 185 U", {book_pantone, "185", 2}},
        {u"Pantone 185U", {book_pantone, "185", 2}},
        {u"PANTONE_185_U", {book_pantone, "185", 2}},
        {u"PANTONE 0185 U", {book_pantone, "185", 2}},
        {u"PANTONE 0 U", {book_pantone, "0", 2}},
        {u"PANTONE 185", {book_pantone, "185", -1}},
        {u"PANTONE 185 CVU", {book_pantone, "185", 6}},
        {u"pantone 185 cvc", {book_pantone, "185", 5}},
        {u"PANTONE 185 XYZ", {book_pantone, "185 XYZ", -1}},
        {u"PANTONE Warm Red U", {book_pantone, "Warm Red", 2}},
        {u"PANTONE S 123", {book_pantone, "123", 4}},
        {u"HKS 43 K", {book_hks, "43", 1}},
        {u"HKS 43 U", {book_hks, "43 U", -1}},
        {u"HKS 43", {book_hks, "43", -1}},
        {u"HEXACHROME Orange U", {book_pantone, "HEXACHROME Orange", 2}},
        {u"0185", {book_none, "0185", -1}},
        {u"0 U", {book_none, "0 U", -1}},
        {u"CVU", {book_none, "CVU", -1}},
        {u"Warm Red", {book_none, "Warm Red", -1}},
        {u"", {book_none, "", -1}},
    };
    for (const Case& c : cases) {
        const Parsed got = parse(c.text);
        EXPECT_EQ(got.book, c.want.book) << narrow(c.text);
        EXPECT_EQ(got.number, c.want.number) << narrow(c.text);
        EXPECT_EQ(got.suffix, c.want.suffix) << narrow(c.text);
    }
}

// Names that end before the parser's assumptions hold: every view must stay inside the text. The texts
// are copied into buffers of their exact size so that the sanitizer sees any read past the end.
TEST(BookName, DegenerateNamesParseInsideTheirText)
{
    struct Case {
        std::u16string text;
        Parsed want;
    };
    // Suffix 0 and -1 differ: 0 comes back when the text ends with the book word or only
    // separators follow it, -1 when a number was read without a known suffix. "PANTONES1" also
    // gives 0, its S staying in the number because no separator sets it apart, while "PANTONE S"
    // gives suffix 4.
    const std::vector<Case> cases = {
        {u"P", {book_none, "P", -1}},
        {u"PANTONE", {book_pantone, "", 0}},
        {u"HKS", {book_hks, "", 0}},
        {u"HEXACHROME", {book_pantone, "HEXACHROME", 0}},
        {u"HEXACHROME Orange", {book_pantone, "HEXACHROME Orange", -1}},
        {u"PANTONE   ", {book_pantone, "", 0}},
        {u"PANTONE___", {book_pantone, "", 0}},
        {u"PANTONE 000", {book_pantone, "000", -1}},
        {u"PANTONE 0", {book_pantone, "0", -1}},
        {u"PANTONE S", {book_pantone, "", 4}},
        {u"PANTONES1", {book_pantone, "S1", 0}},
    };
    for (const Case& c : cases) {
        const std::vector<char16_t> exact(c.text.begin(), c.text.end());
        Book_name name;
        book_parse_name(&name, std::u16string_view(exact.data(), exact.size()));
        EXPECT_EQ(name.book, c.want.book) << narrow(c.text);
        EXPECT_EQ(narrow(name.number), c.want.number) << narrow(c.text);
        EXPECT_EQ(name.suffix, c.want.suffix) << narrow(c.text);
        // The pointer of an empty number need not lie inside the text, so only a number with
        // characters is checked against the buffer.
        if (!name.number.empty()) {
            EXPECT_GE(name.number.data(), exact.data()) << narrow(c.text);
            EXPECT_LE(name.number.data() + name.number.size(), exact.data() + exact.size()) << narrow(c.text);
        }
    }
}

TEST(BookName, ScoresPairs)
{
    struct Case {
        std::u16string a;
        std::u16string b;
        std::int32_t score;
    };
    // Four scores are expected: 100 for texts equal but for case, 75 for the same book, number and
    // suffix written differently, 50 when only the suffix differs or is missing, and 0 otherwise.
    // "PANTONE 185 CVU" against "PANTONE 185 U" has suffix indexes 6 and 2, hence 50.
    const std::vector<Case> cases = {
        {u"PANTONE 185 U", u"pantone 185 u", 100},
        {u"PANTONE 185 U", u"Pantone 185U", 75},
        {u"PANTONE_185_U", u"PANTONE 0185 U", 75},
        {u"PANTONE 185", u"PANTONE 185 U", 50},  // a has no suffix
        {u"PANTONE 185 U", u"PANTONE 185", 50},
        {u"PANTONE 185 CVU", u"PANTONE 185 U", 50},
        {u"PANTONE 185 C", u"PANTONE 185 CVC", 50},  // suffixes compare by index
        {u"PANTONE 186 U", u"PANTONE 185 U", 0},
        {u"HKS 43 K", u"PANTONE 43 K", 0},
        {u"HKS 43 K", u"HKS 43 N", 50},
        {u"HEXACHROME Orange U", u"hexachrome orange u", 100},
        {u"HEXACHROME Orange U", u"HEXACHROME_Orange_U", 0},  // the kept word takes the separator along
        {u"Warm Red", u"WARM RED", 100},
        {u"Warm Red", u"Warm Red 2", 0},
        {u"Warm Red", u"Warm Rod", 0},
        {u"Rouge \u00c9t\u00e9", u"ROUGE \u00e9T\u00c9", 100},  // case beyond ASCII through the case tables
        {u"Rouge \u00c9t\u00e9", u"Rouge Et\u00e9", 0},
        {u"pantone 185 u", u"Warm Red", 0},  // a book name against a plain one
    };
    for (const Case& c : cases) {
        // Starting from -1 proves that the score is written even when the pair does not match and
        // the answer is false.
        std::int32_t score = -1;
        EXPECT_EQ(book_score(c.a, c.b, &score), c.score != 0) << narrow(c.a) << " / " << narrow(c.b);
        EXPECT_EQ(score, c.score) << narrow(c.a) << " / " << narrow(c.b);
    }
}

TEST(BookName, RecognisesAndNormalisesBookColours)
{
    EXPECT_TRUE(book_is_book_color("Pantone 185U"));
    EXPECT_TRUE(book_is_book_color("HKS 43 K"));
    EXPECT_FALSE(book_is_book_color("Warm Red"));
    EXPECT_FALSE(book_is_book_color(""));

    // An absent suffix leaves that book's names alone, while an empty one removes the suffix:
    // "Pantone 185U" becomes "PANTONE 185" with "", but comes back unchanged with result 0 when
    // only an HKS suffix is given. The output is filled in both cases.
    struct Case {
        std::string name;
        std::optional<std::string_view> pantone;
        std::optional<std::string_view> hks;
        int result;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Pantone 185U", "M", std::nullopt, 1, "PANTONE 185 M"},
        {"Pantone 185U", "", std::nullopt, 1, "PANTONE 185"},
        {"PANTONE_0185_C", "C", "K", 1, "PANTONE 185 C"},
        {"Pantone 185U", std::nullopt, "K", 0, "Pantone 185U"},
        {"hks 43 k", std::nullopt, "N", 1, "HKS 43 N"},
        {"Warm Red", "C", "K", 0, "Warm Red"},
        // UTF-8 in and out; the same bytes read as Windows-1252 would be two characters.
        {"PANTONE Gr\xC3\xBCn C", "U", std::nullopt, 1, "PANTONE Gr\xC3\xBCn U"},
        // Not UTF-8: read as Windows-1252, written back as UTF-8.
        {"PANTONE Gr\xFCn C", "U", std::nullopt, 1, "PANTONE Gr\xC3\xBCn U"},
    };
    for (const Case& c : cases) {
        String_desc out;
        EXPECT_EQ(book_normalize_name(c.name, &out, c.pantone, c.hks), c.result) << c.name;
        EXPECT_EQ(text_test::str_n(out), c.out) << c.name;
    }
}

// Indexes outside a list answer an empty text instead of reading past it: 15 lies just beyond the
// last PANTONE suffix, 14, and -1 is what the parser gives for no suffix. Index 0 is empty as
// well.
TEST(BookName, SuffixListsByIndex)
{
    EXPECT_EQ(narrow(book_pantone_suffix(0)), "");
    EXPECT_EQ(narrow(book_pantone_suffix(6)), "CVU");
    EXPECT_EQ(narrow(book_pantone_suffix(14)), "UP");
    EXPECT_EQ(narrow(book_pantone_suffix(15)), "");
    EXPECT_EQ(narrow(book_hks_suffix(4)), "Z");
    EXPECT_EQ(narrow(book_hks_suffix(-1)), "");
}

}  // namespace

// The shape checks the test programs use for texts whose value changes from run to run (dates, time
// stamps, UUIDs, identifiers): each accepts exactly its form, and a failure names the text.
#include "tests/support/text_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// One row drives all three checks on the same text and shape. In the rows below a whole match is
// also a start, and a start is also contained, but not the other way round: "2024-03-050" starts
// with the date shape without being whole, and the "v 12.05.2019" row only contains its shape.
struct Shape_case {
    std::string_view text;
    std::string_view shape;
    bool whole;   // has_shape
    bool holds;   // contains_shape
    bool starts;  // starts_with_shape
};

TEST(TextShape, NinesAreDigitsAndEverythingElseStandsForItself)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL row intact: built from a plain char pointer, that view would end
    // before the NUL and be only ten characters long, so the NUL would not be tested against the
    // T. An octal escape takes at most three digits, so the "024" after \243 stays ordinary text.
    const Shape_case cases[] = {
        {"2024-03-05", "9999-99-99", true, true, true},
        {"2024-3-05", "9999-99-99", false, false, false},          // a digit short
        {"2024-03-050", "9999-99-99", false, true, true},          // one more
        {"2024/03/05", "9999-99-99", false, false, false},         // other characters stand for themselves
        {"2O24-03-05", "9999-99-99", false, false, false},         // a letter is no digit
        {"\331\243024-03-05", "9999-99-99", false, false, false},  // nor is U+0663, a digit beyond ASCII
        {"v 12.05.2019 08:05:03 Uhr", "99.99.9999 99:99:99", false, true, false},
        {"+02:00", "+02:00", true, true, true},  // digits other than 9 are themselves
        {"+03:00", "+02:00", false, false, false},
        {"2024-03-05T10:00:00+01:00", "9999-99-99T", false, true, true},
        {"2024-03-05T10:00\n", "9999-99-99T", false, true, false},  // the rest is one line
        {"2024-03-05T10:00\r", "9999-99-99T", false, true, false},
        {"2024-03-05T\t\x85", "9999-99-99T", false, true, true},  // other controls are no line end
        {"2024-03-05\0T"sv, "9999-99-99T", false, false, false},
        {"", "", true, true, true},
        {"", "9", false, false, false},
        {"xx", "", false, true, true},
    };
    // The helpers return gtest assertion results. Casting them to bool lets a row expect a refusal
    // as well as a match, and the name then shows both strings, since the expected flags alone
    // would not tell which row failed.
    for (const Shape_case& c : cases) {
        const std::string name = "\"" + std::string(c.text) + "\" against \"" + std::string(c.shape) + "\"";
        EXPECT_EQ(static_cast<bool>(test_support::has_shape(c.text, c.shape)), c.whole) << name;
        EXPECT_EQ(static_cast<bool>(test_support::contains_shape(c.text, c.shape)), c.holds) << name;
        EXPECT_EQ(static_cast<bool>(test_support::starts_with_shape(c.text, c.shape)), c.starts) << name;
    }
}

TEST(TextShape, FramesHexNumbersAndAddresses)
{
    // Each text goes through all three checks, and no row sets more than one flag, so a text
    // accepted by one check also shows that the other two refuse it.
    struct Case {
        std::string_view text;
        bool enclosed;  // is_enclosed_line(text, "Host (", ")")
        bool hex;       // is_upper_hex_after(text, "S")
        bool quad;      // is_dotted_quad
    };
    const Case cases[] = {
        {"Host (desk)", true, false, false},
        {"Host (a) (b))", true, false, false},
        {"Host ()", false, false, false},  // at least one character between
        {"Host (de\nsk)", false, false, false},
        {"Host (desk) ", false, false, false},
        {"host (desk)", false, false, false},
        {"S1A2B", false, true, false},
        {"S", false, false, false},
        {"S1a", false, false, false},
        {"S1G", false, false, false},
        {"s1A", false, false, false},
        {"127.0.0.1", false, false, true},
        {"999.255.0.10", false, false, true},  // the shape only: values are not checked
        {"1.2.3", false, false, false},
        {"1.2.3.4.5", false, false, false},
        {"1.2..4", false, false, false},
        {"1.2.3.", false, false, false},
        {"1234.1.1.1", false, false, false},
        {"1.2.3.4a", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<bool>(test_support::is_enclosed_line(c.text, "Host (", ")")), c.enclosed) << c.text;
        EXPECT_EQ(static_cast<bool>(test_support::is_upper_hex_after(c.text, "S")), c.hex) << c.text;
        EXPECT_EQ(static_cast<bool>(test_support::is_dotted_quad(c.text)), c.quad) << c.text;
    }
}

TEST(TextShape, UuidsAndCtimeTexts)
{
    // The random form is the narrower one: each row with random_uuid set has uuid set too.
    struct Case {
        std::string_view text;
        bool uuid;
        bool random_uuid;
        bool ctime;
    };
    // The version is the first digit of the third group (4968 against 1968) and the variant the
    // first digit of the fourth, where 8 and b pass and c does not. The row with misplaced dashes
    // still has 36 characters and four dashes, so only their positions can refuse it. std::ctime
    // ends its text with a newline, which has to be removed before the check, as the "2023\n" row
    // shows.
    const Case cases[] = {
        {"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0", true, true, false},
        {"0f1e2d3c-4b5a-4968-b776-a5b4c3d2e1f0", true, true, false},
        {"0f1e2d3c-4b5a-1968-8776-a5b4c3d2e1f0", true, false, false},   // version 1
        {"0f1e2d3c-4b5a-4968-c776-a5b4c3d2e1f0", true, false, false},   // another variant
        {"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", false, false, false},  // upper case
        {"0f1e2d3c4b5a-4968-8776-a5b4c3d2e1f0-", false, false, false},  // dashes out of place
        {"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f", false, false, false},
        {"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1fg", false, false, false},
        {"Tue Nov 14 23:13:20 2023", false, false, true},
        {"Sat Jan 01 00:00:00 2000", false, false, true},
        {"Tue Nov  4 23:13:20 2023", false, false, false},  // a blank is no digit
        {"Tus Nov 14 23:13:20 2023", false, false, false},
        {"Tue NOV 14 23:13:20 2023", false, false, false},
        {"Tue nov 14 23:13:20 2023", false, false, false},
        {"Tue Nov 14 23:13:20 2023\n", false, false, false},
        {"Tue Nov 14 23:13:20 202", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<bool>(test_support::is_uuid(c.text)), c.uuid) << c.text;
        EXPECT_EQ(static_cast<bool>(test_support::is_random_uuid(c.text)), c.random_uuid) << c.text;
        EXPECT_EQ(static_cast<bool>(test_support::is_ctime_text(c.text)), c.ctime) << c.text;
    }
}

TEST(TextShape, AFailureNamesTheText)
{
    // The result is kept so that its verdict and its message come from the same call. The searched
    // string includes the quotation marks, so the message must show the whole text in quotes and
    // not just a part of it.
    const ::testing::AssertionResult result = test_support::has_shape("2024-3-05", "9999-99-99");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("\"2024-3-05\""), std::string::npos) << result.message();
    EXPECT_NE(std::string(test_support::is_uuid("not a uuid").message()).find("\"not a uuid\""), std::string::npos);
}

}  // namespace

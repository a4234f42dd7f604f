/*
 * Checks the mapping of four spot ink codes to process colour names and the four yes/no tests
 * behind the same codes. The mapping runs on an owned and on a borrowed descriptor, as the rewrite
 * must give the same text for both.
 */
#include "color/convdata/special_ink_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/desc_literals.h"

namespace {

using text_test::str_n;

TEST(SpecialInkCodes, MapsTheFourCodesExactly)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // After the four codes come near misses: other case, a blank at either end, one character
    // short or long. They must come back unchanged, which rules out trimming, case folding and
    // prefix matching.
    const Case cases[] = {
        {"P0083", "Cyan"},
        {"P0053", "Magenta"},
        {"P0014", "Yellow"},
        {"P0097", "Black"},
        {"p0083", "p0083"},
        {"P0083 ", "P0083 "},
        {" P0083", " P0083"},
        {"P008", "P008"},
        {"P00830", "P00830"},
        {"Cyan", "Cyan"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String_desc owned = text_test::owned_n(c.text);
        // The result must be true exactly when the text changes, so Cyan, already a name, gives
        // false.
        EXPECT_EQ(clr_map_ink_code(&owned), std::string(c.text) != c.expected);
        EXPECT_EQ(str_n(owned), c.expected);

        // A borrowed text is copied before it is rewritten: the caller's buffer stays as it was.
        std::string buffer = c.text;
        String_desc view = text_test::view_n(buffer);
        static_cast<void>(clr_map_ink_code(&view));
        EXPECT_EQ(str_n(view), c.expected);
        EXPECT_EQ(buffer, c.text);
    }
}

TEST(SpecialInkCodes, EachTestAnswersForItsOwnCode)
{
    using Code_test = bool (*)(const char*) noexcept;
    const Code_test tests[] = {clr_is_ink_code_cyan, clr_is_ink_code_magenta, clr_is_ink_code_yellow,
                               clr_is_ink_code_black};
    const char* codes[] = {"P0083", "P0053", "P0014", "P0097"};
    for (int t = 0; t < 4; ++t) {
        for (int c = 0; c < 4; ++c) {
            // Only the diagonal is true: a code accepted by two tests fails here.
            EXPECT_EQ(tests[t](codes[c]), t == c) << t << " " << codes[c];
        }
        EXPECT_FALSE(tests[t](nullptr));
        EXPECT_FALSE(tests[t](""));
        EXPECT_FALSE(tests[t]("p0097"));
    }
}

}  // namespace

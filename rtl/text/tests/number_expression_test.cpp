// The arithmetic expression evaluator: precedence, the integer operators, errors and nesting limits.
#include "rtl/text/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Result {
    double value;
    std::size_t used;
};

Result evaluate(const std::string& text)
{
    String_desc desc;
    dsc_view_buf_n(&desc, text.data(), text.size());
    std::size_t used = 99;
    const double value = num_eval_expression(&desc, &used);
    return {value, used};
}

TEST(NumberExpression, ValuesAndCharactersUsed)
{
    struct Row {
        const char* text;
        double value;
        std::size_t used;
    };
    const Row rows[] = {
        {"1 + 2 * 3", 7, 9},
        {"(1 + 2) * 3", 9, 11},
        {"7 & 3 | 8", 11, 9},  // & binds like *, | like +
        {"1 < 2 ? 10 : 20", 10, 15},
        {"2 < 1 ? 10 : 20", 20, 15},
        {"1 ? 2 ? 3 : 4 : 5", 3, 17},
        {"  2*3", 6, 5},        // leading blanks count
        {"2 x", 2, 2},          // the blank before the unread rest is consumed
        {"1,5 * 2", 3, 7},      // a comma is a decimal point
        {"10 - 4 - 3", 3, 10},  // left to right
        {"8 / 4 / 2", 1, 9},
        {"1 << 4", 16, 6},
        {"-16 >> 2", -4, 8},  // keeps the sign
        {"1 << 33", 2, 7},    // the count is taken modulo 32
        {"1 << -1", -2147483648.0, 7},
        {"5 ^ 1", 4, 5},
        {"~0", -1, 2},
        {"!0", 1, 2},
        {"!2.5", 0, 4},
        {"!0.5", 1, 4},  // 0.5 truncates to 0
        {"- -3", 3, 4},
        {"+4", 4, 2},
        {"3 <= 3", 1, 6},
        {"3 < 3", 0, 5},
        {"3 >= 4", 0, 6},
        {"3 > 2", 1, 5},
        {"2 == 2", 1, 6},
        {"2 != 2", 0, 6},
        {"1 < 2 < 3", 1, 9},
        {"1 = 2", 1, 2},              // '=' alone is no operator
        {"1e10 | 0", 2147483647, 8},  // integer operands saturate to 32 bits
        {"-1e10 & -1", -2147483648.0, 10},
        {"0x10 + 1", 17, 8},
        {"1 / 0", 0, 0},
        {"(1 + 2", 0, 0},
        {"1 ? 2", 0, 0},
        {"1 ? 2 : 1 / 0", 0, 0},  // both branches are computed
        {"1 +", 0, 0},
        {"*", 0, 0},
        {"", 0, 0},
        {"   ", 0, 0},
    };
    for (const Row& row : rows) {
        const Result result = evaluate(row.text);
        EXPECT_EQ(result.value, row.value) << row.text;
        EXPECT_EQ(result.used, row.used) << row.text;
    }
}

TEST(NumberExpression, LongTextsUseTheHeapCopy)
{
    std::string text = "1";
    for (int i = 0; i < 99; ++i) {
        text += "+1";
    }
    const Result result = evaluate(text);
    EXPECT_EQ(result.value, 100);
    EXPECT_EQ(result.used, text.size());
}

TEST(NumberExpression, NestingIsBounded)
{
    const std::string fine = std::string(150, '(') + "1" + std::string(150, ')');
    EXPECT_EQ(evaluate(fine).value, 1);
    EXPECT_EQ(evaluate(fine).used, fine.size());

    // Deeper texts are errors rather than a stack overflow.
    const std::string parentheses = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(evaluate(parentheses).used, 0U);
    const std::string signs = std::string(100000, '-') + "1";
    EXPECT_EQ(evaluate(signs).used, 0U);
    std::string conditionals;
    for (int i = 0; i < 100000; ++i) {
        conditionals += "1?";
    }
    EXPECT_EQ(evaluate(conditionals + "1").used, 0U);
}

}  // namespace

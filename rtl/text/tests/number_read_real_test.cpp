// The one reader of data-file values: what it reads, what it refuses, and the syntax options.
#include "rtl/text/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// A namespace of its own: the test sources are compiled together, and these short names are common.
namespace number_read_real_test {

constexpr Num_real_status none = Num_real_status::none;
constexpr Num_real_status number = Num_real_status::number;
constexpr Num_real_status refused = Num_real_status::refused;

struct Case {
    const char* text;
    Num_real_status status;
    float value;
    std::size_t used;
};

std::u16string ascii_units(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

void expect_reads(const Case& c, Num_real_syntax syntax)
{
    for (const Num_real got : {num_read_real(c.text, syntax), num_read_real_w(ascii_units(c.text), syntax)}) {
        EXPECT_EQ(got.status, c.status) << '"' << c.text << '"';
        EXPECT_EQ(got.used, c.used) << '"' << c.text << '"';
        if (c.status == number) {
            EXPECT_FLOAT_EQ(got.value, c.value) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(got.value, 0.0F) << '"' << c.text << '"';
        }
    }
}

TEST(NumberReadReal, ReadsDecimalsAndRefusesWhatNoFloatHolds)
{
    const float largest = std::numeric_limits<float>::max();
    const std::string long_digits(400, '9');
    const Case cases[] = {
        {"12.5", number, 12.5F, 4},
        {"  -0.25 rest", number, -0.25F, 7},
        {"\t\r\n+7", number, 7.0F, 5},
        {".5", number, 0.5F, 2},
        {"5.", number, 5.0F, 2},
        {"1e2", number, 100.0F, 3},
        {"1.5E+5x", number, 150000.0F, 6},
        // An exponent without digits is not part of the number.
        {"5e+", number, 5.0F, 1},
        {"1e", number, 1.0F, 1},
        {"1e+-2", number, 1.0F, 1},
        {"1-2", number, 1.0F, 1},
        {"12,5", number, 12.0F, 2},  // no decimal comma by default
        {"0x10", number, 0.0F, 1},   // no hexadecimal numbers
        {"3.4e38", number, 3.4e38F, 6},
        // The largest float as "%.8g" prints it lies above the float, within half its last place.
        {"3.4028235e38", number, largest, 12},
        {"-3.40282356e38", number, -largest, 14},
        {"1e-999", number, 0.0F, 6},
        {"1e-40", number, 1e-40F, 5},
        // Beyond the float range, and words the C library reads as infinity or NaN.
        {"3.4028236e38", refused, 0, 12},
        {"1e39", refused, 0, 4},
        {"-1e999", refused, 0, 6},
        {"1e+308", refused, 0, 6},
        {long_digits.c_str(), refused, 0, 400},
        {"inf", refused, 0, 3},
        {"-Infinity", refused, 0, 9},
        {"INFO", refused, 0, 3},
        {"nan", refused, 0, 3},
        {" +NaN(1)", refused, 0, 5},
        // No number.
        {"", none, 0, 0},
        {"   ", none, 0, 0},
        {"abc", none, 0, 0},
        {".", none, 0, 0},
        {"-.e5", none, 0, 0},
        {"e5", none, 0, 0},
        {"++5", none, 0, 0},
    };
    for (const Case& c : cases) {
        expect_reads(c, {});
    }
}

// The value is rounded once, straight to the nearest float, as strtof rounds; rounding to a double
// first and then to a float moves these inputs, which lie just off halfway between two floats, by a
// float's last place (or refuses the last, which lies just below the first value beyond the range).
TEST(NumberReadReal, RoundsOnceAsStrtofDoes)
{
    const std::string hundred_zeros(100, '0');
    const std::string cases[] = {
        "1.000000059604644776",
        "1.000000059604644775390625" + hundred_zeros + "1",
        "7.038531e-26",
        "3.40282356779733661637539395458142568447e38",
        "0.1",
        "1e-45",
        "7.1e-46",
    };
    for (const std::string& text : cases) {
        const float expected = std::strtof(text.c_str(), nullptr);
        for (const Num_real got : {num_read_real(text), num_read_real_w(ascii_units(text))}) {
            EXPECT_EQ(got.status, number) << text;
            EXPECT_EQ(got.value, expected) << text;  // to the bit
            EXPECT_EQ(got.used, text.size()) << text;
        }
    }
}

TEST(NumberReadReal, SyntaxOptions)
{
    // The measurement files' rule: a decimal comma, no '+' and no white space in front.
    const Num_real_syntax strict{true, false, false};
    const Case strict_cases[] = {
        {"12,5", number, 12.5F, 4},
        {"1,234.5", number, 1.234F, 5},
        {"-,5", number, -0.5F, 3},
        {"1.5,3", number, 1.5F, 3},
        {"-2,5e+00", number, -2.5F, 8},
        {"+5", none, 0, 0},
        {" 7", none, 0, 0},
        {"-+5", none, 0, 0},
        {"95.3%", number, 95.3F, 4},
        {"1e++2", number, 1.0F, 1},
        {"+inf", none, 0, 0},
        {"-inf", refused, 0, 4},
        {"1,5e999", refused, 0, 7},
    };
    for (const Case& c : strict_cases) {
        expect_reads(c, strict);
    }
    // Units beyond ASCII end a 16-bit number.
    const Num_real wide = num_read_real_w(u"4\u0665", {});
    EXPECT_EQ(wide.status, number);
    EXPECT_EQ(wide.used, 1U);
}

TEST(NumberReadReal, IgnoresTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE") == nullptr) {
        GTEST_SKIP() << "no German locale installed";
    }
    const Num_real got = num_read_real("1.5", {});
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(got.status, number);
    EXPECT_EQ(got.value, 1.5F);
    EXPECT_EQ(got.used, 3U);
}

}  // namespace number_read_real_test

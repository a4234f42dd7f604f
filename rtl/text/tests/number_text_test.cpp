// Numbers to characters: integers, fixed, exponent and compact reals, the text forms.
#include "rtl/text/number_text.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "float_specials.h"
#include "tests/support/wide_text.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// Runs a chars routine on a buffer and returns what it wrote up to the end it reports.
template <typename Unit, typename Write>
std::basic_string<Unit> written(Write write)
{
    std::array<Unit, 4096> buffer{};
    Unit* end = write(buffer.data());
    return std::basic_string<Unit>(buffer.data(), end);
}

template <typename Write>
std::string chars(Write write)
{
    return written<char>(write);
}

template <typename Write>
std::u16string chars_w(Write write)
{
    return written<char16_t>(write);
}

using text_test::widen;

std::string text_of(String_desc& d)
{
    return dsc_cstr_n(&d);
}

TEST(NumberText, UnsignedInRadixes)
{
    struct Row {
        std::uint64_t value;
        unsigned radix;
        const char* expected;
    };
    const Row rows[] = {
        {0, 10, "0"},
        {255, 16, "FF"},
        {255, 2, "11111111"},
        {35, 36, "Z"},
        {4294967295U, 10, "4294967295"},
        {4294967295U, 16, "FFFFFFFF"},
        {8, 8, "10"},
        // A radix outside 2..36 is clamped rather than dividing by zero or looping.
        {5, 0, "101"},
        {35, 99, "Z"},
    };
    for (const Row& row : rows) {
        const auto value32 = static_cast<std::uint32_t>(row.value);
        EXPECT_EQ(chars([&](char* b) { return num_uint_to_chars(value32, b, row.radix); }), row.expected);
        EXPECT_EQ(chars_w([&](char16_t* b) { return num_uint_to_chars_w(value32, b, row.radix); }),
                  widen(row.expected));
        EXPECT_EQ(chars([&](char* b) { return num_uint64_to_chars(row.value, b, row.radix); }), row.expected);
    }
    const std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(chars([&](char* b) { return num_uint64_to_chars(max64, b, 10); }), "18446744073709551615");
    EXPECT_EQ(chars([&](char* b) { return num_uint64_to_chars(max64, b, 2); }), std::string(64, '1'));
    EXPECT_EQ(chars_w([&](char16_t* b) { return num_uint64_to_chars_w(max64, b, 16); }), u"FFFFFFFFFFFFFFFF");
}

TEST(NumberText, SignedAtTheLimits)
{
    const std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(chars([](char* b) { return num_int_to_chars(-42, b); }), "-42");
    EXPECT_EQ(chars([](char* b) { return num_int_to_chars(0, b); }), "0");
    EXPECT_EQ(chars([&](char* b) { return num_int_to_chars(min32, b); }), "-2147483648");
    EXPECT_EQ(chars([](char* b) { return num_int_to_chars(2147483647, b); }), "2147483647");
    EXPECT_EQ(chars_w([&](char16_t* b) { return num_int_to_chars_w(min32, b); }), u"-2147483648");
    EXPECT_EQ(chars([&](char* b) { return num_int64_to_chars(min64, b); }), "-9223372036854775808");
    EXPECT_EQ(chars_w([](char16_t* b) { return num_int64_to_chars_w(-1, b); }), u"-1");

    std::array<char, 16> buffer{};
    char* cursor = buffer.data();
    num_int_to_chars_at(-7, &cursor);
    num_int_to_chars_at(12, &cursor);
    EXPECT_EQ(std::string(buffer.data(), cursor), "-712");
}

TEST(NumberText, FixedWidthIntegerFields)
{
    EXPECT_EQ(chars([](char* b) { return num_uint_to_zero_filled_chars(42, b, 5); }), "00042");
    EXPECT_EQ(chars([](char* b) { return num_uint_to_zero_filled_chars(123456, b, 5); }), "*****");
    EXPECT_EQ(chars([](char* b) { return num_uint_to_zero_filled_chars(0, b, 1); }), "0");
    EXPECT_EQ(chars([](char* b) { return num_uint_to_zero_filled_chars(7, b, 0); }), "");
    EXPECT_EQ(chars([](char* b) { return num_uint_to_zero_filled_chars(7, b, -3); }), "");

    EXPECT_EQ(chars([](char* b) { return num_int_to_signed5_chars(42, b); }), "+00042");
    EXPECT_EQ(chars([](char* b) { return num_int_to_signed5_chars(-99999, b); }), "-99999");
    EXPECT_EQ(chars([](char* b) { return num_int_to_signed5_chars(100000, b); }), "+*****");
    EXPECT_EQ(chars([](char* b) { return num_int_to_signed5_chars(0, b); }), "+00000");
    const std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(chars([&](char* b) { return num_int_to_signed11_chars(min32, b); }), "-02147483648");
    EXPECT_EQ(chars([](char* b) { return num_int_to_signed11_chars(5, b); }), "+00000000005");
}

TEST(NumberText, Twelfths)
{
    struct Row {
        std::int32_t value;
        const char* expected;
    };
    // The sign is written once, in front: -5 twelfths is "-0.5", never "0.-5".
    const Row rows[] = {{0, "0"},      {12, "1"},    {18, "1.6"},
                        {-13, "-1.1"}, {-5, "-0.5"}, {std::numeric_limits<std::int32_t>::min(), "-178956970.8"}};
    for (const Row& row : rows) {
        std::array<char, 32> buffer{};
        char* cursor = buffer.data();
        num_twelfths_to_chars(row.value, &cursor);
        EXPECT_EQ(std::string(buffer.data(), cursor), row.expected) << row.value;
        String_desc text;
        num_twelfths_to_text(row.value, &text);
        EXPECT_EQ(text_of(text), row.expected);
    }
}

TEST(NumberText, IntegerTextForms)
{
    String_desc text;
    EXPECT_EQ(num_uint_to_text(4294967295U, &text), &text);
    EXPECT_EQ(text_of(text), "4294967295");
    num_int_to_text(-17, &text);
    EXPECT_EQ(text_of(text), "-17");
    EXPECT_EQ(text.klass, dsc_class_owned);

    // The 16-bit twin holds exactly the digits, even when the target was a view before.
    String_desc wide(dsc_type_w);
    dsc_view_cstr_w(&wide, u"a borrowed text");
    num_uint_to_text_w(305, &wide);
    EXPECT_EQ(dsc_length_w(&wide), 3U);
    EXPECT_EQ(std::u16string(dsc_cstr_w(&wide)), u"305");
    num_int_to_text_w(std::numeric_limits<std::int32_t>::min(), &wide);
    EXPECT_EQ(std::u16string(dsc_cstr_w(&wide)), u"-2147483648");
}

TEST(NumberText, FloatFixedWithTrailingZerosRemoved)
{
    struct Row {
        float value;
        int precision;
        const char* expected;
    };
    const Row rows[] = {
        {12.5F, 3, "12.5"},
        {50.0F, 2, "50."},
        {7.0F, 0, "7."},
        {-0.0F, 1, "0."},
        {0.0F, 3, "0."},
        {1.0F / 3.0F, 12, "0.333333343"},  // precision above 9 behaves as 9
        {1.0F / 3.0F, -4, "0."},           // below 0 as 0, the point still appended
        {2.5F, 0, "2."},                   // exact halves round to even
        {3.5F, 0, "4."},
        {0.125F, 2, "0.12"},
        {-1.75F, 1, "-1.8"},
        {-0.0001F, 3, "-0."},  // a negative value that rounds to zero keeps its sign
        {1.0e11F, 3, "********"},
        {9999999999.0F, 3, "********"},     // rounds to 1e10, eleven digits
        {-999999999.0F, 1, "********"},     // -1e9 as a float: eleven characters with the sign
        {-123456789.0F, 1, "-123456792."},  // ten characters before the point still fit
        {4294967296.0F, 2, "4294967296."},
        {inf, 3, "inf"},
        {-inf, 2, "-inf"},
        {nan_value, 3, "nan"},
        {inf, 0, "inf."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(chars([&](char* b) { return num_float_to_chars(row.value, b, row.precision); }), row.expected)
            << row.value << " at " << row.precision;
        EXPECT_EQ(chars_w([&](char16_t* b) { return num_float_to_chars_w(row.value, b, row.precision); }),
                  widen(row.expected));
    }
    EXPECT_EQ(chars([](char* b) { return num_float_to_chars_default(1.23456F, b); }), "1.235");
    EXPECT_EQ(chars_w([](char16_t* b) { return num_float_to_chars_default_w(2.0F, b); }), u"2.");

    std::array<char, 64> buffer{};
    char* cursor = buffer.data();
    num_float_to_chars_at(0.5F, &cursor, 1);
    num_float_to_chars_default_at(-2.25F, &cursor);
    EXPECT_EQ(std::string(buffer.data(), cursor), "0.5-2.25");

    String_desc text;
    num_float_to_text(0.1F, 4, &text);
    EXPECT_EQ(text_of(text), "0.1");
    String_desc wide(dsc_type_w);
    num_float_to_text_w(123.456F, 9, &wide);
    EXPECT_EQ(std::u16string(dsc_cstr_w(&wide)), u"123.456001282");
}

TEST(NumberText, FloatFixedField)
{
    struct Row {
        float value;
        int precision;
        int width;
        const char* expected;
    };
    const Row rows[] = {
        {3.14159F, 2, 6, "003.14"}, {3.14159F, 2, 3, "***"},
        {3.14159F, 2, 0, "3.14"},   {-3.14159F, 2, 7, "-003.14"},
        {-3.14159F, 2, 5, "-3.14"}, {1.5F, 3, 7, "001.500"},
        {2.5F, 0, 0, "2"},          {0.1F, -1, 0, "0.100000"},  // a negative precision means six decimals
        {123.4F, 1, 3, "***"},      {inf, 2, 6, "   inf"},      // infinity and NaN are padded with blanks, not zeros
        {-inf, 2, 0, "-inf"},       {nan_value, 2, 2, "**"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(chars([&](char* b) { return num_float_to_fixed_chars(row.value, b, row.precision, row.width); }),
                  row.expected)
            << row.value << " " << row.precision << " " << row.width;
        EXPECT_EQ(
            chars_w([&](char16_t* b) { return num_float_to_fixed_chars_w(row.value, b, row.precision, row.width); }),
            widen(row.expected));
    }
    // A huge precision is clamped, so the text stays within the stated maximum.
    const std::string huge = chars([](char* b) { return num_float_to_fixed_chars(-3.0e38F, b, 100000, 0); });
    EXPECT_EQ(huge.size(), num_fixed_chars_max);
    EXPECT_EQ(chars([](char* b) { return num_float_to_fixed_chars(1.0F, b, 2000, 3000); }).size(), 3000U);
}

// The fixed field follows the C library's "%0*.*f" digit for digit, whatever the process locale.
TEST(NumberText, FloatFixedFieldMatchesCLibrary)
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        float value = 0.0F;
        const std::uint32_t pattern = bits(random);
        static_assert(sizeof value == sizeof pattern);
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        if (i % 2 == 0) {
            value = static_cast<float>(static_cast<std::int32_t>(pattern % 200001) - 100000) / 64.0F;
        }
        const int precision = static_cast<int>(pattern % 13);
        const int width = static_cast<int>((pattern >> 8) % 24);
        std::array<char, 512> expected{};
        if (width > 0) {
            std::snprintf(expected.data(), expected.size(), "%0*.*f", width, precision, static_cast<double>(value));
        } else {
            std::snprintf(expected.data(), expected.size(), "%.*f", precision, static_cast<double>(value));
        }
        std::string reference(expected.data());
        if (width > 0 && reference.size() > static_cast<std::size_t>(width)) {
            reference.assign(static_cast<std::size_t>(width), '*');
        }
        ASSERT_EQ(chars([&](char* b) { return num_float_to_fixed_chars(value, b, precision, width); }), reference)
            << value << " " << precision << " " << width;
    }
}

TEST(NumberText, FloatExponentForm)
{
    struct Row {
        float value;
        const char* expected;
    };
    const Row rows[] = {
        {123.0F, "+.12300000E+03"},    {-0.5F, "-.50000000E+00"},
        {0.0F, "+.00000000E+01"},      {-0.0F, "+.00000000E+01"},
        {1.0F, "+.10000000E+01"},      {99999999.0F, "+.10000000E+09"},  // rounding carries into the exponent
        {1.0e-40F, "+.99999461E-40"},  {3.4028235e38F, "+.34028235E+39"},
        {inf, "**************"},  // no exponent form exists: the field is filled, never garbage
        {nan_value, "**************"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(chars([&](char* b) { return num_float_to_exp_chars(row.value, b); }), row.expected) << row.value;
        EXPECT_EQ(chars([&](char* b) { return num_float_ptr_to_exp_chars(&row.value, b); }), row.expected);
    }
}

TEST(NumberText, FloatCompactForm)
{
    struct Row {
        float value;
        const char* expected;
    };
    const Row rows[] = {
        {100.0F, "1e2"},
        {0.5F, "5e-1"},
        {-2.0F, "-2"},
        {0.0F, "0"},
        {-0.0F, "0"},
        {1.5F, "1.5"},
        {123456.7F, "1.234567e5"},
        // The seventh digit is rounded to nearest, not truncated (10.25 is not 1.024999e1).
        {10.25F, "1.025e1"},
        {-10.25F, "-1.025e1"},
        {2.5e-10F, "2.5e-10"},
        {5.0e-9F, "5e-9"},
        {-0.0125F, "-1.25e-2"},
        {0.1F, "1e-1"},
        {1.0e-30F, "1e-30"},
        // Either side of a half at the eighth digit, and exact halves, which go to the even digit.
        {1.0000005F, "1"},  // the float lies just below 1.0000005
        {1.0000006F, "1.000001"},
        {12345675.0F, "1.234568e7"},
        {12345665.0F, "1.234566e7"},
        {-12345675.0F, "-1.234568e7"},
        // Powers of ten; two-digit exponents begin at exactly 10 either way.
        {1.0F, "1"},
        {1.0e7F, "1e7"},
        {1.0e9F, "1e9"},
        {1.0e10F, "1e10"},
        {-2.5e10F, "-2.5e10"},
        {1.0e-5F, "1e-5"},
        {1.0e38F, "1e38"},
        {3.4028235e38F, "3.402823e38"},
        {-3.4028235e38F, "-3.402823e38"},
        // The smallest exponent is -37; what rounds below 1e-37, the denormals too, is 0 without a sign.
        {1.0e-37F, "1e-37"},
        {9.9999996e-38F, "1e-37"},
        {9.999994e-38F, "0"},
        {std::numeric_limits<float>::min(), "0"},
        {1.0e-39F, "0"},
        {-1.0e-39F, "0"},
        {std::numeric_limits<float>::denorm_min(), "0"},
        {inf, "inf"},  // these used to loop forever or convert NaN to an integer
        {-inf, "-inf"},
        {nan_value, "nan"},
        {-nan_value, "nan"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(chars([&](char* b) { return num_float_to_compact_chars(b, row.value); }), row.expected) << row.value;
        EXPECT_EQ(chars_w([&](char16_t* b) { return num_float_to_compact_chars_w(b, row.value); }),
                  widen(row.expected));
    }
}

// A value written, read back and written again gives the same text: files saved again and again keep
// their numbers. Random bit patterns cover every binade, denormals and both signs.
TEST(NumberText, FloatCompactFormIsAFixedPointOfWritingAndReading)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<std::uint32_t> bits;
    const auto fixed_point_fails = [](float value) {
        const std::string first = chars([&](char* b) { return num_float_to_compact_chars(b, value); });
        String_desc text(dsc_type_n);
        dsc_view_buf_n(&text, first.data(), first.size());
        float read = 0.0F;
        if (!num_parse_float_whole(&text, &read)) {
            return first + " does not read back";
        }
        const std::string second = chars([&](char* b) { return num_float_to_compact_chars(b, read); });
        return first == second ? std::string() : first + " read back writes " + second;
    };
    for (int i = 0; i < 400000; ++i) {
        const std::uint32_t pattern = bits(random);
        float value = 0.0F;
        std::memcpy(&value, &pattern, sizeof value);
        if (std::isnan(value)) {
            continue;
        }
        ASSERT_EQ(fixed_point_fails(value), "") << pattern;
    }
    // And percentages, as the overprint tables of spot-colour libraries hold them.
    std::uniform_real_distribution<float> percent(0.0F, 100.0F);
    for (int i = 0; i < 200000; ++i) {
        const float value = percent(random);
        ASSERT_EQ(fixed_point_fails(value), "") << value;
    }
}

// Every real output stays within the size its header promises, for any float.
TEST(NumberText, RealOutputsStayWithinTheirStatedSizes)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 50000; ++i) {
        float value = 0.0F;
        const std::uint32_t pattern = bits(random);
        std::memcpy(&value, &pattern, sizeof value);
        const int precision = static_cast<int>(pattern % 20) - 5;
        ASSERT_LE(chars([&](char* b) { return num_float_to_chars(value, b, precision); }).size(), num_float_chars_max);
        ASSERT_EQ(chars([&](char* b) { return num_float_to_exp_chars(value, b); }).size(), num_exp_chars);
        ASSERT_LE(chars([&](char* b) { return num_float_to_compact_chars(b, value); }).size(), num_compact_chars_max);
        ASSERT_LE(chars([&](char* b) { return num_float_to_fixed_chars(value, b, 160, 0); }).size(),
                  num_fixed_chars_max);
    }
}

// Outputs never take the decimal point from the process locale.
TEST(NumberText, OutputIgnoresTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE") == nullptr) {
        GTEST_SKIP() << "no German locale installed";
    }
    const std::string fixed = chars([](char* b) { return num_float_to_fixed_chars(1.5F, b, 2, 0); });
    const std::string plain = chars([](char* b) { return num_float_to_chars(2.25F, b, 3); });
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(fixed, "1.50");
    EXPECT_EQ(plain, "2.25");
}

}  // namespace

// Colour values as letter-and-number texts, both widths.
#include "rtl/text/color_value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "float_specials.h"

namespace {

using Triple = std::array<float, 3>;
using Ymck = std::array<float, 4>;

// Writes through the 8-bit and the 16-bit routine and checks that both agree.
template <typename Values>
std::string both(void (*narrow)(Values, char**), void (*wide)(Values, char16_t**), Values values)
{
    std::array<char, 128> buffer{};
    char* cursor = buffer.data();
    narrow(values, &cursor);
    const std::string text(buffer.data(), cursor);
    std::array<char16_t, 128> buffer_w{};
    char16_t* cursor_w = buffer_w.data();
    wide(values, &cursor_w);
    EXPECT_EQ(std::u16string(buffer_w.data(), cursor_w), std::u16string(text.begin(), text.end()));
    return text;
}

std::string hsb(Triple v)
{
    return both<std::span<const float, 3>>(num_hsb_to_chars, num_hsb_to_chars_w, v);
}

std::string lab(Triple v)
{
    return both<std::span<const float, 3>>(num_lab_to_chars, num_lab_to_chars_w, v);
}

std::string rgb(Triple v)
{
    return both<std::span<const float, 3>>(num_rgb_to_chars, num_rgb_to_chars_w, v);
}

std::string cmyk(Ymck v)
{
    return both<std::span<const float, 4>>(num_cmyk_to_chars, num_cmyk_to_chars_w, v);
}

TEST(ColorValueText, HsbAndLabKeepEveryChannel)
{
    EXPECT_EQ(hsb({120.0F, 50.5F, 100.0F}), "H120.S50.5B100.");
    EXPECT_EQ(lab({50.0F, -20.25F, 0.0F}), "L50.A-20.25B0.");
    EXPECT_EQ(lab({-0.0F, 1.23456F, 1e11F}), "L0.A1.235B********");
    // What rounds to zero is written as zero, so that it reads back into a colour that writes the same.
    EXPECT_EQ(lab({-1e-7F, -0.00049999F, -0.0005F}), "L0.A0.B-0.001");
    EXPECT_EQ(hsb({0.0004F, -0.0004F, 0.0005F}), "H0.S0.B0.001");
}

TEST(ColorValueText, CmykLeavesOutZeroChannels)
{
    struct Row {
        Ymck ymck;  // stored Y, M, C, K
        const char* expected;
    };
    const Row rows[] = {
        {{50.4F, 0.0F, 100.0F, 0.0F}, "C100Y50"},
        {{0.0F, 0.0F, 99.5F, 0.0F}, "C100"},
        {{0.0F, 0.0F, 0.0F, 0.0F}, "K0"},
        {{0.0F, 0.0F, -100.0F, -200.0F}, "C*KT"},
        {{-200.0F, -100.0F, 0.0F, 0.0F}, "M*YT"},
        {{0.0F, 0.0F, 0.0F, -3.7F}, "K-3"},  // -3.7 + 0.5 truncates toward zero
        {{0.0F, 0.0F, 0.0F, 0.2F}, "K0"},    // not zero, so written, even though it rounds to 0
        {{1.0F, 2.0F, 3.0F, 4.0F}, "C3M2Y1K4"},
        {{0.0F, 0.0F, 0.0F, 1e20F}, "K2147483647"},  // saturated, not an undefined conversion
        {{0.0F, 0.0F, 0.0F, nan_value}, "K0"},       // NaN is not 0, so written; as 0
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cmyk(row.ymck), row.expected) << row.expected;
    }
}

TEST(ColorValueText, RgbLeavesOutZeroChannels)
{
    EXPECT_EQ(rgb({255.0F, 0.0F, 0.4F}), "R255B0");
    EXPECT_EQ(rgb({0.0F, 0.0F, 0.0F}), "R0");
    EXPECT_EQ(rgb({0.0F, 127.5F, 0.0F}), "G128");
    // Blue alone keeps a leading red, or it would read back as Lab.
    EXPECT_EQ(rgb({0.0F, 0.0F, 255.0F}), "R0B255");
    EXPECT_EQ(rgb({0.0F, 0.0F, 0.4F}), "R0B0");
    EXPECT_EQ(rgb({0.0F, 1.0F, 255.0F}), "G1B255");
    EXPECT_EQ(rgb({-100.0F, 0.0F, 0.0F}), "R-99");  // markers are CMYK only
}

TEST(ColorValueText, OutputsStayWithinTheirStatedSizes)
{
    const float big = -3.0e38F;
    EXPECT_LE(hsb({big, big, big}).size(), num_triple_chars_max);
    EXPECT_LE(hsb({-1e9F, -1e9F, -1e9F}).size(), num_triple_chars_max);
    EXPECT_LE(cmyk({-1e20F, -1e20F, -1e20F, -1e20F}).size(), num_cmyk_chars_max);
    EXPECT_LE(rgb({-1e20F, -1e20F, -1e20F}).size(), num_rgb_chars_max);
}

}  // namespace

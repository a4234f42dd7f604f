#include "color/colorimetry/cie_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "color/colorimetry/tests/cie_test_util.h"

namespace {

using cie_test::expect_rgb;

// The named web colours with their published hue (degrees), saturation and value (percent), and the
// same in the library's float form (hue in 256 units a sextant, saturation 0..1, brightness 0..255).
struct Colour {
    Rgb_int rgb;
    Hsb_int degrees;
    Float3 hsb;
};

const std::vector<Colour> web_colours = {
    {{255, 0, 0}, {0, 100, 100}, {0.0F, 1.0F, 255.0F}},                 // red
    {{255, 255, 0}, {60, 100, 100}, {256.0F, 1.0F, 255.0F}},            // yellow: R wins the tie
    {{0, 255, 0}, {120, 100, 100}, {512.0F, 1.0F, 255.0F}},             // lime
    {{0, 255, 255}, {180, 100, 100}, {768.0F, 1.0F, 255.0F}},           // cyan: G wins the tie
    {{0, 0, 255}, {240, 100, 100}, {1024.0F, 1.0F, 255.0F}},            // blue
    {{255, 0, 255}, {300, 100, 100}, {1280.0F, 1.0F, 255.0F}},          // magenta
    {{128, 0, 0}, {0, 100, 50}, {0.0F, 1.0F, 128.0F}},                  // maroon
    {{128, 128, 0}, {60, 100, 50}, {256.0F, 1.0F, 128.0F}},             // olive
    {{0, 128, 128}, {180, 100, 50}, {768.0F, 1.0F, 128.0F}},            // teal
    {{128, 0, 128}, {300, 100, 50}, {1280.0F, 1.0F, 128.0F}},           // purple
    {{255, 128, 0}, {30, 100, 100}, {128.50196F, 1.0F, 255.0F}},        // orange
    {{255, 0, 128}, {330, 100, 100}, {1407.498F, 1.0F, 255.0F}},        // rose: hue below 0 wrapped
    {{210, 105, 30}, {25, 86, 82}, {106.66667F, 0.85714287F, 210.0F}},  // chocolate
};

TEST(CieHsb, WebColoursToHsb)
{
    for (const Colour& c : web_colours) {
        SCOPED_TRACE(testing::Message() << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b);
        Float3 hsb;
        cie_rgb_to_hsb(c.rgb, &hsb);
        EXPECT_NEAR(hsb.x, c.hsb.x, 1e-3);
        EXPECT_FLOAT_EQ(hsb.y, c.hsb.y);
        EXPECT_EQ(hsb.z, c.hsb.z);
        Hsb_int degrees;
        cie_rgb_to_hsb_degrees(c.rgb, &degrees);
        EXPECT_EQ(degrees.hue, c.degrees.hue);
        EXPECT_EQ(degrees.saturation, c.degrees.saturation);
        EXPECT_EQ(degrees.brightness, c.degrees.brightness);
        // And back, exactly, from the float form.
        Rgb_int rgb;
        cie_hsb_to_rgb(hsb, &rgb);
        expect_rgb(rgb, c.rgb);
    }
}

TEST(CieHsb, GreyHasNoHue)
{
    for (const std::int32_t v : {0, 1, 128, 192, 255}) {
        Float3 hsb;
        cie_rgb_to_hsb({v, v, v}, &hsb);
        EXPECT_EQ(hsb.x, 1536.0F);
        EXPECT_EQ(hsb.y, 0.0F);
        EXPECT_EQ(hsb.z, static_cast<float>(v));
        // 1536 * 360 / 1535 + 0.5 truncates to 360.
        Hsb_int degrees;
        cie_rgb_to_hsb_degrees({v, v, v}, &degrees);
        EXPECT_EQ(degrees.hue, 360);
        EXPECT_EQ(degrees.saturation, 0);
    }
    Hsb_int silver;
    cie_rgb_to_hsb_degrees({192, 192, 192}, &silver);
    EXPECT_EQ(silver.brightness, 75);
}

TEST(CieHsb, HueOutsideTheCircleIsBroughtIntoIt)
{
    struct Case {
        float hue;
        Rgb_int rgb;
    };
    const std::vector<Case> cases = {
        {1536.0F, {255, 0, 0}},    // one turn: red
        {-256.0F, {255, 0, 255}},  // 1280: magenta
        {3072.0F + 512.0F, {0, 255, 0}},
        {-1e-6F, {255, 0, 0}},  // rounds up to 1536 when wrapped, which is red again
        {1e20F, {0, 255, 0}},   // a loop subtracting 1536 would never end here (the remainder is 512)
    };
    for (const Case& c : cases) {
        Rgb_int rgb;
        cie_hsb_to_rgb({c.hue, 1.0F, 255.0F}, &rgb);
        SCOPED_TRACE(c.hue);
        expect_rgb(rgb, c.rgb);
    }
    // A hue that is not a number still gives channels within 0..brightness.
    Rgb_int rgb;
    cie_hsb_to_rgb({std::numeric_limits<float>::quiet_NaN(), 0.5F, 200.0F}, &rgb);
    for (const std::int32_t channel : {rgb.r, rgb.g, rgb.b}) {
        EXPECT_GE(channel, 0);
        EXPECT_LE(channel, 200);
    }
}

TEST(CieHsb, ZeroSaturationGivesTheRoundedBrightness)
{
    Rgb_int rgb;
    cie_hsb_to_rgb({700.0F, 0.0F, 127.5F}, &rgb);
    expect_rgb(rgb, {128, 128, 128});
    // Rounding is half away from zero, also below 0; far out of range it saturates.
    cie_hsb_to_rgb({0.0F, 0.0F, -2.5F}, &rgb);
    EXPECT_EQ(rgb.r, -3);
    cie_hsb_to_rgb({0.0F, 0.0F, 1e20F}, &rgb);
    EXPECT_EQ(rgb.r, std::numeric_limits<std::int32_t>::max());
}

TEST(CieHsb, FromDegreesAndPercent)
{
    struct Case {
        Float3 hsb;
        Rgb_int rgb;
    };
    const std::vector<Case> cases = {
        {{0.0F, 100.0F, 100.0F}, {255, 0, 0}},
        {{120.0F, 100.0F, 50.0F}, {0, 128, 0}},
        {{240.0F, 100.0F, 100.0F}, {0, 0, 255}},
        {{30.0F, 100.0F, 100.0F}, {255, 128, 0}},
        {{210.0F, 50.0F, 80.0F}, {102, 153, 204}},
        {{0.0F, 0.0F, 75.0F}, {191, 191, 191}},
        // 360 degrees is capped at 1535 units, so pure red stays in the last sextant.
        {{360.0F, 100.0F, 100.0F}, {255, 0, 1}},
    };
    for (const Case& c : cases) {
        Rgb_int rgb;
        cie_hsb_degrees_to_rgb(c.hsb, &rgb);
        SCOPED_TRACE(c.hsb.x);
        expect_rgb(rgb, c.rgb);
    }
}

TEST(CieHsb, ChannelsFarOutsideTheirRangeDoNotOverflow)
{
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    Float3 hsb;
    cie_rgb_to_hsb({top, bottom, 0}, &hsb);
    EXPECT_FLOAT_EQ(hsb.y, 2.0F);
    cie_rgb_to_hsb({0, -5, -10}, &hsb);  // the largest channel is 0
    EXPECT_EQ(hsb.y, 0.0F);
}

}  // namespace

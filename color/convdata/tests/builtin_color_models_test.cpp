// The two built-in formula conversions: RGB to CMYK through the integer tables, CMYK to RGB through
// the density ramps.
#include "color/convdata/builtin_color_models.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

using Cmyk = std::array<std::uint16_t, 4>;  // C, M, Y, K
using Rgb = std::array<float, 3>;

Cmyk separate(int r, int g, int b)
{
    const std::array<std::uint16_t, 3> rgb{static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
                                           static_cast<std::uint16_t>(b * 257)};
    Cmyk cmyk{1, 2, 3, 4};
    EXPECT_TRUE(cc_builtin_rgb_to_cmyk16(rgb, cmyk));
    return cmyk;
}

float percent(std::uint16_t word)
{
    return static_cast<float>(word) / 655.35F;
}

Rgb preview(float y, float m, float c, float k)
{
    Rgb rgb{-1, -1, -1};
    cc_builtin_cmyk_to_rgb(std::array<float, 4>{y, m, c, k}, rgb);
    return rgb;
}

}  // namespace

TEST(Builtin_rgb_to_cmyk, WhiteGivesNoInkAndBlackARichBlack)
{
    EXPECT_EQ(separate(255, 255, 255), (Cmyk{0, 0, 0, 0}));
    // Every word is a byte x 257.
    const Cmyk black = separate(0, 0, 0);
    for (const std::uint16_t w : black) {
        EXPECT_EQ(w % 257, 0);
    }
    EXPECT_NEAR(percent(black[3]), 90.0F, 2.0F);
    for (std::size_t ink = 0; ink < 3; ++ink) {
        EXPECT_GT(percent(black[ink]), 60.0F);
        EXPECT_LT(percent(black[ink]), 90.0F);
    }
}

TEST(Builtin_rgb_to_cmyk, PrimariesAndSecondariesUseTheirInks)
{
    struct Case {
        const char* what;
        int r, g, b;
        const char* inks;  // C, M, Y: '+' at least 80 %, '-' at most 20 %
    };
    const Case cases[] = {
        {"red", 255, 0, 0, "-++"},    {"green", 0, 255, 0, "+-+"},     {"blue", 0, 0, 255, "++-"},
        {"cyan", 0, 255, 255, "+--"}, {"magenta", 255, 0, 255, "-+-"}, {"yellow", 255, 255, 0, "--+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Cmyk cmyk = separate(c.r, c.g, c.b);
        for (std::size_t ink = 0; ink < 3; ++ink) {
            if (c.inks[ink] == '+') {
                EXPECT_GE(percent(cmyk[ink]), 80.0F) << "ink " << ink;
            } else {
                EXPECT_LE(percent(cmyk[ink]), 20.0F) << "ink " << ink;
            }
        }
        EXPECT_EQ(cmyk[3], 0) << "a pure colour takes no black";
    }
}

// Ramps from white to a colour and from a colour to black: the inks the colour needs and the black
// never fall as the colour deepens. Greys (all inks) may wobble by one step of rounding.
TEST(Builtin_rgb_to_cmyk, RampsRiseSteadily)
{
    struct Ramp {
        const char* what;
        std::function<std::array<int, 3>(int)> at;  // v = 0 (light) .. 255 (deep)
        const char* watched;                        // C, M, Y, K watched for falls
        int tolerance;                              // in 8-bit steps
    };
    const Ramp ramps[] = {
        {"grey",
         [](int v) {
             return std::array<int, 3>{255 - v, 255 - v, 255 - v};
         },
         "CMYK", 1},
        {"white to red",
         [](int v) {
             return std::array<int, 3>{255, 255 - v, 255 - v};
         },
         "-MYK", 1},
        {"white to green",
         [](int v) {
             return std::array<int, 3>{255 - v, 255, 255 - v};
         },
         "C-YK", 0},
        {"white to blue",
         [](int v) {
             return std::array<int, 3>{255 - v, 255 - v, 255};
         },
         "CM-K", 0},
        {"white to cyan",
         [](int v) {
             return std::array<int, 3>{255 - v, 255, 255};
         },
         "C--K", 0},
        {"white to magenta",
         [](int v) {
             return std::array<int, 3>{255, 255 - v, 255};
         },
         "-M-K", 0},
        {"white to yellow",
         [](int v) {
             return std::array<int, 3>{255, 255, 255 - v};
         },
         "--YK", 0},
        {"red to black",
         [](int v) {
             return std::array<int, 3>{255 - v, 0, 0};
         },
         "---K", 0},
        {"green to black",
         [](int v) {
             return std::array<int, 3>{0, 255 - v, 0};
         },
         "---K", 0},
        {"blue to black",
         [](int v) {
             return std::array<int, 3>{0, 0, 255 - v};
         },
         "---K", 0},
    };
    for (const Ramp& ramp : ramps) {
        SCOPED_TRACE(ramp.what);
        Cmyk previous{};
        for (int v = 0; v <= 255; ++v) {
            const auto rgb = ramp.at(v);
            const Cmyk cmyk = separate(rgb[0], rgb[1], rgb[2]);
            if (v > 0) {
                for (std::size_t ink = 0; ink < 4; ++ink) {
                    if (ramp.watched[ink] != '-') {
                        EXPECT_GE(cmyk[ink] + ramp.tolerance * 257, previous[ink]) << "v " << v << " ink " << ink;
                    }
                }
            }
            previous = cmyk;
        }
    }
}

TEST(Builtin_cmyk_to_rgb, DensitiesOfTheInkRampsAdd)
{
    struct Case {
        const char* what;
        std::array<float, 4> ymck;
        Rgb rgb;
        float tolerance;
    };
    const Case cases[] = {
        {"paper", {0, 0, 0, 0}, {255, 255, 255}, 1e-3F},
        {"solid black", {0, 0, 0, 100}, {10, 10, 10}, 1e-3F},
        {"solid yellow: its measured colour", {100, 0, 0, 0}, {255, 212, 23}, 1e-3F},
        {"past 100 % stays at the solid", {0, 0, 0, 150}, {10, 10, 10}, 1e-3F},
        // 50 % cyan is 127.5 on the level scale: between levels 128 and 108, 2.5 % of the way.
        {"between levels", {0, 0, 50, 0}, {76.58F, 0, 0}, 0.05F},
        // -10 % yellow extrapolates the last segment (levels 25 and 0) past the paper.
        {"below 0 extrapolates", {-10, 0, 0, 0}, {255, 0, 310.85F}, 0.1F},
        // Densities add: solid black over solid yellow multiplies the transmissions.
        {"inks add", {100, 0, 0, 100}, {10, 212.0F * 10 / 255, 23.0F * 10 / 255}, 1e-3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgb rgb = preview(c.ymck[0], c.ymck[1], c.ymck[2], c.ymck[3]);
        for (std::size_t ch = 0; ch < 3; ++ch) {
            if (c.rgb[ch] != 0) {  // 0: not checked
                EXPECT_NEAR(rgb[ch], c.rgb[ch], c.tolerance) << "channel " << ch;
            }
        }
    }
}

// The built-in conversions beside an ICC engine: Little CMS converting between sRGB and a CMYK press
// profile (Debian's ghostscript default CMYK profile). They are not meant to agree, only to be
// plausible the same way: white paper, solids in their hue, greys separated alike, ramps that move
// one way.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

#include "color/convdata/builtin_color_models.h"
#include "color/convdata/device_model.h"

namespace {

constexpr const char* press_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

using Rgb = std::array<float, 3>;
using Cmyk_percent = std::array<float, 4>;  // C, M, Y, K percent

struct Profile_closer {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct Transform_closer {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, Profile_closer>;
using Transform = std::unique_ptr<void, Transform_closer>;

class Builtin_vs_little_cms : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(press_profile)) {
            GTEST_SKIP() << press_profile << " is missing (package libgs-common)";
        }
        const Profile srgb(cmsCreate_sRGBProfile());
        const Profile press(cmsOpenProfileFromFile(press_profile, "r"));
        ASSERT_NE(press, nullptr);
        to_cmyk_.reset(
            cmsCreateTransform(srgb.get(), TYPE_RGB_FLT, press.get(), TYPE_CMYK_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
        to_rgb_.reset(
            cmsCreateTransform(press.get(), TYPE_CMYK_FLT, srgb.get(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
        ASSERT_NE(to_cmyk_, nullptr);
        ASSERT_NE(to_rgb_, nullptr);
        ASSERT_EQ(preview_.load_internal(), 1U);
    }

    Cmyk_percent icc_cmyk(int r, int g, int b) const
    {
        const float in[3] = {static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255};
        Cmyk_percent out{};
        cmsDoTransform(to_cmyk_.get(), in, out.data(), 1);
        return out;
    }
    static Cmyk_percent builtin_cmyk(int r, int g, int b)
    {
        std::array<std::uint16_t, 4> words{};
        cc_builtin_rgb_to_cmyk16(std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(r * 257),
                                                              static_cast<std::uint16_t>(g * 257),
                                                              static_cast<std::uint16_t>(b * 257)},
                                 words);
        Cmyk_percent out{};
        std::transform(words.begin(), words.end(), out.begin(), [](std::uint16_t w) { return w / 655.35F; });
        return out;
    }
    Rgb icc_rgb(const Cmyk_percent& cmyk) const
    {
        Rgb out{};
        cmsDoTransform(to_rgb_.get(), cmyk.data(), out.data(), 1);
        std::transform(out.begin(), out.end(), out.begin(), [](float v) { return std::clamp(v, 0.0F, 1.0F) * 255; });
        return out;
    }
    // The colour values' channel order is Y, M, C, K.
    static Rgb formula_rgb(const Cmyk_percent& cmyk)
    {
        Rgb out{};
        cc_builtin_cmyk_to_rgb(std::array<float, 4>{cmyk[2], cmyk[1], cmyk[0], cmyk[3]}, out);
        return out;
    }
    Rgb preview_rgb(const Cmyk_percent& cmyk) const
    {
        Rgb out{};
        preview_.cmyk_to_rgb(std::array<float, 4>{cmyk[2], cmyk[1], cmyk[0], cmyk[3]}, out);
        return out;
    }

    Transform to_cmyk_;
    Transform to_rgb_;
    Device_model preview_;
};

// Hue angle of an RGB colour in degrees, as HSV defines it.
float hue_of(const Rgb& rgb)
{
    const float hi = std::max({rgb[0], rgb[1], rgb[2]});
    const float lo = std::min({rgb[0], rgb[1], rgb[2]});
    const float d = hi - lo;
    float h = 0;
    if (hi == rgb[0]) {
        h = 60 * std::fmod((rgb[1] - rgb[2]) / d + 6, 6.0F);
    } else if (hi == rgb[1]) {
        h = 60 * ((rgb[2] - rgb[0]) / d + 2);
    } else {
        h = 60 * ((rgb[0] - rgb[1]) / d + 4);
    }
    return h;
}

float hue_distance(float a, float b)
{
    const float d = std::fabs(a - b);
    return std::min(d, 360 - d);
}

// Measured: greys within 1.5 % of the engine's separation on every ink (the tables were made from
// it), except the darkest (C 82 against 75); primaries differ where the engine holds back the solid
// (sRGB cyan: C 100 here, 53 there; blue: C 100 M 100 against 92 and 80); inks it leaves out stay
// low (50, 100, 200: Y 18 against 0); deep saturated colours take less black (0, 32, 0: K 30
// against 82).
TEST_F(Builtin_vs_little_cms, GreysSeparateAlikeAndSolidsUseTheSameInks)
{
    for (int v = 0; v <= 255; v += 15) {
        const Cmyk_percent icc = icc_cmyk(v, v, v);
        const Cmyk_percent ours = builtin_cmyk(v, v, v);
        for (std::size_t ink = 0; ink < 4; ++ink) {
            EXPECT_NEAR(ours[ink], icc[ink], v == 0 ? 10.0F : 1.5F) << "grey " << v << " ink " << ink;
        }
    }
    const std::array<std::array<int, 3>, 9> colours = {{
        {255, 0, 0},
        {0, 255, 0},
        {0, 0, 255},
        {0, 255, 255},
        {255, 0, 255},
        {255, 255, 0},
        {200, 100, 50},
        {50, 100, 200},
        {128, 200, 64},
    }};
    for (const auto& c : colours) {
        const Cmyk_percent icc = icc_cmyk(c[0], c[1], c[2]);
        const Cmyk_percent ours = builtin_cmyk(c[0], c[1], c[2]);
        for (std::size_t ink = 0; ink < 3; ++ink) {
            if (icc[ink] > 50) {
                EXPECT_GT(ours[ink], 40.0F) << c[0] << "," << c[1] << "," << c[2] << " ink " << ink;
            }
            if (icc[ink] < 5) {
                EXPECT_LT(ours[ink], 20.0F) << c[0] << "," << c[1] << "," << c[2] << " ink " << ink;
            }
        }
    }
}

// Measured: paper 255, 255, 255 (formula) and 255, 255, 252 (preview) against 255, 255, 255; solid
// black 10, 10, 10 (formula) and 28, 30, 33 (preview) against 55, 53, 53; the solids' hues within
// 36 degrees of the engine's (the farthest: the formula's green, C + Y, at 117 against 152 degrees;
// the preview's within 20).
TEST_F(Builtin_vs_little_cms, PreviewsShowWhitePaperSolidsInTheirHueAndSteadyRamps)
{
    for (const Rgb& paper : {formula_rgb({0, 0, 0, 0}), preview_rgb({0, 0, 0, 0})}) {
        for (const float v : paper) {
            EXPECT_GT(v, 240.0F);
        }
    }
    const std::array<Cmyk_percent, 6> solids = {{
        {100, 0, 0, 0},
        {0, 100, 0, 0},
        {0, 0, 100, 0},
        {0, 100, 100, 0},
        {100, 0, 100, 0},
        {100, 100, 0, 0},
    }};
    for (const Cmyk_percent& solid : solids) {
        const float icc = hue_of(icc_rgb(solid));
        EXPECT_LT(hue_distance(hue_of(formula_rgb(solid)), icc), 40.0F) << solid[0] << solid[1] << solid[2];
        EXPECT_LT(hue_distance(hue_of(preview_rgb(solid)), icc), 25.0F) << solid[0] << solid[1] << solid[2];
    }
    // Each ink and black, 0 to 100 %: the channels the ink absorbs fall steadily, as the engine's do.
    for (std::size_t ink = 0; ink < 4; ++ink) {
        Rgb formula_before = formula_rgb({});
        Rgb preview_before = preview_rgb({});
        for (int p = 10; p <= 100; p += 10) {
            Cmyk_percent cmyk{};
            cmyk[ink] = static_cast<float>(p);
            const Rgb formula = formula_rgb(cmyk);
            const Rgb preview = preview_rgb(cmyk);
            const Rgb icc = icc_rgb(cmyk);
            const Rgb icc_paper = icc_rgb({});
            for (std::size_t ch = 0; ch < 3; ++ch) {
                if (icc_paper[ch] - icc[ch] > 40) {  // a channel this ink absorbs
                    EXPECT_LT(formula[ch], formula_before[ch]) << "ink " << ink << " at " << p << " channel " << ch;
                    EXPECT_LE(preview[ch], preview_before[ch]) << "ink " << ink << " at " << p << " channel " << ch;
                }
            }
            formula_before = formula;
            preview_before = preview;
        }
    }
}

}  // namespace

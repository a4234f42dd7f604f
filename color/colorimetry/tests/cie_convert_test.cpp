#include "color/colorimetry/cie_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "color/colorimetry/tests/cie_test_util.h"
#include "rtl/text/dyn_array.h"

namespace {

using cie_test::expect_near3;

// The sRGB primaries (IEC 61966-2-1) in XYZ under D65 with their published CIELAB, CIELUV and
// chromaticities (x, y) = (0.64, 0.33), (0.30, 0.60), (0.15, 0.06). XYZ is given to seven digits (the
// published RGB-to-XYZ matrix), since four decimals alone move a* by 2e-4.
struct Primary {
    Float3 xyz;
    Float3 lab;
    Float3 luv;
    float x;
    float y;
};

const std::vector<Primary> srgb_primaries = {
    {{41.24564F, 21.26729F, 1.93339F}, {53.2408F, 80.0925F, 67.2032F}, {53.2408F, 175.0150F, 37.7564F}, 0.64F, 0.33F},
    {{35.75761F, 71.51522F, 11.9192F}, {87.7347F, -86.1827F, 83.1793F}, {87.7347F, -83.0776F, 107.3985F}, 0.30F, 0.60F},
    {{18.04375F, 7.2175F, 95.03041F}, {32.2970F, 79.1875F, -107.8602F}, {32.2970F, -9.4054F, -130.3423F}, 0.15F, 0.06F},
};

TEST(CieConvert, SrgbPrimariesUnderD65)
{
    for (const Primary& p : srgb_primaries) {
        Float3 lab;
        EXPECT_EQ(cie_xyz_to_lab_d65(p.xyz, &lab), &lab);
        expect_near3(lab, p.lab, 1e-4 + 5e-5);
        Float3 xyz;
        EXPECT_EQ(cie_lab_to_xyz_d65(p.lab, &xyz), &xyz);
        expect_near3(xyz, p.xyz, 2e-4);
        // The fixed CIELUV white rounds D65's u'n and v'n a little differently from the published
        // figures, which moves u* and v* by up to 0.03.
        Float3 luv;
        cie_xyz_to_luv(p.xyz, &luv);
        EXPECT_NEAR(luv.x, p.luv.x, 1e-4 + 5e-5);
        EXPECT_NEAR(luv.y, p.luv.y, 0.03);
        EXPECT_NEAR(luv.z, p.luv.z, 0.03);
        Float3 xyy;
        cie_xyz_to_xyy(p.xyz, &xyy);
        expect_near3(xyy, {p.xyz.y, 1000.0F * p.x, 1000.0F * p.y}, 1e-3);
    }
}

TEST(CieConvert, WhiteAndBlack)
{
    for (const Float3& white : {cie_white_d50, cie_white_d65, Float3{1.0F, 1.0F, 1.0F}}) {
        Float3 lab;
        EXPECT_EQ(cie_xyz_to_lab(white, &lab, white), &lab);
        EXPECT_EQ(lab.x, 100.0F);
        EXPECT_EQ(lab.y, 0.0F);
        EXPECT_EQ(lab.z, 0.0F);
        cie_xyz_to_lab({0.0F, 0.0F, 0.0F}, &lab, white);
        expect_near3(lab, {0.0F, 0.0F, 0.0F}, 1e-6);
        Float3 xyz;
        EXPECT_EQ(cie_lab_to_xyz({100.0F, 0.0F, 0.0F}, &xyz, white), &xyz);
        EXPECT_EQ(xyz.x, white.x);
        EXPECT_EQ(xyz.y, white.y);
        EXPECT_EQ(xyz.z, white.z);
    }
}

TEST(CieConvert, D50ForProfileConnectionSpace)
{
    // L* = 50 is the classic 18.42 % luminance.
    Float3 xyz;
    cie_lab_to_xyz_d50({50.0F, 0.0F, 0.0F}, &xyz);
    expect_near3(xyz, {96.42F * 0.18418651F, 18.418651F, 82.49F * 0.18418651F}, 2e-5);
    // Round trips through both branches of the cube root.
    for (const Float3& lab : {Float3{50.0F, 20.0F, -30.0F}, Float3{95.0F, 0.5F, -2.0F}, Float3{5.0F, 1.0F, -3.0F},
                              Float3{1.0F, 10.0F, -10.0F}, Float3{25.0F, 60.0F, -90.0F}}) {
        Float3 back;
        cie_xyz_to_lab_d50(*cie_lab_to_xyz_d50(lab, &xyz), &back);
        expect_near3(back, lab, 2e-4);
    }
}

TEST(CieConvert, LinearBranchesNearBlack)
{
    // Y / Yn = 0.005 lies below 216/24389: L* = 24389/27 * 0.005 (the cube root would give 3.84).
    Float3 lab;
    cie_xyz_to_lab_d50({0.4821F, 0.5F, 0.41245F}, &lab);
    EXPECT_NEAR(lab.x, 4.5164815, 1e-5);
    EXPECT_NEAR(lab.y, 0.0, 1e-3);
    EXPECT_NEAR(lab.z, 0.0, 1e-3);
    // Back: L* = 4 gives Y = 100 * 4 * 27/24389 (the cube would give 0.5125), and L* = 8 sits on the
    // linear side of the branch.
    Float3 xyz;
    cie_lab_to_xyz_d50({4.0F, 0.0F, 0.0F}, &xyz);
    EXPECT_NEAR(xyz.y, 0.44282260, 1e-6);
    EXPECT_NEAR(xyz.x, 96.42 * 0.0044282260, 1e-5);
    cie_lab_to_xyz_d50({8.0F, 0.0F, 0.0F}, &xyz);
    EXPECT_NEAR(xyz.y, 100.0 * 8.0 * 27.0 / 24389.0, 1e-6);
}

TEST(CieConvert, OutputMayBeTheInput)
{
    Float3 v = srgb_primaries[0].xyz;
    cie_xyz_to_lab_d65(v, &v);
    expect_near3(v, srgb_primaries[0].lab, 1.5e-4);
    cie_lab_to_xyz_d65(v, &v);
    expect_near3(v, srgb_primaries[0].xyz, 2e-4);
    // The white may be the output too.
    Float3 white = cie_white_d50;
    cie_xyz_to_lab(white, &white, white);
    EXPECT_EQ(white.x, 100.0F);
}

TEST(CieConvert, AGivenWhite)
{
    const Float3 white{95.0F, 100.0F, 105.0F};
    Float3 white_lab;
    cie_xyz_to_lab(white, &white_lab, white);
    expect_near3(white_lab, {100.0F, 0.0F, 0.0F}, 1e-4);
    Float3 lab;
    EXPECT_EQ(cie_xyz_to_lab({40.0F, 50.0F, 60.0F}, &lab, white), &lab);
    Float3 under_d50;
    cie_xyz_to_lab_d50({40.0F, 50.0F, 60.0F}, &under_d50);
    EXPECT_NE(lab.z, under_d50.z) << "the white given is the one used";
    Float3 xyz;
    EXPECT_EQ(cie_lab_to_xyz(lab, &xyz, white), &xyz);
    expect_near3(xyz, {40.0F, 50.0F, 60.0F}, 1e-4);
}

// The run-time's arrays of triples hold the colorimetry's own triple: the conversions write straight
// into their elements.
TEST(CieConvert, TripleArraysHoldTheConversionsTriple)
{
    Float3_array labs;
    labs.set_size(static_cast<std::int32_t>(srgb_primaries.size()), 0);
    for (std::size_t i = 0; i < srgb_primaries.size(); ++i) {
        cie_xyz_to_lab_d65(srgb_primaries[i].xyz, &labs[static_cast<std::int32_t>(i)]);
    }
    for (std::size_t i = 0; i < srgb_primaries.size(); ++i) {
        expect_near3(labs[static_cast<std::int32_t>(i)], srgb_primaries[i].lab, 1.5e-4);
    }
}

TEST(CieConvert, D50TwoDegreeFormulation)
{
    Float3 xyz;
    EXPECT_EQ(cie_lab_to_xyz_d50_2deg({100.0F, 0.0F, 0.0F}, &xyz), &xyz);
    expect_near3(xyz, cie_white_d50_2deg, 1e-5);
    // Away from the threshold its rounded constants agree with the exact fractions to 1e-3 relative.
    for (const Float3& lab : {Float3{50.0F, 20.0F, -30.0F}, Float3{4.0F, 2.0F, -3.0F}, Float3{70.0F, -60.0F, 80.0F}}) {
        Float3 exact;
        cie_lab_to_xyz(lab, &exact, cie_white_d50_2deg);
        EXPECT_EQ(cie_lab_to_xyz_d50_2deg(lab, &xyz), &xyz);
        EXPECT_NEAR(xyz.x, exact.x, 1e-3 * exact.x);
        EXPECT_NEAR(xyz.y, exact.y, 1e-3 * exact.y);
        EXPECT_NEAR(xyz.z, exact.z, 1e-3 * exact.z);
    }
    // Its own slopes near black: Y = 100 L / 116 / 7.7873, X from 7.787.
    cie_lab_to_xyz_d50_2deg({4.0F, 0.0F, 0.0F}, &xyz);
    EXPECT_NEAR(xyz.y, 100.0 * 4.0 / 116.0 / 7.7873, 1e-6);
    EXPECT_NEAR(xyz.x, 96.422 * (20.0 / 116.0 - 16.0 / 116.0) / 7.787, 1e-5);
}

TEST(CieConvert, LuvEdges)
{
    Float3 luv;
    cie_xyz_to_luv(cie_white_d65, &luv);
    EXPECT_EQ(luv.x, 100.0F);
    // X + 15 Y + 3 Z <= 0 has no chromaticity.
    for (const Float3& xyz : {Float3{0.0F, 0.0F, 0.0F}, Float3{-10.0F, 0.0F, 1.0F}}) {
        luv = Float3{7.0F, 7.0F, 7.0F};
        cie_xyz_to_luv(xyz, &luv);
        EXPECT_EQ(luv.x, 0.0F);
        EXPECT_EQ(luv.y, 0.0F);
        EXPECT_EQ(luv.z, 0.0F);
    }
    // Below Y = 0.8856 the linear 903.3 Y / 100.
    cie_xyz_to_luv({0.4F, 0.5F, 0.5F}, &luv);
    EXPECT_NEAR(luv.x, 4.5165, 1e-5);
}

TEST(CieConvert, ChromaticityOfBlackIsTheEqualEnergyPoint)
{
    Float3 xyy;
    cie_xyz_to_xyy({0.0F, 0.0F, 0.0F}, &xyy);
    EXPECT_EQ(xyy.x, 0.0F);
    EXPECT_FLOAT_EQ(xyy.y, 333.333F);
    EXPECT_FLOAT_EQ(xyy.z, 333.333F);
}

TEST(CieConvert, DistanceSquared)
{
    EXPECT_EQ(cie_distance_squared({1.0F, 2.0F, 3.0F}, {4.0F, 6.0F, 15.0F}), 9.0F + 16.0F + 144.0F);
    EXPECT_EQ(cie_distance_squared({1.0F, 2.0F, 3.0F}, {1.0F, 2.0F, 3.0F}), 0.0F);
}

TEST(CieLch, ChromaHueAndBack)
{
    struct Case {
        float a;
        float b;
        float chroma;
        float hue;
    };
    const std::vector<Case> cases = {
        {3.0F, 4.0F, 5.0F, 53.130102F},   {-3.0F, 4.0F, 5.0F, 126.869898F}, {-3.0F, -4.0F, 5.0F, 233.130102F},
        {3.0F, -4.0F, 5.0F, 306.869898F}, {10.0F, 0.0F, 10.0F, 0.0F},       {0.0F, 10.0F, 10.0F, 90.0F},
        {-10.0F, 0.0F, 10.0F, 180.0F},    {0.0F, 0.0F, 0.0F, 0.0F},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(cie_chroma(c.a, c.b), c.chroma);
        EXPECT_NEAR(cie_hue_angle(c.a, c.b), c.hue, 2e-5);
        EXPECT_GE(cie_hue_angle(c.a, c.b), 0.0F);
        EXPECT_NEAR(cie_a_from_lch(c.chroma, c.hue), c.a, 2e-5);
        EXPECT_NEAR(cie_b_from_lch(c.chroma, c.hue), c.b, 2e-5);
    }
    EXPECT_EQ(cie_difference(3.0F, 5.5F), 2.5F);
    EXPECT_EQ(cie_vector_length(2.0F, 3.0F, 6.0F), 7.0F);
}

TEST(CieMath, PowInt)
{
    EXPECT_EQ(cie_pow_int(17.0F, 3), 4913.0F);  // grid points ^ input channels
    EXPECT_EQ(cie_pow_int(33.0F, 4), 1185921.0F);
    EXPECT_EQ(cie_pow_int(2.0F, 0), 1.0F);
    EXPECT_EQ(cie_pow_int(0.0F, 0), 1.0F);
    EXPECT_EQ(cie_pow_int(2.0F, -3), 0.125F);
    EXPECT_EQ(cie_pow_int(-3.0F, 3), -27.0F);
    EXPECT_FLOAT_EQ(cie_pow_int(1.1F, 10), 2.593743F);
    EXPECT_EQ(cie_pow_int(0.0F, -2), std::numeric_limits<float>::infinity());
    // The most negative exponent has no positive twin in 32 bits.
    EXPECT_EQ(cie_pow_int(1.0F, std::numeric_limits<std::int32_t>::min()), 1.0F);
    EXPECT_EQ(cie_pow_int(2.0F, std::numeric_limits<std::int32_t>::min()), 0.0F);
}

}  // namespace

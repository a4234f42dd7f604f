/*
 * Checks the ink-to-Lab models, the black share and Smooth_step against tables worked out by hand.
 * The CMYK tests come first and pin the sixteen corner colours and the blending between them. The
 * extra-ink test then takes its expected colours from the same CMYK model, so it proves only how
 * the added inks fold into C, M and Y, and relies on the earlier tests for the colours themselves.
 * The Smooth_step tests set a step in percent and read back its fractions, its curve and the grey
 * weight built on it.
 */
#include "color/colorimetry/cie_convert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "color/colorimetry/tests/cie_test_util.h"

namespace {

using cie_test::expect_near3;

// Returns the triple by value so that the tables below can use a model result as an expected
// colour. Inks are in percent.
Float3 cmyk_lab(float c, float m, float y, float k)
{
    Float3 lab;
    cie_cmyk_to_lab_model(c, m, y, k, &lab);
    return lab;
}

TEST(CmykModel, CornersGiveTheirSolidColours)
{
    // The index is a bit mask of solid inks: bit 0 is C, bit 1 M, bit 2 Y and bit 3 K. Entry 5
    // (binary 0101) is therefore cyan plus yellow, and entry 0 is bare paper. Reordering the rows
    // would pair colours with the wrong inks.
    const std::array<Float3, 16> corners = {{
        {95.14F, 0.8F, -2.2F},
        {51.59F, -38.1F, -55.39F},
        {46.99F, 81.01F, -4.28F},
        {13.98F, 34.11F, -54.58F},
        {89.31F, -1.08F, 101.9F},
        {42.26F, -71.39F, 28.13F},
        {46.61F, 73.47F, 53.21F},
        {15.66F, 2.15F, -5.61F},
        {10.81F, 1.27F, -3.46F},
        {9.15F, -3.7F, -10.71F},
        {8.67F, 8.74F, -7.5F},
        {8.41F, 3.73F, -12.94F},
        {12.06F, -3.01F, 1.54F},
        {11.57F, -10.23F, -3.1F},
        {10.47F, 6.9F, -2.33F},
        {9.51F, -0.05F, -6.05F},
    }};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto solid = [i](std::size_t bit) { return (i >> bit & 1U) != 0 ? 100.0F : 0.0F; };
        SCOPED_TRACE(testing::Message() << "corner " << i);
        expect_near3(cmyk_lab(solid(0), solid(1), solid(2), solid(3)), corners[i], 2e-5);
    }
    const Float3 paper = cmyk_lab(0.0F, 0.0F, 0.0F, 0.0F);
    // Compared exactly: with no ink the paper corner has weight 1 and the others 0, so no rounding
    // may creep in.
    EXPECT_EQ(paper.x, 95.14F);
    EXPECT_EQ(paper.y, 0.8F);
    EXPECT_EQ(paper.z, -2.2F);
}

TEST(CmykModel, InterpolatesBetweenAndBeyondTheCorners)
{
    // Halfway along C alone; every ink at 50 % is the mean of all sixteen corners; two mixed points
    // weigh all corners multilinearly.
    expect_near3(cmyk_lab(50.0F, 0.0F, 0.0F, 0.0F), {73.365F, -18.65F, -28.795F}, 1e-4);
    expect_near3(cmyk_lab(50.0F, 50.0F, 50.0F, 50.0F), {30.136875F, 5.28875F, 1.039375F}, 1e-4);
    // The weights are 0.75 * 0.25 = 0.1875 for paper, 0.0625 for cyan, 0.5625 for black and 0.1875
    // for cyan with black, so L* = 17.83875 + 3.224375 + 6.080625 + 1.715625 = 28.859375.
    expect_near3(cmyk_lab(25.0F, 0.0F, 0.0F, 75.0F), {28.859375F, -2.210625F, -7.82875F}, 1e-4);
    expect_near3(cmyk_lab(10.0F, 20.0F, 30.0F, 40.0F), {52.193648F, 7.018008F, 10.65724F}, 1e-4);
    // Not clamped: 200 % cyan extrapolates past the cyan corner.
    expect_near3(cmyk_lab(200.0F, 0.0F, 0.0F, 0.0F), {8.04F, -77.0F, -108.58F}, 1e-4);
}

TEST(CmykModel, ExtraInksFoldIntoCmy)
{
    struct Case {
        std::vector<float> inks;  // C, M, Y, K, orange, green (, violet)
        Float3 expected;
    };
    // In the row with all seven inks C = 10 + 8 + 9 = 27, M = 20 + 7 + 10 = 37 and Y = 0 + 10 + 8
    // = 18, while K passes through as 5.
    const std::vector<Case> cases = {
        // Orange is 0.7 magenta and 1 yellow; green 0.8 cyan and 0.8 yellow.
        {{0, 0, 0, 0, 100, 0}, cmyk_lab(0, 70, 100, 0)},
        {{0, 0, 0, 0, 0, 50}, cmyk_lab(40, 0, 40, 0)},
        // C, M and Y are capped at 100; black is not.
        {{50, 50, 50, 150, 100, 100}, cmyk_lab(100, 100, 100, 150)},
        // Violet is 0.9 cyan and 1 magenta.
        {{0, 0, 0, 0, 0, 0, 50}, cmyk_lab(45, 50, 0, 0)},
        {{10, 20, 0, 5, 10, 10, 10}, cmyk_lab(27, 37, 18, 5)},
        {{90, 90, 0, 0, 0, 0, 100}, cmyk_lab(100, 100, 0, 0)},
    };
    for (const Case& c : cases) {
        Float3 lab;
        // The row length picks the model. The spans have a fixed extent, so a row must hold
        // exactly six or seven values.
        if (c.inks.size() == 6) {
            cie_six_ink_to_lab_model(std::span<const float, 6>(c.inks.data(), 6), &lab);
        } else {
            cie_seven_ink_to_lab_model(std::span<const float, 7>(c.inks.data(), 7), &lab);
        }
        expect_near3(lab, c.expected, 1e-4);
    }
}

TEST(BlackShare, ShareOfBlackInTheInkValue)
{
    struct Case {
        // Yellow comes first and cyan third, unlike the C, M, Y, K order above. The rows show
        // yellow weighing 0.075 (20 gives 1.5) and cyan 0.687 against black's 1.
        std::array<float, 4> ymck;
        float share;
    };
    const std::vector<Case> cases = {
        {{50, 50, 50, 0}, 0.0F},
        {{50, 50, 50, 0.0009F}, 0.0F},  // below 0.001 counts as none
        {{0, 0, 0, 40}, 1.0F},
        {{0, 0, 0, 0.001F}, 1.0F},
        {{100, 100, 100, 100}, 100.0F / 235.4F},
        {{20, 0, 0, 30}, 30.0F / 31.5F},
        {{0, 0, 40, 30}, 30.0F / (30.0F + 0.687F * 40.0F)},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(cie_black_share(c.ymck), c.share) << c.ymck[3];
    }
}

TEST(SmoothStep, ValuesAcrossTheStep)
{
    Smooth_step step;
    step.set(20.0F, 10.0F, 2.0F);
    EXPECT_FLOAT_EQ(step.centre, 0.2F);
    EXPECT_FLOAT_EQ(step.width, 0.1F);
    EXPECT_FLOAT_EQ(step.lower, 0.1F);
    EXPECT_FLOAT_EQ(step.upper, 0.3F);
    EXPECT_EQ(step.exponent, 2.0F);
    // At 0.15 the lower half gives 0.5 * (0.05 / 0.1)^2 = 0.125; 0.25 mirrors it as 1 - 0.125.
    const std::vector<std::pair<float, float>> values = {
        {0.0F, 0.0F}, {0.1F, 0.0F}, {0.15F, 0.125F}, {0.2F, 0.5F}, {0.25F, 0.875F}, {0.3F, 1.0F}, {0.5F, 1.0F},
    };
    for (const auto& [x, expected] : values) {
        EXPECT_NEAR(step.value(x), expected, 1e-5) << x;
    }
    // The grey weight falls with the largest pairwise difference of the triple, in percent.
    EXPECT_EQ(step.grey_weight({50.0F, 50.0F, 50.0F}), 1.0F);
    EXPECT_NEAR(step.grey_weight({50.0F, 65.0F, 50.0F}), 0.875F, 1e-5);
    // The largest difference is 20, between the first and last values, which lands on the centre;
    // neighbours differ by only 10.
    EXPECT_NEAR(step.grey_weight({40.0F, 50.0F, 60.0F}), 0.5F, 1e-5);
    EXPECT_EQ(step.grey_weight({0.0F, 40.0F, 0.0F}), 0.0F);
}

TEST(SmoothStep, SetKeepsTheStepInsideZeroToOne)
{
    struct Case {
        float centre;
        float width;
        float exponent;
        float lower;
        float upper;
        float exponent_after;
    };
    const std::vector<Case> cases = {
        {5.0F, 10.0F, 0.5F, 0.0F, 0.1F, 1.0F},    // narrowed to the centre; exponent at least 1
        {99.5F, 10.0F, 3.0F, 0.98F, 1.0F, 3.0F},  // centre capped at 0.99, narrowed to the top
        {50.0F, 0.0F, 1.0F, 0.49F, 0.51F, 1.0F},  // width at least 1 %
        {1.0F, 50.0F, 2.0F, 0.0F, 0.02F, 2.0F},   // the smallest centre that keeps the step on
    };
    for (const Case& c : cases) {
        Smooth_step step;
        step.set(c.centre, c.width, c.exponent);
        EXPECT_NEAR(step.lower, c.lower, 1e-6) << c.centre;
        EXPECT_NEAR(step.upper, c.upper, 1e-6) << c.centre;
        EXPECT_EQ(step.exponent, c.exponent_after) << c.centre;
        // The bounds must hold exactly, which the tolerance above would not show.
        EXPECT_GE(step.lower, 0.0F);
        EXPECT_LE(step.upper, 1.0F);
    }
}

TEST(SmoothStep, OffStepWeighsEveryTripleOne)
{
    Smooth_step fresh;
    EXPECT_EQ(fresh.centre, -1.0F);
    EXPECT_EQ(fresh.grey_weight({0.0F, 100.0F, 0.0F}), 1.0F);

    Smooth_step step;
    // 0.5 % is 0.005, under the 0.01 limit, so set itself turns the step off. The triple's spread
    // of 100 would weigh 0 if the step were on, as the next set shows.
    step.set(0.5F, 10.0F, 2.0F);
    EXPECT_EQ(step.centre, -1.0F);
    EXPECT_EQ(step.grey_weight({0.0F, 100.0F, 0.0F}), 1.0F);

    step.set(20.0F, 10.0F, 2.0F);
    EXPECT_EQ(step.grey_weight({0.0F, 100.0F, 0.0F}), 0.0F);
    step.disable();
    EXPECT_EQ(step.grey_weight({0.0F, 100.0F, 0.0F}), 1.0F);
}

}  // namespace

/*
 * Compares the degree-based trigonometric functions with known values, forward functions first and
 * inverses after. Exact comparison is kept for results that must come out without rounding residue
 * or as one particular float; the rest allow a few units of float rounding.
 */
#include "color/colorimetry/degree_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(DegreeTrig, RightAnglesAreExact)
{
    // Converting 90 degrees to radians rounds pi / 2, so a plain cosine would leave a tiny
    // non-zero residue and fail here.
    EXPECT_EQ(mat_cos_deg(90.0F), 0.0F);
    EXPECT_EQ(mat_cos_deg(180.0F), -1.0F);
    EXPECT_EQ(mat_cos_deg(270.0F), 0.0F);
    EXPECT_EQ(mat_cos_deg(0.0F), 1.0F);
    EXPECT_EQ(mat_sin_deg(90.0F), 1.0F);
    EXPECT_EQ(mat_sin_deg(180.0F), 0.0F);
    EXPECT_EQ(mat_sin_deg(270.0F), -1.0F);
    EXPECT_EQ(mat_sin_deg(0.0F), 0.0F);
}

TEST(DegreeTrig, OtherAngles)
{
    struct Case {
        float degrees;
        double sin;
        double cos;
        double tan;
    };
    // The last two angles equal -28 and 25 degrees, and -60 covers a negative argument.
    const std::vector<Case> cases = {
        {30.0F, 0.5, 0.8660254038, 0.5773502692},
        {45.0F, 0.7071067812, 0.7071067812, 1.0},
        {135.0F, 0.7071067812, -0.7071067812, -1.0},
        {-60.0F, -0.8660254038, 0.5, -1.7320508076},
        {332.0F, -0.4694715628, 0.8829475929, -0.5317094317},
        {385.0F, 0.4226182617, 0.9063077870, 0.4663076582},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(mat_sin_deg(c.degrees), c.sin, 1e-7) << c.degrees;
        EXPECT_NEAR(mat_cos_deg(c.degrees), c.cos, 1e-7) << c.degrees;
        // Tangents above 1 in magnitude have coarser float spacing, hence the wider tolerance.
        EXPECT_NEAR(mat_tan_deg(c.degrees), c.tan, 2e-7) << c.degrees;
    }
}

TEST(DegreeTrig, InverseFunctionsInDegrees)
{
    EXPECT_FLOAT_EQ(mat_acos_deg(-1.0F), 180.0F);
    EXPECT_FLOAT_EQ(mat_acos_deg(0.5F), 60.0F);
    EXPECT_EQ(mat_acos_deg(1.0F), 0.0F);
    // An argument outside -1..1 yields NaN and is not clamped.
    EXPECT_TRUE(std::isnan(mat_acos_deg(1.5F)));
    EXPECT_FLOAT_EQ(mat_atan_deg(1.0F), 45.0F);
    EXPECT_FLOAT_EQ(mat_atan_deg(-1.0F), -45.0F);
    // atan2 in every quadrant and on the axes, -180..180.
    EXPECT_FLOAT_EQ(mat_atan2_deg(1.0F, 1.0F), 45.0F);
    // The first argument is y, the second x.
    EXPECT_FLOAT_EQ(mat_atan2_deg(1.0F, -1.0F), 135.0F);
    EXPECT_FLOAT_EQ(mat_atan2_deg(-1.0F, -1.0F), -135.0F);
    EXPECT_FLOAT_EQ(mat_atan2_deg(-1.0F, 1.0F), -45.0F);
    EXPECT_FLOAT_EQ(mat_atan2_deg(0.0F, -1.0F), 180.0F);
    EXPECT_FLOAT_EQ(mat_atan2_deg(1.0F, 0.0F), 90.0F);
    EXPECT_EQ(mat_atan2_deg(0.0F, 0.0F), 0.0F);
    // Radians, rounded to float.
    EXPECT_EQ(mat_acos_f(-1.0F), 3.14159274F);
    EXPECT_EQ(mat_atan_f(1.0F), 0.785398185F);
}

}  // namespace

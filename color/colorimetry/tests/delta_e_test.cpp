/*
 * Checks the colour-difference formulas against published pairs, an independent double-precision
 * engine and reference values worked out beforehand. Tests on real and random colours cover the
 * general case; pairs differing in lightness alone, equal colours and swapped operands isolate
 * single terms, symmetry and sign. Further tests tie the combined report to the separate functions
 * and pin the branch limits of the CMC weights. Tolerances follow the source of each expected
 * value: exact equality where the same computation is repeated, a few float roundings or the
 * published decimals elsewhere.
 */
#include "color/colorimetry/delta_e.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "color/colorimetry/cie_internal.h"
#include "color/colorimetry/degree_trig.h"

namespace {

// The expected value is kept in double, so the comparison adds no rounding of its own to the four
// published decimals.
struct Pair {
    Float3 first;
    Float3 second;
    double expected;
};

// The 34 CIEDE2000 test pairs of Sharma, Wu and Dalal (2005), published to four decimals. They take in
// the neutral case, hue angles on either side of 0 and 180 degrees, the mean-hue rules and real colour
// pairs with lightness differences (25 to 34).
const std::vector<Pair> sharma_pairs = {
    {{50.0000F, 2.6772F, -79.7751F}, {50.0000F, 0.0000F, -82.7485F}, 2.0425},
    {{50.0000F, 3.1571F, -77.2803F}, {50.0000F, 0.0000F, -82.7485F}, 2.8615},
    {{50.0000F, 2.8361F, -74.0200F}, {50.0000F, 0.0000F, -82.7485F}, 3.4412},
    {{50.0000F, -1.3802F, -84.2814F}, {50.0000F, 0.0000F, -82.7485F}, 1.0000},
    {{50.0000F, -1.1848F, -84.8006F}, {50.0000F, 0.0000F, -82.7485F}, 1.0000},
    {{50.0000F, -0.9009F, -85.5211F}, {50.0000F, 0.0000F, -82.7485F}, 1.0000},
    {{50.0000F, 0.0000F, 0.0000F}, {50.0000F, -1.0000F, 2.0000F}, 2.3669},
    {{50.0000F, -1.0000F, 2.0000F}, {50.0000F, 0.0000F, 0.0000F}, 2.3669},
    {{50.0000F, 2.4900F, -0.0010F}, {50.0000F, -2.4900F, 0.0009F}, 7.1792},
    {{50.0000F, 2.4900F, -0.0010F}, {50.0000F, -2.4900F, 0.0010F}, 7.1792},
    {{50.0000F, 2.4900F, -0.0010F}, {50.0000F, -2.4900F, 0.0011F}, 7.2195},
    {{50.0000F, 2.4900F, -0.0010F}, {50.0000F, -2.4900F, 0.0012F}, 7.2195},
    {{50.0000F, -0.0010F, 2.4900F}, {50.0000F, 0.0009F, -2.4900F}, 4.8045},
    {{50.0000F, -0.0010F, 2.4900F}, {50.0000F, 0.0010F, -2.4900F}, 4.8045},
    {{50.0000F, -0.0010F, 2.4900F}, {50.0000F, 0.0011F, -2.4900F}, 4.7461},
    {{50.0000F, 2.5000F, 0.0000F}, {50.0000F, 0.0000F, -2.5000F}, 4.3065},
    {{50.0000F, 2.5000F, 0.0000F}, {73.0000F, 25.0000F, -18.0000F}, 27.1492},
    {{50.0000F, 2.5000F, 0.0000F}, {61.0000F, -5.0000F, 29.0000F}, 22.8977},
    {{50.0000F, 2.5000F, 0.0000F}, {56.0000F, -27.0000F, -3.0000F}, 31.9030},
    {{50.0000F, 2.5000F, 0.0000F}, {58.0000F, 24.0000F, 15.0000F}, 19.4535},
    {{50.0000F, 2.5000F, 0.0000F}, {50.0000F, 3.1736F, 0.5854F}, 1.0000},
    {{50.0000F, 2.5000F, 0.0000F}, {50.0000F, 3.2972F, 0.0000F}, 1.0000},
    {{50.0000F, 2.5000F, 0.0000F}, {50.0000F, 1.8634F, 0.5757F}, 1.0000},
    {{50.0000F, 2.5000F, 0.0000F}, {50.0000F, 3.2592F, 0.3350F}, 1.0000},
    {{60.2574F, -34.0099F, 36.2677F}, {60.4626F, -34.1751F, 39.4387F}, 1.2644},
    {{63.0109F, -31.0961F, -5.8663F}, {62.8187F, -29.7946F, -4.0864F}, 1.2630},
    {{61.2901F, 3.7196F, -5.3901F}, {61.4292F, 2.2480F, -4.9620F}, 1.8731},
    {{35.0831F, -44.1164F, 3.7933F}, {35.0232F, -40.0716F, 1.5901F}, 1.8645},
    {{22.7233F, 20.0904F, -46.6940F}, {23.0331F, 14.9730F, -42.5619F}, 2.0373},
    {{36.4612F, 47.8580F, 18.3852F}, {36.2715F, 50.5065F, 21.2231F}, 1.4146},
    {{90.8027F, -2.0831F, 1.4410F}, {91.1528F, -1.6435F, 0.0447F}, 1.4441},
    {{90.9257F, -0.5406F, -0.9208F}, {88.6381F, -0.8985F, -0.7239F}, 1.5381},
    {{6.7747F, -0.2908F, -2.4247F}, {5.8714F, -0.0985F, -2.2286F}, 0.6377},
    {{2.0776F, 0.0795F, -1.1350F}, {0.9033F, -0.0636F, -0.5514F}, 0.9082},
};

// Half a unit of the fourth decimal, plus what float inputs and results add.
constexpr double four_decimals = 0.5e-4 + 2e-5;

// CIEDE2000 is symmetric, so each pair must give the published value both ways. Swapping also
// sends the hue difference through the opposite sign of its wrap-around rules.
TEST(DeltaE2000, SharmaWuDalalPairsInBothOrders)
{
    for (std::size_t i = 0; i < sharma_pairs.size(); ++i) {
        const Pair& p = sharma_pairs[i];
        // Counts from 1, to agree with the numbering of the published table.
        SCOPED_TRACE(testing::Message() << "pair " << i + 1);
        EXPECT_NEAR(cie_delta_e2000_plain(p.first, p.second), p.expected, four_decimals);
        EXPECT_NEAR(cie_delta_e2000_plain(p.second, p.first), p.expected, four_decimals);
        // With all three weights at 1 the weighted form must give the very same float as the plain
        // one, not just a close value.
        EXPECT_EQ(cie_delta_e2000_weighted(p.first, p.second, 1.0F, 1.0F, 1.0F),
                  cie_delta_e2000_plain(p.first, p.second));
    }
}

// Over the whole Lab range, against the ICC engine the library links, which computes in double: the
// single-precision inputs and constants must not move the result beyond float rounding.
TEST(DeltaE2000, AgreesWithTheIccEngineOverTheLabRange)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other values under another one.
    std::mt19937 random(34U);
    std::uniform_real_distribution<float> lightness(0.0F, 100.0F);
    std::uniform_real_distribution<float> axis(-128.0F, 127.0F);
    for (int i = 0; i < 20000; ++i) {
        // Every fourth pair is close, where the hue terms dominate.
        const Float3 first{lightness(random), axis(random), axis(random)};
        // The close pairs lie sqrt(0.25 + 1 + 2.25) = 1.87 apart in 1976 terms. The offset may
        // step just outside the ranges above, for instance to a lightness of 100.5, which both
        // implementations accept.
        const Float3 second = i % 4 == 0 ? Float3{first.x + 0.5F, first.y - 1.0F, first.z + 1.5F}
                                         : Float3{lightness(random), axis(random), axis(random)};
        // Widening float to double is exact, so both sides start from the same colour and only the
        // arithmetic differs.
        const cmsCIELab lab1{first.x, first.y, first.z};
        const cmsCIELab lab2{second.x, second.y, second.z};
        const double expected = cmsCIE2000DeltaE(&lab1, &lab2, 1.0, 1.0, 1.0);
        // The bound has an absolute part for near-zero results and a relative part for large ones:
        // at an expected 50 it is 1e-5 + 1e-4. The assertion ends the test at the first bad pair
        // instead of reporting thousands.
        ASSERT_NEAR(cie_delta_e2000_plain(first, second), expected, 1e-5 + 2e-6 * expected)
            << first.x << " " << first.y << " " << first.z << " / " << second.x << " " << second.y << " " << second.z;
    }
}

// Published worked examples with large differences (the colour-science package's documentation pairs),
// where a wrong weighting or a swapped operand shows in the leading digits. Lightness is equal, so the
// lightness weights do not enter.
struct Large_pair {
    Float3 first;
    Float3 second;
    double de76;
    double de94;
    double de2000;
    double cmc;  // l:c 2:1 and 1:1 agree without a lightness difference
};

TEST(DeltaE, PublishedLargeDifferences)
{
    // The b of 272 is far beyond the usual -128 to 127, so the formulas must not clamp their
    // input. For the second case the 1976 value comes from da = 52.48 and db = 4.22: sqrt(2754.16
    // + 17.85) = 52.65.
    const Float3 reference{100.0F, 21.57210357F, 272.22819350F};
    const std::vector<Large_pair> cases = {
        {reference,
         {100.0F, 426.67945353F, 72.39590835F},
         451.7133019736,
         83.7792255009,
         94.0356490267,
         172.7047712866},
        {reference, {100.0F, 74.05216981F, 276.45318193F}, 52.6498611564, 10.0539319546, 14.8790641937, 20.5973271674},
        {reference, {100.0F, 8.32281957F, -73.58297716F}, 346.0648917179, 57.5354537067, 68.2311125106, 121.7184147912},
    };
    for (const Large_pair& c : cases) {
        // Relative, as the expected values run from about 10 to 450: it allows 2e-5 for 10.05 and
        // 9e-4 for 451.7.
        const auto near = [](double expected) { return expected * 2e-6; };
        EXPECT_NEAR(cie_delta_e76(c.first, c.second), c.de76, near(c.de76));
        EXPECT_NEAR(cie_delta_e94(c.first, c.second), c.de94, near(c.de94));
        EXPECT_NEAR(cie_delta_e2000_plain(c.first, c.second), c.de2000, near(c.de2000));
        EXPECT_NEAR(cie_delta_e_cmc_21(c.first, c.second), c.cmc, near(c.cmc));
        // The l factor divides only the lightness difference, which is zero here, so both CMC
        // forms share one expected value.
        EXPECT_NEAR(cie_delta_e_cmc_11(c.first, c.second), c.cmc, near(c.cmc));
    }
}

// The real colour pairs of the Sharma set with lightness, chroma and hue differences together, against
// the textbook formulas evaluated in double precision.
struct Mixed_pair {
    Float3 first;
    Float3 second;
    double de94;
    double de96;
    double cmc_11;
    double cmc_21;
    double de2000_211;
    // Expected from cie_delta_e2000_hue_first: lightness divided by 2, chroma by 4, hue by 1.
    double de2000_241;
};

TEST(DeltaE, WeightedFormulasOnRealColourPairs)
{
    // The eighth case differs mostly in lightness (2.29), so l = 2 brings CMC from 1.70 down to
    // 0.99; in the first, with 0.2, the two forms differ by less than 0.01. In the fifth, blue,
    // case the 2:4:1 value (2.33) is above the 2:1:1 one (2.03): the rotation term is negative
    // there, and dividing chroma by 4 weakens that reduction as well.
    const std::vector<Mixed_pair> cases = {
        {{60.2574F, -34.0099F, 36.2677F},
         {60.4626F, -34.1751F, 39.4387F},
         1.390995,
         1.672513,
         1.428230,
         1.420486,
         1.254819,
         1.024624},
        {{63.0109F, -31.0961F, -5.8663F},
         {62.8187F, -29.7946F, -4.0864F},
         1.248089,
         1.180168,
         1.254814,
         1.247404,
         1.255098,
         1.079695},
        {{61.2901F, 3.7196F, -5.3901F},
         {61.4292F, 2.2480F, -4.9620F},
         1.297958,
         0.820466,
         1.768381,
         1.765559,
         1.870182,
         1.348978},
        {{35.0831F, -44.1164F, 3.7933F},
         {35.0232F, -40.0716F, 1.5901F},
         1.820451,
         2.351296,
         2.025834,
         2.024991,
         1.864006,
         1.233545},
        {{22.7233F, 20.0904F, -46.6940F},
         {23.0331F, 14.9730F, -42.5619F},
         2.556133,
         3.396165,
         3.086955,
         3.060441,
         2.028243,
         2.333667},
        {{36.4612F, 47.8580F, 18.3852F},
         {36.2715F, 50.5065F, 21.2231F},
         1.424913,
         1.990367,
         1.748935,
         1.739572,
         1.407874,
         0.985542},
        {{90.8027F, -2.0831F, 1.4410F},
         {91.1528F, -1.6435F, 0.0447F},
         1.419453,
         0.858854,
         1.900952,
         1.889083,
         1.431814,
         1.164197},
        {{90.9257F, -0.5406F, -0.9208F},
         {88.6381F, -0.8985F, -0.7239F},
         2.322569,
         2.298734,
         1.702581,
         0.990070,
         0.905068,
         0.861912},
        {{6.7747F, -0.2908F, -2.4247F},
         {5.8714F, -0.0985F, -2.2286F},
         0.938533,
         0.914667,
         1.803172,
         0.952801,
         0.427074,
         0.376519},
        {{2.0776F, 0.0795F, -1.1350F},
         {0.9033F, -0.0636F, -0.5514F},
         1.306545,
         1.212645,
         2.449344,
         1.427773,
         0.690757,
         0.427690},
    };
    // The expected values carry six decimals, so their own rounding takes up at most 5e-7 and the
    // rest is left to single precision.
    constexpr double tolerance = 2e-5;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Mixed_pair& c = cases[i];
        // Counts from 0 within this list: case 0 is pair 25 of the Sharma set, case 9 is pair 34.
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_NEAR(cie_delta_e94(c.first, c.second), c.de94, tolerance);
        EXPECT_NEAR(cie_delta_e96(c.first, c.second), c.de96, tolerance);
        EXPECT_NEAR(cie_delta_e_cmc_11(c.first, c.second), c.cmc_11, tolerance);
        EXPECT_NEAR(cie_delta_e_cmc_21(c.first, c.second), c.cmc_21, tolerance);
        EXPECT_NEAR(cie_delta_e2000_211(c.first, c.second), c.de2000_211, tolerance);
        EXPECT_NEAR(cie_delta_e2000_hue_first(c.first, c.second), c.de2000_241, tolerance);
    }
}

// Pairs that differ in lightness only. The 1976-based formulas give |dL|; CIEDE2000 divides by kL SL
// with SL from the mean lightness; CMC by l SL with SL from the reference's lightness (0.511 below 16).
struct Lightness_pair {
    Float3 first;
    Float3 second;
    double de2000;
    // The 2:1 value is not stored, because without chroma and hue differences it is half of this
    // one.
    double cmc_11;
};

TEST(DeltaE, LightnessDifferences)
{
    // First row: the mean lightness is 55, so SL = 1 + 0.015 * 25 / sqrt(20 + 25) = 1.0559 and 10
    // / 1.0559 = 9.4706. CMC takes SL = 0.040975 * 50 / (1 + 0.01765 * 50) = 1.0883 from the first
    // colour, giving 9.1885. The fifth row repeats both results with chroma added, since equal
    // chroma and hue must not contribute.
    const std::vector<Lightness_pair> cases = {
        {{50.0F, 0.0F, 0.0F}, {60.0F, 0.0F, 0.0F}, 9.470578564, 9.188529591},
        {{90.0F, 0.0F, 0.0F}, {80.0F, 0.0F, 0.0F}, 6.575633336, 7.019185140},
        {{10.0F, 0.0F, 0.0F}, {12.0F, 0.0F, 0.0F}, 1.264869037, 3.913894325},
        {{16.0F, 0.0F, 0.0F}, {17.0F, 0.0F, 0.0F}, 0.667520487, 1.956070775},
        {{50.0F, 20.0F, -30.0F}, {40.0F, 20.0F, -30.0F}, 9.470578564, 9.188529591},
        {{30.0F, -40.0F, 10.0F}, {35.0F, -40.0F, 10.0F}, 3.986202058, 6.221273134},
    };
    constexpr double tolerance = 1e-5;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Lightness_pair& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        // The report's lightness difference is signed, but these results are distances, so rows
        // that get darker need the absolute value.
        const double dl = std::fabs(static_cast<double>(c.second.x - c.first.x));
        EXPECT_FLOAT_EQ(cie_delta_e76(c.first, c.second), static_cast<float>(dl));
        EXPECT_FLOAT_EQ(cie_delta_e94(c.first, c.second), static_cast<float>(dl));
        EXPECT_FLOAT_EQ(cie_delta_e96(c.first, c.second), static_cast<float>(dl));
        EXPECT_NEAR(cie_delta_e2000_plain(c.first, c.second), c.de2000, tolerance);
        // Both variants use kL = 2. With lightness as the only remaining term, that halves the
        // whole result; with a chroma or hue difference it would not.
        EXPECT_NEAR(cie_delta_e2000_211(c.first, c.second), c.de2000 / 2.0, tolerance);
        EXPECT_NEAR(cie_delta_e2000_hue_first(c.first, c.second), c.de2000 / 2.0, tolerance);
        EXPECT_NEAR(cie_delta_e_cmc_11(c.first, c.second), c.cmc_11, tolerance);
        EXPECT_NEAR(cie_delta_e_cmc_21(c.first, c.second), c.cmc_11 / 2.0, tolerance);
    }
}

TEST(DeltaE, CmcLightnessWeightSwitchesBelowSixteen)
{
    // At L1 = 16 the ratio form gives SL = 0.51123; just below, the constant 0.511.
    const float below = std::nextafter(16.0F, 0.0F);
    const float at = cie_delta_e_cmc_11({16.0F, 0.0F, 0.0F}, {17.0F, 0.0F, 0.0F});
    const float under = cie_delta_e_cmc_11({below, 0.0F, 0.0F}, {17.0F, 0.0F, 0.0F});
    // 0.6556 / 1.2824 = 0.51123, hence 1.95607, while the constant 0.511 would give 1.95695. The
    // gap of about 9e-4 is far wider than the tolerance, so taking the wrong branch fails.
    EXPECT_NEAR(at, 1.0 / (0.040975 * 16.0 / (1.0 + 0.01765 * 16.0)), 1e-5);
    EXPECT_NEAR(under, static_cast<double>(17.0F - below) / 0.511, 1e-5);
}

TEST(DeltaE, SwappingTheColours)
{
    const Float3 a{60.2574F, -34.0099F, 36.2677F};
    const Float3 b{55.0F, -20.0F, 45.0F};
    // Swapping must not change a single bit here, whereas CIEDE2000 below is allowed a rounding
    // difference.
    EXPECT_EQ(cie_delta_e76(a, b), cie_delta_e76(b, a));
    EXPECT_EQ(cie_delta_e96(a, b), cie_delta_e96(b, a));
    EXPECT_NEAR(cie_delta_e2000_plain(a, b), cie_delta_e2000_plain(b, a), 1e-6);
    // The reference's chroma and hue weight these, so the order matters.
    EXPECT_GT(std::fabs(cie_delta_e94(a, b) - cie_delta_e94(b, a)), 1e-3F);
    EXPECT_GT(std::fabs(cie_delta_e_cmc_21(a, b) - cie_delta_e_cmc_21(b, a)), 1e-3F);
    EXPECT_GT(std::fabs(cie_delta_e_cmc_11(a, b) - cie_delta_e_cmc_11(b, a)), 1e-3F);

    Delta_e_report forward;
    Delta_e_report backward;
    cie_delta_e_report(a, b, &forward);
    cie_delta_e_report(b, a, &backward);
    // These slots are second minus first, and float subtraction negates exactly when its operands
    // change places, so no tolerance is needed.
    for (const std::size_t slot : {cie_report_dl, cie_report_da, cie_report_db, cie_report_dc, cie_report_dh}) {
        EXPECT_EQ(forward.values[slot], -backward.values[slot]) << "slot " << slot;
    }
}

TEST(DeltaE, SignedHueDifferenceFollowsTheHueAngle)
{
    // From 0 to 90 degrees at chroma 10: the hue difference is the whole difference, counter-clockwise.
    const Float3 red{50.0F, 10.0F, 0.0F};
    const Float3 yellow{50.0F, 0.0F, 10.0F};
    // Lightness and chroma are equal and dE^2 = 100 + 100, so all of sqrt(200) = 14.14 is hue. The
    // sign is positive when the hue angle grows from the first colour to the second.
    EXPECT_NEAR(cie_delta_h_signed(red, yellow), std::sqrt(200.0), 1e-5);
    EXPECT_NEAR(cie_delta_h_signed(yellow, red), -std::sqrt(200.0), 1e-5);
    // A pure chroma difference has none, even where rounding makes dE^2 - dL^2 - dC^2 negative.
    EXPECT_EQ(cie_delta_h_signed({50.0F, 3.0F, 4.0F}, {50.0F, 6.0F, 8.0F}), 0.0F);
    // The second colour is the first tripled, but these decimals are not exact in float. A square
    // root of a slightly negative remainder would be NaN, which fails the comparison with 0.
    EXPECT_EQ(cie_delta_h_signed({50.0F, 0.1F, 0.7F}, {50.0F, 0.3F, 2.1F}), 0.0F);
}

TEST(DeltaE, IdenticalColoursGiveZeroEverywhere)
{
    // A neutral without a defined hue, a saturated colour, and a dark one below the CMC limit of
    // 16. A division by zero chroma would show up as NaN.
    for (const Float3& lab : {Float3{50.0F, 0.0F, 0.0F}, Float3{35.0F, -44.1F, 3.79F}, Float3{5.0F, 0.3F, -2.0F}}) {
        Delta_e_report report;
        cie_delta_e_report(lab, lab, &report);
        for (std::size_t i = 0; i < cie_report_size; ++i) {
            EXPECT_EQ(report.values[i], 0.0F) << "slot " << i;
        }
        // The hue-first variant has no slot in the report, so it is checked on its own.
        EXPECT_EQ(cie_delta_e2000_hue_first(lab, lab), 0.0F);
    }
}

TEST(DeltaE, ReportGathersTheFormulasInOrder)
{
    // By hand: dL^2 = 10.8, dC^2 = 17.8 and dH^2 = 109.8 add up to dE76^2 = 138.4, the identity
    // checked at the end.
    const Float3 first{61.2901F, 3.7196F, -5.3901F};
    const Float3 second{58.0F, 10.0F, 4.0F};
    Delta_e_report report;
    cie_delta_e_report(first, second, &report);
    const auto& v = report.values;
    // Differences are second minus first, so a darker second colour gives a negative dL, here
    // -3.29. Values recomputed in the test may differ by a few units in the last place; slots
    // filled by a formula must equal a direct call exactly.
    EXPECT_FLOAT_EQ(v[cie_report_dl], 58.0F - 61.2901F);
    EXPECT_FLOAT_EQ(v[cie_report_da], 10.0F - 3.7196F);
    EXPECT_FLOAT_EQ(v[cie_report_db], 4.0F + 5.3901F);
    EXPECT_EQ(v[cie_report_de76], cie_delta_e76(first, second));
    EXPECT_FLOAT_EQ(v[cie_report_dc], cie_chroma(10.0F, 4.0F) - cie_chroma(3.7196F, -5.3901F));
    EXPECT_EQ(v[cie_report_dh], cie_delta_h_signed(first, second));
    EXPECT_EQ(v[cie_report_de94], cie_delta_e94(first, second));
    EXPECT_EQ(v[cie_report_de96], cie_delta_e96(first, second));
    EXPECT_EQ(v[cie_report_de2000], cie_delta_e2000_plain(first, second));
    EXPECT_EQ(v[cie_report_cmc_11], cie_delta_e_cmc_11(first, second));
    EXPECT_EQ(v[cie_report_cmc_21], cie_delta_e_cmc_21(first, second));
    EXPECT_EQ(v[cie_report_de2000_211], cie_delta_e2000_211(first, second));
    EXPECT_FLOAT_EQ(v[cie_report_dab], std::hypot(v[cie_report_da], v[cie_report_db]));
    EXPECT_EQ(v[cie_report_dab], cie_delta_ab(first, second));
    // The parts add up: dE76^2 = dL^2 + dC^2 + dH^2 and dab^2 = dC^2 + dH^2.
    EXPECT_NEAR(v[cie_report_de76] * v[cie_report_de76],
                v[cie_report_dl] * v[cie_report_dl] + v[cie_report_dc] * v[cie_report_dc] +
                    v[cie_report_dh] * v[cie_report_dh],
                1e-3);
}

// T switches branches at 164 and 345 degrees, both inclusive; a negative hue (atan2 gives -180..180)
// is brought into 0..360 first.
TEST(DeltaECmc, HueWeightBranchBoundariesAreInclusive)
{
    // Applies from 164 to 345 degrees; the other expression covers the rest of the circle.
    const auto upper = [](float h) { return 0.56F + std::fabs(0.2F * mat_cos_deg(h + 168.0F)); };
    const auto lower = [](float h) { return 0.36F + std::fabs(0.4F * mat_cos_deg(h + 35.0F)); };
    // The nearest floats outside the range. At 164 the two expressions give 0.7366 and 0.7382, at
    // 345 they give 0.7382 and 0.7359, so a loose tolerance would hide a wrong branch.
    const float below_164 = std::nextafter(164.0F, 0.0F);
    const float above_345 = std::nextafter(345.0F, 360.0F);
    // -10 becomes 350, past the upper limit, and -100 becomes 260, inside the range. Without the
    // wrap -100 would fall below 164 and take the lower expression.
    const std::vector<std::pair<float, float>> cases = {
        {164.0F, upper(164.0F)}, {345.0F, upper(345.0F)},  {below_164, lower(below_164)},
        {-10.0F, lower(350.0F)}, {-100.0F, upper(260.0F)}, {above_345, lower(above_345)},
    };
    for (const auto& [hue, expected] : cases) {
        EXPECT_EQ(cie_detail::cmc_hue_weight(hue), expected) << "hue " << hue;
    }
}

}  // namespace

// CInkLimit: the corner model built from limits or corner values, its multilinear interpolation and
// clamps, the parameter block; and the plain total limiter.
#include "color/calib/ink_limit.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using Cmyk = std::array<float, 4>;

Cmyk limited(const CInkLimit& limit, const Cmyk& in)
{
    Cmyk out{};
    limit.Apply(in.data(), out.data());
    return out;
}

// Text for failure messages; the channels come in the order in which Apply takes them.
std::string show(const Cmyk& v)
{
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " + std::to_string(v[3]);
}

TEST(InkLimit, DefaultsReturnTheInput)
{
    // Without any setting each corner gives its inks in full, and interpolating between such
    // corners returns the input itself.
    const CInkLimit limit;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> percent(0.0F, 100.0F);
    for (int k = 0; k < 2000; ++k) {
        const Cmyk in{percent(random), percent(random), percent(random), percent(random)};
        const Cmyk out = limited(limit, in);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], in[i], 1e-4) << show(in);
        }
    }
}

TEST(InkLimit, LimitsShapeTheCornersAndInterpolateBetweenThem)
{
    struct Case {
        const char* what;
        // These follow the argument order of SetLimits. All five are floats, so a swapped pair
        // would compile without a word.
        float total, three, two, one, black;
        Cmyk in;
        Cmyk expected;
    };
    // A black share of -1 means none is set, and the four inks split the total evenly. With a
    // share of 100 % black keeps 100 and the colours get 200 / 3 each. With a share of 0 the
    // colours cannot take more than 300 of the 320, so black still receives the other 20. At half
    // inks the loss is 25 × 0.5⁴ = 1.5625, which gives 48.4375.
    const Case cases[] = {
        {"total 300: the four-ink corner shares it", 300, 300, 200, 100, -1, {100, 100, 100, 100}, {75, 75, 75, 75}},
        {"total 300 keeps three inks at 300", 300, 300, 200, 100, -1, {100, 100, 100, 0}, {100, 100, 100, 0}},
        // Multilinear: each ink loses a quarter of the product of all four.
        {"total 300 between corners",
         300,
         300,
         200,
         100,
         -1,
         {50, 50, 50, 50},
         {48.4375F, 48.4375F, 48.4375F, 48.4375F}},
        {"black share 100 %", 300, 300, 200, 100, 100, {100, 100, 100, 100}, {66.666664F, 66.666664F, 66.666664F, 100}},
        {"black share 0: the colours held at full ink",
         320,
         300,
         200,
         100,
         0,
         {100, 100, 100, 100},
         {100, 100, 100, 20}},
        {"a total above 400 acts as 400", 500, 300, 200, 100, -1, {100, 100, 100, 100}, {100, 100, 100, 100}},
        {"negative limits act as 0", -10, -10, -10, -10, -1, {100, 40, 100, 100}, {0, 0, 0, 0}},
        {"two-ink limit 150", 400, 300, 150, 100, -1, {100, 0, 100, 0}, {75, 0, 75, 0}},
        {"one-ink limit 60", 400, 300, 200, 60, -1, {50, 0, 0, 0}, {30, 0, 0, 0}},
        {"results held within 0..100", 400, 300, 200, 100, -1, {150, -20, 0, 0}, {100, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CInkLimit limit;
        limit.SetLimits(c.total, c.three, c.two, c.one, c.black);
        const Cmyk out = limited(limit, c.in);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 2e-4) << c.what << ": " << show(out);
        }
    }
}

TEST(InkLimit, SetLimitsScalesByTheSinglePrecisionPercent)
{
    CInkLimit limit;
    limit.SetLimits(320.0F, 300.0F, 200.0F, 100.0F, 30.0F);
    // The single-precision 0.01 is slightly below 0.01, so 320 becomes about 3.19999993 and not
    // 3.2. The comparison is exact, so a change to the double constant would fail here. The black
    // share uses the double constant.
    EXPECT_EQ(limit.GetTotal(), 320.0 * static_cast<double>(0.01F));
    EXPECT_EQ(limit.GetBlackShare(), 30.0 * 0.01);
}

TEST(InkLimit, ParameterBlockRoundTripsWithClamps)
{
    // Each group has its own ceiling: value 0 is held at 400 and values 5 to 10 at 200, while 1 to
    // 4 pass at 250. The last limit, value 15, may be negative.
    Ink_limit_params p{};
    p[0] = 500;  // total above 400
    for (int k = 1; k <= 4; ++k) {
        p[static_cast<std::size_t>(k)] = 250;
    }
    for (int k = 5; k <= 10; ++k) {
        p[static_cast<std::size_t>(k)] = 210;  // above 200
    }
    for (int k = 11; k <= 14; ++k) {
        p[static_cast<std::size_t>(k)] = static_cast<float>(k * 5);
    }
    // Replaces the 65 from the loop, so the result has a 0 between 60 and 70.
    p[13] = -5;   // below 0
    // A negative share acts as a flag, so it has to come back as -50; clamping it to 0 would turn
    // it into a real share of nothing.
    p[15] = -50;  // no black share: stays negative
    CInkLimit limit;
    limit.SetParameters(p);
    Ink_limit_params back{};
    // Filling with 7 first makes a value that GetParameters skips stand out, above all in the
    // corner part, which must be written as 0.
    back.fill(7.0F);
    limit.GetParameters(back);
    const float expected[16] = {400, 250, 250, 250, 250, 200, 200, 200, 200, 200, 200, 55, 60, 0, 70, -50};
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(back[static_cast<std::size_t>(k)], expected[k]) << "value " << k;
    }
    for (std::size_t k = ink_limit_corner_first; k < ink_limit_param_count; ++k) {
        EXPECT_EQ(back[k], 0.0F) << "value " << k;
    }
    // Only the upper end of the share is clamped, and a second SetParameters replaces the first.
    p[15] = 150;  // black share above 100 %
    limit.SetParameters(p);
    limit.GetParameters(back);
    EXPECT_FLOAT_EQ(back[15], 100.0F);
}

TEST(InkLimit, OneNonZeroCornerValueMakesTheCornersDefineTheModel)
{
    Ink_limit_params p{};
    CInkLimit defaults;
    // Starts from valid limits, so the zeros found below come from the corner values and not from
    // missing limits.
    defaults.GetParameters(p);
    // Yellow at the four-ink corner (ink 0, position 7): 50 %; every other corner value 0.
    p[ink_limit_corner_first + 7] = 50.0F;
    // Corner values are in percent and indexed as 8 × ink + position. A single non-zero one
    // switches the whole model over, and the limits no longer shape it.
    CInkLimit limit;
    limit.SetParameters(p);
    const Cmyk full = limited(limit, {100, 100, 100, 100});
    EXPECT_FLOAT_EQ(full[0], 50.0F);
    EXPECT_EQ(full[1], 0.0F);
    EXPECT_EQ(full[3], 0.0F);
    const Cmyk yellow = limited(limit, {100, 0, 0, 0});
    // Under the default limits yellow alone would stay at 100. Here its own corner holds 0, and
    // that zero is used.
    EXPECT_EQ(yellow[0], 0.0F) << "the zero corner values count too";
    // The given corners are not reported back.
    Ink_limit_params back{};
    limit.GetParameters(back);
    // A block read back this way therefore does not restore a model that was defined by its
    // corners; only GetCorners shows them.
    EXPECT_EQ(back[ink_limit_corner_first + 7], 0.0F);
    // The model's own corners are.
    std::array<float, ink_limit_corner_count> corners{};
    limit.GetCorners(corners);
    EXPECT_FLOAT_EQ(corners[7], 50.0F);
    EXPECT_EQ(corners[0], 0.0F);
}

TEST(InkLimit, CornersFromLimitsFollowTheCornerTable)
{
    CInkLimit limit;
    limit.SetLimits(280.0F, 240.0F, 180.0F, 90.0F, -1.0F);
    std::array<float, ink_limit_corner_count> corners{};
    limit.GetCorners(corners);
    // Eight positions per ink are enough, because only the corners that contain the ink are
    // stored; in the others its amount is 0.
    for (int i = 0; i < ink_limit_ink_count; ++i) {
        for (int s = 0; s < ink_limit_corner_positions; ++s) {
            const std::uint32_t mask = ink_limit_corner_mask(i, s);
            // The shift binds tighter than the &, so this tests bit i. It must hold before the
            // popcount is used, as it rules out an empty mask.
            ASSERT_NE(mask >> i & 1U, 0U) << "the corner of ink " << i << " holds it";
            // The amount per ink by the number of inks at the corner: 90 for one, 180 / 2 = 90 for
            // two, 240 / 3 = 80 for three and 280 / 4 = 70 for four. Entry 0 only fills the index.
            const float per_ink[5] = {0.0F, 90.0F, 90.0F, 80.0F, 70.0F};
            EXPECT_NEAR(corners[static_cast<std::size_t>(8 * i + s)], per_ink[std::popcount(mask)], 1e-4)
                << "ink " << i << " position " << s;
        }
    }
}

TEST(InkLimit, ParametersThatAreNotFiniteGiveNoInkInsteadOfNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf}) {
        Ink_limit_params p{};
        CInkLimit().GetParameters(p);
        // The bad value is the only corner value that is not 0, so it also decides whether the
        // corners define the model.
        p[ink_limit_corner_first + 3] = bad;
        CInkLimit limit;
        limit.SetParameters(p);
        const Cmyk out = limited(limit, {100, 50, 50, 100});
        for (const float v : out) {
            // NaN fails both comparisons, so this rejects it along with values out of range.
            EXPECT_TRUE(v >= 0.0F && v <= 100.0F) << bad << ": " << show(out);
        }
        // Under the default limits full yellow would stay at 100, so a 0 shows that the corner
        // model is in force and that the bad corner gives no ink.
        EXPECT_EQ(out[0], 0.0F) << bad;
    }
}

TEST(InkTotalLimit, ScalesTheInksDownToTheTotal)
{
    CInkTotalLimit limit;
    const float total = 200.0F;
    limit.SetTotal(&total);
    struct Case {
        Cmyk in;
        Cmyk expected;
    };
    // The factor is total over sum, capped at 1: 200 / 400 halves the inks, and 200 / 120 leaves
    // them alone. Without ink the quotient is infinite, and the cap must apply before it is
    // multiplied by 0, which would give NaN.
    const Case cases[] = {
        {{100, 100, 100, 100}, {50, 50, 50, 50}},
        {{80, 40, 0, 0}, {80, 40, 0, 0}},  // within the total: f capped at 1
        {{0, 0, 0, 0}, {0, 0, 0, 0}},      // no ink: 200 / 0 keeps them
    };
    for (const Case& c : cases) {
        Cmyk out{};
        limit.Apply(c.in.data(), out.data());
        EXPECT_EQ(out, c.expected) << show(c.in);
    }
    const float none = 0.0F;
    limit.SetTotal(&none);
    // Starts at 1 so that an output Apply leaves unwritten cannot pass for the expected 0.
    Cmyk out{1, 1, 1, 1};
    limit.Apply(Cmyk{}.data(), out.data());
    EXPECT_EQ(out, Cmyk{}) << "0 / 0 keeps the inks";
}

TEST(InkTotalLimit, InksAndTotalsOutOfRangeGiveInksWithinTheTotal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {nan, inf, -inf, 1e30F, -1e30F, -1.0F, 2.0F, 1e-40F};
    CInkTotalLimit limit;
    const float total = 250.0F;
    limit.SetTotal(&total);
    for (const float x : bad) {
        // The bad value appears alone, twice in one record, and next to a negative ink. The last
        // form matters because a -100 taken into the sum would hide 100 of the other inks.
        for (const Cmyk& in : {Cmyk{x, 50, 50, 50}, Cmyk{x, 50, 0, x}, Cmyk{-100, 50, 0, x}}) {
            Cmyk out{};
            limit.Apply(in.data(), out.data());
            float sum = 0.0F;
            for (int k = 0; k < 4; ++k) {
                // A single ink may go up to the total of 250 and not just to 100, since this
                // limiter only scales. The small margin covers single-precision rounding.
                EXPECT_TRUE(out[k] >= 0.0F && out[k] <= 250.0F * (1.0F + 1e-6F)) << show(in) << " -> " << show(out);
                // An ink within 0..100 is never raised.
                if (in[k] >= 0.0F && in[k] <= 100.0F) {
                    // The guard skips inputs outside 0..100, including NaN, which fails both
                    // comparisons.
                    EXPECT_LE(out[k], in[k]) << show(in) << " -> " << show(out);
                }
                sum += out[k];
            }
            EXPECT_LE(sum, 250.0F * (1.0F + 1e-6F)) << show(in) << " -> " << show(out);
        }
    }
    // The inks the cases above name, exactly.
    Cmyk out{};
    limit.Apply(Cmyk{-100, 50, 0, 0}.data(), out.data());
    // The negative ink counts as 0, so the sum is 50 and the other inks remain as they were.
    EXPECT_EQ(out, (Cmyk{0, 50, 0, 0}));
    limit.Apply(Cmyk{inf, 50, 50, 50}.data(), out.data());
    // Infinity divided by infinity would be NaN, so an infinite ink has to act as a huge finite
    // one. It then takes nearly the whole total and leaves practically nothing for the other
    // three.
    EXPECT_NEAR(out[0], 250.0F, 1e-3F);
    EXPECT_LT(out[1], 1e-30F);

    // A total that is no number keeps the inks; one below 0 leaves none; any other scales them into 0..1.
    struct Case {
        float total;
        float factor;
    };
    // The inks below sum to 200, so a total of 2 gives 2 / 200 = 0.01 and 1e-40 gives 5e-43.
    // Infinite or huge totals meet the cap at 1, and negative ones are held at a factor of 0.
    const Case totals[] = {{nan, 1.0F},    {inf, 1.0F},   {-inf, 0.0F},  {1e30F, 1.0F},
                           {-1e30F, 0.0F}, {-1.0F, 0.0F}, {2.0F, 0.01F}, {1e-40F, 5e-43F}};
    for (const Case& c : totals) {
        CInkTotalLimit scaled;
        scaled.SetTotal(&c.total);
        scaled.Apply(Cmyk{100, 100, 0, 0}.data(), out.data());
        EXPECT_NEAR(out[0], 100.0F * c.factor, 1e-5F) << c.total;
        EXPECT_NEAR(out[1], 100.0F * c.factor, 1e-5F) << c.total;
        EXPECT_EQ(out[2], 0.0F) << c.total;
    }
}

}  // namespace

// Knot_spline: the end, flatness and slope rules, repeated and degenerate knots, and the samplers'
// tables, including knots the samplers must not let write outside their tables.
#include "color/calib/knot_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "color/calib/grad_sampling.h"

namespace {

constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Spline_knots {
    std::vector<float> x;
    std::vector<float> y;
    std::int32_t n() const { return static_cast<std::int32_t>(x.size()); }
};

// A spline prepared from the knots.
struct Prepared : Knot_spline {
    explicit Prepared(const Spline_knots& k, float max_value = 1.0F)
    {
        EXPECT_EQ(prepare(k.n(), k.x.data(), k.y.data(), max_value), 1);
    }
};

Point_list points(const std::vector<float>& x, const std::vector<float>& y)
{
    Point_list list;
    list.count = static_cast<std::int32_t>(x.size());
    list.x = std::make_unique<float[]>(x.size());
    list.y = std::make_unique<float[]>(y.size());
    std::copy(x.begin(), x.end(), list.x.get());
    std::copy(y.begin(), y.end(), list.y.get());
    return list;
}

TEST(KnotSpline, TwoKnotsGiveTheStraightLineCappedAboveOnly)
{
    const Prepared spline({{0, 1}, {0, 1}});
    // Two knots become three: the midpoint of the line is inserted.
    ASSERT_EQ(spline.count(), 3);
    EXPECT_FLOAT_EQ(spline.x()[3], 0.5F);
    EXPECT_FLOAT_EQ(spline.a()[3], 0.5F);
    const struct {
        float x;
        float value;
    } cases[] = {{0.25F, 0.25F}, {0.8F, 0.8F}, {1.0F, 1.0F}, {1.5F, 1.0F}, {-0.5F, -0.5F}};
    for (const auto& c : cases) {
        EXPECT_NEAR(spline.evaluate(c.x), c.value, 1e-6) << c.x;
    }
}

TEST(KnotSpline, PositionsFarOutOrNoNumberGiveADefinedValue)
{
    // A straight line (no cubic terms, where 0·∞ once gave NaN) and a bent curve starting at 0.2.
    const Prepared line({{0, 1}, {0, 1}});
    const Prepared bent({{0, 0.3F, 1}, {0.2F, 0.6F, 0.9F}});
    struct Case {
        float x;
        float line;  // NaN: only required to be a number
        float bent;
    };
    const Case cases[] = {
        {quiet_nan, 0.0F, 0.2F},  // the first knot
        {infinity, 1.0F, 0.9F},   // the end value
        {-infinity, 0.0F, 0.2F}, {1e30F, 1.0F, 0.9F},         {-1e30F, 0.0F, 0.2F}, {1e13F, 1.0F, 0.9F},
        {-1e13F, 0.0F, 0.2F},    {-1.0F, -1.0F, quiet_nan},  // nearer, the extrapolation stands
        {2.0F, 1.0F, quiet_nan}, {1e-40F, 1e-40F, quiet_nan},
    };
    for (const Case& c : cases) {
        const float on_line = line.evaluate(c.x);
        const float on_bent = bent.evaluate(c.x);
        EXPECT_TRUE(std::isfinite(on_line)) << c.x;
        EXPECT_TRUE(std::isfinite(on_bent)) << c.x;
        EXPECT_LE(on_bent, 1.0F) << c.x;
        EXPECT_NEAR(on_line, c.line, 1e-6F) << c.x;
        if (!std::isnan(c.bent)) {
            EXPECT_FLOAT_EQ(on_bent, c.bent) << c.x;
        }
    }
}

TEST(KnotSpline, AKnotWhereTheCurveTurnsFlatTakesTheRightHandSlope)
{
    const Prepared spline({{0, 0.25F, 0.5F, 0.75F, 1}, {0, 0.25F, 0.5F, 0.5F, 0.5F}});
    // Knot (0.5, 0.5) sits at index 4; the mean of its two neighbouring slopes would be 0.5.
    EXPECT_EQ(spline.b()[4], 0.0F);
    for (float x = 0.5F; x <= 1.0F; x += 0.05F) {
        EXPECT_FLOAT_EQ(spline.evaluate(x), 0.5F) << x;  // no overshoot past the plateau
    }
}

TEST(KnotSpline, GuardValuesStayOnTheSideOfAnEndAtZeroOrAtTheMaximum)
{
    struct Case {
        const char* name;
        Spline_knots knots;
        int index;
        float guard;
    };
    const Case cases[] = {
        // Extrapolated to 0.7 from the slopes, but the curve starts at 0.
        {"start at 0", {{0, 0.5F, 1}, {0, 0.1F, 1}}, 1, 0.0F},
        // Not starting at 0: the extrapolation stands.
        {"start above 0", {{0, 0.5F, 1}, {0.1F, 0.2F, 1}}, 1, 0.7F},
        // Extrapolated to 0.3 and 0.5 beyond a curve that ends at its maximum 1.
        {"end at max", {{0, 0.5F, 1}, {0, 0.9F, 1}}, 5, 1.0F},
        {"end at max, outer", {{0, 0.5F, 1}, {0, 0.9F, 1}}, 6, 1.0F},
    };
    for (const Case& c : cases) {
        const Prepared spline(c.knots);
        EXPECT_NEAR(spline.a()[c.index], c.guard, 1e-6) << c.name;
    }
}

TEST(KnotSpline, RepeatedXKeepsTheFirstKnotsYForFloatsAndTheLastYForIntegers)
{
    const Prepared first({{0, 0, 1}, {0, 0.2F, 1}});
    EXPECT_EQ(first.a()[2], 0.0F);
    const Prepared inner({{0, 0.5F, 0.5F, 1}, {0, 0.2F, 0.4F, 1}});
    ASSERT_EQ(inner.count(), 3);
    EXPECT_EQ(inner.a()[3], 0.4F);

    Knot_spline integer;
    const std::int32_t xs[] = {0, 0, 255};
    const std::int32_t ys[] = {0, 50, 255};
    ASSERT_EQ(integer.prepare_int(3, xs, ys, 255), 1);
    EXPECT_EQ(integer.a()[2], 50.0F);
}

TEST(KnotSpline, OneDistinctXPreparesTheConstantCurve)
{
    const Prepared single({{0.3F}, {0.4F}});
    const Prepared repeated({{0.5F, 0.5F, 0.5F}, {0.1F, 0.2F, 0.3F}});
    const Prepared above_cap({{0.5F}, {2.0F}});
    for (const float x : {-1.0F, 0.0F, 0.3F, 0.7F, 5.0F}) {
        EXPECT_EQ(single.evaluate(x), 0.4F) << x;
        EXPECT_EQ(repeated.evaluate(x), 0.1F) << x;  // the first knot keeps its y
        EXPECT_EQ(above_cap.evaluate(x), 1.0F) << x;
    }
    std::vector<float> table(16, -1.0F);
    const float x = 0.5F;
    const float y = 0.25F;
    ASSERT_EQ(grad_sample_spline_float(1, &x, &y, 16, table.data(), 1.0F), 1);
    EXPECT_EQ(table, std::vector<float>(16, 0.25F));
}

TEST(KnotSpline, RefusedPreparationsLeaveTheSplineEmpty)
{
    struct Case {
        const char* name;
        Spline_knots knots;
        float max_value;
    };
    const Case cases[] = {
        {"no knots", {{}, {}}, 1.0F},
        {"negative maximum", {{0, 1}, {0, 1}}, -1.0F},
        {"NaN x", {{0, quiet_nan, 1}, {0, 0.5F, 1}}, 1.0F},
        {"infinite y", {{0, 0.5F, 1}, {0, infinity, 1}}, 1.0F},
        {"NaN maximum", {{0, 1}, {0, 1}}, quiet_nan},
    };
    for (const Case& c : cases) {
        Prepared spline({{0, 1}, {0, 1}});
        EXPECT_EQ(spline.prepare(c.knots.n(), c.knots.x.data(), c.knots.y.data(), c.max_value), 0) << c.name;
        EXPECT_EQ(spline.capacity(), 0) << c.name;
        EXPECT_EQ(spline.evaluate(0.5F), 0.0F) << c.name;
    }
}

TEST(GradSampleSplineFloat, EntriesLeftOfTheFirstKnotHoldItsValue)
{
    const float xs[] = {0.2F, 1.0F};
    const float ys[] = {0.1F, 0.9F};
    std::vector<float> table(258, -7.0F);  // two entries past the 256 the sampler may write
    ASSERT_EQ(grad_sample_spline_float(2, xs, ys, 256, table.data(), 1.0F), 1);
    for (int k = 0; k <= 51; ++k) {
        EXPECT_NEAR(table[k], 0.1F, 1e-6) << k;
    }
    EXPECT_NEAR(table[255], 0.9F, 1e-6);
    for (int k = 52; k < 256; ++k) {
        EXPECT_GT(table[k], table[k - 1]) << k;
    }
    EXPECT_EQ(table[256], -7.0F);
    EXPECT_EQ(table[257], -7.0F);
}

TEST(GradSampleSplineFloat, KnotsOutsideZeroToOneWriteOnlyTheTable)
{
    // Positions far outside 0..1 once made the fills start before the table or end past it.
    const Spline_knots cases[] = {
        {{-0.5F, 1.5F}, {0.2F, 0.8F}},
        {{-3e30F, -1e30F}, {0.2F, 0.8F}},
        {{2.0F, 3e30F}, {0.2F, 0.8F}},
    };
    for (const Spline_knots& k : cases) {
        std::vector<float> guarded(258, -7.0F);
        ASSERT_EQ(grad_sample_spline_float(k.n(), k.x.data(), k.y.data(), 256, guarded.data() + 1, 1.0F), 1);
        EXPECT_EQ(guarded.front(), -7.0F);
        EXPECT_EQ(guarded.back(), -7.0F);
        for (int i = 1; i <= 256; ++i) {
            EXPECT_GE(guarded[i], 0.0F);
            EXPECT_LE(guarded[i], 1.0F);
        }
    }
}

TEST(GradSampleSplineByte, IntegerKnotsGiveByteTablesWithinTheTable)
{
    std::vector<std::uint8_t> table(256, 7);
    const std::int32_t identity_x[] = {0, 255};
    ASSERT_EQ(grad_sample_spline_byte(2, identity_x, identity_x, table.data()), 1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i], i);
    }

    // Spline_knots outside 0..255 and values past a byte: only the 256 entries are written (ASan watches
    // the vector's ends), each clamped to a byte.
    const std::int32_t xs[] = {-40, 128, 300};
    const std::int32_t ys[] = {-20, 128, 400};
    ASSERT_EQ(grad_sample_spline_byte(3, xs, ys, table.data()), 1);
    EXPECT_EQ(table[128], 128);
    EXPECT_EQ(table[255], 255);
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(table[i], table[i - 1]) << i;
    }
}

TEST(GradSmoothMaskedCurve, RebuildsTheTableThroughItsMaskedEntries)
{
    std::vector<std::uint8_t> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<std::uint8_t>(i);
    }
    table[100] = 3;  // a stray entry off the line through the masked ones
    std::vector<std::uint8_t> mask(256, 0);
    mask[0] = mask[128] = mask[255] = 1;
    const std::vector<std::uint8_t> before = table;
    EXPECT_EQ(grad_smooth_masked_curve(table.data(), std::vector<std::uint8_t>(256, 0).data()), 0);
    EXPECT_EQ(table, before);
    ASSERT_EQ(grad_smooth_masked_curve(table.data(), mask.data()), 1);
    EXPECT_EQ(table[100], 100);
}

TEST(GradLinearCurveByte, StepsByTheTruncatedSlopeBetweenKnots)
{
    std::vector<std::uint8_t> table(256, 7);
    const std::int32_t xs[] = {10, 20, 255};
    const std::int32_t ys[] = {20, 41, 255};
    ASSERT_EQ(grad_linear_curve_byte(3, xs, ys, table.data()), 1);
    EXPECT_EQ(table[0], 20);
    EXPECT_EQ(table[9], 20);
    EXPECT_EQ(table[10], 20);
    EXPECT_EQ(table[11], 22);  // 20 + trunc(1 × 2.1)
    EXPECT_EQ(table[19], 38);  // 20 + trunc(9 × 2.1)
    EXPECT_EQ(table[20], 41);
    EXPECT_EQ(table[255], 255);

    const std::int32_t wide_x[] = {-10, 300};
    const std::int32_t wide_y[] = {0, 255};
    ASSERT_EQ(grad_linear_curve_byte(2, wide_x, wide_y, table.data()), 1);
    EXPECT_EQ(table[0], 8);  // 0 + trunc(10 × 255 / 310)
    EXPECT_EQ(table[255], 217);
    EXPECT_EQ(grad_linear_curve_byte(0, xs, ys, table.data()), 0);
}

TEST(GradSamplePoints, PiecewiseLinearRampsIntoByteTables)
{
    struct Case {
        const char* name;
        std::vector<float> x;
        std::vector<float> y;
        int invert;
        int swap;
        std::vector<std::pair<int, int>> entries;  // (index, value)
    };
    const Case cases[] = {
        {"empty list is the identity", {}, {}, 0, 0, {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}},
        {"inverted", {}, {}, 1, 0, {{0, 255}, {128, 127}, {255, 0}}},
        // The first point sits at position 0: it never sets the start value.
        {"first point at 0 skipped", {0, 1}, {0.3F, 1}, 0, 0, {{0, 0}, {255, 255}}},
        {"half way", {1}, {0.5F}, 0, 0, {{0, 0}, {255, 128}}},
        // Swapped, the same point reaches 1 at position 0.5.
        {"swapped", {1}, {0.5F}, 0, 1, {{0, 0}, {127, 253}, {128, 255}, {255, 255}}},
        // Positions before 0 are skipped; values above 1 are held at the top.
        {"outside 0..1", {-0.5F, 3}, {0.2F, 2}, 0, 0, {{0, 0}, {255, 255}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> table(256, 7);
        ASSERT_EQ(grad_sample_points_8bit(points(c.x, c.y), table.data(), 255.0F, c.invert, c.swap), 1) << c.name;
        for (const auto& [index, value] : c.entries) {
            EXPECT_EQ(table[index], value) << c.name << " entry " << index;
        }
        for (int i = 1; i < 256; ++i) {
            if (c.invert != 0) {
                EXPECT_LE(table[i], table[i - 1]) << c.name << " entry " << i;
            } else {
                EXPECT_GE(table[i], table[i - 1]) << c.name << " entry " << i;
            }
        }
    }
}

TEST(GradSamplePoints, WordTablesUseTheFullRangeAndTheConverterScale)
{
    std::vector<std::uint16_t> table(65536, 7);
    ASSERT_EQ(grad_sample_points_16bit(points({}, {}), table.data(), 65535.0F, 0), 1);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 1);
    EXPECT_EQ(table[65535], 65535);

    // The conversion-data converter: a 6-bit grid index with a 10-bit fraction, inverted.
    ASSERT_EQ(grad_sample_points_16bit(points({0.5F, 1}, {0.25F, 1}), table.data(), 64512.0F, 1), 1);
    EXPECT_EQ(table[0], 64512);
    EXPECT_EQ(table[65535], 0);
    EXPECT_NEAR(table[32768], 64512 * 0.75, 2.0);
    for (int i = 1; i < 65536; ++i) {
        ASSERT_LE(table[i], table[i - 1]) << i;
    }
}

TEST(GradSamplePoints, NonFinitePointsLeaveTheTableUntouched)
{
    std::vector<std::uint8_t> bytes(256, 7);
    std::vector<std::uint16_t> words(65536, 7);
    for (const auto& list : {points({0.5F, quiet_nan}, {0, 1}), points({0.5F, 1}, {infinity, 1})}) {
        EXPECT_EQ(grad_sample_points_8bit(list, bytes.data(), 255.0F, 0, 0), 0);
        EXPECT_EQ(grad_sample_points_16bit(list, words.data(), 65535.0F, 0), 0);
    }
    EXPECT_EQ(grad_sample_points_8bit(points({}, {}), bytes.data(), quiet_nan, 0, 0), 0);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(256, 7));
    EXPECT_EQ(words, std::vector<std::uint16_t>(65536, 7));
}

}  // namespace

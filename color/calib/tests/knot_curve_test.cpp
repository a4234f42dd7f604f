// Knot_curve: insertion with x rounding and merging, knot access, conversions, and the curve's
// spline and tables.
#include "color/calib/knot_curve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "color/calib/density_limit.h"
#include "color/calib/tests/calib_test_files.h"

namespace {

using Knot = std::pair<float, float>;

using calib_test::curve_of;
using calib_test::knots_of;

// Rounded x values are the nearest floats to multiples of the single-precision 0.01, which need not be
// the float literal of the same decimal: knots compare within a millionth.
void expect_knots(const Knot_curve& curve, const std::vector<Knot>& expected)
{
    const std::vector<Knot> knots = knots_of(curve);
    ASSERT_EQ(knots.size(), expected.size());
    for (std::size_t i = 0; i < knots.size(); ++i) {
        EXPECT_NEAR(knots[i].first, expected[i].first, 1e-6) << "knot " << i;
        EXPECT_NEAR(knots[i].second, expected[i].second, 1e-6) << "knot " << i;
    }
}

TEST(KnotCurve, ResetGivesTheIdentityAndOnlyItIsOne)
{
    Knot_curve curve;
    EXPECT_EQ(curve.count(), 0);
    EXPECT_FALSE(curve.is_identity());
    curve.reset();
    expect_knots(curve, {{0, 0}, {1, 1}});
    EXPECT_TRUE(curve.is_identity());
    curve.add_knot(0.5F, 0.5F);
    EXPECT_FALSE(curve.is_identity());
    EXPECT_FALSE(curve_of({{0, 0}, {1, 0.999F}}).is_identity());
}

TEST(KnotCurve, XIsRoundedToHundredthsAndNearKnotsReplaceEachOther)
{
    Knot_curve curve;
    curve.reset();
    EXPECT_EQ(curve.add_knot(0.504F, 0.7F), 1);
    EXPECT_EQ(knots_of(curve)[1], (Knot{0.5F, 0.7F}));  // stored as exactly 0.5
    // 0.498 rounds to 0.5 as well: it replaces the knot instead of adding one.
    EXPECT_EQ(curve.add_knot(0.498F, 0.2F), 1);
    expect_knots(curve, {{0, 0}, {0.5F, 0.2F}, {1, 1}});

    // The quotient plus one half is truncated toward zero, also for negative x.
    const struct {
        float in;
        float out;
    } rounding[] = {{0.123F, 0.12F}, {0.125F, 0.13F}, {-0.504F, -0.49F}, {2.0F, 2.0F}};
    for (const auto& r : rounding) {
        Knot_curve single;
        single.add_knot(r.in, 0.0F);
        EXPECT_NEAR(knots_of(single)[0].first, r.out, 1e-6) << r.in;
    }
}

TEST(KnotCurve, KnotsStayAscendingAndRoundingCanBeSwitchedOff)
{
    Knot_curve curve;
    curve.add_knot(0.7F, 0.7F);
    EXPECT_EQ(curve.add_knot(0.3F, 0.3F), 0);
    EXPECT_EQ(curve.add_knot(0.5F, 0.4F), 1);
    expect_knots(curve, {{0.3F, 0.3F}, {0.5F, 0.4F}, {0.7F, 0.7F}});

    Knot_curve exact;
    exact.round_x = 0;
    exact.add_knot(0.504F, 0.1F);
    exact.add_knot(0.5041F, 0.2F);
    exact.add_knot(0.504F, 0.3F);  // the same x exactly: replaced
    expect_knots(exact, {{0.504F, 0.3F}, {0.5041F, 0.2F}});
    // A copy keeps the switch.
    const Knot_curve copy(exact);
    EXPECT_EQ(copy.round_x, 0);
    EXPECT_EQ(knots_of(copy), knots_of(exact));
}

TEST(KnotCurve, ReplaceRemoveAndFindNear)
{
    Knot_curve curve = curve_of({{0, 0}, {0.5F, 0.5F}, {1, 1}});
    EXPECT_EQ(curve.find_knot_near(0.52F, 0.5F, 0.001F), 1);
    EXPECT_EQ(curve.find_knot_near(0.6F, 0.5F, 0.001F), -1);  // distance² 0.01 is not below 0.001
    EXPECT_EQ(curve.find_knot_near(0.5F, 0.5F, 1.0F), 0);     // the first in array order
    EXPECT_EQ(curve.replace_knot(1, 0.9F, 0.2F), 1);
    expect_knots(curve, {{0, 0}, {0.9F, 0.2F}, {1, 1}});
    curve.remove_knot(0);
    expect_knots(curve, {{0.9F, 0.2F}, {1, 1}});
}

TEST(KnotCurve, MaskedBytesBecomeKnotsAndCollapseWhereTheyRoundAlike)
{
    std::array<std::uint8_t, 256> values{};
    std::array<std::uint8_t, 256> mask{};
    for (int i = 0; i < 256; ++i) {
        values[i] = static_cast<std::uint8_t>(255 - i);
    }
    mask[0] = 1;
    mask[1] = 3;  // only bit 0 counts
    mask[2] = 2;
    mask[255] = 1;
    Knot_curve curve;
    curve.reset();
    curve.from_masked_bytes(values, mask);
    // 0/255 and 1/255 both round to 0.00; the later one wins.
    expect_knots(curve, {{0, 254.0F / 255.0F}, {1, 0}});
}

TEST(KnotCurve, PointListsRoundTripThroughAddKnot)
{
    Point_list list;
    list.count = 3;
    list.x = std::make_unique<float[]>(3);
    list.y = std::make_unique<float[]>(3);
    const float xs[] = {0.7F, 0.3F, 0.301F};
    const float ys[] = {0.1F, 0.2F, 0.25F};
    std::copy(std::begin(xs), std::end(xs), list.x.get());
    std::copy(std::begin(ys), std::end(ys), list.y.get());
    Knot_curve curve;
    EXPECT_EQ(curve.from_points(list), 0);  // the last point merged into the first knot
    expect_knots(curve, {{0.3F, 0.25F}, {0.7F, 0.1F}});

    // A list large enough keeps its arrays; a smaller one gets arrays of exactly the count.
    const float* kept = list.x.get();
    EXPECT_EQ(curve.to_points(list, 10), 2);
    EXPECT_EQ(list.x.get(), kept);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.y[1], 0.1F);
    Point_list small;
    EXPECT_EQ(curve.to_points(small, 1), 1);
    EXPECT_EQ(small.count, 1);
    EXPECT_NEAR(small.x[0], 0.3F, 1e-6);
}

TEST(KnotCurve, CopiesTakeTheKnotsButNotTheSpline)
{
    Knot_curve curve = curve_of({{0, 0}, {1, 1}});
    ASSERT_EQ(curve.prepare(1.0F), 1U);
    EXPECT_NEAR(curve.evaluate(0.3F), 0.3F, 1e-6);
    Knot_curve copy(curve);
    EXPECT_EQ(copy.evaluate(0.3F), 0.0F);  // unprepared
    ASSERT_EQ(copy.prepare(1.0F), 1U);
    EXPECT_NEAR(copy.evaluate(0.3F), 0.3F, 1e-6);

    Knot_curve empty;
    EXPECT_EQ(empty.prepare(1.0F), 0U);
    EXPECT_EQ(empty.evaluate(0.3F), 0.0F);
}

TEST(KnotCurve, TablesSampleTheCurve)
{
    Knot_curve curve;
    curve.reset();
    std::vector<float> floats(256, -1.0F);
    ASSERT_EQ(curve.sample_table(floats.data(), 256, 1.0F), 1U);
    std::array<std::uint8_t, 256> bytes{};
    ASSERT_EQ(curve.sample_bytes(bytes.data()), 1U);
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR(floats[i], static_cast<float>(i) / 255.0F, 1e-6) << i;
        EXPECT_EQ(bytes[i], i);
    }

    // A knot read as NaN from a file: no table is touched and nothing becomes an integer.
    Knot_curve broken = curve_of({{0, 0}, {1, 1}});
    broken.round_x = 0;
    broken.add_knot(0.5F, std::numeric_limits<float>::quiet_NaN());
    bytes.fill(7);
    floats.assign(256, -1.0F);
    EXPECT_EQ(broken.sample_bytes(bytes.data()), 0U);
    EXPECT_EQ(broken.sample_table(floats.data(), 256, 1.0F), 0U);
    EXPECT_EQ(broken.prepare(1.0F), 0U);
    std::array<std::uint8_t, 256> sevens{};
    sevens.fill(7);
    EXPECT_EQ(bytes, sevens);
    EXPECT_EQ(floats, std::vector<float>(256, -1.0F));
}

TEST(KnotCurve, ComposeMapsEachSourceXThroughTheMap)
{
    const Knot_curve source = curve_of({{0, 0}, {0.5F, 0.2F}, {1, 1}});
    const Knot_curve half = curve_of({{0, 0}, {1, 0.5F}});
    Knot_curve mapped;
    mapped.compose(source, &half);
    expect_knots(mapped, {{0, 0}, {0.25F, 0.2F}, {0.5F, 1}});

    // Without a map every x maps to 0: the knots replace each other there.
    Knot_curve unmapped;
    unmapped.compose(source, nullptr);
    expect_knots(unmapped, {{0, 1}});

    // A curve composed with itself reads its knots as they were.
    Knot_curve self = curve_of({{0, 0}, {1, 1}});
    self.compose(self, &half);
    expect_knots(self, {{0, 0}, {0.5F, 1}, {1, 1}});
}

TEST(KnotCurve, DensityLimitReshapesTheKnotValues)
{
    Knot_curve curve = curve_of({{0, 0}, {0.1F, 0.1F}, {0.6F, 0.6F}, {1, 1}});
    CDensityLimit limit;
    limit.Set(CDensityLimit::method_linear, 0.2F, 0.8F);
    curve.apply_density_limit(limit);
    const auto knots = knots_of(curve);
    const float expected[] = {0.0F, 0.1F, 0.5F, 0.8F};
    for (std::size_t i = 0; i < knots.size(); ++i) {
        EXPECT_NEAR(knots[i].second, expected[i], 1e-6) << i;
    }
}

}  // namespace

// The node passes: the total-ink limit with its overprint floor, the scaling to a total with and
// without an action (and the secant search behind it), and nodes through curves and actions.
#include "color/calib/grid_ink_total.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using Node = std::array<float, 4>;

// Returns its input and counts its calls.
class Identity_action : public Pixel_action {
public:
    // Reads and writes exactly four 16-bit channels, the record size that the grid passes hand to
    // an action.
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // One call converts one record, so the counter equals the number of node conversions a
        // pass has asked for.
        ++calls;
        for (int i = 0; i < 4; ++i) {
            out[i] = in[i];
        }
    }
    // Nothing resets this counter, so a test that reuses an action must check the count before the
    // next pass runs.
    int calls = 0;
};

// Adds a fixed amount of black, so the total after the action is not the node's own.
class Add_black : public Pixel_action {
public:
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        for (int i = 0; i < 3; ++i) {
            out[i] = in[i];
        }
        // The sum is formed in int, so it cannot wrap before the clamp: 60000 + 13107 = 73107 is
        // held at 65535. 13107 is a fifth of 65535.
        out[3] = static_cast<std::uint16_t>(std::min(65535, in[3] + 13107));  // + 20 %
    }
};

TEST(GridInkTotal, LimitTotalTakesFromCmyFirstAboveTheOverprintFloor)
{
    // In the first case 360 is 60 over the limit, so C, M and Y give up 20 each and black stays at
    // 90. With a floor of 200 in place of the limit of 150, black keeps 90 and the other three
    // share 110. Where CMY hold only 30, they go to 0 and black is cut from 95 to 80.
    struct Case {
        const char* what;
        Node node;
        Node positions;
        float limit;
        Node expected;
    };
    const Case cases[] = {
        {"CMY make room", {90, 90, 90, 90}, {100, 100, 100, 100}, 300, {70, 70, 70, 90}},
        {"a floor below the limit changes nothing", {90, 90, 90, 90}, {100, 100, 0, 0}, 300, {70, 70, 70, 90}},
        {"a floor above the limit replaces it",
         {90, 90, 90, 90},
         {100, 100, 0, 0},
         150,
         {110.0F / 3, 110.0F / 3, 110.0F / 3, 90}},
        {"black alone over the limit", {0, 0, 0, 120}, {0, 0, 0, 100}, 100, {0, 0, 0, 100}},
        {"within the limit", {50, 50, 50, 50}, {50, 50, 50, 50}, 300, {50, 50, 50, 50}},
        {"CMY cannot make room", {10, 10, 10, 95}, {10, 10, 10, 100}, 80, {0, 0, 0, 80}},
    };
    for (const Case& c : cases) {
        Node node = c.node;
        // The callback takes its setting through a pointer, so each case hands over its own
        // mutable copy.
        float limit = c.limit;
        EXPECT_EQ(grid_cb_limit_total(nullptr, c.positions.data(), node.data(), &limit), 1U);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(node[k], c.expected[k], 1e-4F) << c.what << " channel " << k;
        }
    }
    const float positions[4] = {100, 100, 0, 0};
    // Two full positions give a floor of 200, yet four full ones still let a limit of 300 hold in
    // the first case, so the floor is not simply the sum of the positions.
    EXPECT_EQ(grid_overprint_floor(positions), 200.0F);
}

TEST(GridInkTotal, ScaleToTotalWithoutAndThroughAnAction)
{
    struct Case {
        const char* what;
        Node node;
        float limit;
        bool action;
        float factor;
    };
    // The factor is limit over total, capped at 1: 320 / 400 = 0.8, while 320 / 200 leaves the
    // node alone. An empty node has a total of 0 and must come back as zeros, not as the NaN of a
    // division by it.
    const Case cases[] = {
        {"without action", {100, 100, 100, 100}, 320, false, 0.8F},
        {"below the limit", {50, 50, 50, 50}, 320, false, 1.0F},
        {"empty node", {0, 0, 0, 0}, 320, false, 1.0F},
        {"identity action", {100, 100, 100, 100}, 320, true, 0.8F},
        {"identity action, below the limit", {50, 50, 50, 50}, 320, true, 1.0F},
    };
    for (const Case& c : cases) {
        Identity_action identity;
        // A null action selects the plain scaling; with one set, the total is measured on what the
        // action returns.
        Grid_total_limit setting{c.limit, c.action ? &identity : nullptr};
        Node node = c.node;
        EXPECT_EQ(grid_cb_scale_to_total(nullptr, nullptr, node.data(), &setting), 1U);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(node[k], c.node[k] * c.factor, 1e-3F) << c.what;
        }
        // The first call measures 400 % and suggests 0.8, and the second confirms it, because an
        // identity keeps the total proportional to the factor. In 16 bits 0.8 × 65535 is exactly
        // 52428, so rounding does not force a third call.
        if (c.action && c.factor < 1.0F) {
            EXPECT_EQ(identity.calls, 2) << "the factor is found in the second round";
        }
    }
}

TEST(GridInkTotal, ScaleToTotalSearchesAFactorThroughANonLinearAction)
{
    // A constant offset breaks the proportion between factor and total. The node holds 300 and
    // measures 320, so the first guess 250 / 320 = 0.78125 still gives 254.4. The right factor is
    // 230 / 300, about 0.767, which takes further steps to reach.
    Add_black action;
    Grid_total_limit setting{250.0F, &action};
    Node node{80, 80, 80, 60};
    ASSERT_EQ(grid_cb_scale_to_total(nullptr, nullptr, node.data(), &setting), 1U);
    // The total after the action (the node plus 20 % black) must land on the limit.
    const double total = node[0] + node[1] + node[2] + node[3] + 20.0;
    EXPECT_NEAR(total, 250.0, 0.05);
    // One factor applies to all four inks, so their ratios survive the search.
    EXPECT_NEAR(node[0] / node[3], 80.0 / 60.0, 1e-4);
}

TEST(GridInkTotal, PassesRunOverEveryNodeOfAGrid)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(3), 1);
    grid.set_identity();
    grid.scale_to_percent();
    ASSERT_EQ(grid.limit_ink_total(250.0F), 1U);
    // The full node goes from 400 to 250 by taking 50 from each of C, M and Y, which leaves 50,
    // 50, 50, 100. The pointer stays in use below, so it also sees the second pass, which works in
    // place.
    const float* full = grid.node_ptr(2, 2, 2, 2);
    EXPECT_NEAR(full[0] + full[1] + full[2] + full[3], 250.0F, 1e-3F);
    EXPECT_EQ(full[3], 100.0F);
    // This node totals 100, well under the limit, and must keep its exact value.
    const float* light = grid.node_ptr(1, 0, 1, 0);
    EXPECT_EQ(light[0], 50.0F);

    Identity_action identity;
    ASSERT_EQ(grid_limit_total_through_action(&grid, 200.0F, &identity), 1U);
    EXPECT_NEAR(full[0] + full[1] + full[2] + full[3], 200.0F, 0.02F);
    // A grid of 3 points per axis has 81 nodes. Nodes above 200 need at least a second call, so
    // the count has to exceed one per node.
    EXPECT_GT(identity.calls, 81);
}

TEST(GridInkTotal, CurvesAndActionsKeepAnIdentityWithinOneStep)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(4), 1);
    grid.set_identity();
    // This value lies between two 8-bit curve entries (0.123456 × 255 is about 31.5) and between
    // two 16-bit steps. Picking the nearest curve entry would miss it by far more than the
    // tolerance, so the curves have to be interpolated.
    grid.node_ptr(1, 2, 3, 0)[0] = 0.123456F;
    Grid_4d before;
    ASSERT_EQ(before.assign(grid), 1);
    std::array<std::uint8_t, 1024> identity_curves{};
    for (std::size_t i = 0; i < identity_curves.size(); ++i) {
        // Four curves of 256 bytes lie one after the other, and the modulo restarts the ramp for
        // each.
        identity_curves[i] = static_cast<std::uint8_t>(i % 256);
    }
    Identity_action first;
    Identity_action second;
    // With neither curves nor an action there is nothing to apply, and the call reports that
    // instead of succeeding.
    EXPECT_EQ(grid_apply_curves_and_actions(&grid, nullptr, nullptr, nullptr), zazo_floleqzero);
    ASSERT_EQ(grid_apply_curves_and_actions(&grid, identity_curves.data(), &first, &second), 1U);
    EXPECT_EQ(first.calls, 256);
    EXPECT_EQ(second.calls, 256);
    for (std::int32_t i = 0; i < 256 * 4; ++i) {
        EXPECT_NEAR(grid.nodes()[i], before.nodes()[i], 1.0F / 65535.0F) << i;
    }

    // Curve k belongs to record channel k: reversing only curve 0 (yellow) reverses node channel 0.
    std::array<std::uint8_t, 1024> yellow_reversed = identity_curves;
    // Only the first 256 entries change; the three curves behind them stay identities.
    for (std::size_t v = 0; v < 256; ++v) {
        yellow_reversed[v] = static_cast<std::uint8_t>(255 - v);
    }
    ASSERT_EQ(grid_apply_curves_and_actions(&grid, yellow_reversed.data(), &first, nullptr), 1U);
    // Channel 0 was 1 here, entry 255 of the curve, which now holds 0. Channel 2 in the next check
    // goes through an untouched curve and stays at 1.
    EXPECT_NEAR(grid.node_ptr(3, 0, 0, 0)[0], 0.0F, 1.0F / 65535.0F);
    EXPECT_NEAR(grid.node_ptr(0, 0, 3, 0)[2], 1.0F, 1.0F / 65535.0F);
}

}  // namespace

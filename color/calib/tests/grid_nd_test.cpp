// Grid_6d in its 6-D and 5-D uses over one storage, and Grid_nd: shape, strides, walk order and
// simplex interpolation, with their refusals.
#include "color/calib/grid_6d.h"
#include "color/calib/grid_nd.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(Grid6d, FiveAndSixDimensionalUsesShareOneStorage)
{
    Grid_6d grid(3);
    ASSERT_EQ(grid.n(), 3);
    // 729 nodes of 6 floats; the 5-D use reads the first 243 × 5 of them.
    EXPECT_EQ(grid.node6_ptr(2, 2, 2, 2, 2, 2, 5) - grid.nodes(), 729 * 6 - 1);
    // The 5-D use starts at the same address but packs its nodes 5 floats apart, so writing one
    // layout overwrites the other.
    EXPECT_EQ(grid.node5_ptr(2, 2, 2, 2, 2, 4) - grid.nodes(), 243 * 5 - 1);
    // NaN spreads through any sum, even with a weight of 0, so a 5-D read behind the first 1215
    // floats shows up in the result.
    std::fill(grid.nodes(), grid.nodes() + 729 * 6, std::nanf(""));
    // Node channel k holds the position of input k (a 5-D identity).
    for (int i = 0; i < 243; ++i) {
        // Splits the node number into base-3 digits with the last input fastest: node 5 has the
        // digits 0, 0, 0, 1, 2 and so holds 0, 0, 0, 0.5, 1.
        int rest = i;
        for (int k = 4; k >= 0; --k) {
            grid.nodes()[i * 5 + k] = static_cast<float>(rest % 3) / 2.0F;
            rest /= 3;
        }
    }
    // A fixed seed keeps the inputs the same from run to run.
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (int t = 0; t < 100; ++t) {
        std::array<float, 5> in{unit(random), unit(random), unit(random), unit(random), unit(random)};
        std::array<float, 5> out{};
        grid.interpolate_5d(in.data(), out.data());
        for (int k = 0; k < 5; ++k) {
            // The nodes hold a linear function of the position, which interpolation within a cell
            // reproduces up to rounding, so the output must equal the input.
            EXPECT_NEAR(out[k], in[k], 1e-6F);
        }
    }
    const std::array<float, 5> ones{1, 1, 1, 1, 1};
    std::array<float, 5> out{};
    // Input 1 lands on the last node of each axis. Node 243, one step further along the last axis,
    // is NaN, so the upper edge must not touch a neighbour outside the grid.
    grid.interpolate_5d(ones.data(), out.data());
    EXPECT_EQ(out[0], 1.0F);

    // The 6-D layout over the whole storage.
    for (int i = 0; i < 729; ++i) {
        for (int k = 0; k < 6; ++k) {
            // Channel 0 now equals the node number, so a result names the node it came from.
            grid.nodes()[i * 6 + k] = static_cast<float>(i + k);
        }
    }
    const std::array<float, 6> zero{};
    std::array<float, 6> out6{};
    grid.interpolate_6d(zero.data(), out6.data());
    EXPECT_EQ(out6[5], 5.0F);
    const std::array<float, 6> all{1, 1, 1, 1, 1, 1};
    grid.interpolate_6d(all.data(), out6.data());
    EXPECT_EQ(out6[0], 728.0F);
    // 0.25 of an axis with two cells is the middle of the first cell. Nodes 0 and 1 blend to 0.5,
    // which also shows that the last input has the smallest step.
    const std::array<float, 6> half{0, 0, 0, 0, 0, 0.25F};
    grid.interpolate_6d(half.data(), out6.data());
    EXPECT_FLOAT_EQ(out6[0], 0.5F);
}

TEST(Grid6d, SizesWithoutACellOrBeyondCountingAreRefused)
{
    Grid_6d grid;
    EXPECT_EQ(grid.set_size(0), 0);
    EXPECT_EQ(grid.set_size(1), 0);
    EXPECT_EQ(grid.set_size(1 << 12), 0);  // n⁶ × 6 does not fit 64 bits
    // The refused sizes leave the grid empty rather than half set up.
    EXPECT_EQ(grid.n(), 0);
    ASSERT_EQ(grid.set_size(2), 1);
    const float axis[2] = {0.0F, 100.0F};
    ASSERT_EQ(grid.set_axis(axis), 1);
    // Two points on six axes give 64 nodes, so this is channel 0 of the last one.
    grid.nodes()[63 * 6] = 4.0F;
    // A constructor returns no status, so a refused size shows as n() being 0.
    Grid_6d copy(1);
    EXPECT_EQ(copy.n(), 0);
    ASSERT_EQ(copy.assign(grid), 1);
    EXPECT_EQ(copy.nodes()[63 * 6], 4.0F);
    // assign brings over the stored axis positions along with the nodes.
    ASSERT_NE(copy.axes(), nullptr);
}

TEST(GridNd, SetUpComputesStridesAndWalksTheLastAxisFastest)
{
    Grid_nd grid;
    EXPECT_EQ(grid.axis_maximum(), 100.0F);
    // The arguments are dimensions, channels, points per axis and axis maximum. Axis 0 has the
    // smallest stride, the 3 channels of a node; axis 1 steps over 5 such nodes, which is 15
    // floats.
    ASSERT_EQ(grid.set_up(2, 3, 5, 100.0F), 1);
    EXPECT_EQ(grid.strides()[0], 3);
    EXPECT_EQ(grid.strides()[1], 15);
    EXPECT_EQ(grid.data().size(), 75);
    // The callback captures nothing, so whatever it needs must come through the 32-bit value. It
    // adds rather than assigns, so a node visited twice would read 2 and one left out would read
    // 0.
    auto visit = [](const std::int32_t*, const float*, float* node, std::uint32_t value) -> Cond_value {
        node[0] += static_cast<float>(value);
        return 1;
    };
    EXPECT_EQ(grid.for_each_node(nullptr, 0), zazo_floleqzero);
    ASSERT_EQ(grid.for_each_node(visit, 1), 1U);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(grid.data()[i * 3], 1.0F) << i;
    }
}

// The walk with its indices and positions recorded (through a process-wide log, since the callback's
// value is 32 bits).
std::vector<std::array<float, 4>> walk_log;

// Ends the walk by returning a failure on the node that brings the log to stop_after entries; 0
// lets it run through. The log has to be cleared before each walk, because its size is the count.
// Two indices and two positions are read, so the grid needs at least two axes.
Cond_value log_node(const std::int32_t* idx, const float* pos, float*, std::uint32_t stop_after)
{
    walk_log.push_back({static_cast<float>(idx[0]), static_cast<float>(idx[1]), pos[0], pos[1]});
    return stop_after != 0 && walk_log.size() == stop_after ? zazo_illcnf : 1;
}

TEST(GridNd, WalkOrderPositionsAndEarlyEnd)
{
    Grid_nd grid;
    ASSERT_EQ(grid.set_up(2, 3, 5, 100.0F), 1);
    walk_log.clear();
    ASSERT_EQ(grid.for_each_node(log_node, 0), 1U);
    ASSERT_EQ(walk_log.size(), 25U);
    // Five points over 0..100 lie 25 apart. The last index moves first although its axis has the
    // larger stride, so the walk does not follow memory order.
    EXPECT_EQ(walk_log[1], (std::array<float, 4>{0, 1, 0, 25}));
    EXPECT_EQ(walk_log[4], (std::array<float, 4>{0, 4, 0, 100}));
    EXPECT_EQ(walk_log[5], (std::array<float, 4>{1, 0, 25, 0}));
    walk_log.clear();
    // The callback's own status comes back unchanged, and no node is visited after the one that
    // returned it.
    EXPECT_EQ(grid.for_each_node(log_node, 7), zazo_illcnf);
    EXPECT_EQ(walk_log.size(), 7U);
}

TEST(GridNd, SimplexInterpolationReproducesAGridOfItsOwnPositions)
{
    Grid_nd grid;
    ASSERT_EQ(grid.set_up(5, 5, 4, 100.0F), 1);
    std::array<std::int32_t, 5> idx{};
    // Node channel k holds the position of axis k.
    for (std::int32_t i = 0; i < 4 * 4 * 4 * 4 * 4; ++i) {
        std::int32_t rest = i;
        // The digits run with axis 0 fastest here, but the order is free, since node_ptr turns the
        // indices into the address.
        for (auto& v : idx) {
            v = rest % 4;
            rest /= 4;
        }
        float* node = grid.node_ptr(idx.data());
        for (std::size_t k = 0; k < 5; ++k) {
            node[k] = grid.axis_value(idx[k]);
        }
    }
    std::mt19937 random(4);
    std::uniform_real_distribution<float> percent(0.0F, 100.0F);
    for (int t = 0; t < 200; ++t) {
        std::array<float, 5> in{percent(random), percent(random), percent(random), percent(random), percent(random)};
        std::array<float, 5> out{};
        // A successful interpolation returns the number of channels written, not just 1.
        ASSERT_EQ(grid.interpolate(in.data(), out.data()), 5);
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(out[k], in[k], 1e-3F);
        }
    }
    // Outside the axis the border holds; the corners are exact.
    const std::array<float, 5> outside{-10.0F, 150.0F, 100.0F, 0.0F, std::nanf("")};
    std::array<float, 5> out{};
    ASSERT_EQ(grid.interpolate(outside.data(), out.data()), 5);
    EXPECT_EQ(out, (std::array<float, 5>{0.0F, 100.0F, 100.0F, 0.0F, 0.0F}));
}

TEST(GridNd, SetUpRefusesShapesBeyondItsTables)
{
    struct Case {
        std::int32_t dimensions;
        std::int32_t channels;
        std::int32_t points;
    };
    // 17 dimensions is one more than the 16 accepted below. A single point per axis makes no cell.
    // 16^16 and 256^8 are both 2^64 and would wrap to 0 in 64-bit arithmetic, so the node count
    // has to be checked before it is used.
    const Case refused[] = {{17, 1, 2}, {0, 1, 2}, {2, 1, 1}, {2, -1, 3}, {16, 4, 16}, {8, 1, 256}};
    for (const Case& c : refused) {
        Grid_nd grid;
        // A valid shape is set first, so the checks after the refusal can tell that the old shape
        // and its 9 floats are still there.
        ASSERT_EQ(grid.set_up(2, 1, 3, 50.0F), 1);
        EXPECT_EQ(grid.set_up(c.dimensions, c.channels, c.points, 100.0F), 0) << c.dimensions << " " << c.points;
        EXPECT_EQ(grid.dimensions(), 2);
        EXPECT_EQ(grid.data().size(), 9);
    }
    Grid_nd grid;
    ASSERT_EQ(grid.set_up(16, 1, 2, 1.0F), 1);
    EXPECT_EQ(grid.data().size(), 65536);
    // With one channel and two points, stride k is 2^k, so axis 15 steps by 32768.
    EXPECT_EQ(grid.strides()[15], 32768);
    ASSERT_EQ(grid.set_up(3, 0, 4, 1.0F), 1);  // no channels: the data is freed
    EXPECT_EQ(grid.data().size(), 0);
    std::array<float, 3> in{};
    std::array<float, 1> out{};
    // Without channels there are no nodes to read, and interpolate returns 0.
    EXPECT_EQ(grid.interpolate(in.data(), out.data()), 0);
}

TEST(GridNd, AxisMaximaThatAreNoPositiveNumberAreRefusedAndEveryInputStaysInTheGrid)
{
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    struct Case {
        float maximum;
        bool accepted;
    };
    // 3e38 is finite but four times it is not: a cell index would come from an infinite position.
    const Case cases[] = {{nan, false},  {inf, false},   {-inf, false}, {-1e30F, false}, {-1.0F, false},
                          {0.0F, false}, {3e38F, false}, {1e30F, true}, {2.0F, true},    {1e-40F, true}};
    const float inputs[] = {nan, inf, -inf, 1e30F, -1e30F, -1.0F, 2.0F, 1e-40F, 0.0F};
    for (const Case& c : cases) {
        Grid_nd grid;
        ASSERT_EQ(grid.set_up(2, 1, 3, 50.0F), 1);
        EXPECT_EQ(grid.set_up(3, 2, 5, c.maximum), c.accepted ? 1 : 0) << c.maximum;
        if (!c.accepted) {
            EXPECT_EQ(grid.dimensions(), 2) << c.maximum;
            EXPECT_EQ(grid.axis_maximum(), 50.0F) << c.maximum;
            continue;
        }
        // Channel 0 counts the nodes, so any read outside the grid or any blend beyond its cell shows.
        for (std::int32_t i = 0; i < grid.data().size(); i += 2) {
            // Channel 1 is left at the 0 that set_up gave it and must come back as exactly 0
            // whatever the input.
            grid.data()[i] = static_cast<float>(i / 2);
        }
        for (const float a : inputs) {
            for (const float b : inputs) {
                // The third input sits at 0.3 of the axis, position 1.2 of 4, so even inputs held
                // at the border still blend between nodes.
                const std::array<float, 3> in{a, b, c.maximum * 0.3F};
                std::array<float, 2> out{-1.0F, -1.0F};
                ASSERT_EQ(grid.interpolate(in.data(), out.data()), 2);
                // A blend with weights from 0 to 1 stays between the first node's 0 and the last
                // one's 124. NaN fails both comparisons, as does the -1 an unwritten output would
                // keep.
                EXPECT_TRUE(out[0] >= 0.0F && out[0] <= 124.0F) << c.maximum << " " << a << " " << b;
                EXPECT_EQ(out[1], 0.0F);
            }
        }
    }
}

}  // namespace

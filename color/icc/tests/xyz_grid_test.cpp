#include "color/icc/xyz_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Samplers over a context that counts the calls.
struct Sampler {
    int calls = 0;
    bool fail_node = false;  // the node (5, 0, 0)
};

// Two outputs: X squared / 100 (curved, so interpolation shows) and Y + Z / 2.
bool curved(void* context, std::span<const float, 3> xyz, std::span<float> values)
{
    auto& s = *static_cast<Sampler*>(context);
    ++s.calls;
    if (s.fail_node && xyz[0] == 5 && xyz[1] == 0 && xyz[2] == 0) {
        values[0] = 77;  // overwritten with zeros by the grid
        return false;
    }
    values[0] = xyz[0] * xyz[0] / 100.0F;
    values[1] = xyz[1] + xyz[2] / 2.0F;
    return true;
}

// One output equal to X: 0..100, the full 16-bit range in the word layout.
bool linear_x(void* context, std::span<const float, 3> xyz, std::span<float> values)
{
    ++static_cast<Sampler*>(context)->calls;
    values[0] = xyz[0];
    return true;
}

std::unique_ptr<Icc_xyz_grid> built(Icc_grid_sample_fn f, Sampler& s, std::int32_t outputs, bool words)
{
    auto grid = std::make_unique<Icc_xyz_grid>();
    EXPECT_EQ(grid->build(f, &s, outputs, 21, 7, words), 1U);
    return grid;
}

}  // namespace

TEST(Icc_xyz_grid, BuildSamplesEveryNodeOnceAndSetsTheLayout)
{
    for (const bool words : {false, true}) {
        Sampler s;
        Icc_xyz_grid grid;
        ASSERT_EQ(grid.build(curved, &s, 2, 21, 7, words), 1U);
        EXPECT_EQ(s.calls, 9261);
        EXPECT_EQ(grid.step, 5.0F);
        EXPECT_EQ(grid.stride_x, 2);
        EXPECT_EQ(grid.stride_y, 42);
        EXPECT_EQ(grid.stride_z, 882);
        EXPECT_EQ(grid.tag, 7);
        EXPECT_EQ(grid.word_layout(), words);
        EXPECT_EQ(grid.output_max, words ? 65535.0F : 100.0F);
    }
}

TEST(Icc_xyz_grid, RefusesWhatItCannotHold)
{
    Sampler s;
    Icc_xyz_grid grid;
    EXPECT_EQ(grid.build(curved, &s, icc_grid_max_outputs + 1, 21, 0, false), 0U);
    EXPECT_EQ(grid.build(curved, &s, 0, 21, 0, false), 0U);
    EXPECT_EQ(grid.build(curved, &s, 2, 1, 0, false), 0U);
    EXPECT_EQ(s.calls, 0);
    std::array<float, 2> out{};
    std::array<std::uint16_t, 2> words{};
    const std::array<float, 3> xyz = {1, 2, 3};
    EXPECT_FALSE(grid.lookup(xyz, out));
    EXPECT_FALSE(grid.lookup16(xyz, words));
}

TEST(Icc_xyz_grid, FloatLookupAtNodesBetweenAndOutside)
{
    Sampler s;
    const auto built_grid = built(curved, s, 2, false);
    const Icc_xyz_grid& grid = *built_grid;
    std::array<float, 2> out{};
    // The far corner is the last node exactly; beyond it clamps there.
    for (const std::array<float, 3> xyz : {std::array<float, 3>{100, 100, 100}, {150, 1000, 100}}) {
        ASSERT_TRUE(grid.lookup(xyz, out));
        EXPECT_EQ(out[0], 100.0F);
        EXPECT_EQ(out[1], 150.0F);
    }
    // Below zero (and NaN) clamps to the first node.
    for (const std::array<float, 3> xyz : {std::array<float, 3>{-5, 0, 0}, {NAN, 0, 0}}) {
        ASSERT_TRUE(grid.lookup(xyz, out));
        EXPECT_EQ(out[0], 0.0F);
        EXPECT_EQ(out[1], 0.0F);
    }
    // Half-way between the first two X nodes: their mean, not the curve's value there.
    ASSERT_TRUE(grid.lookup(std::array<float, 3>{2.5F, 0, 0}, out));
    EXPECT_FLOAT_EQ(out[0], (0.0F + 0.25F) / 2);
    // The linear output is exact anywhere inside.
    ASSERT_TRUE(grid.lookup(std::array<float, 3>{33.3F, 41.7F, 12.9F}, out));
    EXPECT_NEAR(out[1], 41.7F + 12.9F / 2, 1e-4);
    // Too few places for a node's outputs.
    std::array<float, 1> one{};
    EXPECT_FALSE(grid.lookup(std::array<float, 3>{1, 1, 1}, one));
}

TEST(Icc_xyz_grid, WordLookupInterpolatesInSixtyFourBits)
{
    Sampler s;
    const auto built_grid = built(linear_x, s, 1, true);
    const Icc_xyz_grid& grid = *built_grid;
    std::array<std::uint16_t, 1> out{};
    // Differences of 3277 times weights near 65535 pass 32 bits; the value must still follow X.
    for (const float x : {0.0F, 2.5F, 52.5F, 99.9F, 100.0F}) {
        ASSERT_TRUE(grid.lookup16(std::array<float, 3>{x, 60.0F, 97.5F}, out));
        EXPECT_NEAR(out[0], x * 655.35, 1.0) << x;
    }
    // The float form of a word grid: each word times 100 / 65535.
    std::array<float, 1> value{};
    ASSERT_TRUE(grid.lookup(std::array<float, 3>{52.5F, 0, 0}, value));
    ASSERT_TRUE(grid.lookup16(std::array<float, 3>{52.5F, 0, 0}, out));
    EXPECT_FLOAT_EQ(value[0], static_cast<float>(out[0]) * 0.0015259022F);
}

TEST(Icc_xyz_grid, WordFormOfAFloatGridAndFailedNodes)
{
    Sampler s;
    s.fail_node = true;
    const auto built_grid = built(curved, s, 2, false);
    const Icc_xyz_grid& grid = *built_grid;
    std::array<std::uint16_t, 2> words{};
    ASSERT_TRUE(grid.lookup16(std::array<float, 3>{100, 20, 40}, words));
    EXPECT_EQ(words[0], 65535);
    EXPECT_EQ(words[1], static_cast<std::uint16_t>(std::lround(40.0 * 655.35)));
    // The node that failed holds zeros (not what the sampler left), and values near it lean towards them.
    std::array<float, 2> out{};
    ASSERT_TRUE(grid.lookup(std::array<float, 3>{5, 0, 0}, out));
    EXPECT_EQ(out[0], 0.0F);
    ASSERT_TRUE(grid.lookup(std::array<float, 3>{7.5F, 0, 0}, out));
    EXPECT_FLOAT_EQ(out[0], (0.0F + 1.0F) / 2);
}

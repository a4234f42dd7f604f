// Grid_4d: sizing and its refusals, the uniform and percent interpolations, axis location over
// uniform and stored axes, the identity and the black test, the node walk, and the samplers into the
// byte forms.
#include "color/calib/grid_4d.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "color/calib/all_linear_interpolation.h"

namespace {

// Node (a, b, c, d) holds an affine function of its positions, which every multilinear blend
// reproduces exactly: the expected output at inputs x.
std::array<float, 4> affine(const std::array<float, 4>& x)
{
    return {0.5F * x[0] + 0.25F * x[3], 0.1F + 0.8F * x[1], x[2], 1.0F - 0.5F * x[3] - 0.25F * x[0]};
}

void fill_affine(Grid_4d& grid)
{
    const std::int32_t n = grid.n();
    const float last = static_cast<float>(n - 1);
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = 0; b < n; ++b) {
            for (std::int32_t c = 0; c < n; ++c) {
                for (std::int32_t d = 0; d < n; ++d) {
                    const auto v = affine({static_cast<float>(a) / last, static_cast<float>(b) / last,
                                           static_cast<float>(c) / last, static_cast<float>(d) / last});
                    std::copy(v.begin(), v.end(), grid.node_ptr(a, b, c, d));
                }
            }
        }
    }
}

TEST(Grid4d, SetSizeRefusesGridsWithoutACellOrBeyondCounting)
{
    Grid_4d grid;
    struct Case {
        std::int32_t n;
        int result;
    };
    const Case refused[] = {{0, 0}, {1, 0}, {-3, 0}, {1 << 20, 0}};
    for (const Case& c : refused) {
        EXPECT_EQ(grid.set_size(c.n), c.result) << c.n;
        EXPECT_EQ(grid.n(), 0);
        EXPECT_EQ(grid.nodes(), nullptr);
    }
    ASSERT_EQ(grid.set_size(3), 1);
    grid.node_ptr(2, 2, 2, 2)[3] = 0.75F;
    const std::array<float, 3> axis{0.0F, 40.0F, 100.0F};
    ASSERT_EQ(grid.set_axis(axis.data()), 1);
    // The same size keeps nodes and axes; a refused size changes nothing.
    EXPECT_EQ(grid.set_size(3), 1);
    EXPECT_EQ(grid.set_size(1), 0);
    EXPECT_EQ(grid.n(), 3);
    EXPECT_EQ(grid.node_ptr(2, 2, 2, 2)[3], 0.75F);
    ASSERT_NE(grid.axes(), nullptr);
    // Another size drops the stored axes.
    ASSERT_EQ(grid.set_size(2), 1);
    EXPECT_EQ(grid.axes(), nullptr);
    std::array<float, 2> uniform{};
    grid.get_axis(uniform.data());
    EXPECT_EQ(uniform, (std::array<float, 2>{0.0F, 100.0F}));
}

TEST(Grid4d, UniformInterpolationHitsTheCornersAndReproducesAffineNodes)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(5), 1);
    fill_affine(grid);
    std::array<float, 4> out{};
    const std::array<float, 4> zero{0.0F, 0.0F, 0.0F, 0.0F};
    grid.interpolate(zero.data(), out.data());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k], grid.node_ptr(0, 0, 0, 0)[k]);
    }
    const std::array<float, 4> one{1.0F, 1.0F, 1.0F, 1.0F};
    grid.interpolate(one.data(), out.data());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k], grid.node_ptr(4, 4, 4, 4)[k]);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (int i = 0; i < 200; ++i) {
        const std::array<float, 4> x{unit(random), unit(random), unit(random), unit(random)};
        grid.interpolate(x.data(), out.data());
        const auto expected = affine(x);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(out[k], expected[k], 2e-6F);
        }
    }
    // Inputs outside 0..1 stay on the grid's border.
    const std::array<float, 4> outside{-0.5F, 2.0F, std::nanf(""), 1.0F};
    grid.interpolate(outside.data(), out.data());
    const auto border = affine({0.0F, 1.0F, 0.0F, 1.0F});
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(out[k], border[k], 1e-6F);
    }
}

TEST(Grid4d, LocateAxisOverUniformAndStoredAxes)
{
    struct Case {
        std::vector<float> axes;  // empty: uniform
        std::int32_t n;
        float value;
        std::int32_t index;
        float fraction;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{}, 11, 55.0F, 5, 0.5F},
        {{}, 11, 100.0F, 9, 1.0F},
        {{}, 11, -3.0F, 0, 0.0F},
        {{}, 11, nan, 0, 0.0F},
        {{}, 11, 99.99F, 9, 0.999F},
        {{0, 10, 50, 100}, 4, 60.0F, 2, 0.2F},  // starts at 1, moves up
        {{0, 10, 50, 100}, 4, 5.0F, 0, 0.5F},
        {{0, 60, 70, 100}, 4, 40.0F, 0, 40.0F / 60.0F},  // starts at 1, moves down
        {{20, 40, 60, 100}, 4, 10.0F, 0, -0.5F},         // below the first position: the search stops at 0
        {{0, 50, 80, 80}, 4, 90.0F, 2, 0.0F},            // a segment of zero width
    };
    for (const Case& c : cases) {
        Grid_4d grid;
        ASSERT_EQ(grid.set_size(c.n), 1);
        if (!c.axes.empty()) {
            ASSERT_EQ(grid.set_axis(c.axes.data()), 1);
        }
        std::int32_t index = -1;
        const float fraction = grid.locate_axis(c.value, &index);
        EXPECT_EQ(index, c.index) << c.value;
        EXPECT_NEAR(fraction, c.fraction, 1e-4F) << c.value;
    }
}

TEST(Grid4d, PercentInterpolationFollowsTheStoredAxes)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(4), 1);
    const std::array<float, 4> axis{0.0F, 10.0F, 50.0F, 100.0F};
    ASSERT_EQ(grid.set_axis(axis.data()), 1);
    grid.set_identity();
    // The identity over stored axes returns its percent inputs as fractions.
    const std::array<float, 4> in{60.0F, 5.0F, 100.0F, 30.0F};
    std::array<float, 4> out{};
    EXPECT_EQ(grid.interpolate_percent(in.data(), out.data()), 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(out[k], in[k] / 100.0F, 1e-6F);
    }
    // The K0 form stays in the slice of fourth index 0, whatever the fourth input.
    EXPECT_EQ(grid.interpolate_percent_k0(in.data(), out.data()), 1);
    EXPECT_NEAR(out[0], 0.6F, 1e-6F);
    EXPECT_NEAR(out[2], 1.0F, 1e-6F);
    EXPECT_EQ(out[3], 0.0F);
    Grid_4d empty;
    EXPECT_EQ(empty.interpolate_percent(in.data(), out.data()), 0);
}

TEST(Grid4d, IdentityReproducesInputsAndAltersKFindsEachViolation)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(5), 1);
    grid.set_identity();
    EXPECT_EQ(grid.alters_k(), 0);
    std::array<std::uint8_t, 4> pixel{0, 77, 200, 255};
    grid.convert8(pixel.data());
    EXPECT_EQ(pixel, (std::array<std::uint8_t, 4>{0, 77, 200, 255}));

    struct Change {
        std::array<std::int32_t, 5> at;  // node indices and channel
        float delta;
    };
    const Change violations[] = {
        {{1, 2, 3, 0, 3}, 0.01F},   // black where the fourth input is 0
        {{0, 0, 0, 2, 1}, 0.01F},   // magenta on the black axis
        {{4, 4, 4, 3, 3}, 0.001F},  // black off its position
    };
    for (const Change& v : violations) {
        Grid_4d altered;
        ASSERT_EQ(altered.assign(grid), 1);
        *altered.value_ptr(v.at[0], v.at[1], v.at[2], v.at[3], v.at[4]) += v.delta;
        EXPECT_EQ(altered.alters_k(), 1) << v.at[0] << v.at[1] << v.at[2] << v.at[3];
    }
    Grid_4d within;
    ASSERT_EQ(within.assign(grid), 1);
    *within.value_ptr(4, 4, 4, 3, 3) += 0.00005F;
    *within.value_ptr(4, 4, 4, 3, 0) += 0.5F;  // other channels off the black axis are free
    EXPECT_EQ(within.alters_k(), 0);
}

TEST(Grid4d, AssignAndPercentScalingKeepNodesAndAxes)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(3), 1);
    const std::array<float, 3> axis{0.0F, 30.0F, 100.0F};
    ASSERT_EQ(grid.set_axis(axis.data()), 1);
    grid.set_identity();
    Grid_4d copy;
    ASSERT_EQ(copy.assign(grid), 1);
    ASSERT_NE(copy.axes(), nullptr);
    EXPECT_EQ(copy.axes()[1], 30.0F);
    EXPECT_EQ(copy.node_ptr(1, 2, 0, 1)[0], 0.3F);
    copy.scale_to_percent();
    EXPECT_FLOAT_EQ(copy.node_ptr(1, 2, 0, 1)[1], 100.0F);
    copy.scale_from_percent();
    EXPECT_FLOAT_EQ(copy.node_ptr(1, 2, 0, 1)[0], 0.3F);
    // A uniform source drops the copy's axes; an empty source changes nothing.
    Grid_4d uniform;
    ASSERT_EQ(uniform.set_size(3), 1);
    uniform.set_identity();
    ASSERT_EQ(copy.assign(uniform), 1);
    EXPECT_EQ(copy.axes(), nullptr);
    const Grid_4d empty;
    EXPECT_EQ(copy.assign(empty), 1);
    EXPECT_EQ(copy.n(), 3);
}

struct Visit_log {
    std::vector<std::array<std::int32_t, 4>> indices;
    std::vector<float> first_positions;
    std::size_t stop_after = 0;  // 0: never
};

Cond_value record_node(const std::int32_t* indices, const float* positions, float* node, void* data)
{
    auto& log = *static_cast<Visit_log*>(data);
    log.indices.push_back({indices[0], indices[1], indices[2], indices[3]});
    log.first_positions.push_back(positions[0]);
    node[0] = static_cast<float>(log.indices.size());
    return log.stop_after != 0 && log.indices.size() == log.stop_after ? zazo_illcnf : 1;
}

TEST(Grid4d, NodeWalkRunsFirstIndexFastestAndStopsAtAFailure)
{
    Grid_4d grid;
    EXPECT_EQ(grid.for_each_node(record_node, nullptr), 1U);  // empty
    ASSERT_EQ(grid.set_size(3), 1);
    EXPECT_EQ(grid.for_each_node(nullptr, nullptr), zazo_floleqzero);
    Visit_log log;
    ASSERT_EQ(grid.for_each_node(record_node, &log), 1U);
    ASSERT_EQ(log.indices.size(), 81U);
    EXPECT_EQ(log.indices[1], (std::array<std::int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(log.indices[3], (std::array<std::int32_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(log.indices[27], (std::array<std::int32_t, 4>{0, 0, 0, 1}));
    EXPECT_EQ(log.first_positions[1], 50.0F);
    EXPECT_EQ(grid.node_ptr(1, 0, 0, 0)[0], 2.0F);  // the callback's change stays

    Visit_log stopping;
    stopping.stop_after = 5;
    EXPECT_EQ(grid.for_each_node(record_node, &stopping), zazo_illcnf);
    EXPECT_EQ(stopping.indices.size(), 5U);

    auto by_value = [](const std::int32_t*, const float*, float* node, std::uint32_t value) -> Cond_value {
        node[3] = static_cast<float>(value);
        return 1;
    };
    ASSERT_EQ(grid.for_each_node_by_value(by_value, 9), 1U);
    EXPECT_EQ(grid.node_ptr(2, 1, 0, 2)[3], 9.0F);
}

TEST(Grid4d, NodeWalkRefusesGridsBeyondItsPositionTable)
{
    Grid_4d grid;
    // Allocated but never touched: the walk must refuse before it reads a node.
    if (grid.set_size(Grid_4d::walk_max_points + 1) != 1) {
        GTEST_SKIP() << "no memory for a grid of 101 points";
    }
    Visit_log log;
    EXPECT_EQ(grid.for_each_node(record_node, &log), zazo_dtblimout);
    EXPECT_TRUE(log.indices.empty());
}

TEST(Grid4d, SamplesIntoALutBlockWithCurves)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(5), 1);
    grid.set_identity();
    Cmyk_lut_block block;
    ASSERT_EQ(grid.to_lut_block(block, nullptr, nullptr, 4), 1);
    EXPECT_EQ(block.points(), 4);
    EXPECT_EQ(block.bytes().size(), 2048U + 4U * 256U);
    EXPECT_EQ(block.input_curve(2)[77], 77);
    EXPECT_EQ(block.output_curve(3)[255], 255);
    const std::uint8_t* node = block.node(1, 2, 3, 0);
    EXPECT_EQ(node[0], 85);
    EXPECT_EQ(node[1], 170);
    EXPECT_EQ(node[2], 255);
    EXPECT_EQ(node[3], 0);

    std::vector<std::uint8_t> curves(1024);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        curves[i] = static_cast<std::uint8_t>(255 - i % 256);
    }
    ASSERT_EQ(grid.to_lut_block(block, curves.data(), curves.data(), 2), 1);
    EXPECT_EQ(block.input_curve(1)[0], 255);
    EXPECT_EQ(block.output_curve(0)[255], 0);
    EXPECT_EQ(grid.to_lut_block(block, nullptr, nullptr, 1), 0);
    EXPECT_EQ(block.points(), 2);
}

TEST(Grid4d, CmyAndKTablesFeedTheFixedPointLookup)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(9), 1);
    grid.set_identity();
    std::vector<std::uint8_t> cmy(grid_cmy64_table_bytes);
    std::vector<std::uint8_t> k(grid_k64_table_bytes);
    EXPECT_EQ(grid.to_cmy64_k(cmy, std::span<std::uint8_t>(k.data(), k.size() - 1), nullptr, nullptr), 0);
    ASSERT_EQ(grid.to_cmy64_k(cmy, k, nullptr, nullptr), 1);
    // Entry b·4096 + d·64 + e holds the identity at (b, d, e)/63 with black 0.
    const std::size_t entry = 4 * (63 * 4096 + 21 * 64 + 0);
    EXPECT_EQ(cmy[entry + 0], 255);
    EXPECT_EQ(cmy[entry + 1], 85);
    EXPECT_EQ(cmy[entry + 2], 0);
    EXPECT_EQ(cmy[entry + 3], 0);
    EXPECT_EQ(k[4 * 63 + 3], 255);
    EXPECT_EQ(k[4 * 21 + 3], 85);

    // Through the lookup, the identity tables give back C, M, Y and the black addition.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> word(0, 65535);
    for (int i = 0; i < 1000; ++i) {
        const std::array<std::uint16_t, 4> src{
            static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random)),
            static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random))};
        std::array<std::uint16_t, 4> dst{};
        grid_lookup_cmy64_k(cmy.data(), k.data(), src.data(), dst.data());
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(dst[c], src[c], 300) << c;  // within half a byte step of the tables
        }
    }

    // Input curves pick the table inputs; output curves map the bytes.
    std::vector<std::uint8_t> inverse(1024);
    for (std::size_t i = 0; i < inverse.size(); ++i) {
        inverse[i] = static_cast<std::uint8_t>(255 - i % 256);
    }
    ASSERT_EQ(grid.to_cmy64_k(cmy, k, inverse.data(), nullptr), 1);
    EXPECT_EQ(cmy[0], 255);  // position 0 reads curve value 255
    EXPECT_EQ(cmy[3], 255);  // black at curve 3's position 0
    EXPECT_EQ(k[4 * 63 + 3], 0);
    ASSERT_EQ(grid.to_cmy64_k(cmy, k, nullptr, inverse.data()), 1);
    EXPECT_EQ(cmy[0], 255);
    EXPECT_EQ(cmy[4 * 63 + 2], 0);
}

}  // namespace

// All_linear_interpolation: the build's refusals, identity blocks on uniform and stored axes, the
// simplex walk against the general simplex grid, the two paths against each other and against a
// Little CMS device link of the same grid, the corner and the cache, the percent form, and the
// fixed-point CMY and K lookup.
#include "color/calib/all_linear_interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "color/calib/grid_nd.h"
#include "color/calib/tests/lut_block_link.h"

namespace {

using Cmyk_pixel = std::array<std::uint16_t, 4>;

// Record channel k of a pixel (pixels are C, M, Y, K; the record order is Y, M, C, K).
constexpr std::array<std::size_t, 4> pixel_of_record = {2, 1, 0, 3};

// With 4 points per axis the nodes hold 0, 85, 170 and 255, their own positions in bytes, so
// interpolating between them returns the input.
void identity_nodes(const double* x, std::uint8_t* node)
{
    for (int i = 0; i < 4; ++i) {
        node[i] = static_cast<std::uint8_t>(std::lround(x[i] * 255.0));
    }
}

Cmyk_pixel random_pixel(std::mt19937& random)
{
    // Braced initialisers are evaluated from left to right, so a given seed fills the channels in
    // a fixed order and a failing pixel comes back on the next run.
    std::uniform_int_distribution<int> word(0, 65535);
    return {static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random)),
            static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random))};
}

int largest_difference(const Cmyk_pixel& a, const Cmyk_pixel& b)
{
    int d = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        d = std::max(d, std::abs(int(a[c]) - int(b[c])));
    }
    return d;
}

TEST(AllLinearInterpolation, RefusedBuildsLeaveNothingBuilt)
{
    Cmyk_lut_block block;
    ASSERT_TRUE(lut_test::fill_block(block, 4, identity_nodes));
    Cmyk_lut_block big;
    // This block really has 33 points per axis, so its refusal comes from the count and not from a
    // lack of bytes.
    ASSERT_TRUE(lut_test::fill_block(big, 33, identity_nodes));
    const std::uint8_t rising[4] = {0, 60, 200, 255};
    const std::uint8_t late_start[4] = {10, 60, 200, 255};
    const std::uint8_t early_end[4] = {0, 60, 200, 250};
    const std::uint8_t flat[4] = {0, 60, 60, 255};
    struct Case {
        const char* what;
        std::span<const std::uint8_t> bytes;
        std::int32_t n;
        const std::uint8_t* axes;
    };
    // Each case breaks one condition and keeps the rest valid. A null axes pointer asks for evenly
    // spaced nodes.
    const Case cases[] = {
        {"one point", block.bytes(), 1, nullptr},
        {"above 32 points", big.bytes(), 33, nullptr},
        {"a block too short", block.bytes().first(block.bytes().size() - 1), 4, nullptr},
        {"positions not starting at 0", block.bytes(), 4, late_start},
        {"positions not ending at 255", block.bytes(), 4, early_end},
        {"positions not rising", block.bytes(), 4, flat},
    };
    for (const Case& c : cases) {
        All_linear_interpolation ali;
        // A good build comes first, so that built() can only be false below if the refused calls
        // discarded the earlier tables.
        ASSERT_EQ(ali.build(block.bytes(), 4, rising), 1);
        EXPECT_EQ(ali.build(c.bytes, c.n, c.axes), 0) << c.what;
        EXPECT_EQ(ali.build_shapers(c.bytes, c.n, c.axes), 0) << c.what;
        EXPECT_FALSE(ali.built()) << c.what;
        const Cmyk_pixel in{1, 30000, 65535, 7};
        // The output starts at zero and differs from in on every channel, so a call that writes
        // nothing fails the comparison.
        Cmyk_pixel out{};
        ali.interpolate(in.data(), out.data());
        EXPECT_EQ(out, in) << c.what;
    }
}

TEST(AllLinearInterpolation, NeverBuiltCopiesThePixel)
{
    All_linear_interpolation ali;
    const Cmyk_pixel in{1, 2, 3, 65535};
    Cmyk_pixel out{};
    ali.convert_pixel(in.data(), out.data());
    EXPECT_EQ(out, in);
    ali.interpolate_scalar(in.data(), out.data());
    EXPECT_EQ(out, in);
}

TEST(AllLinearInterpolation, IdentityBlocksReturnEveryPixelWithinOneUnit)
{
    // Uniform axes, and stored positions whose nodes hold the positions themselves.
    Cmyk_lut_block uniform;
    // With 16 points node i holds 17 × i, which is 4369 × i in 16 bits, and 65535 / 15 is also
    // 4369: the nodes lie exactly on their positions.
    ASSERT_TRUE(lut_test::fill_block(uniform, 16, identity_nodes));
    const std::uint8_t positions[5] = {0, 30, 64, 200, 255};
    Cmyk_lut_block stored;
    ASSERT_TRUE(lut_test::fill_block(stored, 5, [&](const double* x, std::uint8_t* node) {
        for (int i = 0; i < 4; ++i) {
            // x runs from 0 to 1 over 5 points, so x × 4 is the node's index and the node stores
            // its own axis position.
            node[i] = positions[std::lround(x[i] * 4)];
        }
    }));
    struct Case {
        const Cmyk_lut_block* block;
        const std::uint8_t* axes;
    };
    for (const Case& c : {Case{&uniform, nullptr}, Case{&stored, positions}}) {
        All_linear_interpolation ali;
        ASSERT_EQ(ali.build(c.block->bytes(), c.block->points(), c.axes), 1);
        std::mt19937 random(11);
        // The third pixel puts three channels right on stored positions (30, 64 and 200 times 257)
        // and the fourth one unit above the start of its axis.
        std::vector<Cmyk_pixel> pixels = {{0, 0, 0, 0}, {65535, 65535, 65535, 65535}, {7710, 16448, 51400, 1}};
        for (int i = 0; i < 20000; ++i) {
            pixels.push_back(random_pixel(random));
        }
        for (const bool vector : {false, true}) {
            ali.use_vector_path(vector);
            for (const Cmyk_pixel& in : pixels) {
                Cmyk_pixel out{};
                ali.interpolate(in.data(), out.data());
                ASSERT_LE(largest_difference(in, out), 1) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
            }
        }
    }
}

TEST(AllLinearInterpolation, SimplexWalkAgreesWithTheGeneralSimplexGrid)
{
    // The same nodes in a Grid_nd, whose axis i is the block's record axis 3 - i (its first axis
    // is the fastest), on 16-bit axis units.
    constexpr std::int32_t n = 6;
    Cmyk_lut_block block;
    ASSERT_TRUE(lut_test::fill_block(block, n, lut_test::smooth_correction));
    Grid_nd reference;
    ASSERT_EQ(reference.set_up(4, 4, n, 65535.0F), 1);
    for (std::int32_t i0 = 0; i0 < n; ++i0) {
        for (std::int32_t i1 = 0; i1 < n; ++i1) {
            for (std::int32_t i2 = 0; i2 < n; ++i2) {
                for (std::int32_t i3 = 0; i3 < n; ++i3) {
                    const std::int32_t idx[4] = {i0, i1, i2, i3};
                    // The reversed indices carry the reversed axis order. The output channels are
                    // not reversed, which is why c is the same on both sides of the copy.
                    const std::uint8_t* node = block.node(i3, i2, i1, i0);
                    float* target = reference.node_ptr(idx);
                    for (int c = 0; c < 4; ++c) {
                        // 257 takes a byte to the 16-bit range: 255 × 257 = 65535.
                        target[c] = node[c] * 257.0F;
                    }
                }
            }
        }
    }
    All_linear_interpolation ali;
    ASSERT_EQ(ali.build(block.bytes(), n, nullptr), 1);
    std::mt19937 random(5);
    // Besides random pixels, pixels with equal fractions on two or three axes, where the walk order
    // among them is free.
    std::vector<Cmyk_pixel> pixels = {
        {20000, 20000, 5000, 60000}, {1000, 40000, 40000, 40000}, {13107, 13107, 13107, 13107}};
    // The last of the chosen pixels sits on a node of all four axes, since 13107 × 5 = 65535; its
    // fractions are all zero.
    for (int i = 0; i < 20000; ++i) {
        pixels.push_back(random_pixel(random));
    }
    for (const bool vector : {false, true}) {
        ali.use_vector_path(vector);
        for (const Cmyk_pixel& in : pixels) {
            float x[4];
            for (int i = 0; i < 4; ++i) {
                // Seen from the pixel, the reference gets K, C, M, Y: for i = 1 the record channel
                // is 2, which is pixel channel 0.
                x[i] = in[pixel_of_record[static_cast<std::size_t>(3 - i)]];
            }
            float expected[4];
            ASSERT_EQ(reference.interpolate(x, expected), 4);
            Cmyk_pixel out{};
            ali.interpolate(in.data(), out.data());
            // The tolerance is one unit for the truncation plus a little for the rounding of the
            // float sum.
            for (std::size_t k = 0; k < 4; ++k) {
                // The output stage truncates; the reference is a float sum.
                ASSERT_NEAR(out[pixel_of_record[k]], expected[k], 1.01) << "record channel " << k;
            }
        }
    }
}

// The vector path must give the scalar path's words bit for bit: on random pixels, and on every grid
// edge (each channel on a node position or one step either side of it; the blocks' input curves are
// the identity, so pixel values are axis positions), for uniform and stored axes of several sizes.
TEST(AllLinearInterpolation, VectorPathGivesTheScalarPathsWordsExactly)
{
    All_linear_interpolation probe;
    if (probe.sse2() == 0) {
        GTEST_SKIP() << "no vector path on this processor";
    }
    // The positions 0, 1 and 90, 91 make cells one byte wide beside cells of 89 and 109, so very
    // steep and very flat fractions both occur.
    const std::uint8_t stored_axes[6] = {0, 1, 90, 91, 200, 255};
    struct Case {
        std::int32_t n;
        const std::uint8_t* axes;
    };
    // The sizes cover a single cell per axis (2), a node spacing in whole units (16: 4369),
    // spacings that are not whole (17 and 32) and the largest size that build accepts (32).
    for (const Case& c :
         {Case{16, nullptr}, Case{17, nullptr}, Case{32, nullptr}, Case{2, nullptr}, Case{6, stored_axes}}) {
        Cmyk_lut_block block;
        ASSERT_TRUE(lut_test::fill_block(block, c.n, lut_test::smooth_correction));
        All_linear_interpolation ali;
        ASSERT_EQ(ali.build(block.bytes(), c.n, c.axes), 1);
        std::vector<std::uint16_t> edges;
        for (std::int32_t i = 0; i < c.n; ++i) {
            // For 17 points node 1 lies at 4095.94 and becomes 4096; the stored position 90
            // becomes 23130.
            const int at =
                c.axes != nullptr ? c.axes[i] * 257 : static_cast<int>(std::floor(i * 65535.0 / (c.n - 1) + 0.5));
            for (const int v : {at - 1, at, at + 1}) {
                // The test is made on the int, because -1 would turn into 65535 and 65536 into 0
                // once cast. Only the two ends lose a value, so 16 points give 46 edges.
                if (v >= 0 && v <= 65535) {
                    edges.push_back(static_cast<std::uint16_t>(v));
                }
            }
        }
        std::vector<Cmyk_pixel> pixels;
        std::mt19937 random(static_cast<unsigned>(c.n));
        for (int i = 0; i < 200000; ++i) {
            pixels.push_back(random_pixel(random));
        }
        // Every combination of edges would be (3n)⁴ pixels: each channel runs over all edges while the
        // others take random edges.
        std::uniform_int_distribution<std::size_t> pick(0, edges.size() - 1);
        // For 16 points this adds 4 × 46 × 64 = 11776 pixels to the random ones.
        for (std::size_t channel = 0; channel < 4; ++channel) {
            for (const std::uint16_t v : edges) {
                for (int repeat = 0; repeat < 64; ++repeat) {
                    Cmyk_pixel in = {edges[pick(random)], edges[pick(random)], edges[pick(random)],
                                     edges[pick(random)]};
                    in[channel] = v;
                    pixels.push_back(in);
                }
            }
        }
        for (const Cmyk_pixel& in : pixels) {
            Cmyk_pixel scalar{};
            Cmyk_pixel vector{};
            // Both paths are called by name, so the comparison does not depend on which one
            // interpolate would choose.
            ali.interpolate_scalar(in.data(), scalar.data());
            ali.interpolate_sse2(in.data(), vector.data());
            ASSERT_EQ(vector, scalar) << "n " << c.n << ": " << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
        }
    }
}

TEST(AllLinearInterpolation, StaysWithinTheCellOfALittleCmsDeviceLinkOfTheSameGrid)
{
    constexpr std::int32_t n = 16;
    Cmyk_lut_block block;
    ASSERT_TRUE(lut_test::fill_block(block, n, lut_test::smooth_correction));
    const lut_test::Transform_owner link = lut_test::device_link_transform(block);
    ASSERT_NE(link, nullptr);
    All_linear_interpolation ali;
    ASSERT_EQ(ali.build(block.bytes(), n, nullptr), 1);

    // Both engines blend the corners of one cell (Little CMS in its own way for four inputs), so they
    // may differ by the spread of that cell's corners, and no more.
    std::mt19937 random(9);
    // Indexed by the path flag: 0 for scalar, 1 for vector.
    std::array<int, 2> largest{};
    for (int i = 0; i < 100000; ++i) {
        const Cmyk_pixel in = random_pixel(random);
        Cmyk_pixel theirs{};
        cmsDoTransform(link.get(), in.data(), theirs.data(), 1);
        std::array<std::int32_t, 4> cell{};
        for (std::size_t k = 0; k < 4; ++k) {
            // The cell is found by whole-number division: 30000 × 15 / 65535 gives 6. Full ink
            // would give 15, which has no upper neighbour, so it is moved down to cell 14.
            cell[k] = std::min(in[pixel_of_record[k]] * (n - 1) / 65535, n - 2);
        }
        for (const bool vector : {false, true}) {
            ali.use_vector_path(vector);
            Cmyk_pixel ours{};
            ali.interpolate(in.data(), ours.data());
            for (std::size_t k = 0; k < 4; ++k) {
                // Starting from the opposite ends lets the first corner set both limits.
                int low = 255;
                int high = 0;
                // Bit i of corner chooses the lower or upper node on record axis i, so the 16
                // values reach every corner of the cell.
                for (int corner = 0; corner < 16; ++corner) {
                    const std::uint8_t v = block.node(cell[0] + (corner & 1), cell[1] + (corner >> 1 & 1),
                                                      cell[2] + (corner >> 2 & 1), cell[3] + (corner >> 3 & 1))[k];
                    low = std::min(low, int(v));
                    high = std::max(high, int(v));
                }
                const int difference = std::abs(int(ours[pixel_of_record[k]]) - int(theirs[pixel_of_record[k]]));
                largest[vector] = std::max(largest[vector], difference);
                // The spread is in bytes and the difference in 16-bit units: corners 3 bytes apart
                // allow 3 × 257 + 2 = 773, the 2 leaving room for rounding.
                ASSERT_LE(difference, (high - low) * 257 + 2);
            }
        }
    }
    std::cout << "largest difference to the Little CMS device link: scalar " << largest[0] << ", vector " << largest[1]
              << " (16-bit units)\n";
    // The largest differences are only reported, here as properties in the test report; the bound
    // on each pixel is what can fail the test.
    RecordProperty("largest_difference_scalar", largest[0]);
    RecordProperty("largest_difference_vector", largest[1]);
}

TEST(AllLinearInterpolation, TheLastCornerGoesThroughTheOutputCurves)
{
    Cmyk_lut_block block;
    ASSERT_TRUE(lut_test::fill_block(block, 5, lut_test::smooth_correction));
    for (int k = 0; k < 4; ++k) {
        for (int v = 0; v < 256; ++v) {
            // An inverting curve shows whether the corner skips the output stage: with an identity
            // curve the result would be the same either way.
            block.output_curve(k)[v] = static_cast<std::uint8_t>(255 - v);
        }
    }
    All_linear_interpolation ali;
    ASSERT_EQ(ali.build(block.bytes(), 5, nullptr), 1);
    const std::uint8_t* last = block.node(4, 4, 4, 4);
    for (const bool vector : {false, true}) {
        ali.use_vector_path(vector);
        const Cmyk_pixel in{65535, 65535, 65535, 65535};
        Cmyk_pixel out{};
        ali.interpolate(in.data(), out.data());
        for (std::size_t k = 0; k < 4; ++k) {
            // On the last node there is nothing to blend, so equality is exact: a node value of
            // 200 must give 55 × 257 = 14135.
            EXPECT_EQ(out[pixel_of_record[k]], (255 - last[k]) * 257) << k;
        }
    }
}

TEST(AllLinearInterpolation, TheCacheAnswersARepeatedPixel)
{
    Cmyk_lut_block block;
    ASSERT_TRUE(lut_test::fill_block(block, 5, lut_test::smooth_correction));
    All_linear_interpolation ali;
    ASSERT_EQ(ali.build(block.bytes(), 5, nullptr), 1);
    const Cmyk_pixel in{100, 20000, 40000, 65000};
    Cmyk_pixel first{};
    ali.convert_pixel(in.data(), first.data());
    Cmyk_pixel direct{};
    // interpolate computes the pixel from the tables, so this confirms that convert_pixel stored a
    // true result before the cache is relied on below.
    ali.interpolate(in.data(), direct.data());
    EXPECT_EQ(first, direct);
    // Without tables a conversion copies its pixel, so a different answer can only come from the cache.
    ali.release();
    // The call works in place on a copy of the input. A plain copy would leave in there, so the
    // check tells the two apart as long as the correction moves this pixel.
    Cmyk_pixel second = in;
    ali.convert_pixel(second.data(), second.data());
    EXPECT_EQ(second, first);
    // The build primed the cache with the pixel 0; a rebuild of another size works from fresh tables.
    ASSERT_TRUE(lut_test::fill_block(block, 3, identity_nodes));
    ASSERT_EQ(ali.build(block.bytes(), 3, nullptr), 1);
    const Cmyk_pixel zero{};
    // Starting from ones makes an untouched output fail, since the expected pixel is all zeros.
    Cmyk_pixel out{1, 1, 1, 1};
    ali.convert_pixel(zero.data(), out.data());
    EXPECT_EQ(out, zero);
}

TEST(AllLinearInterpolation, PercentValuesInRecordOrderRoundTripThroughAnIdentity)
{
    Cmyk_lut_block block;
    ASSERT_TRUE(lut_test::fill_block(block, 4, identity_nodes));
    All_linear_interpolation ali;
    ASSERT_EQ(ali.build(block.bytes(), 4, nullptr), 1);
    // Both ends of the range are included, and 37.5 and 62.25 fall between the nodes of a 4-point
    // axis.
    std::array<float, 4> values{37.5F, 0.0F, 100.0F, 62.25F};
    const std::array<float, 4> before = values;
    // The values are overwritten in place, which is why the originals were copied first.
    ali.convert_percent(values.data());
    for (std::size_t k = 0; k < 4; ++k) {
        // 0.005 percent is about 3.3 units of 65535.
        EXPECT_NEAR(values[k], before[k], 0.005F) << k;
    }
}

TEST(GridLookupCmy64K, CornersAndInteriorAgreeWithTrilinearInterpolation)
{
    // Random bytes make neighbouring nodes unrelated, so a wrong corner, weight or byte order
    // shows up as a large error.
    std::mt19937 random(21);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> cmy(grid_cmy64_table_bytes);
    std::vector<std::uint8_t> k(grid_k64_table_bytes);
    for (auto& b : cmy) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    for (auto& b : k) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    Cmyk_pixel out{};
    const Cmyk_pixel zero{};
    // Node bytes are in the order Y, M, C, K, so pixel channel 0 comes from byte 2. With K at 0
    // the K table adds nothing, and the fourth word is the CMY node's own K alone.
    grid_lookup_cmy64_k(cmy.data(), k.data(), zero.data(), out.data());
    EXPECT_EQ(out, (Cmyk_pixel{static_cast<std::uint16_t>(cmy[2] * 257), static_cast<std::uint16_t>(cmy[1] * 257),
                               static_cast<std::uint16_t>(cmy[0] * 257), static_cast<std::uint16_t>(cmy[3] * 257)}));

    const Cmyk_pixel full{65535, 65535, 65535, 65535};
    grid_lookup_cmy64_k(cmy.data(), k.data(), full.data(), out.data());
    // The first channel is the fastest axis and a node has 4 bytes: 4 × 262143 = 1048572 is where
    // the last node starts.
    const std::size_t last = 4 * (63 + 64 * 63 + 4096 * 63);
    EXPECT_EQ(out[0], cmy[last + 2] * 257);
    EXPECT_EQ(out[1], cmy[last + 1] * 257);
    EXPECT_EQ(out[2], cmy[last + 0] * 257);
    // The K parts of both tables are added and held at full ink: bytes 200 and 100 would give
    // 77100, which becomes 65535.
    EXPECT_EQ(out[3], std::min(65535, (cmy[last + 3] + k[4 * 63 + 3]) * 257));

    // Inside the tables the fixed-point result stays within a few units of the exact blend.
    for (int i = 0; i < 20000; ++i) {
        const Cmyk_pixel in = random_pixel(random);
        grid_lookup_cmy64_k(cmy.data(), k.data(), in.data(), out.data());
        std::array<double, 4> q{};
        std::array<int, 4> e{};
        std::array<double, 4> g{};
        for (std::size_t c = 0; c < 4; ++c) {
            // This scales 0..65535 to 0..64512, that is 63 cells of 1024 steps, rounded to
            // nearest. The largest product, 65535 × 21504, still fits an int. The word 32768 gives
            // 32256: cell 31, fraction 0.5.
            q[c] = (in[c] * 21504 + 10922) / 21845;
            e[c] = static_cast<int>(q[c]) >> 10;
            g[c] = (static_cast<int>(q[c]) & 1023) / 1024.0;
        }
        auto p = [&](int x, int y, int z, std::size_t byte_k) {
            // Cell 63 occurs only at q = 64512, where the fraction is 0. The repeated last node
            // then has no weight, and the clamp merely keeps the index inside the table.
            const int ex = std::min(e[0] + x, 63);
            const int ey = std::min(e[1] + y, 63);
            const int ez = std::min(e[2] + z, 63);
            return cmy[4 * static_cast<std::size_t>(ex + 64 * ey + 4096 * ez) + byte_k] * 257.0;
        };
        std::array<double, 4> exact{};
        for (std::size_t byte_k = 0; byte_k < 4; ++byte_k) {
            double sum = 0.0;
            // Each bit of corner picks a side of one axis, with weight g for the upper and 1 - g
            // for the lower side; the eight weights add up to 1.
            for (int corner = 0; corner < 8; ++corner) {
                const int x = corner & 1;
                const int y = corner >> 1 & 1;
                const int z = corner >> 2 & 1;
                sum += p(x, y, z, byte_k) * (x ? g[0] : 1 - g[0]) * (y ? g[1] : 1 - g[1]) * (z ? g[2] : 1 - g[2]);
            }
            exact[byte_k] = sum;
        }
        // The K table counts only for a pixel with some K; without this test its first entry would
        // be added even at K = 0.
        if (in[3] != 0) {
            const int e3 = e[3];
            const double k0 = k[4 * static_cast<std::size_t>(e3) + 3] * 257.0;
            // At the last entry the slope is zero, so nothing past the table is read.
            const double k1 = e3 < 63 ? k[4 * static_cast<std::size_t>(e3 + 1) + 3] * 257.0 : k0;
            exact[3] += k0 + (k1 - k0) * g[3];
        }
        // The blend is in node byte order and the output in pixel order, hence the swap of 0 and
        // 2. The limit at 65535 matters for K, the one channel that sums two tables.
        ASSERT_NEAR(out[0], std::min(exact[2], 65535.0), 4.0);
        ASSERT_NEAR(out[1], std::min(exact[1], 65535.0), 4.0);
        ASSERT_NEAR(out[2], std::min(exact[0], 65535.0), 4.0);
        ASSERT_NEAR(out[3], std::min(exact[3], 65535.0), 4.0);
    }
}

}  // namespace

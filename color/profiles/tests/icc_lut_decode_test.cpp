#include "color/profiles/icc_lut_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "color/calib/grid_4d.h"
#include "color/icc/icc_read.h"
#include "color/profiles/tests/lut_fixtures.h"
#include "tests/support/source_tree.h"

using namespace lut_test;

namespace {

// A CMYK node function whose every output tells the node apart: out_k = 1000 (k + 1) + index sum
// weighted by position.
void cmyk_node(const std::vector<int>& idx, std::uint16_t* out)
{
    const int code = idx[0] * 1000 + idx[1] * 100 + idx[2] * 10 + (idx.size() > 3 ? idx[3] : 0);
    for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<std::uint16_t>(code * 4 + k);
    }
}

}  // namespace

TEST(IccCurveSet, DecodesEachElementKind)
{
    const Bytes gamma = curv({0x0233});
    const Bytes type4 = para(4, {1.0, 1.0, 0.0, 0.5, 0.5, 0.25, 0.125});
    std::vector<std::uint16_t> ramp(256);
    for (int j = 0; j < 256; ++j) {
        ramp[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(j * 257);
    }
    Bytes set = gamma;
    set.insert(set.end(), type4.begin(), type4.end());
    const Bytes table = curv(ramp);
    set.insert(set.end(), table.begin(), table.end());
    Knot_curve curves[3];
    ASSERT_EQ(icc_read_curve_set(curves, 3, set, 0), 1);

    ASSERT_EQ(curves[0].count(), icc_function_knots);
    float x = 0;
    float y = 0;
    curves[0].get_knot(10, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.5F);
    EXPECT_NEAR(y, std::pow(0.5F, 2.19921875F), 1e-6);
    // Type 4: (a x + b)^g + e at and above d, c x + f below it.
    curves[1].get_knot(4, &x, &y);
    EXPECT_NEAR(y, 0.5F * 0.2F + 0.125F, 1e-4);
    curves[1].get_knot(16, &x, &y);
    EXPECT_NEAR(y, 0.8F + 0.25F, 1e-4);
    // 256 entries merge into steps of 0.01: 101 knots.
    EXPECT_EQ(curves[2].count(), 101);

    Bytes bad = gamma;
    bad[0] = 'x';
    Knot_curve one;
    EXPECT_EQ(icc_read_curve_set(&one, 1, bad, 0), 0);
    EXPECT_TRUE(one.is_identity());
    // An element that declares more entries than the tag holds is not read.
    Bytes cut = table;
    cut.resize(100);
    EXPECT_EQ(icc_read_curve_set(&one, 1, cut, 0), 0);
}

TEST(IccCurveSet, OdometerIndex)
{
    int a[2] = {1, 2};
    EXPECT_TRUE(icc_next_grid_index(a, 2, 3));
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a[1], 0);
    int b[2] = {2, 2};
    EXPECT_FALSE(icc_next_grid_index(b, 2, 3));
}

TEST(IccReadLut, Lut16CmykNodesLandInTableOrder)
{
    const Bytes tag = lut_tag(true, 4, 4, 5, 2, 2, cmyk_node);
    const Profile_block_ptr profile =
        block_of(make_profile(cmsSigLinkClass, cmsSigCmykData, cmsSigCmykData, {{"A2B0", tag}}));
    int in = 0;
    int out = 0;
    Knot_curve in_curves[4];
    Knot_curve out_curves[4];
    Grid_4d grid;
    ASSERT_EQ(read_lut(*profile, icc_sig_a2b0, &in, &out, in_curves, &grid, out_curves, 4, nullptr), 1);
    EXPECT_EQ(in, 4);
    EXPECT_EQ(grid.n(), 5);
    // Tag node (C, M, Y, K) = (1, 2, 3, 4) is grid node (3, 2, 1, 4), outputs (y, m, c, k) x 100.
    std::uint16_t expected[4];
    cmyk_node({1, 2, 3, 4}, expected);
    const float* node = grid.node_ptr(3, 2, 1, 4);
    EXPECT_NEAR(node[0], expected[2] / 655.35F, 1e-3);
    EXPECT_NEAR(node[1], expected[1] / 655.35F, 1e-3);
    EXPECT_NEAR(node[2], expected[0] / 655.35F, 1e-3);
    EXPECT_NEAR(node[3], expected[3] / 655.35F, 1e-3);

    // The same table as lutAtoB reads into the same grid.
    Ab_parts parts;
    parts.grid = {5, 5, 5, 5};
    const Bytes ab = lut_ab_tag(true, 4, 4, parts, cmyk_node);
    const Profile_block_ptr ab_profile =
        block_of(make_profile(cmsSigLinkClass, cmsSigCmykData, cmsSigCmykData, {{"A2B0", ab}}));
    Grid_4d ab_grid;
    ASSERT_EQ(read_lut(*ab_profile, icc_sig_a2b0, &in, &out, in_curves, &ab_grid, out_curves, 4, nullptr), 1);
    for (int i = 0; i < 5 * 5 * 5 * 5 * 4; ++i) {
        ASSERT_NEAR(ab_grid.nodes()[i], grid.nodes()[i], 1e-3) << i;
    }
}

TEST(IccReadLut, ValuesModeMatchesLittleCms)
{
    // A 3-input lut16 with bent input tables: the values are the CLUT in file order, the curves the
    // tables; Little CMS evaluated at the nodes gives curve(table value) at each output.
    const auto node = [](const std::vector<int>& idx, std::uint16_t* out) {
        out[0] = static_cast<std::uint16_t>(idx[0] * 8000 + idx[2] * 300);
        out[1] = static_cast<std::uint16_t>(idx[1] * 9000);
        out[2] = static_cast<std::uint16_t>(65535 - idx[2] * 7000);
        out[3] = static_cast<std::uint16_t>(idx[0] * 1000 + idx[1] * 1000);
    };
    const Bytes tag = lut_tag(true, 3, 4, 9, 2, 2, node);
    const Bytes image = make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, {{"B2A0", tag}});
    const Profile_block_ptr profile = block_of(image);
    Knot_curve in_curves[4];
    Knot_curve out_curves[4];
    Float_array values;
    int in = 0;
    int out = 0;
    ASSERT_EQ(read_lut(*profile, icc_sig_b2a0, &in, &out, in_curves, nullptr, out_curves, 4, &values), 1);
    ASSERT_EQ(values.size(), 9 * 9 * 9 * 4);
    for (const std::vector<int>& idx : {std::vector<int>{0, 0, 0}, {3, 5, 7}, {8, 8, 8}}) {
        const std::vector<float> lcms = lcms_eval(
            image, cmsSigBToA0Tag,
            {static_cast<float>(idx[0]) / 8.0F, static_cast<float>(idx[1]) / 8.0F, static_cast<float>(idx[2]) / 8.0F},
            4);
        ASSERT_EQ(lcms.size(), 4U);
        const int at = ((idx[0] * 9 + idx[1]) * 9 + idx[2]) * 4;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(values[at + k], lcms[static_cast<std::size_t>(k)], 1.0 / 65535) << k;
        }
    }
}

TEST(IccReadLut, RefusesTablesThatCannotBeRead)
{
    Knot_curve in_curves[4];
    Knot_curve out_curves[4];
    Grid_4d grid;
    const auto read = [&](const std::string& sig, const Bytes& tag, int capacity = 4) {
        const Profile_block_ptr profile =
            block_of(make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, {{sig, tag}}));
        int in = 0;
        int out = 0;
        const auto* s = reinterpret_cast<const unsigned char*>(sig.data());
        return read_lut(*profile, (std::uint32_t{s[0]} << 24) | (s[1] << 16) | (s[2] << 8) | s[3], &in, &out, in_curves,
                        &grid, out_curves, capacity, nullptr);
    };
    Ab_parts unequal;
    unequal.grid = {9, 9, 9, 17};
    EXPECT_EQ(read("A2B0", lut_ab_tag(true, 4, 4, unequal, cmyk_node)), 0);
    // One grid point or one table entry leaves no step to divide by.
    EXPECT_EQ(read("A2B0", lut_tag(true, 4, 4, 1, 2, 2, cmyk_node)), 0);
    EXPECT_EQ(read("A2B0", lut_tag(true, 4, 4, 3, 1, 2, cmyk_node)), 0);
    // A CLUT that declares more than the tag holds.
    Bytes cut = lut_tag(true, 4, 4, 5, 2, 2, cmyk_node);
    cut.resize(cut.size() - 10);
    EXPECT_EQ(read("A2B0", cut), 0);
    EXPECT_EQ(read("A2B0", lut_tag(true, 4, 4, 5, 2, 2, cmyk_node), 3), 0);
    EXPECT_EQ(read("A2B1", lut_tag(true, 4, 4, 5, 2, 2, cmyk_node)), 1);
    EXPECT_EQ(read("A2B0", lut_tag(true, 4, 4, 5, 2, 2, cmyk_node)), 1);
}

TEST(IccReadLut, GridModeHoldsNoMoreNodesThanTheTagOrTheRepeatLimit)
{
    // A grid has four axes whatever the tag's inputs: a table with fewer inputs repeats its nodes
    // along the missing ones. The fixture is a 628-byte profile whose one-input lutAtoB of 64 points
    // would make a 268 MB grid of 64^4 nodes.
    std::ifstream file(test_support::source_path("fuzz/corpus/fuzz_icc_profile/one_input_atob_grid_of_64_points.icc"),
                       std::ios::binary);
    const Bytes hostile{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_LT(hostile.size(), 1000U);
    const auto ramp = [](const std::vector<int>& idx, std::uint16_t* out) {
        for (int k = 0; k < 4; ++k) {
            out[k] = static_cast<std::uint16_t>(idx[0] * 1000 + k);
        }
    };
    const auto ab_tag = [&](int inputs, int points) {
        Ab_parts parts;
        parts.grid.assign(static_cast<std::size_t>(inputs), points);
        return lut_ab_tag(true, inputs, 4, parts, ramp);
    };
    struct Case {
        const char* what;
        Bytes image;
        int read;    // read_lut's answer in grid mode
        int points;  // the grid's points afterwards (5: left as it was)
    };
    const auto profile_of = [](const Bytes& tag) {
        return make_profile(cmsSigInputClass, cmsSigCmykData, cmsSigLabData, {{"A2B0", tag}});
    };
    const std::vector<Case> cases = {
        {"the hostile fixture", hostile, 0, 5},
        {"lut16, one input of 64 points", profile_of(lut_tag(true, 1, 4, 64, 2, 2, ramp)), 0, 5},
        {"lutAtoB, two inputs of 34 points", profile_of(ab_tag(2, 34)), 0, 5},
        {"lut16, three inputs of 33 points", profile_of(lut_tag(true, 3, 4, 33, 2, 2, ramp)), 1, 33},
        {"lutAtoB, one input of 17 points", profile_of(ab_tag(1, 17)), 1, 17},
        // Four inputs fill only the tag's own nodes, however many.
        {"lut8, four inputs of 34 points",
         profile_of(lut_tag(false, 4, 1, 34, 256, 256,
                            [](const std::vector<int>& idx, std::uint16_t* out) {
                                out[0] = static_cast<std::uint16_t>(idx[0] * 1000);
                            })),
         1, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Profile_block_ptr profile = block_of(c.image);
        ASSERT_TRUE(profile);
        Knot_curve in_curves[4];
        Knot_curve out_curves[4];
        Grid_4d grid;
        ASSERT_EQ(grid.set_size(5), 1);
        const float* before = grid.nodes();
        int in = 0;
        int out = 0;
        EXPECT_EQ(read_lut(*profile, icc_sig_a2b0, &in, &out, in_curves, &grid, out_curves, 4, nullptr), c.read);
        EXPECT_EQ(grid.n(), c.points);
        if (c.read == 0) {
            // Nothing allocated: the grid keeps its own nodes.
            EXPECT_EQ(grid.nodes(), before);
            // Values mode holds only the tag's own nodes and still reads the table.
            Float_array values;
            EXPECT_EQ(read_lut(*profile, icc_sig_a2b0, &in, &out, in_curves, nullptr, out_curves, 4, &values), 1);
            continue;
        }
        // A table with fewer inputs repeats its node along the missing axes (the first axis is its own).
        const int last = c.points - 1;
        if (in < 4) {
            EXPECT_EQ(grid.node_ptr(last, last, last, last)[2], grid.node_ptr(last, 0, 0, 0)[2]);
        }
    }
}

TEST(IccReadLut, StepsOverInputTablesBeyondTheCurveSlots)
{
    // Five inputs, four curve slots: the fifth input table is passed over and the colour table read
    // where the tag has it.
    const auto node = [](const std::vector<int>& idx, std::uint16_t* out) {
        out[0] = static_cast<std::uint16_t>(idx[4] * 60000 + idx[0] * 10);
    };
    const Bytes tag = lut_tag(true, 5, 1, 2, 3, 2, node);
    const Profile_block_ptr profile =
        block_of(make_profile(cmsSigInputClass, cmsSigMCH5Data, cmsSigLabData, {{"A2B0", tag}}));
    Knot_curve in_curves[4];
    Knot_curve out_curves[4];
    Float_array values;
    int in = 0;
    int out = 0;
    ASSERT_EQ(read_lut(*profile, icc_sig_a2b0, &in, &out, in_curves, nullptr, out_curves, 4, &values), 1);
    ASSERT_EQ(values.size(), 32);
    EXPECT_FLOAT_EQ(values[0], 0.0F);
    EXPECT_NEAR(values[1], 60000 / 65535.0F, 1e-6);
    EXPECT_NEAR(values[16], 10 / 65535.0F, 1e-6);
}

TEST(IccReadLut, MCurvePathInterpolatesLikeLittleCms)
{
    // lutBtoA Lab -> CMYK with a matrix and M curves: each grid node is the CLUT at the matrix and M
    // curve image of the node's position.
    Ab_parts parts;
    parts.b_curves = repeat(curv({}), 3);
    Bytes matrix;
    for (double m : {0.9, 0.05, 0.0, 0.0, 0.8, 0.1, 0.0, 0.0, 1.0, 0.05, 0.0, 0.0}) {
        put32(matrix, static_cast<std::uint32_t>(static_cast<std::int32_t>(m * 65536.0)));
    }
    parts.matrix = matrix;
    parts.m_curves = repeat(curv({}), 3);
    parts.a_curves = repeat(curv({}), 4);
    parts.grid = {5, 5, 5};
    const auto node = [](const std::vector<int>& idx, std::uint16_t* out) {
        out[0] = static_cast<std::uint16_t>(idx[0] * 16000);
        out[1] = static_cast<std::uint16_t>(idx[1] * 12000 + idx[2] * 2000);
        out[2] = static_cast<std::uint16_t>(idx[2] * 16000);
        out[3] = 0;
    };
    const Bytes tag = lut_ab_tag(false, 3, 4, parts, node);
    const Bytes image = make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, {{"B2A0", tag}});
    const Profile_block_ptr profile = block_of(image);
    Knot_curve in_curves[4];
    Knot_curve out_curves[4];
    Grid_4d grid;
    int in = 0;
    int out = 0;
    ASSERT_EQ(read_lut(*profile, icc_sig_b2a0, &in, &out, in_curves, &grid, out_curves, 4, nullptr), 1);
    for (const std::array<int, 3> p : {std::array<int, 3>{0, 0, 0}, {1, 2, 3}, {4, 3, 2}, {4, 4, 4}}) {
        // Grid node (i0, i1, i2) is tag input (i2, i1, i0).
        const std::vector<float> lcms = lcms_eval(
            image, cmsSigBToA0Tag,
            {static_cast<float>(p[2]) / 4.0F, static_cast<float>(p[1]) / 4.0F, static_cast<float>(p[0]) / 4.0F}, 4);
        ASSERT_EQ(lcms.size(), 4U);
        const float* n = grid.node_ptr(p[0], p[1], p[2], 0);
        EXPECT_NEAR(n[0], lcms[2] * 100.0F, 0.05F);
        EXPECT_NEAR(n[1], lcms[1] * 100.0F, 0.05F);
        EXPECT_NEAR(n[2], lcms[0] * 100.0F, 0.05F);
    }
}

TEST(IccPermuteLut, ReordersOutputsOfFittingTablesOnly)
{
    const Bytes tag = lut_tag(true, 3, 4, 3, 2, 2, cmyk_node);
    const Bytes image = make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, {{"B2A0", tag}, {"B2A1", tag}});
    const Profile_block_ptr source = block_of(image);
    const Profile_block_ptr permuted = permute_lut_outputs(*source, 0x3012);
    ASSERT_TRUE(permuted);
    Float_array before;
    Float_array after;
    Float_array after_b2a1;
    Knot_curve in_curves[4];
    Knot_curve out_curves[4];
    int in = 0;
    int out = 0;
    ASSERT_EQ(read_lut(*source, icc_sig_b2a0, &in, &out, in_curves, nullptr, out_curves, 4, &before), 1);
    ASSERT_EQ(read_lut(*permuted, icc_sig_b2a0, &in, &out, in_curves, nullptr, out_curves, 4, &after), 1);
    ASSERT_EQ(read_lut(*permuted, icc_sig_b2a1, &in, &out, in_curves, nullptr, out_curves, 4, &after_b2a1), 1);
    for (int node = 0; node < 27; ++node) {
        const float* c = &before[node * 4];
        EXPECT_EQ(after[node * 4 + 0], c[2]);
        EXPECT_EQ(after[node * 4 + 1], c[1]);
        EXPECT_EQ(after[node * 4 + 2], c[0]);
        EXPECT_EQ(after[node * 4 + 3], c[3]);
        EXPECT_EQ(after_b2a1[node * 4 + 0], c[2]);
    }
    // A nibble of 6 with four outputs selects channel 2.
    Float_array six;
    ASSERT_EQ(
        read_lut(*permute_lut_outputs(*source, 0x6), icc_sig_b2a0, &in, &out, in_curves, nullptr, out_curves, 4, &six),
        1);
    EXPECT_EQ(six[4], before[6]);

    // A lut16 whose grid points declare more than its data: the image comes back unchanged.
    Bytes cut = tag;
    cut[10] = 40;
    const Profile_block_ptr bad =
        block_of(make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, {{"B2A0", cut}}));
    const Profile_block_ptr same = permute_lut_outputs(*bad, 0x3012);
    ASSERT_TRUE(same);
    EXPECT_TRUE(std::equal(same->bytes().begin(), same->bytes().end(), bad->bytes().begin()));
}

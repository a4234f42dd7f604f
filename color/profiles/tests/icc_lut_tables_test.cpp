/*
 * Checks the readers of 16-bit curves, CMYK device links and output tables against formulas or
 * against Little CMS evaluating the same profile image. A node function fills a colour table,
 * lut_tag or lut_ab_tag encodes it, and the finished profile goes through block_of to the reader
 * under test. The node function works on positions from 0 to 1, so tables of different grid sizes
 * describe the same smooth correction. Link results come back with the first and third channels
 * exchanged, in the node axes as well as the outputs.
 */
#include "color/profiles/icc_lut_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "color/profiles/icc_cmyk_link.h"
#include "color/profiles/icc_ink_analysis.h"
#include "color/profiles/tests/lut_fixtures.h"
#include "color/icc/icc_read.h"

using namespace lut_test;

namespace {

// A smooth CMYK correction in profile order, as links look.
void link_node(const std::vector<int>& idx, std::uint16_t* out, int n)
{
    // Scales an index to 0..1, so n must be at least 2.
    const double last = n - 1;
    const double c = idx[0] / last;
    const double m = idx[1] / last;
    const double y = idx[2] / last;
    // Tables with three inputs have no fourth index and count as K = 0.
    const double k = idx.size() > 3 ? idx[3] / last : 0.0;
    // Each output follows mainly its own input, with a different shape for each, so exchanged
    // channels show up. Full ink gives 0.95, 1.0, 0.9 and 1.0.
    const double v[4] = {0.9 * c + 0.05 * m, std::pow(m, 1.2), 0.8 * y + 0.1 * c * y, 0.7 * k + 0.3 * k * k};
    for (int i = 0; i < 4; ++i) {
        // The limit matters where a grid has more points than n: index 8 with n = 5 gives k = 2
        // and v = 2.6, which would overflow the word.
        out[i] = static_cast<std::uint16_t>(std::lround(std::fmin(v[i], 1.0) * 65535.0));
    }
}

Node_fn link_fn(int n)
{
    // Captures n by value, so the function stays valid after this call returns.
    return [n](const std::vector<int>& idx, std::uint16_t* out) { link_node(idx, out, n); };
}

// A device link with CMYK on both sides and one table. The sequence names are written only when
// given.
Bytes link_profile(const Bytes& a2b0, const std::vector<std::string>& sequence = {}, std::uint32_t intent = 0)
{
    return make_profile(cmsSigLinkClass, cmsSigCmykData, cmsSigCmykData, {{"A2B0", a2b0}}, intent, [&](cmsHPROFILE p) {
        if (!sequence.empty()) {
            add_sequence(p, sequence);
        }
    });
}

}  // namespace

TEST(IccInterp4, FullInputsReadTheLastNodeAndNoFurther)
{
    for (const int n : {8, 15, 16}) {
        // Exactly n^4 nodes: a read past the last one would leave the span (and trip the sanitizer).
        std::vector<std::uint16_t> clut(static_cast<std::size_t>(n * n * n * n * 4));
        for (std::size_t i = 0; i < clut.size(); ++i) {
            // Neighbouring nodes differ by 4 x 37 = 148 words, about 0.23 %, or far more where the
            // pattern wraps. That exceeds the tolerance below, so reading the wrong node fails the
            // test.
            clut[i] = static_cast<std::uint16_t>((i * 37) % 65536);
        }
        const float in[4] = {100.0F, 100.0F, 100.0F, 100.0F};
        float out[4];
        icc_interp4_u16(in, n, clut, out);
        for (int c = 0; c < 4; ++c) {
            // 100 % becomes the word 65534 (x 655.35 truncated): within (n - 1) / 65535 of a cell of the end.
            EXPECT_NEAR(out[c], clut[clut.size() - 4 + static_cast<std::size_t>(c)] / 655.35F, 0.03F) << n;
        }
    }
}

TEST(IccCurves, SixteenBitTablesAsBytesAndWords)
{
    std::vector<std::uint16_t> table(256);
    for (int j = 0; j < 256; ++j) {
        // The largest entry is 255 x 251 + 7 = 64012, which still fits a word.
        table[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(j * 251 + 7);
    }
    std::uint8_t bytes[256];
    ASSERT_EQ(icc_curve16_to_bytes(256, table.data(), bytes), 1);
    for (int j = 0; j < 256; ++j) {
        // With 256 entries each byte is the high byte of its word, not a rounded quotient: 64012
        // gives 250, where division by 257 would give 249.
        ASSERT_EQ(bytes[j], table[static_cast<std::size_t>(j)] >> 8);
    }
    std::vector<std::uint16_t> long_table(4096);
    for (int j = 0; j < 4096; ++j) {
        long_table[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(j * 16);
    }
    Point_list points;
    // A table longer than the point list can take is reduced to icc_curve_points points.
    ASSERT_EQ(icc_curve16_to_points(points, long_table.data(), 4096), 1);
    EXPECT_EQ(points.count, icc_curve_points);
    ASSERT_EQ(icc_curve16_to_bytes(4096, long_table.data(), bytes), 1);
    // Byte 128 stands for position 128 / 255 x 4095 = 2055.5 in the long table. The value there is
    // about 32888, whose high byte is 128.
    EXPECT_NEAR(bytes[128], 128, 1);
    // A single entry spans no interval to sample, and the conversion answers 0.
    EXPECT_EQ(icc_curve16_to_bytes(1, long_table.data(), bytes), 0);

    // 'curv' sets: identity, gamma and table curves; unequal table counts are refused.
    std::vector<std::uint16_t> ramp(256);
    for (int j = 0; j < 256; ++j) {
        ramp[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(65535 - j * 257);
    }
    // The elements stand end to end, as in a curve tag set: identity, gamma 2.0 (0x0200 in 8.8
    // fixed point), a falling table and identity again.
    Bytes set = curv({});
    for (const Bytes& e : {curv({0x0200}), curv(ramp), curv({})}) {
        set.insert(set.end(), e.begin(), e.end());
    }
    const auto as_bytes = icc_curv_tags_to_bytes(set, 4);
    ASSERT_TRUE(as_bytes);
    EXPECT_EQ(as_bytes[100], 100);
    // The curves lie in one array, 256 bytes each, so this is entry 128 of the gamma curve: 0.502
    // squared x 255 = 64.25, cut to 64. The next check is entry 0 of the falling table, 65535,
    // which becomes 255.
    EXPECT_EQ(as_bytes[256 + 128], static_cast<std::uint8_t>(std::pow(128 / 255.0F, 2.0F) * 255.0F));
    EXPECT_EQ(as_bytes[512], 255);
    int entries = 256;
    // The entry count is passed in and written back. It stays 256 for a readable set and drops to
    // 0 on refusal, so it is set again before the next call.
    const auto as_words = icc_curv_tags_to_words(set, 4, &entries);
    ASSERT_TRUE(as_words);
    EXPECT_EQ(entries, 256);
    EXPECT_EQ(as_words[2 * 256 + 1], 65535 - 257);
    Bytes unequal = curv(ramp);
    const Bytes shorter = curv(std::vector<std::uint16_t>(17, 100));
    unequal.insert(unequal.end(), shorter.begin(), shorter.end());
    entries = 256;
    EXPECT_FALSE(icc_curv_tags_to_words(unequal, 2, &entries));
    EXPECT_EQ(entries, 0);
    // A parametric element is refused even though it describes an identity curve.
    Bytes not_curv = para(0, {1.0});
    EXPECT_FALSE(icc_curv_tags_to_bytes(not_curv, 1));
}

TEST(IccCmykLink, Lut8SixteenPointsCopiesNodesAndCurves)
{
    // The offset of 2000 per channel makes the four curves distinct, so a curve stored under the
    // wrong channel is noticed. The limit is needed because channel 3 would otherwise reach 71535.
    Table_fn in_table = [](int k, int j) { return static_cast<std::uint16_t>(std::min(65535, j * 257 + k * 2000)); };
    const Bytes tag = lut_tag(false, 4, 4, 16, 256, 256, link_fn(16), in_table);
    Cmyk_lut_block block;
    String_desc first;
    String_desc last;
    // Starts at a value the profile does not hold, so an intent that was never written would be
    // noticed.
    std::int32_t intent = -1;
    ASSERT_EQ(icc_read_cmyk_link(block_of(link_profile(tag, {"Press A", "Middle", "Press B"}, 2)), &block, true,
                                 nullptr, nullptr, nullptr, &first, &last, &intent),
              1);
    EXPECT_EQ(std::string_view(first.text_n(), dsc_length_n(&first)), "Press A");
    EXPECT_EQ(std::string_view(last.text_n(), dsc_length_n(&last)), "Press B");
    EXPECT_EQ(intent, 2);
    std::uint16_t expected[4];
    // Only K is full at this node, so the expected outputs are 0, 0, 0 and 65535, or 255 as a
    // byte.
    link_node({0, 0, 0, 15}, expected, 16);
    const std::uint8_t* node = block.node(0, 0, 0, 15);
    EXPECT_EQ(node[0], expected[2] / 257);
    EXPECT_EQ(node[1], expected[1] / 257);
    EXPECT_EQ(node[2], expected[0] / 257);
    EXPECT_EQ(node[3], expected[3] / 257);
    for (int j = 0; j < 256; ++j) {
        // Slot 0 of the block holds the curve of profile channel 2, in keeping with the reversed
        // node order. Its first entry is 4000 / 257 = 15.
        ASSERT_EQ(block.input_curve(0)[j], in_table(2, j) / 257);
    }
}

TEST(IccCmykLink, EveryTableFormAgreesWithLittleCms)
{
    struct Form {
        const char* name;
        Bytes tag;
        double tolerance;  // in block bytes
    };
    Ab_parts words;
    words.a_curves = repeat(curv({}), 4);
    words.b_curves = repeat(curv({}), 4);
    words.grid = {9, 9, 9, 9};
    // Copies the curves and replaces only sample width and grid: one byte per sample, with 16
    // points per axis.
    Ab_parts bytes = words;
    bytes.precision = 1;
    bytes.grid = {16, 16, 16, 16};
    const std::vector<Form> forms = {
        {"lut16 33 points", lut_tag(true, 4, 4, 33, 2, 2, link_fn(33)), 1.0},
        {"lut16 9 points", lut_tag(true, 4, 4, 9, 2, 2, link_fn(9)), 1.0},
        {"lutAtoB words", lut_ab_tag(true, 4, 4, words, link_fn(9)), 1.0},
        {"lutAtoB bytes", lut_ab_tag(true, 4, 4, bytes, link_fn(16)), 1.0},
        {"lut8 9 points", lut_tag(false, 4, 4, 9, 256, 256, link_fn(9)), 1.0},
    };
    for (const Form& form : forms) {
        const Bytes image = link_profile(form.tag, {"One", "Two", "Three"});
        Cmyk_lut_block block;
        ASSERT_EQ(
            icc_read_cmyk_link(block_of(image), &block, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1)
            << form.name;
        // The block has 16 steps per axis whatever the tag's grid. Index 3 is position 0.2, which
        // is 6.4 cells into a 33-point grid, so most of these nodes test interpolation and not
        // just copying.
        for (const std::array<int, 4> p :
             {std::array<int, 4>{0, 0, 0, 0}, {3, 7, 11, 2}, {15, 15, 15, 15}, {8, 0, 4, 12}}) {
            // Block node (a, b, c, d) is profile input (c, b, a, d) at 17 x index.
            const std::vector<float> lcms =
                lcms_eval(image, cmsSigAToB0Tag,
                          {static_cast<float>(p[2] * 17) / 255.0F, static_cast<float>(p[1] * 17) / 255.0F,
                           static_cast<float>(p[0] * 17) / 255.0F, static_cast<float>(p[3] * 17) / 255.0F},
                          4);
            ASSERT_EQ(lcms.size(), 4U);
            const std::uint8_t* node = block.node(p[0], p[1], p[2], p[3]);
            // Maps each block output to its profile channel: first and third change places, second
            // and fourth stay.
            const int order[4] = {2, 1, 0, 3};
            for (int k = 0; k < 4; ++k) {
                // The extra 0.5 allows for rounding to a whole byte.
                EXPECT_NEAR(node[k], lcms[static_cast<std::size_t>(order[k])] * 255.0F, form.tolerance + 0.5)
                    << form.name << " channel " << k;
            }
        }
        Grid_4d grid;
        std::uint8_t curves_in[1024];
        std::uint8_t curves_out[1024];
        // With a null block the same call fills the grid and the two curve buffers, each with room
        // for 4 x 256 bytes.
        ASSERT_EQ(
            icc_read_cmyk_link(block_of(image), nullptr, true, &grid, curves_in, curves_out, nullptr, nullptr, nullptr),
            1)
            << form.name;
        EXPECT_GE(grid.n(), 9);
    }
}

TEST(IccCmykLink, RefusesOtherProfilesAndBrokenTables)
{
    Cmyk_lut_block block;
    const Bytes good = lut_tag(true, 4, 4, 5, 2, 2, link_fn(5));
    // The table itself is readable. The profile is refused because it is an output profile to Lab
    // and not a CMYK link, and the block stays empty.
    const Bytes output = make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, {{"A2B0", good}});
    EXPECT_EQ(icc_read_cmyk_link(block_of(output), &block, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(block.points(), 0);
    Ab_parts unequal;
    unequal.grid = {5, 5, 5, 9};
    // Three tables in a proper link: unequal axes, a single grid point, and three inputs. The
    // single-point table still uses link_fn(5), since link_fn(1) would divide zero by zero.
    for (const Bytes& tag : {lut_ab_tag(true, 4, 4, unequal, link_fn(5)), lut_tag(true, 4, 4, 1, 2, 2, link_fn(5)),
                             lut_tag(true, 3, 4, 5, 2, 2, link_fn(5))}) {
        EXPECT_EQ(icc_read_cmyk_link(block_of(link_profile(tag)), &block, true, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
                  0);
    }
}

TEST(IccInkAnalysis, LargestTotalOfOutputTables)
{
    // B2A tables of Lab -> CMYK whose nodes reach a chosen total.
    const auto profile_reaching = [](double total, int entries_end = 65535, int grid = 17) {
        const auto node = [total](const std::vector<int>& idx, std::uint16_t* out) {
            // Only the first node carries ink, split evenly: a total of 320 gives 0.8 per channel,
            // 52428 as a word.
            const double share = (idx[0] == 0 && idx[1] == 0 && idx[2] == 0) ? total / 400.0 : 0.0;
            for (int k = 0; k < 4; ++k) {
                out[k] = static_cast<std::uint16_t>(std::lround(share * 65535.0));
            }
        };
        Table_fn in_table = [entries_end](int, int j) { return static_cast<std::uint16_t>(j == 0 ? 0 : entries_end); };
        return make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData,
                            {{"B2A0", lut_tag(true, 3, 4, grid, 2, 2, node, in_table)},
                             {"B2A1", lut_tag(true, 3, 4, grid, 2, 2, node, in_table)}});
    };
    float total = -1.0F;
    // A total of 9.5 % does not count as a result: the answer is 0 and the caller's value stays as
    // it was.
    EXPECT_EQ(icc_analyse_lut_tags(*block_of(profile_reaching(9.5)), &total), 0);
    EXPECT_EQ(total, -1.0F);
    ASSERT_EQ(icc_analyse_lut_tags(*block_of(profile_reaching(320.0)), &total), 1);
    EXPECT_NEAR(total, 320.0F, 0.01F);
    // Input tables that stop short of the last cell (limit 65535 - 4095 for 17 points): skipped.
    EXPECT_EQ(icc_analyse_lut_tags(*block_of(profile_reaching(320.0, 60000)), &total), 0);
    // One grid point would divide by zero: skipped, not a crash.
    EXPECT_EQ(icc_analyse_lut_tags(*block_of(profile_reaching(320.0, 65535, 1)), &total), 0);

    // A lutBtoA table with parametric A curves, held against sampling the tag through Little CMS.
    Ab_parts parts;
    parts.b_curves = repeat(curv({}), 3);
    // The A curves act after the colour table in this direction, so they change the total. The
    // last node sums to about 305 % in the table and about 320 % behind the gamma of 0.8.
    parts.a_curves = repeat(para(0, {0.8}), 4);
    parts.grid = {5, 5, 5};
    const auto node = [](const std::vector<int>& idx, std::uint16_t* out) {
        out[0] = static_cast<std::uint16_t>(idx[0] * 16000);
        out[1] = static_cast<std::uint16_t>(idx[1] * 16000);
        out[2] = static_cast<std::uint16_t>(idx[2] * 10000);
        out[3] = static_cast<std::uint16_t>((idx[0] + idx[1]) * 4000);
    };
    const Bytes image = make_profile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData,
                                     {{"B2A0", lut_ab_tag(false, 3, 4, parts, node)}});
    ASSERT_EQ(icc_analyse_lut_tags(*block_of(image), &total), 1);
    float sampled = 0.0F;
    // Steps of 1/4 land exactly on the five grid points per axis, so the comparison value is the
    // largest total over the nodes themselves.
    for (int a = 0; a < 5; ++a) {
        for (int b = 0; b < 5; ++b) {
            for (int c = 0; c < 5; ++c) {
                const std::vector<float> out = lcms_eval(
                    image, cmsSigBToA0Tag,
                    {static_cast<float>(a) / 4.0F, static_cast<float>(b) / 4.0F, static_cast<float>(c) / 4.0F}, 4);
                ASSERT_EQ(out.size(), 4U);
                sampled = std::max(sampled, (out[0] + out[1] + out[2] + out[3]) * 100.0F);
            }
        }
    }
    EXPECT_NEAR(total, sampled, 0.1F);
}

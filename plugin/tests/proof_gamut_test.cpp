// The gamut match: the grid over the print profile's device space, the odometer that walks it, the
// three transforms, and the ratio and largest difference for profiles whose answer is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/profile_block.h"
#include "plugin/proof_gamut.h"
#include "plugin/proof_statistics.h"
#include "plugin/tests/profile_fixture.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using proof_fixture::Bytes;

// The profile with the grid byte of its 'A2B1' table (a lut16, byte 10) replaced.
Bytes with_a2b1_grid_byte(Bytes profile, std::uint8_t grid)
{
    // The directory entry (ICC.1 clause 7.3) gives the tag's offset.
    const std::size_t count = (std::size_t{profile[128]} << 24) | (std::size_t{profile[129]} << 16) |
                              (std::size_t{profile[130]} << 8) | profile[131];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 132 + 12 * i;
        const std::uint32_t signature = (std::uint32_t{profile[entry]} << 24) |
                                        (std::uint32_t{profile[entry + 1]} << 16) |
                                        (std::uint32_t{profile[entry + 2]} << 8) | profile[entry + 3];
        if (signature == icc_sig_a2b1) {
            const std::size_t at = (std::size_t{profile[entry + 4]} << 24) | (std::size_t{profile[entry + 5]} << 16) |
                                   (std::size_t{profile[entry + 6]} << 8) | profile[entry + 7];
            profile.at(at + 10) = grid;
        }
    }
    return profile;
}

TEST(Gamut_grid, TagFollowsTheIntent)
{
    EXPECT_EQ(proof_grid_tag(0), icc_sig_a2b0);
    EXPECT_EQ(proof_grid_tag(1), icc_sig_a2b1);
    EXPECT_EQ(proof_grid_tag(2), icc_sig_a2b2);
    EXPECT_EQ(proof_grid_tag(3), icc_sig_a2b1);
    EXPECT_EQ(proof_grid_tag(-4), icc_sig_a2b0);
    EXPECT_EQ(proof_grid_tag(99), icc_sig_a2b1);
}

TEST(Gamut_grid, SizeComesFromTheProfileWithinBounds)
{
    const Bytes linear = proof_fixture::linear_rgb_profile(9, 60.0, 5);
    struct Case {
        std::uint8_t grid_byte;
        int channels;
        int size;
    };
    const Case cases[] = {
        {9, 3, 9},   {2, 3, 2},     {0, 3, 33},
        {1, 3, 33},  {255, 3, 125},  // 125^3 = 1,953,125 is the largest cube within the limit
        {33, 4, 33},                 // 1,185,921 points: an ordinary CMYK profile keeps its grid
        {17, 6, 11},                 // 11^6 = 1,771,561
        {33, 16, 2},                 // 2^16 points always fit
    };
    for (const auto& c : cases) {
        const Bytes profile = with_a2b1_grid_byte(linear, c.grid_byte);
        EXPECT_EQ(proof_grid_size(*block_of(profile), 3, c.channels), c.size) << int{c.grid_byte} << ' ' << c.channels;
    }
    EXPECT_EQ(proof_grid_size(*block_of(linear), 0, 3), 5);  // perceptual reads 'A2B0'
    EXPECT_EQ(proof_grid_size(*block_of(proof_fixture::display_profile()), 3, 3), proof_default_grid);
}

TEST(Gamut_grid, OdometerVisitsEveryPointFirstChannelFastest)
{
    Proof_grid_position position;
    const float step = 65535.0F / 16.0F;
    std::vector<std::uint16_t> first;
    for (int i = 0; i < 17; ++i) {
        first.push_back(position.values[0]);
        proof_grid_step(&position, 17, step);
    }
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first[1], 4095);
    EXPECT_EQ(first[2], 8191);
    EXPECT_EQ(first.back(), 65535);
    EXPECT_EQ(position.values[0], 0);
    EXPECT_EQ(position.values[1], 4095);
    EXPECT_EQ(position.counters[1], 1);

    // g^n steps make counter n non-zero, not one fewer.
    for (int n : {1, 2, 3, 16}) {
        Proof_grid_position walk;
        std::uint32_t steps = 0;
        do {
            ++steps;
            proof_grid_step(&walk, 2, 65535.0F);
        } while (walk.counters[static_cast<std::size_t>(n)] == 0);
        EXPECT_EQ(steps, 1U << n) << n;
    }

    // The last point of a 255-point grid does not wrap past 65535.
    Proof_grid_position high;
    const float big_step = 65535.0F / 254.0F;
    for (int i = 0; i < 254; ++i) {
        proof_grid_step(&high, 255, big_step);
    }
    EXPECT_GE(high.values[0], 65534);
}

Match match(const Bytes& print, const String_desc& monitor, std::int32_t intent = proof_match_intent)
{
    Match m;
    m.status = proof_match_profiles(print, &monitor, &m.ratio, proof_match_bound, &m.grid, intent, &m.largest);
    return m;
}

class Gamut_match : public ::testing::Test {
protected:
    Temp_folder folder{"lumora_gamut"};

    String_desc path_of(const std::string& name, const Bytes& bytes)
    {
        folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        String_desc path(dsc_type_w);
        const std::string posix = (folder / name).string();
        const std::u16string wide = text_test::wide_path(posix);
        dsc_assign_buf_w(wide.data(), wide.size(), &path);
        return path;
    }
};

TEST_F(Gamut_match, ProfileAgainstItselfMatchesWhole)
{
    // A profile whose conversions return every colour unchanged.
    const Bytes lab = proof_fixture::lab_identity_profile();
    Match m = match(lab, path_of("same.icc", lab));
    ASSERT_TRUE(cond_ok(m.status));
    EXPECT_EQ(m.grid, proof_default_grid);  // no table with a grid; the request (17) is not read
    EXPECT_DOUBLE_EQ(m.ratio, 1.0);
    EXPECT_EQ(m.largest, 0.0F);

    // sRGB against itself comes back within the 16-bit transforms' precision: nearly all of it.
    const Bytes srgb = proof_fixture::display_profile();
    m = match(srgb, path_of("srgb.icc", srgb));
    ASSERT_TRUE(cond_ok(m.status));
    EXPECT_GT(m.ratio, 0.8);
    EXPECT_LT(m.largest, 5.0F);

    // A printer whose 'A2B1' has 9 points is walked on 9 points per channel for the absolute intent.
    const Bytes printer = proof_fixture::linear_rgb_profile(9, 25.0, 5);
    EXPECT_EQ(match(printer, path_of("srgb.icc", srgb)).grid, 9);
    EXPECT_EQ(match(printer, path_of("srgb.icc", srgb), 0).grid, 5);
}

TEST_F(Gamut_match, SmallerDisplayGamutLosesTheSaturatedColours)
{
    const Bytes srgb = proof_fixture::display_profile();
    const Bytes small = proof_fixture::display_profile("Small display", "No copyright", 0.6);
    const Match lost = match(srgb, path_of("small.icc", small));
    ASSERT_TRUE(cond_ok(lost.status));
    EXPECT_GT(lost.ratio, 0.05);
    EXPECT_LT(lost.ratio, 0.9);
    EXPECT_GT(lost.largest, 10.0F);

    // The other way round the small gamut fits into sRGB's.
    const Match kept = match(small, path_of("srgb.icc", srgb));
    ASSERT_TRUE(cond_ok(kept.status));
    EXPECT_GT(kept.ratio, 0.95);
    EXPECT_GT(kept.ratio, lost.ratio + 0.2);
    EXPECT_LT(kept.largest, lost.largest / 3.0F);
}

TEST_F(Gamut_match, ProfilesThatCannotBeUsedFail)
{
    const Bytes printer = proof_fixture::linear_rgb_profile(3);
    const String_desc monitor = path_of("monitor.icc", proof_fixture::display_profile());
    // A header that names no colour space has no channels.
    Bytes spaceless = printer;
    spaceless[16] = 'X';
    const std::pair<Bytes, String_desc> cases[] = {
        {Bytes(127, 0), monitor},                          // too short for a header
        {printer, path_of("missing.icc", Bytes(100, 1))},  // no monitor profile
        {spaceless, monitor},
    };
    for (const auto& [print, monitor_path] : cases) {
        const Match m = match(print, monitor_path);
        EXPECT_EQ(m.status, zazo_noymckrgb);
        EXPECT_EQ(m.ratio, -1.0);  // the outputs stay as they were
        EXPECT_EQ(m.largest, -1.0F);
        EXPECT_EQ(m.grid, proof_grid_request);
    }
}

TEST_F(Gamut_match, CmykPrinterAgainstSrgbDisplay)
{
    const Match m = match(proof_fixture::cmyk_profile(9), path_of("srgb.icc", proof_fixture::display_profile()));
    ASSERT_TRUE(cond_ok(m.status));
    EXPECT_EQ(m.grid, 9);
    // The printer is made from sRGB; its tables of 9 points bend the colours between their nodes.
    EXPECT_GT(m.ratio, 0.5);
    EXPECT_LT(m.largest, 15.0F);
}

TEST_F(Gamut_match, SelfCheckAveragesTheReport)
{
    const String_desc path = path_of("lab.icc", proof_fixture::lab_identity_profile());
    Delta_e_report averages;
    averages.values.fill(-1.0F);
    int grid = 0;
    ASSERT_TRUE(cond_ok(proof_profile_statistics(&path, 3, &averages, &grid)));
    EXPECT_EQ(grid, proof_default_grid);
    for (std::size_t i = 0; i < cie_report_size; ++i) {
        EXPECT_EQ(averages.values[i], 0.0F) << i;
    }
    const String_desc missing = path_of("nothing.icc", Bytes(10, 0));
    EXPECT_EQ(proof_profile_statistics(&missing, 3, &averages, &grid), zazo_noymckrgb);
}

}  // namespace

// The gamut walk as the proof check runs it: grid rows converted a row per call, and the monitor's
// transforms kept from one document to the next while its profile file is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "plugin/proof_gamut.h"
#include "plugin/tests/profile_fixture.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using proof_fixture::Bytes;

class Gamut_walk : public ::testing::Test {
protected:
    Temp_folder folder{"lumora_gamut_walk"};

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

// The walk converts a grid row per call. Converting point by point, as a plain program would, must
// give the same ratio and largest difference to the last bit.
TEST_F(Gamut_walk, RowsAtOnceAnswerAsPointByPoint)
{
    struct Pair {
        Bytes print;
        Bytes monitor;
    };
    const Pair pairs[] = {
        {proof_fixture::cmyk_profile(5), proof_fixture::display_profile()},
        {proof_fixture::display_profile(), proof_fixture::display_profile("Small", "No copyright", 0.6)},
        {proof_fixture::linear_rgb_profile(7, 80.0), proof_fixture::display_profile("Small", "No copyright", 0.8)},
    };
    for (const Pair& pair : pairs) {
        Profile_ref print;
        print.set_block(block_of(pair.print));
        Profile_ref monitor;
        monitor.set_block(block_of(pair.monitor));
        H_icc_s* t1 = icc_get_transform(&print, nullptr, 3, nullptr, 3, 1, 2, nullptr, nullptr);
        H_icc_s* t2 = icc_get_transform(nullptr, &monitor, 3, nullptr, 3, 1, 2, nullptr, nullptr);
        H_icc_s* t3 = icc_get_transform(&monitor, nullptr, 3, nullptr, 3, 1, 2, nullptr, nullptr);
        ASSERT_TRUE(t1 != nullptr && t2 != nullptr && t3 != nullptr);
        const int n = print.block()->channel_count();
        const int g = proof_grid_size(*print.block(), 3, n);

        Proof_grid_position position;
        const float step = 65535.0F / static_cast<float>(g - 1);
        std::uint32_t points = 0;
        std::uint32_t count = 0;
        float largest_squared = 0.0F;
        do {
            std::array<std::uint16_t, 3> lab1{};
            std::array<std::uint16_t, 16> device{};
            std::array<std::uint16_t, 3> lab2{};
            t1->translate(position.values.data(), lab1.data(), 0, 0, 1);
            t2->translate(lab1.data(), device.data(), 0, 0, 1);
            t3->translate(device.data(), lab2.data(), 0, 0, 1);
            std::array<float, 3> a{};
            std::array<float, 3> b{};
            icc_lab16_to_lab(lab1, a);
            icc_lab16_to_lab(lab2, b);
            const float squared =
                (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
            count += squared < 1.0F ? 1U : 0U;
            largest_squared = std::max(largest_squared, squared);
            ++points;
            proof_grid_step(&position, g, step);
        } while (position.counters[static_cast<std::size_t>(n)] == 0);

        float largest = -1.0F;
        double ratio = -1.0;
        ASSERT_TRUE(cond_ok(proof_gamut_match_ratio(t1, t2, t3, proof_match_bound, g, n, &ratio, &largest)));
        EXPECT_EQ(ratio, static_cast<double>(count) / static_cast<double>(points)) << g << " points, " << n;
        EXPECT_EQ(largest, std::sqrt(largest_squared));
        EXPECT_GT(count, 0U);
        EXPECT_LT(count, points);  // a pair whose answer is neither all nor nothing
        icc_release_transform(t1);
        icc_release_transform(t2);
        icc_release_transform(t3);
    }
}

// The monitor side is kept from one measurement to the next while the monitor file holds the same
// bytes. A recalibrated display keeps its file name and often its description (by which the
// transform cache tells profiles apart), yet must be measured with its new profile.
TEST_F(Gamut_walk, MonitorSideIsKeptUntilTheFileChanges)
{
    const Profile_block_ptr printer = Profile_block::from_memory(proof_fixture::cmyk_profile(5), nullptr);
    const String_desc monitor = path_of("monitor.icc", proof_fixture::display_profile());
    Proof_monitor_transforms kept;
    auto measure = [&](Proof_monitor_transforms* keeper) {
        Match m;
        m.status = proof_match_profiles_kept(printer, &monitor, keeper, &m.ratio, proof_match_bound, &m.grid,
                                             proof_match_intent, &m.largest);
        return m;
    };
    const Match first = measure(&kept);
    ASSERT_TRUE(cond_ok(first.status));
    const Profile_block_ptr first_profile = kept.profile;
    H_icc_s* const first_from_lab = kept.from_lab.get();
    ASSERT_NE(first_from_lab, nullptr);

    const Match again = measure(&kept);
    ASSERT_TRUE(cond_ok(again.status));
    EXPECT_EQ(kept.profile, first_profile);  // the file's bytes were not taken afresh
    EXPECT_EQ(kept.from_lab.get(), first_from_lab);
    EXPECT_EQ(again.ratio, first.ratio);
    EXPECT_EQ(again.largest, first.largest);

    path_of("monitor.icc", proof_fixture::display_profile("Fixture display", "No copyright", 0.6));
    const Match changed = measure(&kept);
    ASSERT_TRUE(cond_ok(changed.status));
    EXPECT_NE(kept.profile, first_profile);
    Proof_monitor_transforms fresh;
    const Match expected = measure(&fresh);
    EXPECT_EQ(changed.ratio, expected.ratio);
    EXPECT_EQ(changed.largest, expected.largest);
    EXPECT_NE(changed.ratio, first.ratio);

    // A file that no longer holds a profile leaves nothing kept.
    path_of("monitor.icc", Bytes(200, 7));
    EXPECT_EQ(measure(&kept).status, zazo_noymckrgb);
    EXPECT_FALSE(kept.profile);
    EXPECT_EQ(kept.from_lab, nullptr);
}

}  // namespace

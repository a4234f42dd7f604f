// Tints filled from device values through a real Little CMS transform, as the swatch-exchange reader
// fills them.
#include "color/spotlib/spot_tint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/transform_handle.h"
#include "color/spotlib/tests/device_profile_support.h"

namespace {

using device_profile_test::Device_transform;
using device_profile_test::model_lab;
using device_profile_test::printer_profile;

}  // namespace

class SpotTintDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cond_ok(cmm_init_default())); }
    void TearDown() override { icc_clear_transform_cache(); }
};

// The reader hands 32 values; the transform's input channel count decides how many become channels.
// Anything the record held before (tint, white, silver, RGB, name) is reset.
TEST_F(SpotTintDevice, TransformFillsLabAndTheDeviceChannels)
{
    struct Case {
        int inks;
        std::array<float, 8> device;    // the first eight of the reader's 32 values
        std::array<float, 8> expected;  // C, M, Y, K, orange, green, violet, eighth colour
    };
    const Case cases[] = {
        // Values beyond the colour's own channels are not taken, whatever they hold.
        {4, {10, 20, 30, 40, 77, 77, 77, 77}, {10, 20, 30, 40, 0, 0, 0, 0}},
        {6, {0, 100, 25, 50, 75, 60, 77, 77}, {0, 100, 25, 50, 75, 60, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inks);
        const Device_transform transform(printer_profile(c.inks));
        ASSERT_NE(transform.get(), nullptr);
        ASSERT_EQ(transform.get()->input_channels(), c.inks);

        std::array<float, 32> device{};
        std::copy(c.device.begin(), c.device.end(), device.begin());
        CSpotTint tint(40.0F);
        tint.SetChannel(slib_cmyk_wt, 5.0F);
        tint.SetChannel(slib_cmyk_si, 6.0F);
        tint.SetChannel(slib_rgb_r, 128.0F);
        String_desc old_name;
        dsc_assign_cstr_n(&old_name, "Old");
        tint.SetName(&old_name);

        EXPECT_EQ(slib_tint_from_device_color(&tint, transform.get(), device), slib_device_color_stored);

        double fractions[6] = {};
        for (int i = 0; i < c.inks; ++i) {
            fractions[i] = c.device[static_cast<std::size_t>(i)] / 100.0;
        }
        const std::array<double, 3> want = model_lab(fractions, c.inks);
        std::array<float, 3> lab{};
        tint.GetLab(lab);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(lab[k], want[k], 0.05) << k;
        }
        std::array<float, 8> channels{};
        tint.GetChannels(channels.data(), 8);
        EXPECT_EQ(channels, c.expected);
        EXPECT_EQ(tint.GetTint(), 0.0F);
        EXPECT_EQ(tint.GetChannel(slib_cmyk_wt), 0.0F);
        EXPECT_EQ(tint.GetChannel(slib_cmyk_si), 0.0F);
        EXPECT_EQ(tint.GetChannel(slib_rgb_r), -1.0F);
        const String_desc name = tint.GetName();
        EXPECT_EQ(dsc_length_n(&name), 0U);
        EXPECT_EQ(tint.InkMask(), c.inks == 6 ? slib_ink_orange | slib_ink_green : 0);
    }
}

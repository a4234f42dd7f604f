// Colour values converted without a transform set, through the default conversions and the device
// model that this library registers with them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "color/convdata/convdata_services.h"
#include "color/convdata/default_conversions.h"
#include "color/convdata/device_model_lab.h"
#include "color/values/tests/color_value_builders.h"
#include "color/icc/transform_set.h"
#include "color/values/color_value.h"
#include "color/values/color_value_convert.h"
#include "color/values/color_value_services.h"

namespace {

using cval_test::addr;
using cval_test::process;
using Ints3 = std::array<std::int32_t, 3>;
using Floats3 = std::array<float, 3>;

class Color_value_defaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(convdata_register_services());
        cc_default_converter_reset();
        cc_preview_model().reset();
        ASSERT_EQ(icc_default_transform_set(), nullptr) << "these tests are about the built-in conversions";
    }
    // Unregistered again, so that tests of the unregistered behaviour in this program find it so.
    void TearDown() override
    {
        cc_preview_model().reset();
        static_cast<void>(cval_register_default_conversions(nullptr));
    }
};

// The channels the default RGB-to-CMYK conversion gives, as percent of its bytes.
Cval_four default_channels(const Ints3& rgb)
{
    std::array<std::int32_t, 4> bytes{};
    cc_default_rgb_to_cmyk8(rgb, bytes);
    Cval_four percent{};
    for (std::size_t i = 0; i < 4; ++i) {
        percent[i] = static_cast<float>(bytes[i]) / 2.55F;
    }
    return percent;
}

TEST_F(Color_value_defaults, UpdateCmykOfRgbHsbAndLabUsesTheDefaults)
{
    Color_value rgb;
    ASSERT_TRUE(cval_set_rgb_int(&rgb, Ints3{200, 100, 50}, nullptr));
    EXPECT_EQ(rgb.channels, default_channels({200, 100, 50}));
    EXPECT_TRUE(cval_is_valid(&rgb));

    Color_value white;
    ASSERT_TRUE(cval_set_rgb_int(&white, Ints3{255, 255, 255}, nullptr));
    EXPECT_EQ(white.channels, (Cval_four{0, 0, 0, 0}));

    // HSB through its RGB: pure red.
    Color_value red;
    ASSERT_TRUE(cval_set_hsb_and_update(&red, Floats3{0, 100, 100}, nullptr));
    EXPECT_EQ(red.channels, default_channels({255, 0, 0}));
    EXPECT_GT(red.channels[0], 80.0F);  // yellow
    EXPECT_GT(red.channels[1], 80.0F);  // magenta
    EXPECT_EQ(red.channels[2], 0.0F);   // no cyan

    // Lab through the preview model's colorimetry, then RGB to CMYK.
    cc_default_setup(nullptr);
    Color_value lab;
    ASSERT_TRUE(cval_set_lab_and_update(&lab, Floats3{60, 40, 30}, nullptr));
    std::array<float, 3> linear{};
    static_cast<void>(cc_default_lab_to_rgb(Floats3{60, 40, 30}, linear));
    Cval_four expected{};
    cc_default_rgb_to_cmyk(linear, expected);
    EXPECT_EQ(lab.channels, expected);
    Color_value paper_white;
    ASSERT_TRUE(cval_set_lab_and_update(&paper_white, Floats3{100, 0, 0}, nullptr));
    EXPECT_LT(paper_white.channels[1] + paper_white.channels[2] + paper_white.channels[3], 3.0F);
}

TEST_F(Color_value_defaults, RgbPreviewFollowsTheDefaultsBeforeAndAfterSetUp)
{
    Ints3 rgb{};
    // Before the set-up: the density model of the built-in formula.
    ASSERT_TRUE(cval_to_rgb_int(addr(process({0, 0, 0, 0})), rgb, nullptr));
    EXPECT_EQ(rgb, (Ints3{255, 255, 255}));
    ASSERT_TRUE(cval_to_rgb_int(addr(process({0, 0, 0, 100})), rgb, nullptr));
    EXPECT_EQ(rgb, (Ints3{10, 10, 10}));
    ASSERT_TRUE(cval_to_rgb_int(addr(process({100, 0, 0, 0})), rgb, nullptr));
    EXPECT_EQ(rgb, (Ints3{255, 212, 23}));

    // After it: the preview model, rounded.
    cc_default_setup(nullptr);
    std::array<float, 3> model{};
    cc_preview_model().cmyk_to_rgb(Cval_four{100, 0, 0, 0}, model);
    ASSERT_TRUE(cval_to_rgb_int(addr(process({100, 0, 0, 0})), rgb, nullptr));
    EXPECT_EQ(rgb,
              (Ints3{static_cast<std::int32_t>(std::lround(model[0])), static_cast<std::int32_t>(std::lround(model[1])),
                     static_cast<std::int32_t>(std::lround(model[2]))}));
    EXPECT_GT(rgb[0], rgb[2]);  // yellow: little blue
}

TEST_F(Color_value_defaults, LabOfValuesThroughThePreviewAndThroughAModel)
{
    cc_default_setup(nullptr);
    Floats3 lab{};
    ASSERT_TRUE(cval_to_lab(addr(process({0, 0, 0, 0})), lab, nullptr));
    EXPECT_GT(lab[0], 97.0F);
    EXPECT_LT(std::fabs(lab[1]) + std::fabs(lab[2]), 5.0F);
    ASSERT_TRUE(cval_to_lab(addr(process({0, 0, 0, 100})), lab, nullptr));
    EXPECT_LT(lab[0], 30.0F);
    Color_value rgb;
    cval_set_rgb(&rgb, Floats3{255, 0, 0});
    ASSERT_TRUE(cval_to_lab(&rgb, lab, nullptr));
    EXPECT_GT(lab[1], 40.0F);  // red: a* well above 0

    Device_model model;
    ASSERT_EQ(model.load_internal(), 1U);
    struct Case {
        const char* what;
        Cval_four ymck;
        bool (*check)(const Floats3&);
    };
    const Case cases[] = {
        {"paper", {0, 0, 0, 0}, [](const Floats3& l) { return l[0] > 97.0F; }},
        {"cyan: greenish blue", {0, 0, 100, 0}, [](const Floats3& l) { return l[1] < -10.0F && l[2] < -10.0F; }},
        {"magenta: a* high", {0, 100, 0, 0}, [](const Floats3& l) { return l[1] > 40.0F; }},
        {"yellow: b* high", {100, 0, 0, 0}, [](const Floats3& l) { return l[2] > 50.0F; }},
        {"black: dark", {0, 0, 0, 100}, [](const Floats3& l) { return l[0] < 30.0F; }},
    };
    for (const Case& c : cases) {
        Floats3 out{};
        ASSERT_TRUE(cval_to_lab_by_model(addr(process(c.ymck)), out, model));
        EXPECT_TRUE(c.check(out)) << c.what << ": " << out[0] << ", " << out[1] << ", " << out[2];
    }
    // Lab values keep their triple; an unnamed model has no colorimetry, so XYZ 0 and L* 0.
    Color_value lab_value;
    cval_set_lab(&lab_value, Floats3{42, 5, -7});
    ASSERT_TRUE(cval_to_lab_by_model(&lab_value, lab, model));
    EXPECT_EQ(lab, (Floats3{42, 5, -7}));
    Device_model unnamed;
    ASSERT_TRUE(cval_to_lab_by_model(addr(process({0, 0, 0, 0})), lab, unnamed));
    EXPECT_EQ(lab[0], 0.0F);
    // HSB and RGB values reach the model's RGB without its CMYK: pure red either way.
    Color_value red_hsb;
    cval_set_hsb(&red_hsb, Floats3{0, 100, 100});
    Floats3 by_hsb{};
    Floats3 by_rgb{};
    ASSERT_TRUE(cval_to_lab_by_model(&red_hsb, by_hsb, model));
    ASSERT_TRUE(cval_to_lab_by_model(&rgb, by_rgb, model));
    EXPECT_EQ(by_hsb, by_rgb);
    EXPECT_GT(by_rgb[1], 40.0F);
}

TEST_F(Color_value_defaults, GrayPercentIsTheBuiltInDarkness)
{
    struct Case {
        Cval_four ymck;
        std::int32_t percent;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},    {{0, 0, 0, 100}, 100}, {{100, 100, 100, 0}, 100},  // heavy CMY saturates
        {{0, 0, 100, 0}, 41},                                                    // cyan weighs 420 / 1024
        {{0, 0, 0, 50}, 50},
    };
    for (const Case& c : cases) {
        std::int32_t percent = -1;
        ASSERT_TRUE(cval_to_gray_percent(addr(process(c.ymck)), &percent, nullptr));
        EXPECT_EQ(percent, c.percent) << c.ymck[2] << " " << c.ymck[3];
    }
    Color_value single;
    cval_set_single(&single, 37.4F);
    std::int32_t percent = -1;
    ASSERT_TRUE(cval_to_gray_percent(&single, &percent, nullptr));
    EXPECT_EQ(percent, 37);
}

TEST_F(Color_value_defaults, HsbLabIntegersAndPreviewsFollowTheSameDefaults)
{
    const Color_value yellow = process({100, 0, 0, 0});
    Ints3 rgb{};
    ASSERT_TRUE(cval_to_rgb_int(&yellow, rgb, nullptr));
    // Without a process-wide transform set the default route is the built-in one.
    Ints3 by_default{};
    ASSERT_TRUE(cval_to_rgb_int_default(&yellow, by_default));
    EXPECT_EQ(by_default, rgb);

    // 255, 212, 23: hue 60 x 189 / 232 degrees, saturation 232 / 255, full brightness.
    ASSERT_EQ(rgb, (Ints3{255, 212, 23}));
    Ints3 hsb{};
    ASSERT_TRUE(cval_to_hsb_int(&yellow, hsb, nullptr));
    EXPECT_NEAR(hsb[0], 49, 1);
    EXPECT_NEAR(hsb[1], 91, 1);
    EXPECT_EQ(hsb[2], 100);

    cc_default_setup(nullptr);
    Floats3 lab{};
    Ints3 lab_int{};
    ASSERT_TRUE(cval_to_lab(&yellow, lab, nullptr));
    ASSERT_TRUE(cval_to_lab_int(&yellow, lab_int, nullptr));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lab_int[i], std::lround(lab[i])) << i;
    }

    // A grey separation previews the value's darkness as a single ink, i.e. as that much black; any
    // other separation the value's channels as a process colour.
    const Color_value grey = process({0, 0, 0, 50});
    Ints3 single{};
    ASSERT_TRUE(cval_preview_rgb(&grey, cval_kind_single, single, nullptr));
    ASSERT_TRUE(cval_to_rgb_int(&grey, rgb, nullptr));
    EXPECT_EQ(single, rgb);
    Ints3 as_process{};
    ASSERT_TRUE(cval_preview_rgb(&yellow, cval_kind_cmyk, as_process, nullptr));
    ASSERT_TRUE(cval_to_rgb_int(&yellow, rgb, nullptr));
    EXPECT_EQ(as_process, rgb);
}

}  // namespace

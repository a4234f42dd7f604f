// The conversion of single colour values: the 16-bit pixels colours enter as, which colours are
// converted at all, ICC conversion against Little CMS, further output channels as named alternates,
// and spot colours' alternates.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "color/context/cc_context_color_internal.h"
#include "color/icc/cmm_dispatch.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

// Passed as the kind of object in each convert_color call below, so cctints is the switch that
// decides whether process colours are converted.
constexpr int kind_tint = 3;

// Arguments come in C, M, Y, K order but the record stores Y, M, C, K, so they are reversed here.
// Checks on the result must index the same way: cyan is channels[2] and yellow is channels[0].
Color_value cmyk_colour(float c, float m, float y, float k)
{
    Color_value colour;
    cval_set_cmyk(&colour, Cval_four{y, m, c, k});
    return colour;
}

// L is given in 0 to 100, and a and b in their signed range. Nothing is clamped here, so a test
// can pass out-of-range values or NaN through to the code under test.
Color_value lab_colour(float l, float a, float b)
{
    Color_value colour;
    cval_set_lab(&colour, std::array<float, 3>{l, a, b});
    return colour;
}

// Unlike cmyk_colour, the definition is passed straight through in record order: Cval_four{80, 0,
// 100, 0} is 80 % yellow and 100 % cyan.
Color_value spot_colour(const char* name, float tint, const Cval_four& ymck)
{
    Color_value colour;
    cval_set_named_cmyk(&colour, name, tint, ymck);
    return colour;
}

// A device set-up (no conversion data can be loaded) converting tints and pictures.
Cc_setup device_setup(int cctints, int ccymck)
{
    // The set-up calls that use this still expect cond_normal although the named file cannot be
    // read; conversions then fall back to device actions.
    Cc_setup setup;
    const String_desc dat = wide("/nonexistent/lumora/press.dat");
    dsc_assign_w(&setup.dat, &dat);
    setup.cctints = cctints;
    setup.ccymck = ccymck;
    return setup;
}

// A six-ink output profile with only a B2A0 grid from Lab: the four process inks grow as L falls,
// the two further inks follow a and b.
int six_inks_from_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // Lab white (L at 65535) gives 0 in all four process inks and L = 0 gives 65535, so the inks
    // run opposite to lightness.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<cmsUInt16Number>(65535 - in[0]);
    }
    out[4] = in[1];
    out[5] = in[2];
    // A non-zero return tells Little CMS to go on to the next grid node; zero would stop the
    // sampling and make it fail.
    return 1;
}

// Returns an empty vector if any Little CMS step fails, so the caller has to check for that before
// using the image.
std::vector<std::uint8_t> six_ink_profile()
{
    const Lcms_profile profile{cmsCreateProfilePlaceholder(nullptr), &cmsCloseProfile};
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSig6colorData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsPipeline* backward = cmsPipelineAlloc(nullptr, 3, 6);
    // Nine points on each of three axes with six outputs, 9 * 9 * 9 * 6 = 4374 values; they stay
    // unset until the sampler fills them.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 3, 6, nullptr);
    std::vector<std::uint8_t> image;
    bool built = backward != nullptr && grid != nullptr && cmsStageSampleCLut16bit(grid, six_inks_from_lab, nullptr, 0);
    // Identity curves around the grid: what lutBToAType holds. The pipeline owns each stage it takes.
    for (cmsStage* stage :
         {cmsStageAllocToneCurves(nullptr, 3, nullptr), grid, cmsStageAllocToneCurves(nullptr, 6, nullptr)}) {
        // All three stages are allocated before the loop starts, so each must end up either in the
        // pipeline or freed. Once built is false this test short-circuits, and the remaining
        // stages fall through to the release below.
        if (built && stage != nullptr && cmsPipelineInsertStage(backward, cmsAT_END, stage)) {
            continue;
        }
        built = false;
        if (stage != nullptr) {
            cmsStageFree(stage);
        }
    }
    cmsUInt32Number size = 0;
    // The first save has no buffer and only reports the size needed; the second, after the resize,
    // writes the bytes.
    if (built && cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
        cmsWriteTag(profile.get(), cmsSigBToA0Tag, backward) && cmsSaveProfileToMem(profile.get(), nullptr, &size)) {
        image.resize(size);
        cmsSaveProfileToMem(profile.get(), image.data(), &size);
    }
    // Writing the tag stores a duplicate of the pipeline in the profile, so this one still belongs
    // to the function and is freed on success as well as on failure.
    if (backward != nullptr) {
        cmsPipelineFree(backward);
    }
    return image;
}

}  // namespace

TEST(Cc_colour_pixel, SixteenBitEncodings)
{
    Color_value rgb;
    cval_set_rgb(&rgb, std::array<float, 3>{255.0F, 128.0F, 0.0F});
    Color_value gray;
    cval_set_single(&gray, 50.0F);
    Color_value rgb_spot;
    cval_set_named_rgb(&rgb_spot, "Signal", 40.0F, std::array<float, 3>{0.0F, 1.0F, 254.0F});
    // Used for the a channel of the saturation row, which pins NaN to 0 instead of leaving the
    // float to integer conversion undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Color_value colour;
        std::int32_t type;
        std::array<std::uint16_t, 5> want;
    };
    // Percentages scale by 65535 and round: 10 % is 6553.5, stored as 6554. RGB bytes scale by
    // 257, so 128 gives 32896. Lab a and b are shifted by 128 first, so 0 also gives 32896. L = 50
    // is expected as 32767, not 32768. Spots use their definition and ignore the tint: Gold at
    // tint 25 still gives full cyan. Unused channels must be 0.
    const Case cases[] = {
        {"Lab mid gray", lab_colour(50.0F, 0.0F, 0.0F), cc_source_lab, {32767, 32896, 32896, 0, 0}},
        {"Lab white and the a, b ends", lab_colour(100.0F, -128.0F, 127.0F), cc_source_lab, {65535, 0, 65535, 0, 0}},
        {"Lab out of range saturates", lab_colour(150.0F, nan, -300.0F), cc_source_lab, {65535, 0, 0, 0, 0}},
        {"CMYK in C, M, Y, K order",
         cmyk_colour(50.0F, 20.0F, 10.0F, 100.0F),
         cc_source_cmyk,
         {32768, 13107, 6554, 65535, 0}},
        {"RGB", rgb, cc_source_rgb, {65535, 32896, 0, 0, 0}},
        {"RGB spot by its definition", rgb_spot, cc_source_rgb, {0, 257, 65278, 0, 0}},
        {"gray from K", gray, cc_source_gray, {32768, 0, 0, 0, 0}},
        {"spot at full tint",
         spot_colour("Gold", 25.0F, Cval_four{80.0F, 0.0F, 100.0F, 0.0F}),
         cc_source_cmyk,
         {65535, 0, 52428, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cc_pixel16 pixel = cc_colour_pixel16(&c.colour, c.type);
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(pixel[i], c.want[i]) << "channel " << i;
        }
    }
}

TEST(Cc_context_convert_color, WhichColoursAreConverted)
{
    Color_value registration;
    cval_set_registration(&registration, 100.0F);
    // The two outcomes are separate: result 0 means the colour was refused, while result 1 with
    // converted 0 means it was accepted but needed no change.
    struct Case {
        const char* name;
        Color_value colour;
        int cctints, ccymck, convert_spots;
        int result, converted;
    };
    // A CMYK spot needs convert_spots to be accepted and ccymck as well to be changed, whereas the
    // Lab spot is converted even with cctints and ccymck both 0.
    const Case cases[] = {
        {"process tint", cmyk_colour(50.0F, 0.0F, 0.0F, 0.0F), 1, 0, 0, 1, 1},
        {"tints switched off", cmyk_colour(50.0F, 0.0F, 0.0F, 0.0F), 0, 1, 1, 0, 0},
        {"registration", registration, 1, 1, 1, 0, 0},
        {"spots not asked for", spot_colour("Gold", 100.0F, Cval_four{}), 1, 1, 0, 0, 0},
        {"CMYK spot left alone", spot_colour("Gold", 100.0F, Cval_four{}), 1, 0, 1, 1, 0},
        {"CMYK spot with tints and pictures", spot_colour("Gold", 100.0F, Cval_four{}), 1, 1, 1, 1, 1},
        {"Lab spot",
         [] {
             Color_value v = spot_colour("Sky", 100.0F, Cval_four{});
             cval_set_lab_alternate(&v, std::array<float, 3>{70.0F, -10.0F, -30.0F});
             return v;
         }(),
         0, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cc_context context;
        ASSERT_EQ(context.setup_with_colorants(device_setup(c.cctints, c.ccymck), cc_model_cmyk, cmyk_plus(0), nullptr),
                  cond_normal);
        // The conversion works in place, so it runs on a copy and the table entry stays available
        // for the unchanged check.
        Color_value colour = c.colour;
        // Neither expected outcome is 7, so the check below also proves that convert_color writes
        // the flag when it refuses a colour.
        int converted = 7;
        EXPECT_EQ(context.convert_color(kind_tint, &colour, nullptr, cc_intent_unset, c.convert_spots, &converted),
                  c.result);
        EXPECT_EQ(converted, c.converted);
        if (c.converted == 0) {
            EXPECT_TRUE(cval_equal(&colour, &c.colour));
        }
    }
}

TEST(Cc_context_convert_color, DeviceCopyKeepsTheCmykAndNamesExtraChannels)
{
    Cc_context context;
    ASSERT_EQ(context.setup_with_colorants(device_setup(1, 1), cc_model_ncolor, cmyk_plus(2), nullptr), cond_normal);
    Color_value colour = cmyk_colour(50.0F, 20.0F, 0.0F, 100.0F);
    int converted = 0;
    ASSERT_EQ(context.convert_color(kind_tint, &colour, nullptr, cc_intent_unset, 0, &converted), 1);
    EXPECT_EQ(converted, 1);
    // The copy takes each percent through 16 bits and back.
    EXPECT_EQ(cval_kind(&colour), cval_kind_cmyk);
    // One 16-bit step is 100 / 65535, about 0.0015 %, so 0.002 allows for rounding only: 50 %
    // becomes 32768 and returns as about 50.0008.
    EXPECT_NEAR(colour.channels[2], 50.0F, 0.002F);
    EXPECT_NEAR(colour.channels[1], 20.0F, 0.002F);
    EXPECT_FLOAT_EQ(colour.channels[3], 100.0F);
    // Six colorants: channels 4 and 5 (zero here) become alternates after "Spot 0" and "Spot 1", with
    // their process make-up.
    ASSERT_EQ(cval_chain_length(&colour), 3U);
    const Color_value* first = cval_next(&colour);
    const Color_value* second = cval_next(first);
    EXPECT_EQ(cval_name(first), "Spot 0");
    EXPECT_EQ(cval_name(second), "Spot 1");
    EXPECT_FLOAT_EQ(cval_tint(first), 0.0F);
    EXPECT_FLOAT_EQ(first->definition[2], 30.0F);
}

TEST(Cc_context_convert_color, IccConversionAndPolicies)
{
    // Selects Little CMS as the conversion module, so the values computed directly with it further
    // down are a fair reference.
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    const std::vector<std::uint8_t> press = proof_fixture::cmyk_profile(9);
    Cc_setup setup;
    setup.icc = 1;
    setup.cctints = 1;
    setup.ri_out = cc_intent_relative;
    setup.out_profile = ref_of_image(press);
    setup.rgb.embedded = cc_embedded_always;
    setup.cmyk.embedded = cc_embedded_auto;
    Cc_context context;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);

    // Lab into the press, against Little CMS from its Lab profile.
    Color_value lab = lab_colour(60.0F, 20.0F, -35.0F);
    int converted = 0;
    ASSERT_EQ(context.convert_color(kind_tint, &lab, nullptr, cc_intent_unset, 0, &converted), 1);
    EXPECT_EQ(converted, 1);
    ASSERT_EQ(cval_kind(&lab), cval_kind_cmyk);
    const Lcms_profile lab_lcms{cmsCreateLab4Profile(nullptr), &cmsCloseProfile};
    const Lcms_profile press_lcms = open_image(press);
    const std::array<double, 3> lab_in = {60.0, 20.0, -35.0};
    std::array<double, 4> want{};
    // The double formats take plain L, a, b and return ink percentages from 0 to 100, so the
    // results compare with the colour record without scaling.
    lcms_pixel(lab_lcms.get(), TYPE_Lab_DBL, press_lcms.get(), TYPE_CMYK_DBL, cc_intent_relative, lab_in.data(),
               want.data());
    const std::array<std::size_t, 4> record_of = {2, 1, 0, 3};  // C, M, Y, K in the Y, M, C, K record
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(lab.channels[record_of[i]], want[i], 0.5) << "channel " << i;
    }

    // RGB under ALWAYS without an embedded profile gets no action and stays as it is.
    Color_value rgb;
    cval_set_rgb(&rgb, std::array<float, 3>{10.0F, 200.0F, 90.0F});
    const Color_value rgb_before = rgb;
    converted = 7;
    EXPECT_EQ(context.convert_color(kind_tint, &rgb, nullptr, cc_intent_unset, 0, &converted), 1);
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(cval_equal(&rgb, &rgb_before));

    // CMYK with the output profile embedded: no ICC conversion, the device copy.
    Color_value cmyk = cmyk_colour(33.0F, 66.0F, 0.0F, 10.0F);
    // Built from the same bytes as the output profile, which is what makes the AUTO policy skip
    // the ICC conversion.
    const Profile_block_ptr same = Profile_block::from_memory(std::span(press.data(), press.size()), nullptr);
    ASSERT_EQ(context.convert_color(kind_tint, &cmyk, same, cc_intent_unset, 0, &converted), 1);
    EXPECT_EQ(converted, 1);
    // The tight tolerance matters: it admits the 16-bit round trip but not the half percent
    // allowed for real ICC results above.
    EXPECT_NEAR(cmyk.channels[2], 33.0F, 0.002F);
    EXPECT_NEAR(cmyk.channels[1], 66.0F, 0.002F);

    // A spot's Lab alternate is converted into its definition CMYK, the name and tint kept.
    Color_value spot = spot_colour("Sky", 50.0F, Cval_four{});
    cval_set_lab_alternate(&spot, std::array<float, 3>{60.0F, 20.0F, -35.0F});
    converted = 0;
    ASSERT_EQ(context.convert_spot_alternate(&spot, nullptr, cc_intent_unset, &converted), 1);
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(cval_name(&spot), "Sky");
    EXPECT_FLOAT_EQ(cval_tint(&spot), 50.0F);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(spot.definition[record_of[i]], want[i], 0.5) << "channel " << i;
    }
    // A spot without an embedded profile or Lab, and a process colour, are left alone.
    Color_value plain_spot = spot_colour("Gold", 100.0F, Cval_four{0.0F, 20.0F, 0.0F, 0.0F});
    const Color_value plain_before = plain_spot;
    // Here the 7 has to survive: unlike convert_color, convert_spot_alternate returns 1 without
    // touching the flag when it has nothing to do.
    converted = 7;
    EXPECT_EQ(context.convert_spot_alternate(&plain_spot, nullptr, cc_intent_unset, &converted), 1);
    EXPECT_EQ(converted, 7);
    EXPECT_TRUE(cval_equal(&plain_spot, &plain_before));
    EXPECT_EQ(context.convert_spot_alternate(&cmyk, nullptr, cc_intent_unset, &converted), 1);
    EXPECT_EQ(converted, 7);
}

TEST(Cc_context_convert_color, ProfileChannelsBeyondTheColorantsGetNoAlternates)
{
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    const std::vector<std::uint8_t> press = proof_fixture::cmyk_profile(9);
    const std::vector<std::uint8_t> six = six_ink_profile();
    ASSERT_FALSE(six.empty());
    Cc_setup setup;
    setup.icc = 1;
    setup.cctints = 1;
    setup.out_profile = ref_of_image(press);
    Cc_context context;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    ASSERT_EQ(context.colorants().count(), 4);
    // The override profile has six channels, the context names four colorants.
    context.set_override(1, cc_model_cmyk, Profile_block::from_memory(std::span(six.data(), six.size()), nullptr));
    Color_value colour = cmyk_colour(40.0F, 10.0F, 0.0F, 0.0F);
    int converted = 0;
    ASSERT_EQ(context.convert_color(kind_tint, &colour, nullptr, cc_intent_unset, 0, &converted), 1);
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(cval_kind(&colour), cval_kind_cmyk);
    // The length counts the colour itself, so 1 means no alternates. Channels 4 and 5 have no
    // colorant to take a name from, as the list ends at index 3.
    EXPECT_EQ(cval_chain_length(&colour), 1U);
}

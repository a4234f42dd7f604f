#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/icc/cmm_dispatch.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

// A set-up outside ICC mode with a conversion data file that does not exist.
Cc_setup missing_dat_setup()
{
    Cc_setup setup;
    const String_desc name = wide("/nonexistent/lumora/none.dat");
    dsc_assign_w(&setup.dat, &name);
    return setup;
}

}  // namespace

TEST(Cc_context, FactoryRowsWithoutConversionData)
{
    Cc_context context;
    String_desc report(dsc_type_w);
    ASSERT_EQ(context.setup_with_colorants(missing_dat_setup(), cc_model_cmyk, cmyk_plus(0), &report), cond_normal);
    EXPECT_FALSE(dsc_is_empty_w(&report));
    EXPECT_FALSE(context.dat_loaded());

    EXPECT_NE(dynamic_cast<V1_rgb_to_cmyk*>(context.create_action(cc_source_rgb, 1, 3, 0)), nullptr);
    EXPECT_NE(dynamic_cast<Simple_bw_to_cmyk*>(context.create_action(cc_source_gray, 1, 1, 0)), nullptr);
    EXPECT_NE(dynamic_cast<Cmyk_dummy_cc*>(context.create_action(cc_source_cmyk, 1, 4, 0)), nullptr);
    EXPECT_NE(dynamic_cast<V1_lab_to_cmyk*>(context.create_action(cc_source_lab, 1, 3, 0)), nullptr);
    EXPECT_EQ(context.create_action(cc_source_cmyk, 0, 4, 0), nullptr);
    // Shared instances are the context's: the same object twice; a new one on request.
    EXPECT_EQ(context.create_action(cc_source_rgb, 1, 3, 0), context.create_action(cc_source_rgb, 1, 3, 0));
    std::unique_ptr<Pixel_action> owned(context.create_action(cc_source_rgb, 1, 3, cc_option_new));
    EXPECT_NE(owned.get(), context.create_action(cc_source_rgb, 1, 3, 0));

    Cc_setup strict = missing_dat_setup();
    strict.strict = 1;
    EXPECT_EQ(context.setup_with_colorants(strict, cc_model_cmyk, cmyk_plus(0), nullptr),
              zazo_experr_strict_colortable);
}

TEST(Cc_context, OtherDestinations)
{
    Cc_context gray_out;
    ASSERT_TRUE(cond_ok(gray_out.setup(Cc_setup(), cc_model_gray, nullptr, nullptr)));
    EXPECT_EQ(gray_out.create_action(cc_source_gray, 1, 1, 0), nullptr);
    EXPECT_NE(dynamic_cast<Rgb_to_k*>(gray_out.create_action(cc_source_rgb, 1, 3, 0)), nullptr);
    EXPECT_NE(dynamic_cast<Ymck_to_k*>(gray_out.create_action(cc_source_cmyk, 1, 4, 0)), nullptr);

    Cc_context rgb_out;
    ASSERT_TRUE(cond_ok(rgb_out.setup(Cc_setup(), cc_model_rgb, nullptr, nullptr)));
    EXPECT_EQ(rgb_out.create_action(cc_source_rgb, 1, 3, 0), nullptr);
    ASSERT_NE(rgb_out.preview_table(), nullptr);
    auto* preview = dynamic_cast<Cmyk_to_rgb_cc*>(rgb_out.create_action(cc_source_cmyk, 1, 4, 0));
    ASSERT_NE(preview, nullptr);
    // The action reads this context's table: the single-colour preview agrees with it.
    const std::uint8_t ymck[4] = {0, 200, 30, 10};
    std::uint8_t rgb[3] = {};
    rgb_out.preview_ymck8(ymck, rgb);
    const std::uint8_t cmyk[4] = {30, 200, 0, 10};
    std::uint8_t through_action[3] = {};
    preview->convert8(cmyk, through_action);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(through_action, through_action + 3));
}

TEST(Cc_context, NColourDestinationAndColorantLimit)
{
    Cc_context context;
    const Colorant_list six = cmyk_plus(2);
    ASSERT_EQ(context.setup_with_colorants(missing_dat_setup(), cc_model_ncolor, six, nullptr), cond_normal);
    EXPECT_EQ(context.destination_model(), cc_model_cmyk);
    auto* action = dynamic_cast<Cmyk_plus_OrGr_cc*>(context.create_action(cc_source_cmyk, 1, 5, 0));
    ASSERT_NE(action, nullptr);
    const std::uint16_t in[5] = {1, 2, 3, 4, 5};
    std::uint16_t out[6] = {9, 9, 9, 9, 9, 9};
    action->convert16(in, out);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{1, 2, 3, 4, 5, 0}));

    // More colorants than a pixel buffer holds are refused.
    const Colorant_list too_many = cmyk_plus(31);
    EXPECT_EQ(context.setup(Cc_setup(), cc_model_ncolor, &too_many, nullptr), zazo_paramerr);
}

TEST(Cc_context, IccActionsAgainstLittleCms)
{
    Cc_setup setup;
    setup.icc = 1;
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    Cc_context context;
    // Not set up through the profile checks: the factory takes its profiles from the request.
    const Profile_ref rgb_ref = ref_of(srgb().get());
    const Profile_ref gray_ref = ref_of(gray().get());
    Lcms_profile from = srgb();
    Lcms_profile to = gray();
    cmsHTRANSFORM direct8 = cmsCreateTransform(from.get(), TYPE_RGB_8, to.get(), TYPE_GRAY_8, 0, 0);
    cmsHTRANSFORM direct16 = cmsCreateTransform(from.get(), TYPE_RGB_16, to.get(), TYPE_GRAY_16, 0, 0);
    const std::uint8_t px[3] = {200, 40, 90};
    const std::uint16_t px16[3] = {200 * 257, 40 * 257, 90 * 257};
    std::uint8_t want8 = 0;
    std::uint16_t want16 = 0;
    cmsDoTransform(direct8, px, &want8, 1);
    cmsDoTransform(direct16, px16, &want16, 1);
    cmsDeleteTransform(direct8);
    cmsDeleteTransform(direct16);

    // A gray destination for CMYK output is black ink of full - gray.
    Pixel_action* a8 = context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 0, 0);
    ASSERT_NE(a8, nullptr);
    EXPECT_EQ(context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 0, 0), a8);
    std::uint8_t got8[4] = {9, 9, 9, 9};
    a8->convert8(px, got8);
    EXPECT_EQ(got8[0] + got8[1] + got8[2], 0);
    EXPECT_NEAR(got8[3], 255 - want8, 1);
    // The 8-bit class on 16-bit pixels: 8-bit precision.
    std::uint16_t narrow[4] = {};
    a8->convert16(px16, narrow);
    EXPECT_EQ(narrow[3], got8[3] * 257);

    Pixel_action* a16 = context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 0, cc_option_16bit);
    ASSERT_NE(a16, nullptr);
    std::uint16_t got16[4] = {};
    a16->convert16(px16, got16);
    EXPECT_NEAR(got16[3], 65535 - want16, 1);
    // One width per entry: the 8-bit action left the cache, yet the handed-out one still works.
    EXPECT_EQ(context.icc_action(cc_source_rgb, 2, 1, nullptr, &gray_ref, 0, 0), nullptr);
    a8->convert8(px, got8);
    // A new intent replaces the action.
    EXPECT_NE(context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 1, cc_option_16bit), a16);

    // Another destination model: the first channel inverted.
    std::unique_ptr<Pixel_action> to_gray(
        context.icc_action(cc_source_rgb, 5, 1, &rgb_ref, &gray_ref, 0, cc_option_new));
    ASSERT_NE(to_gray, nullptr);
    std::uint8_t k = 0;
    to_gray->convert8(px, &k);
    EXPECT_NEAR(k, 255 - want8, 1);

    // A profile that cannot be read: no action, the ICC error.
    const String_desc broken_name = wide("/nonexistent/lumora/none.icc");
    const Profile_ref broken(&broken_name);
    EXPECT_EQ(context.icc_action(cc_source_rgb, 1, 1, &broken, &gray_ref, 0, cc_option_new), nullptr);
    EXPECT_EQ(context.last_status(), zazo_erropiccprof);
}

// Requests that alternate between intents (objects of one page) find each intent's action as it was:
// no transform is asked for again, and the actions keep converting. Beyond the bound, the least
// recently asked for is dropped and opened anew when asked for again.
TEST(Cc_context, AlternatingIntentsKeepTheirActions)
{
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    Cc_context context;
    const Profile_ref rgb_ref = ref_of(srgb().get());
    const Profile_ref gray_ref = ref_of(gray().get());
    const std::uint8_t px[3] = {200, 40, 90};
    std::array<Pixel_action*, 2> first{};
    for (std::int32_t intent = 0; intent < 2; ++intent) {
        Pixel_action*& slot = first[static_cast<std::size_t>(intent)];
        slot = context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, intent, 0);
        ASSERT_NE(slot, nullptr);
    }
    EXPECT_NE(first[0], first[1]);
    const std::uint64_t opened = context.icc_actions_opened();
    EXPECT_EQ(opened, 2U);
    for (int round = 0; round < 100; ++round) {
        const std::int32_t intent = round % 2;
        Pixel_action* action = context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, intent, 0);
        ASSERT_EQ(action, first[static_cast<std::size_t>(intent)]) << "round " << round;
        std::uint8_t out[4] = {};
        action->convert8(px, out);
    }
    EXPECT_EQ(context.icc_actions_opened(), opened);
    // Another source type has entries of its own.
    ASSERT_NE(context.icc_action(cc_source_gray, 2, 1, &gray_ref, &gray_ref, 0, 0), nullptr);
    EXPECT_EQ(context.icc_actions_opened(), opened + 1);
    // Intents 0 to 3 and a gray destination are five requests for four places: intent 0, the least
    // recently used, is dropped by the fifth and opened again when asked for; the others stay.
    for (std::int32_t intent = 2; intent < 4; ++intent) {
        ASSERT_NE(context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, intent, 0), nullptr);
    }
    ASSERT_NE(context.icc_action(cc_source_rgb, 5, 1, &rgb_ref, &gray_ref, 0, 0), nullptr);
    EXPECT_EQ(context.icc_actions_opened(), opened + 4);
    EXPECT_EQ(context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 1, 0), first[1]);
    EXPECT_EQ(context.icc_actions_opened(), opened + 4);
    EXPECT_NE(context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 0, 0), nullptr);
    EXPECT_EQ(context.icc_actions_opened(), opened + 5);
    // The dropped action stays usable until the context is reset or destroyed.
    std::uint8_t out[4] = {};
    first[0]->convert8(px, out);
}

TEST(Cc_context, ResetKeepsHandedOutActionsAlive)
{
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    Cc_context context;
    const Profile_ref rgb_ref = ref_of(srgb().get());
    const Profile_ref gray_ref = ref_of(gray().get());
    Pixel_action* cached = context.icc_action(cc_source_rgb, 2, 1, &rgb_ref, &gray_ref, 0, 0);
    ASSERT_NE(cached, nullptr);
    ASSERT_TRUE(cond_ok(context.setup(Cc_setup(), cc_model_rgb, nullptr, nullptr)));
    Pixel_action* preview = context.create_action(cc_source_cmyk, 1, 4, 0);
    context.reset();
    EXPECT_EQ(context.preview_table(), nullptr);
    // Under the address sanitizer a freed transform or table would fail here.
    const std::uint8_t px[4] = {1, 2, 3, 4};
    std::uint8_t out[4] = {};
    cached->convert8(px, out);
    preview->convert8(px, out);
}

TEST(Cc_context, ProofAndSpotSideWithoutTheirFiles)
{
    Cc_setup setup = missing_dat_setup();
    setup.conversion_off = 1;
    const String_desc proof_dat = wide("/nonexistent/lumora/proof.dat");
    dsc_assign_w(&setup.proof_dat, &proof_dat);
    Cc_context context;
    ASSERT_EQ(context.setup_with_colorants(setup, cc_model_cmyk, cmyk_plus(0), nullptr), cond_normal);
    EXPECT_EQ(context.proof_action(), nullptr);
    EXPECT_EQ(context.last_status(), cond_normal);  // the proof converter was not touched

    // Without a spot table the merger has no library to be set up from.
    EXPECT_EQ(context.setup_spot_merger(cmyk_plus(1), nullptr, {}), nullptr);
    EXPECT_EQ(context.last_status(), zazo_nospococc);
}

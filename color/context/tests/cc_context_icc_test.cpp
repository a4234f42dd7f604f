// The context's ICC actions on Little CMS with fixture profiles: the gray conventions, a Lab
// destination, and an ICC-mode set-up's proof, display and output actions against Little CMS
// transforming the same pixels.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/icc/cmm_dispatch.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

// Asks a context for pixel actions and judges them by running one pixel through an action and the
// same pixel through lcms_pixel, with profiles, layouts and intent written out by hand. The
// results may differ by one step per channel. What pixels cannot show is read from the action's
// class, its follow-up or the context's last status. Destination -1 and the proof and display
// actions draw on the profiles of a set-up, so those tests call setup first; requests that name
// both profiles work on a fresh context.
class Context_icc_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms))); }

    const std::vector<std::uint8_t> press_ = proof_fixture::cmyk_profile(9);
    const std::vector<std::uint8_t> proof_ = proof_fixture::cmyk_profile(5);
    const std::vector<std::uint8_t> display_ = proof_fixture::display_profile("Screen", "None", 0.8);
    const std::vector<std::uint8_t> lab_ = proof_fixture::lab_identity_profile();
};

template <std::size_t N>
void expect_near(const std::array<std::uint16_t, N>& got, const std::array<std::uint16_t, N>& want, int tolerance)
{
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
    }
}

// The tolerance counts steps of the sample width: 1 is 1/255 of the range here but 1/65535 in the
// 16-bit overload, which makes the 16-bit comparisons far stricter.
template <std::size_t N>
void expect_near(const std::array<std::uint8_t, N>& got, const std::array<std::uint8_t, N>& want, int tolerance)
{
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
    }
}

TEST_F(Context_icc_test, GraySourceThroughACmykProfileIsBlack)
{
    Cc_context context;
    const Profile_ref press = ref_of_image(press_);
    std::unique_ptr<Pixel_action> action(
        context.icc_action(cc_source_gray, cc_model_cmyk, 1, &press, &press, 0, cc_option_new));
    ASSERT_NE(action, nullptr);
    const std::uint8_t gray = 200;
    std::array<std::uint8_t, 4> got{};
    action->convert8(&gray, got.data());
    const Lcms_profile lcms = open_image(press_);
    // The gray value is taken as an ink amount and moves unchanged into the black channel, 200
    // giving 0, 0, 0, 200. That pixel still goes through the press-to-press transform, so the
    // result need not be pure black.
    const std::array<std::uint8_t, 4> black = {0, 0, 0, 200};
    std::array<std::uint8_t, 4> want{};
    lcms_pixel(lcms.get(), TYPE_CMYK_8, lcms.get(), TYPE_CMYK_8, 0, black.data(), want.data());
    expect_near(got, want, 1);
    // A gray source through a gray profile is not substituted; the module takes its gray as an ink
    // amount, so Little CMS sees full - gray.
    const Profile_ref gray_ref = ref_of(context_test::gray().get());
    std::unique_ptr<Pixel_action> plain(
        context.icc_action(cc_source_gray, cc_model_cmyk, 1, &gray_ref, &press, 0, cc_option_new));
    ASSERT_NE(plain, nullptr);
    const Lcms_profile gray_lcms = context_test::gray();
    plain->convert8(&gray, got.data());
    // For gray 200 Little CMS is handed 55, because TYPE_GRAY_8 counts light, with 255 as white.
    const std::uint8_t light = 255 - gray;
    lcms_pixel(gray_lcms.get(), TYPE_GRAY_8, lcms.get(), TYPE_CMYK_8, 0, &light, want.data());
    expect_near(got, want, 1);
}

TEST_F(Context_icc_test, LabDestinationIsSixteenBitOnly)
{
    Cc_context context;
    const Profile_ref rgb = ref_of(srgb().get());
    const Profile_ref lab = ref_of_image(lab_);
    // Little CMS takes device colour to Lab in 16 bits only: the 8-bit action cannot be opened.
    EXPECT_EQ(context.icc_action(cc_source_rgb, 1, 1, &rgb, &lab, 0, cc_option_new), nullptr);
    // Null alone does not tell why a request failed; the reason stays in last_status until a later
    // request replaces it, as the successful 16-bit one does below.
    EXPECT_EQ(context.last_status(), zazo_erropiccprof);

    std::unique_ptr<Pixel_action> action(
        context.icc_action(cc_source_rgb, 1, 1, &rgb, &lab, 0, cc_option_new | cc_option_16bit));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(context.last_status(), cond_normal);
    const std::array<std::uint16_t, 3> px = {0xC000, 0x4000, 0x2000};
    std::array<std::uint16_t, 3> got{};
    action->convert16(px.data(), got.data());
    const Lcms_profile from = srgb();
    const Lcms_profile to = open_image(lab_);
    std::array<std::uint16_t, 3> want{};
    // TYPE_Lab_16 is the version 4 encoding, where L* 100 is 0xFFFF. The version 2 encoding puts
    // it at 0xFF00, 255 steps away, which the tolerance of 1 would not let through.
    lcms_pixel(from.get(), TYPE_RGB_16, to.get(), TYPE_Lab_16, 0, px.data(), want.data());
    expect_near(got, want, 1);
}

TEST_F(Context_icc_test, IccModeSetUpActions)
{
    Cc_setup setup;
    setup.icc = 1;
    setup.out_profile = ref_of_image(press_);
    // Output and proof use different intents: the proof comparison runs Little CMS with 1 and the
    // display comparison with 0, so swapping the two fields can show up as a difference.
    setup.ri_out = 0;
    setup.proof_profile = ref_of_image(proof_);
    setup.ri_proof = 1;
    Cc_context context;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    ASSERT_TRUE(context.icc_active());
    EXPECT_EQ(context.device_converter(), nullptr);

    const Lcms_profile press = open_image(press_);
    const Lcms_profile proof = open_image(proof_);
    const Lcms_profile display = open_image(display_);
    const std::array<std::uint8_t, 4> cmyk = {40, 180, 90, 20};
    // Multiplying by 257 repeats the byte in both halves, 40 (0x28) becoming 10280 (0x2828) and
    // 255 becoming 65535, so both widths describe the same ink amounts.
    const std::array<std::uint16_t, 4> cmyk16 = {40 * 257, 180 * 257, 90 * 257, 20 * 257};

    // The proof conversion, both widths, and the proof action over it.
    std::array<std::uint8_t, 4> want8{};
    lcms_pixel(press.get(), TYPE_CMYK_8, proof.get(), TYPE_CMYK_8, 1, cmyk.data(), want8.data());
    std::array<std::uint16_t, 4> want16{};
    lcms_pixel(press.get(), TYPE_CMYK_16, proof.get(), TYPE_CMYK_16, 1, cmyk16.data(), want16.data());
    std::unique_ptr<Pixel_action> narrow(context.proof_icc_action(false));
    std::unique_ptr<Pixel_action> wide(context.proof_icc_action(true));
    std::unique_ptr<Pixel_action> proof_action(context.proof_action());
    // The flag picks the class, and with it which of convert8 and convert16 the test calls. A null
    // action fails these casts too, so no separate null check is needed.
    ASSERT_NE(dynamic_cast<Int_icc_pixel_action*>(narrow.get()), nullptr);
    ASSERT_NE(dynamic_cast<Int_icc_pixel_action_16*>(wide.get()), nullptr);
    ASSERT_NE(dynamic_cast<Int_icc_pixel_action*>(proof_action.get()), nullptr);
    std::array<std::uint8_t, 4> got8{};
    narrow->convert8(cmyk.data(), got8.data());
    expect_near(got8, want8, 1);
    proof_action->convert8(cmyk.data(), got8.data());
    expect_near(got8, want8, 1);
    std::array<std::uint16_t, 4> got16{};
    wide->convert16(cmyk16.data(), got16.data());
    expect_near(got16, want16, 1);

    // The output on the display.
    const Profile_ref screen = ref_of_image(display_);
    // The source profile is not passed: it is the set-up's output profile, as the press-to-display
    // comparison below confirms.
    std::unique_ptr<Pixel_action> on_screen(context.display_icc_action(&screen));
    ASSERT_NE(on_screen, nullptr);
    std::array<std::uint8_t, 3> rgb{};
    std::array<std::uint8_t, 3> want_rgb{};
    on_screen->convert8(cmyk.data(), rgb.data());
    lcms_pixel(press.get(), TYPE_CMYK_8, display.get(), TYPE_RGB_8, 0, cmyk.data(), want_rgb.data());
    expect_near(rgb, want_rgb, 1);
    EXPECT_EQ(context.display_icc_action(nullptr), nullptr);

    // Destination -1 is the set-up's output profile; the cached action is kept for equal requests.
    const Profile_ref rgb_ref = ref_of(srgb().get());
    // Without cc_option_new the context keeps ownership, so the pointer stays raw; a unique_ptr
    // here would delete an action the context still holds.
    Pixel_action* to_press = context.icc_action(cc_source_rgb, -1, 1, &rgb_ref, nullptr, 0, 0);
    ASSERT_NE(to_press, nullptr);
    EXPECT_EQ(context.icc_action(cc_source_rgb, -1, 1, &rgb_ref, nullptr, 0, 0), to_press);
    const Lcms_profile from = srgb();
    const std::array<std::uint8_t, 3> px = {30, 160, 220};
    lcms_pixel(from.get(), TYPE_RGB_8, press.get(), TYPE_CMYK_8, 0, px.data(), want8.data());
    to_press->convert8(px.data(), got8.data());
    expect_near(got8, want8, 1);

    // ICC mode builds no preview.
    EXPECT_EQ(context.build_preview(), cond_normal);
    // build_preview reports success although no table exists, so a caller has to test the table
    // and not the status.
    EXPECT_EQ(context.preview_table(), nullptr);
}

TEST_F(Context_icc_test, ConversionDataNameAddsTheCmykFollowUp)
{
    Cc_setup setup;
    setup.icc = 1;
    setup.out_profile = ref_of_image(press_);
    const String_desc dat = wide("/nonexistent/lumora/press.dat");
    dsc_assign_w(&setup.dat, &dat);
    Cc_context context;
    // The file cannot be loaded: the set-up says so, ICC stays active.
    EXPECT_FALSE(cond_ok(context.setup(setup, cc_model_cmyk, nullptr, nullptr)));
    ASSERT_TRUE(context.icc_active());
    const Profile_ref rgb_ref = ref_of(srgb().get());
    auto* cached =
        dynamic_cast<Icc_pixel_action_base*>(context.icc_action(cc_source_rgb, -1, 1, &rgb_ref, nullptr, 0, 0));
    ASSERT_NE(cached, nullptr);
    // The data name alone brings in the follow-up; that the file could not be loaded does not
    // prevent it.
    EXPECT_NE(dynamic_cast<Cmyk_dummy_cc*>(cached->next()), nullptr);
    // New actions take the follow-up too, unless the profile override is on.
    std::unique_ptr<Pixel_action> owned(context.icc_action(cc_source_rgb, -1, 1, &rgb_ref, nullptr, 0, cc_option_new));
    ASSERT_NE(dynamic_cast<Icc_pixel_action_base*>(owned.get()), nullptr);
    EXPECT_NE(dynamic_cast<Icc_pixel_action_base&>(*owned).next(), nullptr);
    // The override is switched on without a profile block, and that is enough for an otherwise
    // equal request to come back with no follow-up.
    context.set_override(1, cc_model_cmyk, nullptr);
    std::unique_ptr<Pixel_action> overridden(
        context.icc_action(cc_source_rgb, -1, 1, &rgb_ref, nullptr, 0, cc_option_new));
    ASSERT_NE(overridden, nullptr);
    EXPECT_EQ(dynamic_cast<Icc_pixel_action_base&>(*overridden).next(), nullptr);
}

}  // namespace

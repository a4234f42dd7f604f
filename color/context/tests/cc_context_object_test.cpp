// The actions for a source colour space and for one page object: configured source profiles,
// embedded-profile policies, profiles equal to the output, the profile override, the object-wise
// proof and the device path's channel counts, on Little CMS with fixture profiles.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "color/pipeline/separation_mapper.h"
#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/icc/cmm_dispatch.h"
#include "rtl/text/desc_hash.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/desc_literals.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

// Sets up a context and asks it what to do with a source colour space or a page object. The chosen
// path is read from the class of the returned action: Int_icc_pixel_action for an ICC conversion,
// V1_rgb_to_cmyk or Cmyk_dummy_cc for the device path, Cc_cmyk_ex for a wrapped action and
// Pixel_action_merger for a conversion with a proof behind it. Pixels are compared with Little CMS
// for the override and the object-wise proof. With cc_option_new the test owns the action; without
// it the context does, and the test must not delete it.
class Context_object_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms))); }

    // An ICC set-up printing on the press profile that converts pictures.
    Cc_setup icc_setup() const
    {
        Cc_setup setup;
        setup.icc = 1;
        setup.ccymck = 1;
        setup.cctints = 1;
        setup.ri_out = cc_intent_relative;
        setup.out_profile = ref_of_image(press_);
        return setup;
    }

    static Profile_block_ptr block_of(const std::vector<std::uint8_t>& image)
    {
        return Profile_block::from_memory(std::span(image.data(), image.size()), nullptr);
    }

    const std::vector<std::uint8_t> press_ = proof_fixture::cmyk_profile(9);
    const std::vector<std::uint8_t> proof_ = proof_fixture::cmyk_profile(5);
    const Profile_ref srgb_ = ref_of(srgb().get());
};

// Values of the kind argument. A picture follows the embedded-profile policy, kind 7 makes
// source_profile turn to the set-up's input profile, and kind 9 gets no action at all.
constexpr int kind_picture = 1;
constexpr int kind_image_mask = 5;
constexpr int kind_input_profile = 7;
constexpr int kind_skipped = 9;

TEST_F(Context_object_test, SourceProfileOfEachType)
{
    // The set-up's checks open the source profiles: an RGB one and a six-colour one as files.
    Temp_folder folder("lumora-source");
    const auto save = [&folder](const char* name, void* profile) {
        // Little CMS is called twice: with a null buffer it reports the size needed, then it fills
        // a buffer of that size.
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(profile, nullptr, &size);
        std::string image(size, '\0');
        cmsSaveProfileToMem(profile, image.data(), &size);
        folder.write(name, image);
        return text_test::path_w(folder / name);
    };
    const String_desc rgb_name = save("rgb.icc", srgb().get());
    // A placeholder has a header and no tags. Class, colour space and connection space are enough
    // for the set-up's checks; no transform could be built from it, and this test asks for none.
    Lcms_profile six{cmsCreateProfilePlaceholder(nullptr), &cmsCloseProfile};
    cmsSetDeviceClass(six.get(), cmsSigOutputClass);
    cmsSetColorSpace(six.get(), cmsSig6colorData);
    cmsSetPCS(six.get(), cmsSigLabData);
    const String_desc nclr_name = save("nclr.icc", six.get());
    // No file is written under this name, and the set-up still has to succeed: the test checks
    // that the name is handed back, not that the profile opens.
    const String_desc in_name = wide("input.icc");
    Cc_setup setup = icc_setup();
    dsc_assign_w(&setup.rgb.name, &rgb_name);
    setup.rgb.embedded = cc_embedded_always;
    setup.rgb.intent = cc_intent_saturation;
    dsc_assign_w(&setup.nclr.name, &nclr_name);
    setup.nclr.embedded = cc_embedded_auto;
    setup.in_profile = Profile_ref(&in_name);
    setup.embedded = cc_embedded_always_no;
    Cc_context context;
    Profile_ref profile;
    // A marker that is no expected result of a found entry, so the last case can show that the
    // policy is left untouched when there is none.
    std::int32_t policy = -5;
    std::int32_t intent = -5;
    EXPECT_FALSE(context.source_profile(cc_source_rgb, kind_picture, &profile, &policy, &intent));
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    const String_desc none = wide("");

    struct Case {
        const char* name;
        std::int32_t type;
        int kind;
        bool found;
        const String_desc* profile;
        std::int32_t policy;
        std::int32_t intent;
    };
    // The cmyk entry is not filled, so CMYK takes the six-colour entry with its auto policy. An
    // empty gray entry still counts as found, with an empty name and policy no. Kind 7 puts the
    // input profile and the general policy before the filled rgb entry, but Lab is decided
    // earlier. For type 3 the result is false, the policy stays -5 and the intent is written all
    // the same.
    const Case cases[] = {
        {"rgb entry", cc_source_rgb, kind_picture, true, &rgb_name, cc_embedded_always, cc_intent_saturation},
        {"cmyk falls back on nclr", cc_source_cmyk, kind_picture, true, &nclr_name, cc_embedded_auto, cc_intent_unset},
        {"gray entry empty", cc_source_gray, kind_picture, true, &none, cc_embedded_no, cc_intent_unset},
        {"input profile for kind 7", cc_source_rgb, kind_input_profile, true, &in_name, cc_embedded_always_no,
         cc_intent_relative},
        {"lab before the input profile", cc_source_lab, kind_input_profile, true, &none, cc_embedded_no,
         cc_intent_relative},
        {"no entry for other types", 3, kind_picture, false, &none, -5, cc_intent_relative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Results are put back to empty and -5 so that a value left by the previous case cannot
        // pass for this one's.
        profile.init_empty();
        policy = -5;
        intent = -5;
        EXPECT_EQ(context.source_profile(c.type, c.kind, &profile, &policy, &intent), c.found);
        EXPECT_EQ(dsc_equals_w(&profile.name(), c.profile), 1);
        EXPECT_EQ(policy, c.policy);
        EXPECT_EQ(intent, c.intent);
    }
}

TEST_F(Context_object_test, EmbeddedProfilePolicies)
{
    struct Case {
        const char* name;
        std::int32_t policy;
        bool embedded;
        Cond_value status;
        bool icc;  // an ICC action, else a device action
        int profile_used;
    };
    // Policy always turns a missing profile into an error, while always_no falls back on the
    // device path. Auto converts from the profile that is there, and no takes the device path even
    // then.
    const Case cases[] = {
        {"always without profile", cc_embedded_always, false, zazo_iccnoembedprof, false, -1},
        {"always with profile", cc_embedded_always, true, cond_normal, true, 1},
        {"always-no without profile", cc_embedded_always_no, false, cond_normal, false, 0},
        {"auto with profile", cc_embedded_auto, true, cond_normal, true, 1},
        {"no ignores the profile", cc_embedded_no, true, cond_normal, false, 0},
    };
    const Profile_block_ptr embedded = srgb_.block();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cc_setup setup = icc_setup();
        setup.rgb.embedded = c.policy;
        Cc_context context;
        ASSERT_TRUE(cond_ok(context.setup(setup, cc_model_cmyk, nullptr, nullptr)));
        Pixel_action* action = nullptr;
        int used = -1;
        std::int32_t channels = -1;
        EXPECT_EQ(context.object_action(cc_source_rgb, c.embedded ? embedded : nullptr, cc_intent_unset, kind_picture,
                                        &action, cc_option_new, &used, nullptr, nullptr, nullptr, &channels),
                  c.status);
        // Ownership is taken before the checks that can leave the loop body, so a failed assertion
        // does not leak the action. A null action is fine here.
        std::unique_ptr<Pixel_action> owned(action);
        if (!cond_ok(c.status)) {
            EXPECT_EQ(action, nullptr);
            EXPECT_EQ(channels, 0);
            continue;
        }
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(dynamic_cast<Int_icc_pixel_action*>(action) != nullptr, c.icc);
        EXPECT_EQ(used, c.profile_used);
        EXPECT_EQ(channels, 4);
    }
}

TEST_F(Context_object_test, EmbeddedOutputProfileNeedsNoIccConversion)
{
    Temp_folder folder("lumora-object");
    folder.write("press.icc", std::string(press_.begin(), press_.end()));
    const String_desc press_file = text_test::path_w(folder / "press.icc");
    // Both records lead to the same profile bytes, once in memory and once through the file. The
    // embedded profile arrives in memory both times, so the match must not depend on how the
    // output profile was given.
    Cc_setup in_memory = icc_setup();
    Cc_setup named = icc_setup();
    named.out_profile = Profile_ref(&press_file);
    for (Cc_setup* setup : {&in_memory, &named}) {
        SCOPED_TRACE(setup == &named ? "output profile by file name" : "output profile in memory");
        setup->cmyk.embedded = cc_embedded_auto;
        Cc_context context;
        ASSERT_TRUE(cond_ok(context.setup(*setup, cc_model_cmyk, nullptr, nullptr)));
        Pixel_action* action = nullptr;
        int used = -1;
        // The same profile: the device path's CMYK action, no source profile.
        ASSERT_EQ(context.object_action(cc_source_cmyk, block_of(press_), cc_intent_unset, kind_picture, &action, 0,
                                        &used, nullptr, nullptr, nullptr, nullptr),
                  cond_normal);
        EXPECT_NE(dynamic_cast<Cmyk_dummy_cc*>(action), nullptr);
        // The used flag tells whether a source profile was converted from, not whether the object
        // brought one: it is 0 here although a profile was embedded.
        EXPECT_EQ(used, 0);
        // Another CMYK profile is converted from.
        ASSERT_EQ(context.object_action(cc_source_cmyk, block_of(proof_), cc_intent_unset, kind_picture, &action, 0,
                                        &used, nullptr, nullptr, nullptr, nullptr),
                  cond_normal);
        EXPECT_NE(dynamic_cast<Int_icc_pixel_action*>(action), nullptr);
        EXPECT_EQ(used, 1);
    }
}

TEST_F(Context_object_test, SkippedObjectsAndMarkedObjects)
{
    Cc_setup setup = icc_setup();
    setup.no_marked = 1;
    setup.rgb.embedded = cc_embedded_always;
    Cc_context context;
    ASSERT_TRUE(cond_ok(context.setup(setup, cc_model_cmyk, nullptr, nullptr)));
    // The pointer starts out non-null and is not dereferenced; the check for null below can pass
    // only if the call writes null itself.
    Pixel_action* action = reinterpret_cast<Pixel_action*>(&context);
    std::int32_t channels = -1;
    // Policy always with no profile is an error for a picture, so the normal status shows that a
    // skipped kind is let through without applying the policy.
    EXPECT_EQ(context.object_action(cc_source_rgb, nullptr, 0, kind_skipped, &action, 0, nullptr, nullptr, nullptr,
                                    nullptr, &channels),
              cond_normal);
    EXPECT_EQ(action, nullptr);
    EXPECT_EQ(channels, 0);
    // A marked picture skips the policy (no embedded profile is asked for) and takes the device path.
    EXPECT_EQ(
        context.object_action(cc_source_rgb, nullptr, 0, 2, &action, 0, nullptr, nullptr, nullptr, nullptr, &channels),
        cond_normal);
    EXPECT_NE(dynamic_cast<V1_rgb_to_cmyk*>(action), nullptr);
    EXPECT_EQ(channels, 4);
}

TEST_F(Context_object_test, ProfileOverride)
{
    Cc_context context;
    ASSERT_TRUE(cond_ok(context.setup(icc_setup(), cc_model_cmyk, nullptr, nullptr)));
    // Without an override profile a CMYK source goes from the output profile to itself: nothing to do.
    context.set_override(1, -1, nullptr);
    Pixel_action* action = reinterpret_cast<Pixel_action*>(&context);
    int used = 0;
    std::int32_t channels = -1;
    EXPECT_EQ(context.object_action(cc_source_cmyk, nullptr, cc_intent_unset, kind_picture, &action, cc_option_new,
                                    &used, nullptr, nullptr, nullptr, &channels),
              cond_normal);
    // Null with a normal status means the pixels stay as they are; null with an error status is a
    // failure. A caller has to look at the status to tell them apart.
    EXPECT_EQ(action, nullptr);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(channels, 0);

    // Onto the override profile: output to proof, against Little CMS (intent -1 becomes perceptual).
    context.set_override(1, cc_model_cmyk, block_of(proof_));
    ASSERT_EQ(context.object_action(cc_source_cmyk, nullptr, cc_intent_unset, kind_picture, &action,
                                    cc_option_new | cc_option_16bit, &used, nullptr, nullptr, nullptr, &channels),
              cond_normal);
    std::unique_ptr<Pixel_action> owned(action);
    ASSERT_NE(dynamic_cast<Int_icc_pixel_action_16*>(action), nullptr);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(channels, 4);
    const std::array<std::uint16_t, 4> in = {20000, 40000, 1000, 9000};
    std::array<std::uint16_t, 4> got{};
    std::array<std::uint16_t, 4> want{};
    action->convert16(in.data(), got.data());
    const Lcms_profile press = open_image(press_);
    const Lcms_profile proof = open_image(proof_);
    // Intent 0 is perceptual, although the set-up's output intent is relative: the override does
    // not take over ri_out for an unset intent.
    lcms_pixel(press.get(), TYPE_CMYK_16, proof.get(), TYPE_CMYK_16, 0, in.data(), want.data());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], 2) << "channel " << i;
    }
}

TEST_F(Context_object_test, ObjectWiseProofFollowsTheConversion)
{
    Cc_setup setup = icc_setup();
    setup.obj_proof = 1;
    setup.proof_profile = ref_of_image(proof_);
    setup.rgb.embedded = cc_embedded_auto;
    Cc_context context;
    ASSERT_TRUE(cond_ok(context.setup(setup, cc_model_cmyk, nullptr, nullptr)));
    Pixel_action* shared = nullptr;
    ASSERT_EQ(context.object_action(cc_source_rgb, srgb_.block(), cc_intent_unset, kind_picture, &shared, 0, nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
              cond_normal);
    // The first action converts sRGB to the press, the second takes the press result to the proof.
    // The shared merger belongs to the context, so nothing here deletes it.
    auto* merger = dynamic_cast<Pixel_action_merger*>(shared);
    ASSERT_NE(merger, nullptr);
    EXPECT_NE(dynamic_cast<Int_icc_pixel_action*>(merger->first()), nullptr);
    Pixel_action* proof = merger->second();
    EXPECT_NE(dynamic_cast<Int_icc_pixel_action*>(proof), nullptr);

    // A new object owns the conversion only; the proof action is made once per width.
    Pixel_action* action = nullptr;
    ASSERT_EQ(context.object_action(cc_source_rgb, srgb_.block(), cc_intent_unset, kind_picture, &action, cc_option_new,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
              cond_normal);
    // Declared after the context and so destroyed before it, which keeps the shared proof action
    // alive while the merger goes.
    std::unique_ptr<Pixel_action> owned(action);
    merger = dynamic_cast<Pixel_action_merger*>(action);
    ASSERT_NE(merger, nullptr);
    // Deleting this merger frees the conversion and leaves the proof action, which the shared
    // merger still uses. Owning both would delete the proof action under it.
    EXPECT_EQ(merger->flags(), Pixel_action_merger::owns_first);
    EXPECT_EQ(merger->second(), proof);

    // RGB through sRGB, the press and the proof, against Little CMS doing the same two steps.
    const std::array<std::uint8_t, 3> rgb = {200, 90, 30};
    std::array<std::uint8_t, 4> got{};
    action->convert8(rgb.data(), got.data());
    const Lcms_profile from = srgb();
    const Lcms_profile press = open_image(press_);
    const Lcms_profile proof_lcms = open_image(proof_);
    std::array<std::uint8_t, 4> on_press{};
    std::array<std::uint8_t, 4> want{};
    lcms_pixel(from.get(), TYPE_RGB_8, press.get(), TYPE_CMYK_8, cc_intent_relative, rgb.data(), on_press.data());
    // The press values are rounded to 8 bits between the steps and two conversions can each be off
    // by one, which the tolerance of 2 below allows for.
    lcms_pixel(press.get(), TYPE_CMYK_8, proof_lcms.get(), TYPE_CMYK_8, 0, on_press.data(), want.data());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], 2) << "channel " << i;
    }
}

TEST_F(Context_object_test, DevicePathChannelsWrappingAndGrayAsCmyk)
{
    Cc_setup setup;
    setup.keep_k100 = 1;
    setup.hclip = 8;
    // Nothing can be loaded from this path, and setup_with_colorants still has to return
    // cond_normal. The cases look at classes and channel counts, so no converted values are
    // needed.
    const String_desc dat = wide("/nonexistent/lumora/press.dat");
    dsc_assign_w(&setup.dat, &dat);
    struct Case {
        const char* name;
        std::int32_t destination;
        int spots;
        std::int32_t type;
        std::uint32_t options;
        std::int32_t channels;
        bool wrapped;
    };
    // Wrapping needs both a new action and CMYK input: the same CMYK request without cc_option_new
    // stays plain, and gray qualifies once it is treated as CMYK. Channels follow the destination,
    // so two spots on CMYK give 4 + 2 = 6, and a gray destination gives 1 in spite of the CMYK
    // colorants passed to the set-up.
    const Case cases[] = {
        {"cmyk new object is wrapped", cc_model_cmyk, 0, cc_source_cmyk, cc_option_new, 4, true},
        {"shared cmyk stays plain", cc_model_cmyk, 0, cc_source_cmyk, 0, 4, false},
        {"rgb source is not wrapped", cc_model_cmyk, 0, cc_source_rgb, cc_option_new, 4, false},
        {"gray as cmyk is wrapped", cc_model_cmyk, 0, cc_source_gray, cc_option_new | cc_option_gray_as_cmyk, 4, true},
        {"six colorants", cc_model_ncolor, 2, cc_source_rgb, 0, 6, false},
        {"rgb destination", cc_model_rgb, 0, cc_source_gray, 0, 3, false},
        {"gray destination", cc_model_gray, 0, cc_source_cmyk, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cc_context context;
        ASSERT_EQ(context.setup_with_colorants(setup, c.destination, cmyk_plus(c.spots), nullptr), cond_normal);
        std::int32_t channels = -1;
        Pixel_action* action =
            context.source_action(c.type, 1, nullptr, 0, c.options, nullptr, nullptr, nullptr, &channels);
        // A shared action stays with the context; putting it into the unique_ptr as well would
        // delete it twice.
        std::unique_ptr<Pixel_action> owned((c.options & cc_option_new) != 0 ? action : nullptr);
        EXPECT_NE(action, nullptr);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(dynamic_cast<Cc_cmyk_ex*>(action) != nullptr, c.wrapped);
    }
}

TEST_F(Context_object_test, NColourSourceGetsASimpleMapper)
{
    Cc_setup setup;
    const String_desc dat = wide("/nonexistent/lumora/press.dat");
    dsc_assign_w(&setup.dat, &dat);
    Cc_context context;
    ASSERT_EQ(context.setup_with_colorants(setup, cc_model_ncolor, cmyk_plus(2), nullptr), cond_normal);
    // The input: CMYK and a spot the output lacks; the used list receives the four that match.
    Colorant_list input = cmyk_plus(0);
    Color_value other;
    cval_set_named_cmyk(&other, "Other", 100.0F, Cval_four{0.0F, 50.0F, 0.0F, 0.0F});
    ASSERT_EQ(input.add(&other), 1);
    Colorant_list used;
    Separation_mapper_action_simple* mapper = nullptr;
    std::int32_t channels = 0;
    // Options 0 leave the action with the context, but the mapper is handed to the caller, who has
    // to delete it.
    Pixel_action* action = context.source_action(cc_source_cmyk, 1, nullptr, 0, 0, &input, &used, &mapper, &channels);
    EXPECT_NE(action, nullptr);
    // CMYK matched; "Other" gets a channel of its own, so the mapping does work.
    EXPECT_EQ(used.count(), 4);
    EXPECT_NE(mapper, nullptr);
    EXPECT_EQ(channels, 6);
    std::unique_ptr<Separation_mapper_action_simple> owned_mapper(mapper);
}

TEST_F(Context_object_test, FailedIccConversionIsNotWrapped)
{
    Cc_setup setup = icc_setup();
    setup.cmyk.embedded = cc_embedded_auto;
    setup.keep_k100 = 1;
    Cc_context context;
    ASSERT_TRUE(cond_ok(context.setup(setup, cc_model_cmyk, nullptr, nullptr)));
    // A header that claims a profile and holds none.
    std::vector<std::uint8_t> broken = press_;
    // An ICC header is 128 bytes and the tag count takes the next 4, so the cut leaves a count of
    // tags with no table or data behind it.
    broken.resize(132);
    Pixel_action* action = nullptr;
    EXPECT_EQ(context.object_action(cc_source_cmyk, block_of(broken), cc_intent_unset, kind_picture, &action,
                                    cc_option_new, nullptr, nullptr, nullptr, nullptr, nullptr),
              zazo_erropiccprof);
    // The set-up's keep_k100 asks for the wrapper, but a failed conversion has to give null and
    // not a wrapper around nothing.
    EXPECT_EQ(action, nullptr);
    // A readable one is converted and wrapped for pure black.
    ASSERT_EQ(context.object_action(cc_source_cmyk, block_of(proof_), cc_intent_unset, kind_picture, &action,
                                    cc_option_new, nullptr, nullptr, nullptr, nullptr, nullptr),
              cond_normal);
    std::unique_ptr<Pixel_action> owned(action);
    EXPECT_NE(dynamic_cast<Cc_cmyk_ex*>(action), nullptr);
}

}  // namespace

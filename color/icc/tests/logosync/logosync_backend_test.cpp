// The outside colour-management back end (module 1) over the LOGOSYNC.DLL stand-in. Its own
// executable: the module chosen is process-wide.
#include "color/icc/logosync_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "color/icc/lcms_backend.h"
#include "color/icc/logosync_backend_internal.h"
#include "color/icc/system_module.h"
#include "color/icc/tests/backend_test_support.h"
#include "color/icc/tests/transform_test_support.h"
#include "platform/logosync/logosync_stand_in.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// The three entries of a module travel together, so a test can build the same transform through
// either back end and compare the two results.
const Module_entries outside{cmm_logosync_create_transform, cmm_logosync_translate, cmm_logosync_delete_transform};
const Module_entries lcms{cmm_lcms_create_transform, cmm_lcms_translate, cmm_lcms_delete_transform};

// Copies the bytes out instead of casting the pointer, because a field need not be aligned for T.
// The offset counts bytes and nothing checks it: the caller keeps offset plus the size of T inside
// the buffer, as with the double at 32 + 11 * 8 = 120, which ends at 128 of 136.
template <class T>
T at(const unsigned char* bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// What the library received in its last creating call.
Lgo_call_record last_call()
{
    // Stays null until the binding succeeds. If the library or its entry is not found, the record
    // goes back without being filled, so a test should have loaded the back end first.
    LgoStandInLastCall_proc read = nullptr;
    Lgo_call_record record;
    if (icc_bind_entry(icc_load_system_module(u"LOGOSYNC.DLL"), "LgoStandInLastCall", read)) {
        read(&record);
    }
    return record;
}

// Little CMS's version 4 Lab profile as an image.
Bytes lab4_profile()
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    Bytes image;
    // With no buffer, Little CMS just reports how many bytes the profile needs; the second call
    // writes them. If the first call fails, the image stays empty.
    if (cmsSaveProfileToMem(lab, nullptr, &size) != 0) {
        image.resize(size);
        static_cast<void>(cmsSaveProfileToMem(lab, image.data(), &size));
    }
    // The bytes are copied by now, so the handle can be closed before the image is returned.
    cmsCloseProfile(lab);
    return image;
}

// The back end's state is shared by the whole process, so it is reset on both sides of a test and
// what one test loaded does not reach the next. The reset comes after the base set-up and before
// the base tear-down, while the base fixture's surroundings are in place.
class Logosync_test : public Transform_test {
protected:
    void SetUp() override
    {
        Transform_test::SetUp();
        cmm_logosync_reset_for_tests();
    }
    void TearDown() override
    {
        cmm_logosync_reset_for_tests();
        Transform_test::TearDown();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers both resets.
    // The Scoped_env objects inside a test nest within it and must end before it does.
    Scoped_env system_{"LUMORA_SYSTEM_DIR", nullptr};
};

TEST(Logosync_link_options, FieldsOfTheContextMappedAndNormalised)
{
    struct Case {
        std::int32_t word0, word1, word2;
        std::int32_t at0, at4, at8, at24;
    };
    // The first two words turn values out of range into one default: 5 and -1 both give 3 at
    // offset 0, 7 and -1 both give 2 at offset 4. The third word feeds two fields. Offset 8
    // becomes 1 for the non-zero values here, while offset 24 keeps 1 and 3 but turns 4 and -2
    // into 0.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0}, {2, 1, 1, 2, 1, 1, 1},    {1, 0, 3, 1, 0, 1, 3},
        {5, 7, 4, 3, 2, 1, 0}, {-1, -1, -2, 3, 2, 1, 0},
    };
    for (const auto& c : cases) {
        Cmm_link_context context;
        context.word0 = c.word0;
        context.word1 = c.word1;
        context.word2 = c.word2;
        const auto bytes = lgo_make_link_options(context);
        // The message after a check is the input word, which tells the failing row.
        EXPECT_EQ(at<std::int32_t>(bytes.data(), 0), c.at0) << c.word0;
        EXPECT_EQ(at<std::int32_t>(bytes.data(), 4), c.at4) << c.word1;
        EXPECT_EQ(at<std::int32_t>(bytes.data(), 8), c.at8) << c.word2;
        EXPECT_EQ(at<std::int32_t>(bytes.data(), 24), c.at24) << c.word2;
    }
    Cmm_link_context context;
    // The sample fractions are exact in binary, so widening from float to double loses nothing and
    // the checks can ask for equality.
    context.value12 = -12;
    context.value16 = 16.5F;
    // A different value per element shows up an element that lands in the wrong slot. Doubles
    // start at offset 32, so element 11 lies at 120 and is followed directly by value100 at 128.
    for (std::size_t i = 0; i < context.floats.size(); ++i) {
        context.floats[i] = static_cast<float>(i) + 0.25F;
    }
    context.value100 = 100.75F;
    const auto bytes = lgo_make_link_options(context);
    EXPECT_EQ(bytes.size(), 136U);
    EXPECT_EQ(at<std::int16_t>(bytes.data(), 12), -12);
    EXPECT_EQ(at<double>(bytes.data(), 16), 16.5);
    EXPECT_EQ(at<double>(bytes.data(), 32), 0.25);
    EXPECT_EQ(at<double>(bytes.data(), 32 + 11 * 8), 11.25);
    EXPECT_EQ(at<double>(bytes.data(), 128), 100.75);
}

TEST_F(Logosync_test, BindingNeedsTheLibraryAndAllItsEntries)
{
    const fs::path none = fs::path(root_) / "none";
    fs::create_directories(none);
    {
        Scoped_env system("LUMORA_SYSTEM_DIR", none.c_str());
        EXPECT_EQ(cmm_logosync_load(), 0);
        // Registering works while the library cannot be found; selecting the module is the step
        // that fails. The current module is noted in between, because a failed selection must
        // leave it in force.
        ASSERT_TRUE(cmm_logosync_register());
        const std::int32_t before = cmm_module();
        EXPECT_FALSE(cond_ok(cmm_select(cmm_module_outside)));
        EXPECT_EQ(cmm_module(), before);
    }
    {
        // A library without LgoDisposeProfLink.
        Scoped_env system("LUMORA_SYSTEM_DIR",
                          (std::string(LUMORA_TEST_SYSTEM_DIR) + "/variants/missing_entry").c_str());
        EXPECT_EQ(cmm_logosync_load(), 0);
        const Profile_ref srgb = block_ref(fixture_srgb());
        // Creating through the entries directly also meets the failed binding and answers with a
        // refusal.
        const Module_transform refused(outside, 0, icc_space_lab, {&srgb}, options_16bit);
        EXPECT_EQ(refused.answer, cmm_answer_refused);
    }
    // The overrides have ended, and the two failures were not remembered. Loading again once
    // loaded answers 1 as well.
    EXPECT_EQ(cmm_logosync_load(), 1);
    EXPECT_EQ(cmm_logosync_load(), 1);
}

TEST_F(Logosync_test, DeviceToDeviceWithAContextTakesTheLinkOptionsRoad)
{
    ASSERT_EQ(cmm_logosync_load(), 1);
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref cmyk = block_ref(fixture_cmyk_model());
    Cmm_link_context context;
    // The expected block below comes from lgo_make_link_options with this same context, so this
    // test checks that the block arrives whole; the mapping itself is checked in the test above.
    context.word0 = 9;
    context.word2 = 2;
    context.floats[3] = 0.5F;
    {
        const Module_transform link(outside, 0, 0, {&srgb, &cmyk}, options_8bit | 1, {1, -1, -1}, &context);
        EXPECT_EQ(link.answer, cmm_answer_ok);
        const auto call = last_call();
        EXPECT_EQ(call.call, Lgo_call::device_link);
        EXPECT_EQ(call.count, 2);
        EXPECT_EQ(call.options, options_8bit | 1);
        const auto expected = lgo_make_link_options(context);
        EXPECT_EQ(std::memcmp(call.link_options, expected.data(), expected.size()), 0);
        // White in three 8-bit channels comes out as no ink in four.
        EXPECT_EQ(link.run({255, 255, 255}, 3, 4, false), (std::vector<std::uint16_t>{0, 0, 0, 0}));
    }
    struct Case {
        const char* name;
        std::uint32_t input_space;
        std::uint32_t output_space;
        std::vector<const Profile_ref*> profiles;
    };
    // A row changes one condition of the case above: a Lab space on the input side, a third
    // profile, or a single profile going to Lab. The context is still passed and creation still
    // succeeds, but the library receives the general link call.
    const Case other_roads[] = {
        {"a Lab side", icc_space_lab, 0, {&srgb, &cmyk}},
        {"three profiles", 0, 0, {&srgb, &cmyk, &srgb}},
        {"one profile to Lab", 0, icc_space_lab, {&srgb}},
    };
    for (const auto& c : other_roads) {
        SCOPED_TRACE(c.name);
        const Module_transform link(outside, c.input_space, c.output_space, c.profiles, options_16bit, {1, -1, -1},
                                    &context);
        EXPECT_EQ(link.answer, cmm_answer_ok);
        const auto call = last_call();
        EXPECT_EQ(call.call, Lgo_call::link);
        EXPECT_EQ(call.input_space, c.input_space);
        EXPECT_EQ(call.count, static_cast<std::int32_t>(c.profiles.size()));
    }
}

TEST_F(Logosync_test, ProfilesByNameReachTheLibraryAsAnsiText)
{
    ASSERT_EQ(cmm_logosync_load(), 1);
    put("Prüfdruck.icc", fixture_cmyk_model());
    const Profile_ref named = named_ref(u"T:\\Prüfdruck.icc");
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Module_transform link(outside, 0, 0, {&srgb, &named}, options_16bit);
    EXPECT_EQ(link.answer, cmm_answer_ok);
    const auto call = last_call();
    // The name is the second profile, hence place 1. The literal is split after \xFC because the
    // following f is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(std::string(call.places[1]),
              "T:\\Pr\xFC"
              "fdruck.icc");
    EXPECT_EQ(call.places[0][0], '\x01');  // the block went as a memory file
}

TEST_F(Logosync_test, NamesThatDoNotFitTheirPlaceAreRefused)
{
    ASSERT_EQ(cmm_logosync_load(), 1);
    const Profile_ref srgb = block_ref(fixture_srgb());
    // 1023 bytes and the terminator fill the place: handed over (no such file, so the library asks for
    // the profiles to be loaded).
    const std::u16string fits = u"T:\\" + std::u16string(1020, u'a');
    const Profile_ref fitting = named_ref(fits.c_str());
    const Module_transform asked(outside, 0, 0, {&fitting, &srgb}, options_16bit);
    EXPECT_EQ(asked.answer, lgo_answer_load_profiles);
    EXPECT_EQ(std::strlen(last_call().places[0]), 1023U);

    // One byte more would run into the next place: refused before the library is called.
    const std::u16string too_long = u"T:\\" + std::u16string(1021, u'a');
    const Profile_ref long_name = named_ref(too_long.c_str());
    // The short profile comes first, so the refusal is due to the second one. With the drive
    // prefix the name has 3 + 1021 = 1024 bytes, which leaves no room for the terminator.
    const Module_transform refused(outside, 0, 0, {&srgb, &long_name}, options_16bit);
    EXPECT_EQ(refused.answer, cmm_answer_refused);
    // The record still holds the 1023-byte name of the earlier call. Had the library been called
    // again, place 0 would describe the sRGB block instead.
    EXPECT_EQ(std::strlen(last_call().places[0]), 1023U);
    // The temporary vector and array live until the whole expression ends, so their data pointers
    // are valid throughout the call.
    EXPECT_EQ(cmm_logosync_create_match(nullptr, 0, 0, 1, std::vector<const Profile_ref*>{&long_name}.data(),
                                        std::array<std::int16_t, 3>{-1, -1, -1}.data()),
              cmm_answer_refused);
}

TEST_F(Logosync_test, LinksConvertLikeLittleCmsAndHonourGaps)
{
    ASSERT_EQ(cmm_logosync_load(), 1);
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Module_transform link(outside, 0, icc_space_lab, {&srgb}, options_16bit | 1, {1, -1, -1});
    const Module_transform reference(lcms, 0, icc_space_lab, {&srgb}, options_16bit | 1, {1, -1, -1});
    ASSERT_EQ(link.answer, cmm_answer_ok);
    // Four pixels: black, white, red and a mixed colour. The last two return in the gap check,
    // where their Lab values start at words 6 and 9.
    const std::vector<std::uint16_t> rgb = {0, 0, 0, 65535, 65535, 65535, 65535, 0, 0, 1000, 30000, 50000};
    const auto lab = link.run(rgb, 3, 3, true);
    EXPECT_LE(largest_difference(lab, reference.run(rgb, 3, 3, true)), 2);

    // Two pixels with a gap of 4 bytes in and 2 out.
    std::vector<std::uint16_t> in = {65535, 0, 0, 0xAAAA, 0xAAAA, 1000, 30000, 50000};
    std::vector<std::uint16_t> out(8, 0xBBBB);
    // Gaps are given in bytes, not samples: 4 skips the two 0xAAAA words, and 2 skips one output
    // word. The second result therefore starts at word 4, and word 3 must keep its filler.
    ASSERT_EQ(cmm_logosync_translate(link.transform, 2, in.data(), out.data(), 4, 2, 0, 0), cmm_answer_ok);
    EXPECT_EQ(std::vector<std::uint16_t>(out.begin(), out.begin() + 3),
              std::vector<std::uint16_t>(lab.begin() + 6, lab.begin() + 9));
    EXPECT_EQ(out[3], 0xBBBB);
    EXPECT_EQ(std::vector<std::uint16_t>(out.begin() + 4, out.begin() + 7),
              std::vector<std::uint16_t>(lab.begin() + 9, lab.end()));
}

TEST_F(Logosync_test, SoftProofsAgreeWithLittleCmsProofing)
{
    ASSERT_EQ(cmm_logosync_load(), 1);
    // The library's own Lab side is Little CMS's version 4 Lab profile.
    expect_soft_proofs_like_little_cms(Soft_proof_module{outside, lab4_profile(), false});
}

TEST_F(Logosync_test, GrayInputIsInkCoverageInLinksAndMatches)
{
    ASSERT_EQ(cmm_logosync_load(), 1);
    const Profile_ref gray = block_ref(fixture_gray());
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Module_transform link(outside, 0, 0, {&gray, &srgb}, options_8bit);
    ASSERT_EQ(link.answer, cmm_answer_ok);
    // Ink coverage runs opposite to lightness: 0 is no ink and gives white, 255 is full ink and
    // gives black.
    EXPECT_EQ(link.run({0, 255}, 1, 3, false), (std::vector<std::uint16_t>{255, 255, 255, 0, 0, 0}));

    // As the Little CMS back end takes it, at 16 bits too; gray output stays lightness.
    const std::vector<std::uint16_t> gray16 = {0, 1000, 30000, 65535};
    const std::vector<std::uint16_t> rgb16 = {0, 0, 0, 65535, 65535, 65535, 20000, 30000, 40000};
    const Module_transform to_rgb(outside, 0, 0, {&gray, &srgb}, options_16bit);
    const Module_transform to_rgb_lcms(lcms, 0, 0, {&gray, &srgb}, options_16bit);
    EXPECT_LE(largest_difference(to_rgb.run(gray16, 1, 3, true), to_rgb_lcms.run(gray16, 1, 3, true)), 1);
    const Module_transform to_gray(outside, 0, 0, {&srgb, &gray}, options_16bit);
    const Module_transform to_gray_lcms(lcms, 0, 0, {&srgb, &gray}, options_16bit);
    EXPECT_LE(largest_difference(to_gray.run(rgb16, 3, 1, true), to_gray_lcms.run(rgb16, 3, 1, true)), 1);

    // A match transform reads gray the same way.
    void* match = cmm_logosync_new_transform_ptr();
    ASSERT_NE(match, nullptr);
    const std::vector<const Profile_ref*> chain = {&gray, &srgb};
    const std::array<std::int16_t, 3> intents = {1, -1, -1};
    ASSERT_EQ(cmm_logosync_create_match(match, 0, 0, 2, chain.data(), intents.data()), cmm_answer_ok);
    const std::uint8_t ink[2] = {0, 255};
    std::uint8_t rgb[6] = {};
    ASSERT_EQ(cmm_logosync_match_colors(match, options_8bit, ink, rgb, 2, 1, 3, 0, 0, 1, 0), cmm_answer_ok);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 6), (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
    cmm_logosync_dispose_match(match);
}

TEST_F(Logosync_test, HandlesOfModuleOneLoadTheProfilesWhenTheLibraryAsks)
{
    // The handle below names no module, so it depends on the one selected here, and a module has
    // to be registered before it can be selected.
    ASSERT_TRUE(cmm_logosync_register());
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_outside)));
    // A name that ANSI text cannot spell: the library cannot open it and asks for the profile, which
    // the handle then loads and hands over as a memory file.
    put("Профиль.icc", fixture_srgb());
    const Profile_ref named = named_ref(u"T:\\Профиль.icc");
    {
        // Called directly, the module passes the library's request back as its answer. Loading the
        // profile and trying again is the work of the handle below.
        const Module_transform asked(outside, 0, icc_space_lab, {&named}, options_16bit);
        EXPECT_EQ(asked.answer, lgo_answer_load_profiles);
    }
    H_icc_s* handle = icc_get_transform(&named, nullptr, 1, nullptr, 0, 0, 2, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->kind, icc_kind_match);
    EXPECT_EQ(last_call().call, Lgo_call::concat);
    EXPECT_EQ(last_call().places[0][0], '\x01');
    const std::uint16_t white[3] = {65535, 65535, 65535};
    std::uint16_t lab[3] = {};
    ASSERT_TRUE(handle->translate(white, lab, 6, 6, 1));
    // White is full L and a neutral a, which 16-bit Lab stores as 128 x 257 = 32896. The allowance
    // of 80 steps is about 0.3 of a unit of a.
    EXPECT_NEAR(lab[0], 65535, 2);
    EXPECT_NEAR(lab[1], 32896, 80);
    handle->release();
}

}  // namespace

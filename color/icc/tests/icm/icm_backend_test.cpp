// The Windows colour system back end (module 2, and module 4 through it) over the mscms.dll stand-in.
// Its own executable: the module chosen is process-wide.
#include "color/icc/icm_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "color/icc/icm_backend_internal.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/tests/backend_test_support.h"
#include "color/icc/tests/transform_test_support.h"
#include "tests/support/scoped_env.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;

// These are the n-colour spaces. Nine channels lie just past the largest record, which holds
// eight, and so serve as the refused case.
constexpr std::uint32_t space_3clr = icc_signature("3CLR");
constexpr std::uint32_t space_4clr = icc_signature("4CLR");
constexpr std::uint32_t space_6clr = icc_signature("6CLR");
constexpr std::uint32_t space_2clr = icc_signature("2CLR");
constexpr std::uint32_t space_9clr = icc_signature("9CLR");

// Both modules offer the same three entry points, so one case can be run through either and the
// results compared.
const Module_entries icm{cmm_icm_create_transform, cmm_icm_translate, cmm_icm_delete_transform};
const Module_entries lcms{cmm_lcms_create_transform, cmm_lcms_translate, cmm_lcms_delete_transform};

// Gives each test its own registry below the temporary folder and a back end without earlier
// bindings. Both matter because the binding and the chosen module belong to the process, not to a
// test object.
class Icm_backend_test : public Transform_test {
protected:
    void SetUp() override
    {
        // The base goes first because it makes root_, which the registry path below is built from.
        Transform_test::SetUp();
        registry_ = std::make_unique<Scoped_env>("LUMORA_REGISTRY_DIR", (root_ + "/registry").c_str());
        cmm_icm_reset_for_tests();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of the setup: the back end is reset while the
        // registry setting is still in force, and the folder goes last.
        cmm_icm_reset_for_tests();
        registry_.reset();
        Transform_test::TearDown();
    }
    // Makes a CMM known to the system by adding a value named after its signature to the
    // ICMatchers key. The ASSERT macros return without a value, hence the void result.
    static void register_cmm(const char16_t* signature)
    {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                                       u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\ICMatchers", 0,
                                       win::KEY_SET_VALUE, &key, nullptr),
                  0);
        const char16_t module[] = u"some.dll";
        // The size of a REG_SZ value is in bytes and includes the terminator: nine 16-bit units,
        // so 18.
        ASSERT_EQ(
            win::RegSetValueExW(key, signature, win::REG_SZ, reinterpret_cast<const win::BYTE*>(module), sizeof module),
            0);
        win::RegCloseKey(key);
    }

    // Held by pointer because its path is not known until SetUp has a root_.
    std::unique_ptr<Scoped_env> registry_;
    // As a member it is in force from before SetUp until after TearDown. A test that needs another
    // system directory nests a Scoped_env of its own.
    Scoped_env system_{"LUMORA_SYSTEM_DIR", nullptr};
};

TEST(Icm_lab_words, VersionTwoWordsBothWays)
{
    // Both tables use this pair; the second one reads it the other way, with v2 as the input and
    // lab16 as the expected word.
    struct Case {
        std::uint16_t lab16;
        std::uint16_t v2;
    };
    // L 100, a and b 0, the ends of the range; products of the larger words pass 2^31.
    const Case to_v2[] = {{65535, 65280}, {32896, 32768}, {0, 0}, {1, 1}, {65534, 65279}, {0x8000, 0x7F80}};
    // The version 2 word is the 16-bit one times 256/257, rounded to nearest. 32896 gives exactly
    // 32768, 1 gives 0.996 and so 1, and 0x8000 gives 32640.498 and so 0x7F80.
    for (const auto& c : to_v2) {
        EXPECT_EQ(icm_lab16_to_v2(c.lab16), c.v2) << c.lab16;
    }
    // The way back multiplies by 257/256. 0xFF00 already reaches 65535, so the larger version 2
    // words, such as 0xFF01 with its 65536, must be clamped or they would wrap to 0.
    const Case from_v2[] = {{65535, 0xFF00}, {65535, 0xFF01}, {65535, 0xFFFF}, {32896, 0x8000}, {0, 0}, {257, 0x100}};
    for (const auto& c : from_v2) {
        EXPECT_EQ(icm_v2_to_lab16(c.v2), c.lab16) << c.v2;
    }
}

TEST(Icm_packers, ByColourSpacePairAndDepth)
{
    struct Case {
        std::uint32_t source;
        std::uint32_t destination;
        bool eight_bit;
        bool sixteen_bit;
    };
    // The two answers differ for RGB and CMYK to Lab, which have a 16-bit packer but no 8-bit one.
    // Six inks to Lab have both. Support also depends on the pair and not on each space alone: RGB
    // goes to CMYK but not to 4CLR.
    const Case cases[] = {
        {icc_space_cmyk, icc_space_rgb, true, true},   {icc_space_rgb, icc_space_rgb, true, true},
        {icc_space_rgb, icc_space_cmyk, true, true},   {icc_space_cmy, icc_space_cmyk, true, true},
        {icc_space_rgb, icc_space_lab, false, true},   {icc_space_cmyk, icc_space_lab, false, true},
        {icc_space_lab, icc_space_rgb, true, true},    {icc_space_lab, icc_space_cmy, true, true},
        {icc_space_gray, icc_space_gray, true, true},  {icc_space_gray, icc_space_rgb, true, true},
        {icc_space_rgb, icc_space_gray, true, true},   {space_6clr, icc_space_lab, true, true},
        {space_2clr, space_6clr, true, true},          {icc_space_lab, space_3clr, true, true},
        {icc_space_gray, space_6clr, true, true},      {icc_space_rgb, space_4clr, false, false},
        {icc_space_lab, icc_space_lab, false, false},  {icc_space_lab, icc_space_gray, false, false},
        {icc_space_gray, icc_space_lab, false, false}, {icc_space_xyz, icc_space_rgb, false, false},
        {icc_space_rgb, space_9clr, false, false},     {space_9clr, icc_space_cmyk, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.destination));
        // A null packer means that the pair is not supported at that depth, so the cases check for
        // presence and not for a particular function.
        EXPECT_EQ(icm_choose_packer(c.source, c.destination, false) != nullptr, c.eight_bit);
        EXPECT_EQ(icm_choose_packer(c.source, c.destination, true) != nullptr, c.sixteen_bit);
    }
}

TEST(Icm_records, KindsBySpace)
{
    struct Case {
        std::uint32_t space;
        std::int32_t channels;
        win::COLORTYPE type;
    };
    // Channel count and record type are separate answers and need not agree. CMY is carried as
    // four channels in a CMYK record, and 2CLR has two channels but the gray type.
    const Case cases[] = {
        {icc_space_gray, 1, win::COLOR_GRAY},
        {icc_space_rgb, 3, win::COLOR_RGB},
        {icc_space_lab, 3, win::COLOR_Lab},
        {icc_space_cmyk, 4, win::COLOR_CMYK},
        {icc_space_cmy, 4, win::COLOR_CMYK},
        {icc_signature("1CLR"), 1, win::COLOR_GRAY},
        {space_2clr, 2, win::COLOR_GRAY},
        {space_3clr, 3, win::COLOR_3_CHANNEL},
        {space_4clr, 4, win::COLOR_CMYK},
        {icc_signature("5CLR"), 5, win::COLOR_5_CHANNEL},
        {icc_signature("8CLR"), 8, win::COLOR_8_CHANNEL},
    };
    for (const auto& c : cases) {
        const auto kind = icm_record_kind(c.space);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(kind.has_value()) << c.space;
        EXPECT_EQ(kind->channels, c.channels) << c.space;
        EXPECT_EQ(kind->type, c.type) << c.space;
    }
    // A space without a record gives an empty optional instead of some default kind.
    EXPECT_FALSE(icm_record_kind(space_9clr).has_value());
    EXPECT_FALSE(icm_record_kind(icc_space_xyz).has_value());
}

TEST_F(Icm_backend_test, BindingFailuresKeepTheirMessageAndAreTriedAgain)
{
    const fs::path none = fs::path(root_) / "none";
    const fs::path swapped = fs::path(root_) / "swapped";
    fs::create_directories(none);
    fs::create_directories(swapped);
    // A real library under the wrong name: it loads as mscms.dll but lacks the entry points, which
    // reaches the second failure and not the first.
    fs::create_symlink(fs::path(LUMORA_TEST_SYSTEM_DIR) / "User32.dll", swapped / "mscms.dll");
    // The 7 is a marker: a failed load must leave the caller's value alone, while a successful one
    // overwrites it.
    std::uint32_t selected = 7;
    {
        Scoped_env system("LUMORA_SYSTEM_DIR", none.c_str());
        EXPECT_EQ(cmm_icm_load(0, &selected), 0);
        EXPECT_EQ(text_of(icm_last_message()), u"Failed to load mscms.dll - no ICC");
        EXPECT_EQ(selected, 7U);
    }
    {
        Scoped_env system("LUMORA_SYSTEM_DIR", swapped.c_str());
        EXPECT_EQ(cmm_icm_load(0, &selected), 0);
        EXPECT_EQ(text_of(icm_last_message()), u"Failed to retrieve mscms.dll entry points - no ICC");
        // Unbound, a creation answers 2001.
        const Profile_ref srgb = block_ref(fixture_srgb());
        // No successful load has come before this, so the creation meets a back end that is not
        // bound.
        const Module_transform refused(icm, 0, icc_space_lab, {&srgb}, options_16bit);
        EXPECT_EQ(refused.answer, cmm_answer_refused);
    }
    // Both directories are out of force again, and the same call now succeeds without a reset. A
    // failure must therefore not be remembered as final.
    EXPECT_EQ(cmm_icm_load(0, &selected), 1);
    EXPECT_EQ(selected, 0U);
}

TEST_F(Icm_backend_test, CmmSelectionFallsBackOnTheSystemDefault)
{
    std::uint32_t selected = 7;
    // Signature 0 binds and asks for nothing.
    EXPECT_EQ(cmm_icm_load(0, &selected), 1);
    EXPECT_EQ(selected, 0U);
    EXPECT_EQ(text_of(icm_last_message()), u"");
    // The system's own signature is accepted although nothing has been registered for it.
    EXPECT_EQ(cmm_icm_load(cmm_signature_win, &selected), 1);
    EXPECT_EQ(selected, cmm_signature_win);
    EXPECT_EQ(text_of(icm_last_message()), u"");

    // A CMM the system does not know, and the Adobe CMM while its module is not in the process, even
    // when the system knows it.
    EXPECT_EQ(cmm_icm_load(icc_signature("KCMS"), &selected), 1);
    // An unavailable CMM is not a failure: the load still answers 1, and the caller learns of the
    // fallback from the selected 0 and the message.
    EXPECT_EQ(selected, 0U);
    EXPECT_EQ(text_of(icm_last_message()), u"Requested CMM not available - use system default");
    register_cmm(u"KCMS");
    register_cmm(u"ADBE");
    // The registration takes effect at the next load, with no reset in between, so the lookup is
    // made anew and the earlier miss is not kept.
    EXPECT_EQ(cmm_icm_load(icc_signature("KCMS"), &selected), 1);
    EXPECT_EQ(selected, icc_signature("KCMS"));
    cmm_icm_reset_for_tests();
    EXPECT_EQ(cmm_icm_load(cmm_signature_adobe, &selected), 1);
    // ADBE was registered along with KCMS, yet the result differs: for this CMM the registry entry
    // is not enough.
    EXPECT_EQ(selected, 0U);
    EXPECT_EQ(text_of(icm_last_message()), u"Requested CMM not available - use system default");
}

TEST_F(Icm_backend_test, DispatchSelectsModuleTwoAndFallsBackFromFour)
{
    ASSERT_TRUE(cmm_icm_register());
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_icm)));
    EXPECT_EQ(cmm_dispatch().signature, cmm_signature_win);
    EXPECT_EQ(cmm_dispatch().entries.create_transform, &cmm_icm_create_transform);

    // The Adobe CMM is not in the process: Little CMS serves module 4.
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_adobe)));
    // The signature stays the Adobe one even while the Little CMS functions do the work, so it
    // tells which module was asked for and not which one serves it.
    EXPECT_EQ(cmm_dispatch().signature, cmm_signature_adobe);
    EXPECT_EQ(cmm_dispatch().entries.create_transform, &cmm_lcms_create_transform);

    // Handles of module 2 convert through the colour system.
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_icm)));
    const Profile_ref srgb = block_ref(fixture_srgb());
    H_icc_s* handle = icc_get_transform(&srgb, nullptr, 1, nullptr, 0, 0, 2, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    const std::uint16_t white[3] = {65535, 65535, 65535};
    std::uint16_t lab[3] = {};
    // Three 16-bit samples make 6 bytes a pixel on either side, and one pixel is converted.
    ASSERT_TRUE(handle->translate(white, lab, 6, 6, 1));
    // White is L 100 at 65535, and 32896, which is 128 times 257, stands for a and b of 0. The
    // tolerance of 80 is about a third of a unit of a or b.
    EXPECT_NEAR(lab[0], 65535, 2);
    EXPECT_NEAR(lab[1], 32896, 80);
    EXPECT_NEAR(lab[2], 32896, 80);
    handle->release();
}

TEST_F(Icm_backend_test, SameResultsAsLittleCmsWithinTheVersionTwoLabRounding)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref cmyk = block_ref(fixture_cmyk_model());
    const Profile_ref gray = block_ref(fixture_gray());
    const Profile_ref six = block_ref(fixture_ncolor(6, 5));
    // Seven pixels of four samples: no ink, each ink alone, a mixture, and all four in full.
    const std::vector<std::uint16_t> cmyk16 = {0,     0,     0,     0,    65535, 0,     0,     0,    0, 65535,
                                               0,     0,     0,     0,    65535, 0,     0,     0,    0, 65535,
                                               20000, 40000, 10000, 5000, 65535, 65535, 65535, 65535};
    // Five pixels of three samples: white, black and three colours away from the neutral axis.
    const std::vector<std::uint16_t> lab16 = {65535, 32896, 32896, 0,     32896, 32896, 40000, 50000,
                                              20000, 30000, 20000, 45000, 52000, 32896, 60000};
    const std::vector<std::uint16_t> rgb16 = {0, 0, 0, 65535, 65535, 65535, 65535, 0, 0, 12345, 40000, 54321};
    // 8-bit samples are also held in 16-bit elements, so that one runner serves both depths; the
    // depth flag decides how they are passed on.
    const std::vector<std::uint16_t> rgb8 = {0, 0, 0, 255, 255, 255, 255, 0, 0, 12, 140, 201};
    const std::vector<std::uint16_t> gray8 = {0, 64, 128, 255};
    const std::vector<std::uint16_t> gray16 = {0, 1000, 30000, 65535};
    // Six inks on whole 8-bit steps, which the colour system's byte records carry exactly.
    const std::vector<std::uint16_t> six16 = {0, 0, 0, 0, 0, 0, 257 * 255, 0, 257 * 20, 257 * 128, 0, 257 * 3};
    struct Case {
        const char* name;
        // A space of 0 leaves that end to the profile listed there; Lab has no profile in the list
        // and is named by its signature.
        std::uint32_t input_space;
        std::uint32_t output_space;
        std::vector<const Profile_ref*> profiles;
        bool sixteen_bit;
        const std::vector<std::uint16_t>* samples;
        std::size_t in_samples;
        std::size_t out_samples;
        int tolerance;  // the version 2 Lab round trip may cost a unit; 8-bit words are truncated
    };
    const Case cases[] = {
        {"CMYK to Lab", 0, icc_space_lab, {&cmyk}, true, &cmyk16, 4, 3, 1},
        {"Lab to RGB", icc_space_lab, 0, {&srgb}, true, &lab16, 3, 3, 2},
        {"Lab to CMYK", icc_space_lab, 0, {&cmyk}, true, &lab16, 3, 4, 2},
        {"RGB to CMYK", 0, 0, {&srgb, &cmyk}, true, &rgb16, 3, 4, 1},
        {"RGB to CMYK, 8-bit", 0, 0, {&srgb, &cmyk}, false, &rgb8, 3, 4, 1},
        {"RGB to Lab", 0, icc_space_lab, {&srgb}, true, &rgb16, 3, 3, 1},
        {"gray to RGB, 8-bit", 0, 0, {&gray, &srgb}, false, &gray8, 1, 3, 1},
        {"gray to RGB", 0, 0, {&gray, &srgb}, true, &gray16, 1, 3, 1},
        {"RGB to gray", 0, 0, {&srgb, &gray}, true, &rgb16, 3, 1, 1},
        {"six inks to Lab", 0, icc_space_lab, {&six}, true, &six16, 6, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t options = c.sixteen_bit ? options_16bit | 1 : options_8bit | 1;
        // Both transforms get the same spaces, profiles, options and intents, so a difference in
        // the output can come from the module alone.
        const Module_transform through_icm(icm, c.input_space, c.output_space, c.profiles, options, {1, -1, -1});
        const Module_transform through_lcms(lcms, c.input_space, c.output_space, c.profiles, options, {1, -1, -1});
        ASSERT_EQ(through_icm.answer, cmm_answer_ok);
        ASSERT_EQ(through_lcms.answer, cmm_answer_ok);
        // The preset is not a success answer, so the check below fails if the run does not store
        // the module's own.
        std::uint16_t answer = 0xFFFF;
        const auto icm_out = through_icm.run(*c.samples, c.in_samples, c.out_samples, c.sixteen_bit, &answer);
        EXPECT_EQ(answer, cmm_answer_ok);
        const auto lcms_out = through_lcms.run(*c.samples, c.in_samples, c.out_samples, c.sixteen_bit);
        // The comparison takes the largest difference over all samples, so one bad sample fails
        // the case however close the others are.
        EXPECT_LE(largest_difference(icm_out, lcms_out), c.tolerance);
    }
}

TEST_F(Icm_backend_test, GrayInputIsInkCoverage)
{
    const Profile_ref gray = block_ref(fixture_gray());
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Module_transform transform(icm, 0, 0, {&gray, &srgb}, options_8bit);
    ASSERT_EQ(transform.answer, cmm_answer_ok);
    // Gray 0 is no ink and gives white, and 255 is full ink and gives black, the reverse of
    // reading the samples as brightness.
    const auto rgb = transform.run({0, 255}, 1, 3, false);
    EXPECT_EQ(rgb, (std::vector<std::uint16_t>{255, 255, 255, 0, 0, 0}));
}

TEST_F(Icm_backend_test, RefusalsAnswer2001)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    // A default reference names neither a file nor a block.
    const Profile_ref empty;
    // 300 bytes are more than the 132 of a header and count word, so the file is not refused just
    // for being short.
    put("text.icc", Bytes(300, 'x'));
    const Profile_ref not_a_profile = named_ref(u"T:\\text.icc");
    const Profile_ref missing = named_ref(u"T:\\missing.icc");
    struct Case {
        const char* name;
        std::uint32_t input_space;
        std::uint32_t output_space;
        std::vector<const Profile_ref*> profiles;
        std::uint32_t options;
    };
    // The first two cases fail for want of a packer: RGB to Lab has none at 8 bits, and Lab to Lab
    // has none at either depth. The next three fail on the profile itself, and the last on the
    // number of profiles.
    const Case cases[] = {
        {"RGB to Lab at 8 bits", 0, icc_space_lab, {&srgb}, options_8bit},
        {"Lab to Lab", icc_space_lab, icc_space_lab, {}, options_16bit},
        {"an empty reference", 0, icc_space_lab, {&empty}, options_16bit},
        {"a file that is no profile", 0, icc_space_lab, {&not_a_profile}, options_16bit},
        {"a file that is missing", 0, icc_space_lab, {&missing}, options_16bit},
        {"four profiles", 0, 0, {&srgb, &srgb, &srgb, &srgb}, options_16bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Module_transform transform(icm, c.input_space, c.output_space, c.profiles, c.options);
        EXPECT_EQ(transform.answer, cmm_answer_refused);
        // A refusal leaves no transform behind, so the caller has nothing to delete.
        EXPECT_EQ(transform.transform, nullptr);
    }
    EXPECT_EQ(cmm_icm_translate(nullptr, 1, nullptr, nullptr, 0, 0, 0, 0), cmm_answer_refused);
    // Deleting a null transform succeeds, unlike translating with one, so cleanup code need not
    // test for null first.
    EXPECT_EQ(cmm_icm_delete_transform(nullptr), cmm_answer_ok);
}

TEST_F(Icm_backend_test, ProfilesByFileNameAndGapsBetweenPixels)
{
    put("sRGB Profile.icc", fixture_srgb());
    const Profile_ref named = named_ref(u"T:\\sRGB Profile.icc");
    const Profile_ref cmyk = block_ref(fixture_cmyk_model());
    const Module_transform transform(icm, 0, 0, {&named, &cmyk}, options_8bit);
    ASSERT_EQ(transform.answer, cmm_answer_ok);
    const std::vector<std::uint16_t> rgb = {10, 20, 30, 200, 100, 0, 255, 255, 255};
    // The tightly packed result, four bytes a pixel, is the reference for the run with gaps below.
    const auto packed = transform.run(rgb, 3, 4, false);

    // The same pixels two bytes apart on the way in and one byte apart on the way out; the gaps stay.
    std::vector<std::uint8_t> in = {10, 20, 30, 0xAA, 0xAA, 200, 100, 0, 0xAA, 0xAA, 255, 255, 255};
    // Four inks and a gap byte make a stride of 5. The last pixel has no gap behind it, so 14
    // bytes are enough and nothing may be written after the final ink.
    std::vector<std::uint8_t> out(3 * 5 - 1, 0xBB);
    ASSERT_EQ(cmm_icm_translate(transform.transform, 3, in.data(), out.data(), 2, 1, 0, 0), cmm_answer_ok);
    for (std::size_t pixel = 0; pixel < 3; ++pixel) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(out[pixel * 5 + c], packed[pixel * 4 + c]) << pixel << " " << c;
        }
    }
    // Bytes 4 and 9 are the gaps after the first two pixels and must keep their filling.
    EXPECT_EQ(out[4], 0xBB);
    EXPECT_EQ(out[9], 0xBB);
    // A negative gap is refused, even for a single pixel, where no step to a next one is needed.
    EXPECT_EQ(cmm_icm_translate(transform.transform, 1, in.data(), out.data(), -1, 0, 0, 0), cmm_answer_refused);
}

TEST_F(Icm_backend_test, ManyPixelsGoInChunks)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Module_transform through_icm(icm, 0, icc_space_lab, {&srgb}, options_16bit);
    const Module_transform through_lcms(lcms, 0, icc_space_lab, {&srgb}, options_16bit);
    std::vector<std::uint16_t> rgb;
    // The 600 samples make 200 pixels. The largest product, 599 * 109 = 65291, still fits 16 bits,
    // so the ramp rises throughout without wrapping.
    for (std::uint32_t i = 0; i < 3 * 200; ++i) {
        rgb.push_back(static_cast<std::uint16_t>(i * 109));
    }
    // Neighbouring pixels differ by 327 in every channel, so a pixel lost or repeated where two
    // chunks meet would shift the rest of the output away from the Little CMS result.
    EXPECT_LE(largest_difference(through_icm.run(rgb, 3, 3, true), through_lcms.run(rgb, 3, 3, true)), 2);
}

TEST_F(Icm_backend_test, SoftProofsAgreeWithLittleCmsProofing)
{
    // The cases and the comparison with Little CMS come from the shared support code; this test
    // supplies the entry points to run them through and the Lab profile to use.
    expect_soft_proofs_like_little_cms(Soft_proof_module{icm, backend_lab_profile(), true});
}

}  // namespace

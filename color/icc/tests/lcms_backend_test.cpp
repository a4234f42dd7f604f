/*
 * Checks the Little CMS back end from its small choices up to whole conversions. The plain tests
 * cover the built-in Lab profile and the functions that pick a pixel format, a routine and an
 * intent. The fixture tests mostly wrap profile images in Profile_refs, let make build a transform
 * into a Made, and then run pixels through cmm_lcms_translate. A test must see cmm_answer_ok
 * before it looks into the record, since a refusal leaves the transform null. Profile_refs are
 * declared ahead of the Made that uses them, so the transform is deleted first.
 */
#include "color/icc/lcms_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/lcms_backend_internal.h"
#include "color/icc/tests/backend_test_support.h"
#include "color/icc/tests/transform_test_support.h"

namespace {

constexpr std::uint32_t six = icc_signature("6CLR");

constexpr std::uint32_t eight_bit = cmm_option_standard;
constexpr std::uint32_t sixteen_bit = cmm_option_standard | cmm_option_16bit;
// An entry of -1 names no intent and leaves the choice to the fallback in lcms_profile_intent.
constexpr std::array<std::int16_t, 3> no_intents = {-1, -1, -1};

// A transform of the back end, deleted with the test.
struct Made {
    std::uint16_t answer = 0xFFFF;
    void* transform = nullptr;

    Made() = default;
    // A copy would hold the same pointer, and the two destructors would delete one record twice.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    // Also runs after a refusal, when the pointer is null; deleting null answers cmm_answer_ok.
    ~Made() { cmm_lcms_delete_transform(transform); }
    // The back end hands out an untyped pointer. This view of it may be followed only once answer
    // is cmm_answer_ok.
    const Lcms_transform* record() const { return static_cast<const Lcms_transform*>(transform); }
};

// A space of 0 is left for the back end to take from the profiles: a CMYK printer at the end of
// the list makes the destination CMYK. The profile count comes from the list, while the intents
// are three entries however short the list is. The list holds bare pointers, so the Profile_refs
// stay the caller's.
void make(Made& made, std::uint32_t input_space, std::uint32_t output_space, std::vector<const Profile_ref*> list,
          std::uint32_t options, std::array<std::int16_t, 3> intents = no_intents)
{
    made.answer = cmm_lcms_create_transform(input_space, output_space, static_cast<std::int32_t>(list.size()),
                                            list.data(), intents.data(), options, &made.transform, nullptr, 0);
}

class Lcms_backend_test : public Transform_test {};

TEST(Lcms_lab_profile, IsAnAbstractLabProfileOfItsOwnSize)
{
    const std::span<const std::uint8_t> image = lcms_lab_profile_image();
    const Bytes bytes(image.begin(), image.end());
    ASSERT_GE(bytes.size(), 128U);
    // An ICC header opens with the size of the whole profile as a big-endian word, which has to
    // agree with the bytes handed out.
    EXPECT_EQ(get_be32(bytes, 0), bytes.size());

    const Profile_block_ptr block = Profile_block::from_memory(image, nullptr);
    ASSERT_TRUE(block);
    // 'spac' is the colour space conversion class, here with Lab on the device side as well as on
    // the connection side.
    EXPECT_EQ(block->device_class(), icc_signature("spac"));
    EXPECT_EQ(block->color_space(), icc_space_lab);
    EXPECT_EQ(block->pcs(), icc_space_lab);
    EXPECT_EQ(block->version_major(), 2);
    EXPECT_EQ(block->rendering_intent(), 0U);
    String_desc description{dsc_type_w};
    ASSERT_TRUE(block->description(&description));
    EXPECT_EQ(text_of(description), u"TemporaryProfile");

    // Little CMS reads it, and Lab through it in both directions comes back unchanged.
    cmsHPROFILE profile = cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size()));
    ASSERT_NE(profile, nullptr);
    cmsHPROFILE builtin = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_Lab_16, builtin, TYPE_Lab_16, 0, cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    // TYPE_Lab_16 scales L over the full 65535 and a and b by 257 with an offset of 128, so this
    // is about L 25, a -93, b 63. With three different values a swapped channel could not pass.
    const std::uint16_t in[3] = {0x4000, 0x2345, 0xC000};
    std::uint16_t out[3] = {};
    cmsDoTransform(t, in, out, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i], in[i], 2) << i;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(builtin);
    cmsCloseProfile(profile);
}

TEST(Lcms_formats, WordsBySpaceDepthAndExtraChannel)
{
    struct Case {
        std::uint32_t space;
        bool sixteen;
        bool extra;
        std::uint32_t expected;
    };
    // The expected words follow Little CMS's packing: bytes per sample in bits 0 to 2, channels
    // from bit 3, extra channels from bit 7 and the colour space from bit 16. 0x600A1 is thus
    // space 6 (CMYK), one extra channel, four channels and one byte each. A result of 0 means
    // there is no format for that space.
    const Case cases[] = {
        {icc_space_lab, true, false, 0xA001A},
        {icc_space_lab, false, false, 0xA0019},
        {icc_space_cmyk, true, false, 0x60022},
        {icc_space_cmyk, false, true, 0x600A1},
        {icc_space_cmy, false, false, 0x50099},  // 'CMY ' always carries a fourth sample
        {icc_space_cmy, true, true, 0x5009A},    // one extra channel, not two
        {icc_space_rgb, false, false, 0x40019},
        {icc_space_gray, true, false, 0x3000A},
        {icc_signature("1CLR"), false, false, 0x9},
        {six, true, false, 0x32},
        {icc_signature("FCLR"), false, false, 0x79},
        // Little CMS's channel field has four bits: sixteen channels would read as none.
        {icc_signature("GCLR"), false, false, 0},
        {icc_space_xyz, true, false, 0},
        {icc_signature("HSV "), true, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lcms_pixel_format(c.space, c.sixteen, c.extra), c.expected) << std::hex << c.space;
    }
}

TEST(Lcms_formats, RoutineByColourSpacePair)
{
    using R = Lcms_pixel_routine;
    struct Case {
        std::uint32_t source;
        std::uint32_t destination;
        bool sixteen;
        R expected;
    };
    // The pairs are not symmetric: RGB to six channels is plain, six channels to RGB is none.
    // Depth decides only for RGB or six channels into Lab, which need sixteen bits, whereas Lab to
    // Lab is plain at eight. Gray never pairs with Lab in either direction, and as a source for
    // CMYK or gray it takes the inverting routine.
    const Case cases[] = {
        {icc_space_cmyk, icc_space_rgb, false, R::plain},
        {icc_space_cmy, icc_space_cmyk, false, R::plain},
        {icc_space_rgb, icc_space_cmy, false, R::plain},
        {icc_space_rgb, icc_space_lab, true, R::plain},
        {icc_space_rgb, icc_space_lab, false, R::none},
        {six, icc_space_lab, true, R::plain},
        {six, icc_space_lab, false, R::none},
        {icc_space_lab, icc_space_lab, false, R::plain},
        {icc_space_lab, six, false, R::plain},
        {icc_space_lab, icc_space_gray, true, R::none},
        {icc_space_gray, icc_space_lab, true, R::none},
        {icc_space_cmyk, icc_space_gray, false, R::plain},
        {six, icc_space_cmyk, false, R::plain},
        {six, icc_space_rgb, true, R::none},
        {six, icc_space_gray, true, R::none},
        {icc_space_rgb, six, false, R::plain},
        {icc_space_gray, icc_space_cmyk, false, R::gray_inverted},
        {icc_space_gray, icc_space_gray, true, R::gray_inverted},
        {icc_space_xyz, icc_space_lab, true, R::none},
        {icc_space_lab, icc_space_xyz, true, R::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lcms_choose_routine(c.source, c.destination, c.sixteen), c.expected)
            << std::hex << c.source << " -> " << c.destination << (c.sixteen ? " 16" : " 8");
    }
}

TEST(Lcms_formats, IntentFallsBackOnPredecessorsThenHeader)
{
    const std::int16_t given[] = {3, -1, -1};
    const std::int16_t none[] = {-1, -1, -1};
    const std::int16_t middle[] = {-1, 2, -1};
    for (std::int32_t i = 0; i < 3; ++i) {
        // The 3 in the first entry serves all three positions, so the header's 1 is not reached.
        EXPECT_EQ(lcms_profile_intent(given, i, 1), 3U) << i;
        // With nothing given, the header's value decides; it changes with i so that a fixed answer
        // could not pass.
        EXPECT_EQ(lcms_profile_intent(none, i, static_cast<cmsUInt32Number>(i)), static_cast<cmsUInt32Number>(i));
    }
    // The search goes backwards only. Position 0 does not see the 2 that follows it and takes the
    // header's 1, while position 2 steps back over its own -1 to that 2.
    EXPECT_EQ(lcms_profile_intent(middle, 0, 1), 1U);
    EXPECT_EQ(lcms_profile_intent(middle, 2, 0), 2U);
}

TEST_F(Lcms_backend_test, LabToCmykChainsTheBuiltInLabProfile)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    Made made;
    // One profile is given, but naming Lab as the input space puts the built-in Lab profile in
    // front of it, so the record holds two. The output space of 0 is filled in from the printer.
    make(made, icc_space_lab, 0, {&printer}, sixteen_bit | 1U, {1, -1, -1});
    ASSERT_EQ(made.answer, cmm_answer_ok);
    const Lcms_transform& t = *made.record();
    // 0xA001A is Lab with three samples of two bytes, and 0x60022 below is CMYK with four.
    EXPECT_EQ(cmsGetTransformInputFormat(t.transform), 0xA001AU);
    EXPECT_EQ(cmsGetTransformOutputFormat(t.transform), 0x60022U);
    EXPECT_EQ(t.source_space, icc_space_lab);
    EXPECT_EQ(t.destination_space, icc_space_cmyk);
    EXPECT_EQ(t.sample_bytes, 2);
    ASSERT_NE(t.profiles[0], nullptr);
    EXPECT_EQ(cmsGetDeviceClass(t.profiles[0]), cmsSigColorSpaceClass);
    EXPECT_EQ(cmsGetColorSpace(t.profiles[1]), cmsSigCmykData);
    EXPECT_EQ(t.profiles[2], nullptr);

    // White paper takes no ink.
    const std::uint16_t white[3] = {0xFFFF, 0x8080, 0x8080};
    std::array<std::uint16_t, 4> ink{};
    ASSERT_EQ(cmm_lcms_translate(made.transform, 1, white, ink.data(), 0, 0, 0, 0), cmm_answer_ok);
    for (std::uint16_t v : ink) {
        // 1000 of 65535 allows about 1.5 percent of ink for rounding in the model's tables.
        EXPECT_LT(v, 1000);
    }
}

TEST_F(Lcms_backend_test, DeviceToLabOnlyInSixteenBits)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    Made eight;
    // lcms_choose_routine has no routine for RGB to Lab at eight bits, and the whole creation is
    // refused for it.
    make(eight, 0, icc_space_lab, {&srgb}, eight_bit);
    EXPECT_EQ(eight.answer, cmm_answer_refused);
    EXPECT_EQ(eight.transform, nullptr);

    Made sixteen;
    make(sixteen, 0, icc_space_lab, {&srgb}, sixteen_bit);
    ASSERT_EQ(sixteen.answer, cmm_answer_ok);
    const std::uint16_t red[3] = {0xFFFF, 0, 0};
    std::array<std::uint16_t, 3> out{};
    ASSERT_EQ(cmm_lcms_translate(sixteen.transform, 1, red, out.data(), 0, 0, 0, 0), cmm_answer_ok);
    // Undoes the sixteen-bit Lab encoding: 65535 / 655.35 is L 100, and a is the word / 257 - 128.
    EXPECT_NEAR(out[0] / 655.35, 54.3, 1.0);  // sRGB red is L* 54.3, a* 80.8 (D50)
    EXPECT_GT(out[1] / 257.0 - 128.0, 70.0);
}

TEST_F(Lcms_backend_test, GrayInputIsInkCoverageAndHonoursGaps)
{
    const Profile_ref g = block_ref(fixture_gray());
    const Profile_ref srgb = block_ref(fixture_srgb());
    Made made;
    make(made, 0, 0, {&g, &srgb}, eight_bit);
    ASSERT_EQ(made.answer, cmm_answer_ok);

    // 70 pixels: more than one chunk of 64. Input gap 1, output gap 2; gap bytes must stay untouched.
    constexpr std::int32_t count = 70;
    // Two bytes a pixel, the gray sample and its gap. The gap holds 0xEE, so a routine that
    // stepped by one byte would read it as a sample and give neither black nor white.
    std::vector<std::uint8_t> in(count * 2, 0xEE);
    for (std::int32_t i = 0; i < count; ++i) {
        in[static_cast<std::size_t>(i) * 2] = i % 2 == 0 ? 0 : 255;
    }
    // Each output pixel takes five bytes, three of RGB and the gap of two. Pixel 64, the first of
    // the second chunk, must start at byte 320.
    std::vector<std::uint8_t> out(count * 5, 0xEE);
    ASSERT_EQ(cmm_lcms_translate(made.transform, count, in.data(), out.data(), 1, 2, 0, 0), cmm_answer_ok);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 5;
        // The gray sample counts as ink, which is why 0 comes out as 255 and 255 as 0.
        const int expected = i % 2 == 0 ? 255 : 0;  // no ink: paper white; full ink: black
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[at + c], expected, 1) << i;
        }
        EXPECT_EQ(out[at + 3], 0xEE) << i;
        EXPECT_EQ(out[at + 4], 0xEE) << i;
    }
}

TEST_F(Lcms_backend_test, PlainRoutineHonoursGaps)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    Made made;
    make(made, 0, icc_space_lab, {&printer}, sixteen_bit | 1U);
    ASSERT_EQ(made.answer, cmm_answer_ok);

    // Three CMYK pixels: bare paper, full cyan and a mixture. Their tightly packed result is the
    // reference for the strided run below.
    const std::vector<std::uint16_t> packed_in = {0, 0, 0, 0, 65535, 0, 0, 0, 20000, 30000, 40000, 10000};
    std::vector<std::uint16_t> packed_out(9);
    ASSERT_EQ(cmm_lcms_translate(made.transform, 3, packed_in.data(), packed_out.data(), 0, 0, 0, 0), cmm_answer_ok);

    // Pixels 10 bytes apart in (gap 2), 10 bytes apart out (gap 4).
    std::vector<std::uint16_t> strided_in(15, 0xEEEE);
    // Five words a pixel on both sides: four inks and one spare going in, three Lab words and two
    // spare coming out.
    std::vector<std::uint16_t> strided_out(15, 0xEEEE);
    for (std::size_t p = 0; p < 3; ++p) {
        std::copy_n(packed_in.begin() + static_cast<std::ptrdiff_t>(4 * p), 4,
                    strided_in.begin() + static_cast<std::ptrdiff_t>(5 * p));
    }
    // Gaps are counted in bytes, not samples, so one spare word is 2 and two spare words are 4.
    ASSERT_EQ(cmm_lcms_translate(made.transform, 3, strided_in.data(), strided_out.data(), 2, 4, 0, 0), cmm_answer_ok);
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            // Equal to the last bit, as the same pixels go through the same transform and only
            // their spacing differs.
            EXPECT_EQ(strided_out[5 * p + c], packed_out[3 * p + c]) << p;
        }
        EXPECT_EQ(strided_out[5 * p + 3], 0xEEEE);
        EXPECT_EQ(strided_out[5 * p + 4], 0xEEEE);
    }
}

TEST_F(Lcms_backend_test, ExtraOutputChannelIsLeftAlone)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    Made made;
    make(made, 0, 0, {&srgb, &printer}, eight_bit | cmm_option_extra_channel);
    ASSERT_EQ(made.answer, cmm_answer_ok);
    // One extra sample at eight bits is one byte, so each output pixel is five bytes long: four
    // inks and the one that is left alone.
    EXPECT_EQ(made.record()->out_extra_bytes, 1);
    const std::uint8_t in[6] = {255, 255, 255, 0, 0, 0};
    // Two pixels of five bytes. The untouched bytes are 4 and 9, and the black of the second pixel
    // is at 5 + 3 = 8.
    std::array<std::uint8_t, 10> out{};
    out.fill(0x5A);
    ASSERT_EQ(cmm_lcms_translate(made.transform, 2, in, out.data(), 0, 0, 0, 0), cmm_answer_ok);
    EXPECT_EQ(out[4], 0x5A);
    EXPECT_EQ(out[9], 0x5A);
    EXPECT_GT(out[8], 200);  // black takes (mostly) K
}

TEST_F(Lcms_backend_test, ThreeProfilesMakeAProofingTransform)
{
    const Bytes srgb_image = fixture_srgb();
    const Bytes printer_image = fixture_cmyk_model();
    const Profile_ref srgb = block_ref(srgb_image);
    const Profile_ref printer = block_ref(printer_image);
    Made made;
    // The printer in the middle is the device being proofed, and sRGB serves as both source and
    // destination. Intents 0 and 3 are the ones passed to the reference transform below.
    make(made, 0, 0, {&srgb, &printer, &srgb}, eight_bit, {0, 3, -1});
    ASSERT_EQ(made.answer, cmm_answer_ok);
    ASSERT_NE(made.record()->profiles[2], nullptr);
    EXPECT_EQ(cmsGetColorSpace(made.record()->profiles[1]), cmsSigCmykData);

    // The same as Little CMS's own soft proof with the printer in the middle.
    cmsHPROFILE a = cmsOpenProfileFromMem(srgb_image.data(), static_cast<cmsUInt32Number>(srgb_image.size()));
    cmsHPROFILE p = cmsOpenProfileFromMem(printer_image.data(), static_cast<cmsUInt32Number>(printer_image.size()));
    // Little CMS takes the proofed profile after both ends, then the intent of the conversion (0)
    // and that of the proof (3, absolute colorimetric).
    cmsHTRANSFORM reference =
        cmsCreateProofingTransform(a, TYPE_RGB_8, a, TYPE_RGB_8, p, 0, 3, cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
    ASSERT_NE(reference, nullptr);
    const std::uint8_t in[9] = {0, 0, 255, 255, 255, 0, 0, 0, 0};
    std::uint8_t ours[9] = {};
    std::uint8_t theirs[9] = {};
    ASSERT_EQ(cmm_lcms_translate(made.transform, 3, in, ours, 0, 0, 0, 0), cmm_answer_ok);
    cmsDoTransform(reference, in, theirs, 3);
    // No tolerance is needed: both sides are meant to be the same Little CMS transform, so a
    // difference in intents, flags or profile order can show in the bytes.
    EXPECT_EQ(std::memcmp(ours, theirs, sizeof(ours)), 0);
    // The printer's black is a dark grey, and the proof shows it.
    EXPECT_GT(ours[6], 20);
    cmsDeleteTransform(reference);
    cmsCloseProfile(p);
    cmsCloseProfile(a);
}

TEST_F(Lcms_backend_test, SoftProofsAreLittleCmsProofingTransforms)
{
    // The shared checks get the back end as its create, translate and delete functions, together
    // with a Lab profile to work with.
    expect_soft_proofs_like_little_cms(Soft_proof_module{
        {cmm_lcms_create_transform, cmm_lcms_translate, cmm_lcms_delete_transform}, backend_lab_profile(), false});
}

TEST_F(Lcms_backend_test, DeviceLinkTakesItsOutputSpaceFromThePcs)
{
    const Profile_ref link = block_ref(fixture_rgb_link());
    Made made;
    // A link is a chain in itself, so a single profile is enough, and its connection space stands
    // for the output device.
    make(made, 0, 0, {&link}, eight_bit | cmm_option_device_link);
    ASSERT_EQ(made.answer, cmm_answer_ok);
    EXPECT_EQ(made.record()->destination_space, icc_space_rgb);
    const std::uint8_t in[3] = {10, 120, 230};
    std::uint8_t out[3] = {};
    ASSERT_EQ(cmm_lcms_translate(made.transform, 1, in, out, 0, 0, 0, 0), cmm_answer_ok);
    // The link moves the channels round by one: 10, 120, 230 comes out as 120, 230, 10. A plain
    // copy of the input would fail all three checks.
    EXPECT_NEAR(out[0], 120, 1);
    EXPECT_NEAR(out[1], 230, 1);
    EXPECT_NEAR(out[2], 10, 1);
}

TEST_F(Lcms_backend_test, RefusalsAnswer2001AndKeepNoRecord)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Profile_ref g = block_ref(fixture_gray());
    const Profile_ref empty;
    const Profile_ref missing = named_ref(u"T:\\missing.icc");
    // A lut16 'A2B0' that declares 255 grid points over the nine it holds: Little CMS would size
    // its table by the declaration before finding the data missing.
    Bytes inflated = fixture_cmyk_lut16();
    // The tag count is at byte 128, right behind the header, and entries of 12 bytes follow from
    // 132: signature, offset, size. The offset of entry k is therefore at 136 + 12 * k.
    for (std::uint32_t k = 0; k < get_be32(inflated, 128); ++k) {
        // Byte 10 of a lut16 tag is its grid point count. Only that byte changes, so the tag's
        // size in the table stays as it was and no longer covers the grid.
        if (get_be32(inflated, 132 + 12 * k) == icc_sig_a2b0) inflated[get_be32(inflated, 136 + 12 * k) + 10] = 255;
    }
    const Profile_ref oversized = block_ref(inflated);
    struct Case {
        const char* what;
        std::uint32_t input_space;
        std::uint32_t output_space;
        std::vector<const Profile_ref*> list;
    };
    const std::vector<Case> cases = {
        {"Lab to Lab: no profile", icc_space_lab, icc_space_lab, {}},
        {"four profiles", 0, 0, {&srgb, &printer, &printer, &srgb}},
        {"empty reference", 0, 0, {&empty, &srgb}},
        {"file missing", 0, 0, {&missing, &srgb}},
        {"table tag larger than its data", 0, icc_space_lab, {&oversized}},
        {"Lab to icc_space_gray", icc_space_lab, 0, {&g}},
        {"icc_space_gray to Lab", 0, icc_space_lab, {&g}},
    };
    for (const Case& c : cases) {
        // A new Made for each case, so a null transform cannot be left over from the case before.
        Made made;
        // Sixteen bits throughout, so no case that ends in Lab is refused merely for its depth.
        make(made, c.input_space, c.output_space, c.list, sixteen_bit);
        EXPECT_EQ(made.answer, cmm_answer_refused) << c.what;
        EXPECT_EQ(made.transform, nullptr) << c.what;
    }
}

TEST_F(Lcms_backend_test, LittleCmsErrorTextIsKept)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    Made made;
    // sRGB to the printer with a Lab output format: the formats do not fit the profiles.
    make(made, 0, icc_space_lab, {&srgb, &printer}, sixteen_bit);
    EXPECT_EQ(made.answer, cmm_answer_refused);
    // Read after the refused call has returned, so the text must outlast it.
    EXPECT_FALSE(dsc_is_empty_w(&lcms_last_error()));
}

TEST_F(Lcms_backend_test, TranslateRefusesWhatItCannotConvert)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    Made made;
    make(made, 0, icc_space_lab, {&srgb}, sixteen_bit);
    ASSERT_EQ(made.answer, cmm_answer_ok);
    // Six words are two pixels of three samples on each side, which is the count used with the
    // negative gaps.
    std::uint16_t in[6] = {};
    std::uint16_t out[6] = {};
    EXPECT_EQ(cmm_lcms_translate(nullptr, 1, in, out, 0, 0, 0, 0), cmm_answer_refused);
    EXPECT_EQ(cmm_lcms_translate(made.transform, 2, in, out, -2, 0, 0, 0), cmm_answer_refused);
    EXPECT_EQ(cmm_lcms_translate(made.transform, 2, in, out, 0, -1, 0, 0), cmm_answer_refused);
    // Nothing to convert is a success, unlike a null transform or a negative gap.
    EXPECT_EQ(cmm_lcms_translate(made.transform, 0, in, out, 0, 0, 0, 0), cmm_answer_ok);
    EXPECT_EQ(cmm_lcms_delete_transform(nullptr), cmm_answer_ok);
}

TEST_F(Lcms_backend_test, NamedProfilesAreReadWhole)
{
    const Bytes image = fixture_cmyk_model();
    put("printer.icc", image);
    put("notes.txt", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'});
    put("empty.icc", Bytes{});

    // Starts at 7 so that the size, on success or failure, has to be written by the call.
    std::uint32_t size = 7;
    std::unique_ptr<std::uint8_t[]> buffer;
    const String_desc name = wide(u"T:\\printer.icc");
    ASSERT_TRUE(cond_ok(cmm_lcms_read_file(&name, &size, &buffer)));
    ASSERT_EQ(size, image.size());
    EXPECT_EQ(std::memcmp(buffer.get(), image.data(), size), 0);

    // An empty file fails just like a missing one.
    for (const char16_t* bad : {u"T:\\missing.icc", u"T:\\empty.icc"}) {
        const String_desc bad_name = wide(bad);
        size = 7;
        EXPECT_FALSE(cond_ok(cmm_lcms_read_file(&bad_name, &size, &buffer)));
        EXPECT_EQ(size, 0U);
        // The buffer still holds the printer's bytes when the first of these calls is made, so a
        // failed read must release them and not merely leave the pointer alone.
        EXPECT_EQ(buffer, nullptr);
    }

    const Profile_ref by_name = named_ref(u"T:\\printer.icc");
    // Holding the name of such a file is no error yet; its 13 bytes, too few for an ICC header,
    // are refused when the transform is made.
    const Profile_ref not_icc = named_ref(u"T:\\notes.txt");
    Made made;
    make(made, 0, icc_space_lab, {&by_name}, sixteen_bit);
    EXPECT_EQ(made.answer, cmm_answer_ok);
    Made refused;
    make(refused, 0, icc_space_lab, {&not_icc}, sixteen_bit);
    EXPECT_EQ(refused.answer, cmm_answer_refused);
}

TEST_F(Lcms_backend_test, BindingIsKeptOnceMade)
{
    // The second call must answer the same as the first, so callers need not track whether the
    // binding has been made.
    EXPECT_EQ(cmm_lcms_init(), 1);
    EXPECT_EQ(cmm_lcms_init(), 1);
}

}  // namespace

/*
 * Tests opening colour transforms from profile references or file names, sharing them through the
 * cache, and converting pixels and rows with the handles. One fixture puts in a recording module,
 * so a test can look at the options passed on and see input bytes come out again; the other checks
 * real colour results. Handles are reference counted: each successful open is paired with a drop,
 * and several tests end by checking that the cache is empty. The last tests need no fixture and
 * cover intent names and which colour models a profile fits.
 */
#include "color/icc/icc_open.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/single_color.h"
#include "color/icc/tests/fake_cmm.h"
#include "color/icc/tests/transform_test_support.h"

namespace {

// The signature of four characters.
std::uint32_t signature_of(const char* text)
{
    // Packs the characters with the first in the top byte, as in a profile header: "RGB " gives
    // 0x52474220. The text must have at least four characters, and the cast keeps a negative char
    // from setting the higher bits.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(text[i]);
    }
    return value;
}

}  // namespace

// Runs on the recording module. Tests compare fake_cmm.creates with absolute counts, so they rely
// on the record being empty when they start.
class Open_fake_test : public Transform_test {
protected:
    void SetUp() override
    {
        Transform_test::SetUp();
        use_fake_cmm(cmm_module_icm);
    }
};

class Open_lcms_test : public Transform_test {};

TEST_F(Open_fake_test, FlagsMakeTheOptionWordAndSampleSize)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    struct Case {
        std::int32_t intent;
        std::int32_t flags;
        std::uint32_t options;
        std::int16_t sample_size;
        std::int32_t proof_relative;
    };
    // Every expected word contains 0x1E0. The intent goes in the low bits, 16-bit samples add 8
    // and an extra channel adds 0x1000. Intent 0x13 with 16 bits gives 0x1E0 + 3 + 8 = 0x1EB, so
    // its 0x10 bit is dropped. Proof-relative leaves no mark in the word and shows up only in the
    // handle's own field.
    for (const Case& c : {Case{1, 0, 0x1E1, 1, 0}, Case{0x13, icc_open_16bit, 0x1EB, 2, 0},
                          Case{2, icc_open_extra_channel, 0x11E2, 1, 0},
                          Case{0, icc_open_proof_relative | icc_open_16bit, 0x1E8, 2, 1}}) {
        H_icc* h = nullptr;
        ASSERT_EQ(icc_open_transform(&srgb, &printer, &h, nullptr, c.intent, c.flags, -1, 0, nullptr), 1U);
        ASSERT_NE(h, nullptr);
        // The last record belongs to this case only because the open made a new transform and did
        // not reuse one.
        EXPECT_EQ(fake_cmm.creates.back().options, c.options);
        EXPECT_EQ(h->sample_size, c.sample_size);
        EXPECT_EQ(h->proof_relative, c.proof_relative);
        EXPECT_EQ(icc_source_space(*h), icc_space_rgb);
        EXPECT_EQ(icc_destination_space(*h), icc_signature("CMYK"));
        EXPECT_EQ(h->input_channels(), 3);
        EXPECT_EQ(h->output_channels(), 4);
        // Dropping takes the address of the pointer and clears it, so the handle cannot be used by
        // mistake afterwards.
        icc_drop_transform(&h);
        EXPECT_EQ(h, nullptr);
    }
    // Giving up the last reference must take the entry out of the cache as well.
    EXPECT_EQ(icc_transform_cache().size(), 0);
}

TEST_F(Open_fake_test, ProfilesAreLoadedUpFront)
{
    const Profile_ref missing = named_ref(u"T:\\missing.icc");
    const Profile_ref empty;
    H_icc* h = nullptr;
    // A profile that cannot be loaded has to fail the open itself, on the source or the
    // destination side. The output stays null and the module is not asked to create anything.
    EXPECT_EQ(icc_open_transform(&missing, nullptr, &h, nullptr, 0, 0, -1, 0, nullptr), zazo_erropiccprof);
    EXPECT_EQ(icc_open_transform(nullptr, &empty, &h, nullptr, 0, 0, -1, 0, nullptr), zazo_erropiccprof);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(fake_cmm.creates.empty());

    put("printer.icc", fixture_cmyk_model());
    const String_desc name = wide(u"T:\\printer.icc");
    const String_desc none = wide(u"");
    // Without a destination profile the transform ends in Lab, so a single CMYK profile is enough
    // here.
    ASSERT_EQ(icc_open_transform_by_names(&name, &none, &h, nullptr, 1, 0, -1, nullptr), 1U);
    EXPECT_EQ(h->source_space, icc_signature("CMYK"));
    EXPECT_EQ(h->destination_space, icc_space_lab);
    icc_drop_transform(&h);
}

TEST_F(Open_fake_test, SharesOnlyItsOwnKindOfHandle)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    // Two opens with equal arguments yield one handle with two references, and each caller owes
    // one drop. After the first drop the other pointer must still be usable.
    H_icc* first = icc_open_transform_handle(&srgb, nullptr, nullptr, 1, icc_open_16bit, -1, 0, nullptr);
    H_icc* second = icc_open_transform_handle(&srgb, nullptr, nullptr, 1, icc_open_16bit, -1, 0, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->reference_count(), 2);
    icc_drop_transform(&second);
    EXPECT_EQ(first->reference_count(), 1);
    icc_drop_transform(&first);

    // A plain handle of icc_get_transform with the same key is no H_icc: it must not come back as one.
    H_icc_s* plain = icc_get_transform(&srgb, nullptr, 1, nullptr, -1, 0, 2, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    H_icc* opened = icc_open_transform_handle(&srgb, nullptr, nullptr, 1, icc_open_16bit, -1, 0, nullptr);
    ASSERT_NE(opened, nullptr);
    // The cast brings both pointers to the base type, so that the addresses can be compared.
    EXPECT_NE(static_cast<H_icc_s*>(opened), plain);
    // The count stays at 1, which shows that the second open did not borrow a reference to the
    // plain handle.
    EXPECT_EQ(plain->reference_count(), 1);
    icc_drop_transform(&opened);
    icc_drop_transform(&plain);
    EXPECT_EQ(icc_transform_cache().size(), 0);
}

TEST_F(Open_fake_test, LabPairOpensTheSidesAsked)
{
    put("printer.icc", fixture_cmyk_model());
    const String_desc name = wide(u"T:\\printer.icc");
    H_icc* from_lab = nullptr;
    // A null output pointer means that side is not wanted, so just one transform is created.
    ASSERT_EQ(icc_open_lab_pair(&name, nullptr, &from_lab, 1), 1U);
    ASSERT_EQ(fake_cmm.creates.size(), 1U);
    EXPECT_EQ(from_lab->source_space, icc_space_lab);
    EXPECT_EQ(from_lab->sample_size, 2);

    H_icc* to_lab = nullptr;
    // from_lab already holds a handle from the first call. The empty cache at the end shows that
    // this second call leaves no extra reference behind.
    ASSERT_EQ(icc_open_lab_pair(&name, &to_lab, &from_lab, 1), 1U);
    EXPECT_EQ(to_lab->destination_space, icc_space_lab);
    EXPECT_EQ(from_lab->source_space, icc_space_lab);
    const String_desc missing = wide(u"T:\\missing.icc");
    // A failed call must also release the handles passed in and clear both pointers; otherwise
    // they would still be in the cache below.
    EXPECT_EQ(icc_open_lab_pair(&missing, &to_lab, &from_lab, 1), zazo_erropiccprof);
    EXPECT_EQ(to_lab, nullptr);
    EXPECT_EQ(from_lab, nullptr);
    EXPECT_EQ(icc_transform_cache().size(), 0);
}

TEST_F(Open_fake_test, CmykRowsBecomeRgbRows)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Profile_ref gray = block_ref(fixture_gray());
    // The recording module copies one pixel's first six bytes, so the output shows the input pixel.
    H_icc* from_rgb = icc_open_transform_handle(&srgb, &srgb, nullptr, 0, 0, -1, 0, nullptr);
    H_icc* from_gray = icc_open_transform_handle(&gray, &srgb, nullptr, 0, 0, -1, 0, nullptr);
    ASSERT_NE(from_rgb, nullptr);
    ASSERT_NE(from_gray, nullptr);

    std::vector<std::uint8_t> pixels = {0, 0, 0, 200, 1, 2, 3, 4};
    // The filler 0xEE differs from the expected results, so an output byte that was not written
    // would show.
    std::vector<std::uint8_t> out(8, 0xEE);
    // With no C, M or Y and K at 200, each of R, G and B comes to 255 - 200 = 55 before the module
    // sees the pixel.
    ASSERT_TRUE(from_rgb->cmyk_row_to_rgb(pixels, out, 1, nullptr));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 3), (std::vector<std::uint8_t>{55, 55, 55}));

    pixels = {9, 9, 9, 77, 0, 0, 0, 0};
    Icc_row_tables tables{};
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            // Each channel has 256 four-byte entries, and only the first byte of each is filled.
            // Value 77 of channel 1 sits at (256 + 77) * 4 = 1332 and holds 255 - 77 - 1 = 177.
            // Subtracting c makes the channels differ, so a mix-up between them would show.
            tables[(c * 256 + v) * 4] = static_cast<std::uint8_t>(255 - v - c);
        }
    }
    ASSERT_TRUE(from_gray->cmyk_row_to_rgb(pixels, out, 1, &tables));
    // Gray of one channel: byte 3 is the pixel; the tables then map each channel.
    EXPECT_EQ(pixels[0], 77);
    EXPECT_EQ(out[0], 255 - 77);
    // Byte 1 of the row is read after the call, because the conversion writes into the row it is
    // given and the module copies from there.
    EXPECT_EQ(out[1], 255 - pixels[1] - 1);

    const std::vector<std::uint8_t> rgb_in = {10, 20, 30, 0, 0, 0};
    ASSERT_TRUE(from_rgb->rgb_row_to_rgb(rgb_in, out, 1, nullptr));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 3), (std::vector<std::uint8_t>{10, 20, 30}));

    // Rows shorter than the count, and a handle whose pixels are wider than a row's, are refused.
    EXPECT_FALSE(from_rgb->cmyk_row_to_rgb(pixels, out, 3, nullptr));
    EXPECT_FALSE(from_rgb->rgb_row_to_rgb(rgb_in, out, 3, nullptr));
    EXPECT_FALSE(from_rgb->rgb_row_to_rgb(rgb_in, out, -1, nullptr));
    H_icc* wide_handle = icc_open_transform_handle(&srgb, &srgb, nullptr, 0, icc_open_16bit, -1, 0, nullptr);
    ASSERT_NE(wide_handle, nullptr);
    EXPECT_FALSE(wide_handle->rgb_row_to_rgb(rgb_in, out, 1, nullptr));
    // The refused call must leave this at 0.
    EXPECT_EQ(wide_handle->reserved_row(), 0);
    icc_drop_transform(&wide_handle);
    icc_drop_transform(&from_rgb);
    icc_drop_transform(&from_gray);
}

TEST_F(Open_lcms_test, WithoutDestinationToLabOrTheLinksPcs)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    H_icc* h = nullptr;
    // No destination is given, so the handle converts to Lab. White under the relative intent must
    // reach L = 100.
    ASSERT_EQ(icc_open_transform(&srgb, nullptr, &h, nullptr, 1, icc_open_16bit, -1, 0, nullptr), 1U);
    std::array<float, 3> white{};
    ASSERT_TRUE(icc_rgb_i_to_lab(*h, std::array<std::int32_t, 3>{255, 255, 255}, white));
    EXPECT_NEAR(white[0], 100.0F, 0.01F);
    icc_drop_transform(&h);

    // A device link ends in its own output space: RGB here, with the channels turned round.
    const Profile_ref link = block_ref(fixture_rgb_link());
    ASSERT_EQ(icc_open_transform(&link, nullptr, &h, nullptr, 0, icc_open_16bit | icc_open_device_link, -1, 0, nullptr),
              1U);
    EXPECT_EQ(h->destination_space, icc_space_rgb);
    EXPECT_EQ(h->output_channels(), 3);
    // Comparing the masked value with the constant itself requires all bits of the option to be
    // set.
    EXPECT_EQ(h->options & cmm_option_device_link, cmm_option_device_link);
    std::array<std::int32_t, 3> out{};
    ASSERT_TRUE(icc_rgb_i_to_rgb_i(*h, std::array<std::int32_t, 3>{255, 0, 0}, out));
    // The link swaps channels, so pure red must not come back as pure red; the exact result is
    // left open.
    EXPECT_NE(out, (std::array<std::int32_t, 3>{255, 0, 0}));
    icc_drop_transform(&h);
}

TEST(Icc_intent_name, NamesAndFallback)
{
    struct Case {
        std::int32_t intent;
        const char* name;
    };
    // Intents outside 0 to 3 fall back to the name of intent 0, on both sides of the range.
    for (const Case& c : {Case{0, "PERCEPTUAL"}, Case{1, "RELATIVE"}, Case{2, "SATURATION"}, Case{3, "ABSOLUTE"},
                          Case{4, "PERCEPTUAL"}, Case{-1, "PERCEPTUAL"}}) {
        String_desc out;
        icc_intent_name(&out, c.intent);
        // The text is taken with its length, so the comparison does not depend on a terminator.
        EXPECT_EQ(std::string(out.text_n(), dsc_length_n(&out)), c.name);
    }
}

TEST(Icc_classification, SpacesAgainstModels)
{
    struct Case {
        const char* space;
        bool any, rgb_model, cmyk_model, gray_model, ncolor;
        std::int32_t channels;
    };
    // A space can fit more than one model: CMYK also passes for gray. 1CLR counts as gray and not
    // as an n-colour space, while 3CLR and 4CLR are n-colour and also fit the model with their
    // channel count. The letter in GCLR stands for 16 channels. Lab and HSV fit no model at all.
    const std::vector<Case> cases = {
        {"CMYK", true, false, true, true, false, 4},    {"RGB ", true, true, false, false, false, 3},
        {"3CLR", true, true, false, false, true, 3},    {"2CLR", true, false, false, false, true, 2},
        {"4CLR", true, false, true, false, true, 4},    {"GRAY", true, false, false, true, false, 1},
        {"1CLR", true, false, false, true, false, 1},   {"CMY ", true, false, true, false, false, 3},
        {"GCLR", true, false, true, false, true, 16},   {"Lab ", false, false, false, false, false, 3},
        {"HSV ", false, false, false, false, false, 4},
    };
    for (const Case& c : cases) {
        Bytes image = raw_profile({});
        // Bytes 16 to 19 of the header hold the device colour space; the rest of the hand-made
        // header stays the same for each case.
        put_be32(image, 16, signature_of(c.space));
        const Profile_ref ref = block_ref(image);
        EXPECT_EQ(icc_profile_fits_model(&ref, -1), c.any) << c.space;
        EXPECT_EQ(icc_profile_fits_model(&ref, 0), c.rgb_model) << c.space;
        EXPECT_EQ(icc_profile_fits_model(&ref, 2), c.cmyk_model) << c.space;
        EXPECT_EQ(icc_profile_fits_model(&ref, 5), c.gray_model) << c.space;
        // Model 1 must be refused for every space in the table, including those that fit all the
        // others asked.
        EXPECT_FALSE(icc_profile_fits_model(&ref, 1)) << c.space;
        EXPECT_EQ(icc_profile_is_ncolor(&ref), c.ncolor) << c.space;
        EXPECT_TRUE(icc_profile_has_channels(&ref, c.channels)) << c.space;
    }
    // A reference without a profile, or no reference at all, is answered with false and not with
    // an error.
    const Profile_ref empty;
    EXPECT_FALSE(icc_profile_fits_model(&empty, -1));
    EXPECT_FALSE(icc_profile_is_ncolor(nullptr));
    EXPECT_FALSE(icc_profile_has_channels(&empty, 4));
}

/*
 * Checks the conversions of one colour at a time through an open transform handle, in two ways.
 * With the recording module, which copies samples straight through, the tests see channel order,
 * scaling and how often the module is called. With Little CMS, each result is compared with a
 * transform that direct builds from the same profile bytes, allowing about one code value of
 * difference. Most handles come from handle_for and are released by Held; the XYZ test opens and
 * drops its own because it looks at the grid kept in the handle.
 */
#include "color/icc/single_color.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <vector>

#include "color/icc/icc_open.h"
#include "color/icc/icc_read.h"
#include "color/icc/tests/fake_cmm.h"
#include "color/icc/tests/transform_test_support.h"
#include "color/icc/xyz_grid.h"

namespace {

// A handle released with the test.
struct Held {
    H_icc_s* handle = nullptr;
    explicit Held(H_icc_s* h) : handle(h) {}
    // A copy would release the same handle a second time, so copying is off.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { icc_release_transform(handle); }
    H_icc_s& operator*() const { return *handle; }
    H_icc_s* get() const { return handle; }
};

// A null source or destination stands for the Lab side. The sample size is in bytes, 1 or 2, and
// decides which scale the conversions use for the samples they send.
H_icc_s* handle_for(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                    std::int16_t sample_size)
{
    return icc_get_transform(source, destination, intent, nullptr, -1, 0, sample_size, nullptr, nullptr);
}

// What Little CMS itself makes of the samples, for one pixel: `in`/`out` null is its Lab v4 profile.
std::vector<std::uint16_t> direct(const Bytes* in, cmsUInt32Number in_format, const Bytes* out,
                                  cmsUInt32Number out_format, cmsUInt32Number intent,
                                  const std::vector<std::uint16_t>& samples)
{
    const auto open = [](const Bytes* image) {
        return image != nullptr ? cmsOpenProfileFromMem(image->data(), static_cast<cmsUInt32Number>(image->size()))
                                : cmsCreateLab4Profile(nullptr);
    };
    cmsHPROFILE a = open(in);
    cmsHPROFILE b = open(out);
    cmsHTRANSFORM t = cmsCreateTransform(a, in_format, b, out_format, intent, cmsFLAGS_NOCACHE);
    // One place per output channel, 4 for TYPE_CMYK_16. If no transform can be made the zeros are
    // returned as they are, without an error.
    std::vector<std::uint16_t> result(T_CHANNELS(out_format), 0);
    if (t != nullptr) {
        // The width is taken from the input format alone, so both formats must have the same
        // sample size. For 8-bit formats the caller passes values up to 255, because the copy into
        // bytes keeps just the low 8 bits.
        const bool wide = T_BYTES(in_format) == 2;
        std::vector<std::uint8_t> bytes(samples.begin(), samples.end());
        std::vector<std::uint8_t> out_bytes(result.size());
        if (wide) {
            cmsDoTransform(t, samples.data(), result.data(), 1);
        } else {
            cmsDoTransform(t, bytes.data(), out_bytes.data(), 1);
            result.assign(out_bytes.begin(), out_bytes.end());
        }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    return result;
}

// One code value, with room for the float decoding.
constexpr double one_code = 1.01;

// The factor is the float 655.35, slightly below the decimal value, and this decides ties: 30
// gives 19660.499 and rounds to 19660, where an exact factor would give 19660.5.
std::uint16_t word(double value_0_100)
{
    return static_cast<std::uint16_t>(std::lround(value_0_100 * static_cast<double>(655.35F)));
}

}  // namespace

class Single_color_fake_test : public Transform_test {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the recording module is then in place before a test opens
        // its first handle.
        Transform_test::SetUp();
        use_fake_cmm(cmm_module_icm);
    }
};

class Single_color_lcms_test : public Transform_test {};

// The recording module copies the input pixel to the output, so what a slot reads back shows the
// samples it sent.
TEST_F(Single_color_fake_test, AdaptersHandCmykOverInNaturalOrder)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Held to_lab(handle_for(&printer, nullptr, 1, 2));
    const Held from_lab(handle_for(nullptr, &printer, 1, 2));
    ASSERT_NE(to_lab.get(), nullptr);
    ASSERT_NE(from_lab.get(), nullptr);

    // C, M, Y, K = 10, 20, 30, 40 reaches the module as C first: the copied "Lab" starts with C.
    const std::array<float, 4> cmyk = {10, 20, 30, 40};
    std::array<float, 3> lab{};
    ASSERT_TRUE(icc_color_to_lab(*to_lab, cmyk, lab));
    EXPECT_NEAR(lab[0], 10.0F, 0.002F);
    // M = 20 is sent as 13107; read as a Lab a value that is 13107 / 257 - 128 = 51 - 128 = -77.
    // The odd-looking colour is expected, since nothing is really converted.
    EXPECT_NEAR(lab[1], word(20) / 257.0 - 128, 0.002);
    EXPECT_NEAR(lab[2], word(30) / 257.0 - 128, 0.002);

    // And back: the three copied samples come out as C, M, Y in the colour's first places.
    std::array<float, 4> back = {-1, -1, -1, -1};
    ASSERT_TRUE(icc_lab_to_color(*from_lab, lab, back));
    // The colour began as -1 in all places, so the 0 in the fourth shows that it was written
    // although the module copied just three samples.
    EXPECT_NEAR(back[0], 10.0F, 0.01F);
    EXPECT_NEAR(back[1], 20.0F, 0.01F);
    EXPECT_NEAR(back[2], 30.0F, 0.01F);
    EXPECT_EQ(back[3], 0.0F);

    // The clearing form zeroes the channels it is told of first.
    std::array<float, 5> cleared = {9, 9, 9, 9, 9};
    icc_lab_to_color(*from_lab, lab, cleared, 0);
    // The fifth place lies beyond the printer's four inks and the call was told to clear 0
    // channels, so it keeps its 9.
    EXPECT_EQ(cleared[4], 9.0F);
    EXPECT_NEAR(cleared[0], 10.0F, 0.01F);
}

TEST_F(Single_color_fake_test, GraySourceSendsOnlyTheBlack)
{
    const Profile_ref gray = block_ref(fixture_gray());
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Profile_ref srgb = block_ref(fixture_srgb());
    // The record is filled in the order Y, M, C, K, so this is C 30, M 20, Y 10, K 40.
    const Ymck_record colour{10, 20, 30, 40};
    struct Case {
        const Profile_ref* source;
        std::array<std::int32_t, 3> rgb;
    };
    // 40 x 2.55 = 102 alone for gray; C, M, Y (76, 51, 25) for CMYK.
    for (const Case& c : {Case{&gray, {102, 0, 0}}, Case{&printer, {76, 51, 25}}}) {
        const Held h(handle_for(c.source, &srgb, 0, 1));
        ASSERT_NE(h.get(), nullptr);
        std::array<std::int32_t, 3> rgb{};
        // The copied samples come back as red, green and blue. For CMYK, 30 x 2.55 = 76.5 gives 76
        // and 10 x 2.55 = 25.5 gives 25: the half is dropped. Gray sends one sample, which leaves
        // green and blue at 0.
        ASSERT_TRUE(icc_cmyk_to_rgb_i(*h, colour, rgb));
        EXPECT_EQ(rgb, c.rgb);
    }
}

TEST_F(Single_color_fake_test, XyzRequestsSampleTheHandleOnce)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    H_icc* h = nullptr;
    ASSERT_EQ(icc_open_transform(nullptr, &printer, &h, nullptr, 1, icc_open_16bit, -1, 0, nullptr), 1U);
    // Counted after opening, so that the difference covers only the conversions that fill the
    // grid.
    const std::size_t before = fake_cmm.translates.size();
    std::array<float, 4> values{};
    ASSERT_TRUE(icc_xyz_to_channels(*h, std::array<float, 3>{50, 50, 50}, values));
    EXPECT_EQ(fake_cmm.translates.size() - before, 9261U);
    ASSERT_NE(h->grid, nullptr);
    // The first request settles the layout: a float request makes a float grid, which later 16-bit
    // requests scale and round.
    EXPECT_FALSE(h->grid->word_layout());

    // The 16-bit form reads the same float grid without converting again.
    std::array<std::uint16_t, 4> words{};
    ASSERT_TRUE(icc_xyz_to_channels16(*h, std::array<float, 3>{50, 50, 50}, words));
    EXPECT_EQ(fake_cmm.translates.size() - before, 9261U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(words[i], static_cast<std::uint16_t>(std::lround(values[i] * 655.35))) << i;
    }
    // At a node the grid holds what the sampler gave: Lab of the XYZ, copied, as C, M, Y (K 0).
    std::array<float, 4> sampled{};
    ASSERT_TRUE(icc_grid_sample(h, std::array<float, 3>{50, 50, 50}, sampled));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(values[i], sampled[i]) << i;
    }
    EXPECT_EQ(sampled[3], 0.0F);
    // Fewer places than a node holds is refused.
    std::array<float, 2> small{};
    EXPECT_FALSE(icc_xyz_to_channels(*h, std::array<float, 3>{50, 50, 50}, small));
    // The grid belongs to the handle and keeps its layout, so the word layout can only be tested
    // on a newly opened handle.
    icc_drop_transform(&h);

    // Asked first in 16 bits, the grid holds words, and the float form reads them.
    ASSERT_EQ(icc_open_transform(nullptr, &printer, &h, nullptr, 0, icc_open_16bit, -1, 0, nullptr), 1U);
    ASSERT_TRUE(icc_xyz_to_channels16(*h, std::array<float, 3>{50, 50, 50}, words));
    ASSERT_NE(h->grid, nullptr);
    EXPECT_TRUE(h->grid->word_layout());
    ASSERT_TRUE(icc_xyz_to_channels(*h, std::array<float, 3>{50, 50, 50}, values));
    // The factor is 100 / 65535, so the word 65535 reads as 100.
    EXPECT_FLOAT_EQ(values[0], static_cast<float>(words[0]) * 0.0015259022F);
    icc_drop_transform(&h);
}

TEST_F(Single_color_lcms_test, RgbToLabAgreesWithLittleCms)
{
    const Bytes srgb_image = fixture_srgb();
    const Profile_ref srgb = block_ref(srgb_image);
    const Held h(handle_for(&srgb, nullptr, 1, 2));
    ASSERT_NE(h.get(), nullptr);
    for (const std::array<std::int32_t, 3> rgb :
         {std::array<std::int32_t, 3>{200, 30, 90}, {0, 0, 0}, {255, 255, 255}, {12, 250, 128}}) {
        // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 200 becomes
        // 51400.
        const auto want = direct(&srgb_image, TYPE_RGB_16, nullptr, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC,
                                 {static_cast<std::uint16_t>(rgb[0] * 257), static_cast<std::uint16_t>(rgb[1] * 257),
                                  static_cast<std::uint16_t>(rgb[2] * 257)});
        std::array<float, 3> lab{};
        ASSERT_TRUE(icc_rgb_i_to_lab(*h, rgb, lab));
        // The results are turned back into 16-bit codes before comparing: L from 0 to 100 by
        // 655.35, a and b by (value + 128) x 257, so that a = 0 is 32896.
        EXPECT_NEAR(lab[0] * 655.35, want[0], one_code);
        EXPECT_NEAR((lab[1] + 128) * 257, want[1], one_code);
        EXPECT_NEAR((lab[2] + 128) * 257, want[2], one_code);
        const std::array<float, 3> floats = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                                             static_cast<float>(rgb[2])};
        std::array<float, 3> lab2{};
        ASSERT_TRUE(icc_rgb_to_lab(*h, floats, lab2));
        // Compared without tolerance: whole numbers given as floats must take the same path as
        // integers.
        EXPECT_EQ(lab, lab2);
        std::array<std::int32_t, 3> lab_i{};
        ASSERT_TRUE(icc_rgb_i_to_lab_i(*h, rgb, lab_i));
        // The integer form cuts the fraction off towards zero and does not round: 43.9 becomes 43
        // and -5.5 becomes -5.
        EXPECT_EQ(lab_i[0], static_cast<std::int32_t>(lab[0]));
    }
}

TEST_F(Single_color_lcms_test, PrinterRoundTripAgreesWithLittleCms)
{
    const Bytes printer_image = fixture_cmyk_model();
    const Profile_ref printer = block_ref(printer_image);
    const Held from_lab(handle_for(nullptr, &printer, 1, 2));
    const Held to_lab(handle_for(&printer, nullptr, 1, 2));
    ASSERT_NE(from_lab.get(), nullptr);
    ASSERT_NE(to_lab.get(), nullptr);
    for (const std::array<float, 3> lab : {std::array<float, 3>{60, 10, -20}, {30, 0, 0}, {85, -5, 40}}) {
        std::array<std::uint16_t, 3> lab16{};
        // Little CMS gets the codes made by the module's own Lab encoder, so both sides start from
        // the same samples and only the conversion is compared.
        icc_lab_to_lab16(lab, lab16);
        const auto want = direct(nullptr, TYPE_Lab_16, &printer_image, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC,
                                 {lab16[0], lab16[1], lab16[2]});
        Ymck_record cmyk;
        ASSERT_TRUE(icc_lab_to_cmyk(*from_lab, lab, cmyk));
        EXPECT_NEAR(cmyk.c * 655.35, want[0], one_code);
        EXPECT_NEAR(cmyk.m * 655.35, want[1], one_code);
        EXPECT_NEAR(cmyk.y * 655.35, want[2], one_code);
        EXPECT_NEAR(cmyk.k * 655.35, want[3], one_code);

        // Back to Lab through the printer: within one code of Little CMS.
        const auto want_lab = direct(&printer_image, TYPE_CMYK_16, nullptr, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC,
                                     {want[0], want[1], want[2], want[3]});
        std::array<float, 3> back{};
        // This starts from the handle's own CMYK, while want_lab starts from the codes Little CMS
        // gave; the two inputs may already differ slightly.
        ASSERT_TRUE(icc_cmyk_to_lab(*to_lab, cmyk, back));
        EXPECT_NEAR(back[0] * 655.35, want_lab[0], one_code);
        EXPECT_NEAR((back[1] + 128) * 257, want_lab[1], one_code);
        std::array<std::int32_t, 3> back_i{};
        ASSERT_TRUE(icc_cmyk_to_lab_i(*to_lab, cmyk, back_i));
        EXPECT_EQ(back_i[0], static_cast<std::int32_t>(back[0]));
    }
}

TEST_F(Single_color_lcms_test, EightBitOnlySlotsFollowTheSampleSize)
{
    // On a 16-bit handle the gray, CMYK-to-RGB and RGB-to-RGB slots send 16-bit samples; 1-byte
    // samples there would be read as half a sample each.
    const Bytes gray_image = fixture_gray();
    const Bytes printer_image = fixture_cmyk_model();
    const Bytes srgb_image = fixture_srgb();
    const Profile_ref gray = block_ref(gray_image);
    const Profile_ref printer = block_ref(printer_image);
    const Profile_ref srgb = block_ref(srgb_image);
    for (const std::int16_t size : {std::int16_t{1}, std::int16_t{2}}) {
        const bool wide = size == 2;
        // Turns a 0 to 100 amount into a code of the handle's sample size: 40 is 26214 in 16 bits
        // and 102 in 8.
        const double scale = wide ? 655.35 : 2.55;
        const Held gray_to_cmyk(handle_for(&gray, &printer, 1, size));
        ASSERT_NE(gray_to_cmyk.get(), nullptr);
        Ymck_record cmyk;
        // The expected input is the complement of the ink: 65535 - 26214 = 39321 in 16 bits, 255 -
        // 102 = 153 in 8.
        ASSERT_TRUE(icc_gray_to_cmyk(*gray_to_cmyk, 40.0F, cmyk));
        // Gray input is ink coverage, which the module turns round into Little CMS's lightness.
        const auto want = direct(&gray_image, wide ? TYPE_GRAY_16 : TYPE_GRAY_8, &printer_image,
                                 wide ? TYPE_CMYK_16 : TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC,
                                 {static_cast<std::uint16_t>((wide ? 65535 : 255) - std::lround(40 * scale))});
        EXPECT_NEAR(cmyk.c * scale, want[0], one_code) << size;
        EXPECT_NEAR(cmyk.k * scale, want[3], one_code) << size;

        const Held to_gray(handle_for(&printer, &gray, 1, size));
        ASSERT_NE(to_gray.get(), nullptr);
        // In Y, M, C, K order again, so C is 40 and Y is 20; the samples for Little CMS below are
        // listed from C to K.
        const Ymck_record ink{20, 30, 40, 10};
        float g = -1;
        ASSERT_TRUE(icc_cmyk_to_gray(*to_gray, ink, g));
        const auto want_gray = direct(
            &printer_image, wide ? TYPE_CMYK_16 : TYPE_CMYK_8, &gray_image, wide ? TYPE_GRAY_16 : TYPE_GRAY_8,
            INTENT_RELATIVE_COLORIMETRIC,
            {static_cast<std::uint16_t>(std::lround(40 * scale)), static_cast<std::uint16_t>(std::lround(30 * scale)),
             static_cast<std::uint16_t>(std::lround(20 * scale)), static_cast<std::uint16_t>(std::lround(10 * scale))});
        // Unlike gray input, the gray result is compared as it stands, without taking the
        // complement.
        EXPECT_NEAR(g * scale, want_gray[0], one_code) << size;
        std::uint8_t gb = 0;
        ASSERT_TRUE(icc_cmyk_to_gray_b(*to_gray, ink, gb));
        // The byte form gives 0 to 255 at either sample size, so a 16-bit result is divided by 257
        // first.
        EXPECT_NEAR(gb, wide ? want_gray[0] / 257.0 : want_gray[0], one_code) << size;

        const Held to_rgb(handle_for(&printer, &srgb, 1, size));
        ASSERT_NE(to_rgb.get(), nullptr);
        std::array<std::int32_t, 3> rgb{};
        ASSERT_TRUE(icc_cmyk_to_rgb_i(*to_rgb, ink, rgb));
        std::array<float, 3> rgb_f{};
        ASSERT_TRUE(icc_cmyk_to_rgb(*to_rgb, ink, rgb_f));
        EXPECT_NEAR(rgb_f[0], rgb[0], 1.0F);
        std::array<std::uint8_t, 4> cmyk_b{};
        const Held rgb_to_cmyk(handle_for(&srgb, &printer, 1, size));
        ASSERT_NE(rgb_to_cmyk.get(), nullptr);
        // White must come out as no ink at all, exactly; even one stray code would tint the paper.
        ASSERT_TRUE(icc_rgb_b_to_cmyk_b(*rgb_to_cmyk, std::array<std::uint8_t, 3>{255, 255, 255}, cmyk_b));
        EXPECT_EQ(cmyk_b, (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << size;

        const Held rgb_to_rgb(handle_for(&srgb, &srgb, 1, size));
        ASSERT_NE(rgb_to_rgb.get(), nullptr);
        const std::array<std::int32_t, 3> in = {200, 30, 90};
        std::array<std::int32_t, 3> out{};
        ASSERT_TRUE(icc_rgb_i_to_rgb_i(*rgb_to_rgb, in, out));
        for (std::size_t i = 0; i < 3; ++i) {
            // Source and destination are the same profile, so the colour should return unchanged
            // but for one step of rounding.
            EXPECT_NEAR(out[i], in[i], 1) << size << ' ' << i;
        }
    }
}

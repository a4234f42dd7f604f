// The conversion-data actions over small conversion data files: RGB and Lab into CMYK and RGB, the
// CMY-64 and 4-D corrections, and the Lab clipping at the file's RGB gamut.
#include "color/pipeline/dat_actions.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "color/pipeline/cmyk_post_actions.h"
#include "tests/fixtures/dat_builder/dat_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using Four_words = std::array<std::uint16_t, 4>;

// The D65 sRGB matrix (XYZ 0..1 to linear RGB).
const std::vector<float> srgb_matrix{3.2406F, -1.5372F, -0.4986F, -0.9689F, 1.8758F,
                                     0.0415F, 0.0557F,  -0.2040F, 1.0570F};

// A version-5 file: an RGB table whose node holds inverted RGB as Y, M, C with K 0, the sRGB matrix,
// and either a CMY-64 correction or a 4-D table of three points per axis.
dat_fixture::Dat_spec press_spec(bool four_d)
{
    dat_fixture::Dat_spec spec;
    spec.version = 5;
    spec.info_text = "CC_TYPE=STD";
    spec.xyz_to_rgb = srgb_matrix;
    // 0x100000 bytes are 64 x 64 x 64 nodes of four bytes, with i1 the slowest axis. Byte 0 comes
    // from i3, byte 1 from i2 and byte 2 from i1, so node (63, 0, 0) holds 255, 255, 3; byte 3
    // keeps the 0 from resize.
    spec.rgb_table.resize(0x100000);
    for (int i1 = 0; i1 < 64; ++i1) {
        for (int i2 = 0; i2 < 64; ++i2) {
            for (int i3 = 0; i3 < 64; ++i3) {
                const std::size_t at = 4 * static_cast<std::size_t>(i1 * 4096 + i2 * 64 + i3);
                spec.rgb_table[at] = static_cast<std::uint8_t>(255 - 4 * i3);
                spec.rgb_table[at + 1] = static_cast<std::uint8_t>(255 - 4 * i2);
                spec.rgb_table[at + 2] = static_cast<std::uint8_t>(255 - 4 * i1);
            }
        }
    }
    if (four_d) {
        spec.grid_size = 3;
        // Three blocks lie end to end: 1024 bytes of input curves, 81 nodes (3 to the 4th) of four
        // bytes, and 1024 bytes of output curves from 2048 + 324 - 1024 = 1348. Identity curves on
        // both sides leave the result to the nodes alone.
        spec.k_or_4d_table.assign(2048 + 4 * 81, 0);
        for (std::size_t i = 0; i < 1024; ++i) {
            spec.k_or_4d_table[i] = static_cast<std::uint8_t>(i % 256);  // identity input curves
            spec.k_or_4d_table[2048 + 4 * 81 - 1024 + i] = static_cast<std::uint8_t>(i % 256);
        }
        // Nodes a little darker than their position: value = position x 0.9.
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                for (int c = 0; c < 3; ++c) {
                    for (int d = 0; d < 3; ++d) {
                        const int axis[4] = {a, b, c, d};
                        for (int k = 0; k < 4; ++k) {
                            // The index d runs fastest. Axis positions 0, 1 and 2 store 0, 115 and
                            // 230, and as 115 is half of 230 the table is linear, so interpolated
                            // values stay on the same line of 230 / 255, about 0.902.
                            spec.k_or_4d_table[static_cast<std::size_t>(1024 + 4 * (((a * 3 + b) * 3 + c) * 3 + d) +
                                                                        k)] = static_cast<std::uint8_t>(axis[k] * 115);
                        }
                    }
                }
            }
        }
    } else {
        spec.cmyk_table.resize(0x100000);
        for (std::size_t e = 0; e < 64 * 64 * 64; ++e) {
            // The index e0 runs fastest. The factors keep each value within a byte (189, 126, 252
            // and 63 at the top node) and differ per channel, so swapped axes or channels would
            // alter the result.
            const std::size_t e0 = e % 64, e1 = (e / 64) % 64, e2 = e / 4096;
            spec.cmyk_table[4 * e] = static_cast<std::uint8_t>(e0 * 3);
            spec.cmyk_table[4 * e + 1] = static_cast<std::uint8_t>(e1 * 2);
            spec.cmyk_table[4 * e + 2] = static_cast<std::uint8_t>(e2 * 4);
            spec.cmyk_table[4 * e + 3] = static_cast<std::uint8_t>((e0 + e1 + e2) / 3);
        }
        spec.k_or_4d_table.resize(256);
        for (std::size_t i = 0; i < 64; ++i) {
            spec.k_or_4d_table[4 * i + 3] = static_cast<std::uint8_t>(i * 4);
        }
    }
    return spec;
}

class Dat_actions_test : public ::testing::Test {
protected:
    // Writes the built file into the fixture's folder and loads it from there under a wide path. A
    // failed ASSERT_EQ returns from this helper alone, so the calling test still goes on.
    void load(Kelm_dat_converter* converter, const std::string& name, const dat_fixture::Dat_spec& spec)
    {
        folder_.write(name, dat_fixture::build(spec));
        const std::string path = (folder_ / name).string();
        const std::u16string wide = text_test::wide_path(path);
        String_desc desc(dsc_type_w);
        dsc_assign_cstr_w(&desc, wide.c_str());
        ASSERT_EQ(converter->load(&desc), 1U) << name;
        dsc_free_w(&desc);
    }

    Temp_folder folder_{"lumora_pipeline_dat"};
};

// Takes four words even for a three-channel action, where the last is spare. The 0xAAAA prefill
// shows which output channels the action left alone.
Four_words run16_four(Pixel_action& action, std::array<std::uint16_t, 4> in)
{
    Four_words out{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    action.convert16(in.data(), out.data());
    return out;
}

TEST_F(Dat_actions_test, LabThroughTheFileMatrix)
{
    Kelm_dat_converter converter;
    load(&converter, "cmy64.dat", press_spec(false));
    V4_lab_to_rgb to_rgb;
    V4_lab_to_cmyk to_cmyk;
    to_rgb.set_converter(&converter);
    to_cmyk.set_converter(&converter);

    struct Case {
        const char* what;
        std::array<std::uint16_t, 3> lab;
        std::array<std::uint16_t, 3> rgb;
    };
    // L* 0..100 is spread over 0..65535, and an a* or b* of 0 is 128 x 257 = 32896.
    const Case cases[] = {
        {"black", {0, 32896, 32896}, {0, 0, 0}},
        // D65 white through the sRGB matrix is 1.0 within the rounding of the matrix as the file stores
        // it.
        {"white", {65535, 32896, 32896}, {65535, 65535, 65535}},
        // Far outside the gamut: red clips at 1, green and blue at 0.
        {"saturated red", {32768, 65535, 65535}, {65535, 0, 0}},
    };
    for (const Case& c : cases) {
        const Four_words rgb = run16_four(to_rgb, {c.lab[0], c.lab[1], c.lab[2], 0});
        for (std::size_t i = 0; i < 3; ++i) {
            // The tolerance of 10 applies to the white row alone, where the matrix rounding shows.
            // Black must be exactly 0, and the clipped red exactly 65535, which the test tells
            // from white by its a* word not being 32896.
            EXPECT_NEAR(rgb[i], c.rgb[i], c.rgb[i] == 65535 && c.lab[1] == 32896 ? 10 : 0) << c.what << " " << i;
        }
        EXPECT_EQ(rgb[3], 0xAAAA) << "three channels out";
        // The CMYK action is the converter applied to those RGB words.
        Four_words expected{};
        converter.convert16(rgb.data(), expected.data());
        EXPECT_EQ(run16_four(to_cmyk, {c.lab[0], c.lab[1], c.lab[2], 0}), expected) << c.what;
    }

    // Mid grey: L* 50 gives Y = 18.42, linear 0.1842, its square root 0.4292.
    const Four_words grey = run16_four(to_rgb, {32768, 32896, 32896, 0});
    // The expected word is about 28128: the action returns square-root coded RGB, not linear,
    // which would be near 12072.
    EXPECT_NEAR(grey[0], 0.4292 * 65535, 40);

    // The 8-bit path widens L* x 2.55, a* + 128 and b* + 128.
    std::array<std::uint8_t, 3> lab8{128, 128, 128};
    std::array<std::uint8_t, 4> rgb8{};
    to_rgb.convert8(lab8.data(), rgb8.data());
    // Multiplying a byte by 257 gives the word that matches it, 128 to 32896, so narrowing the
    // 16-bit result must reproduce the 8-bit one.
    const Four_words wide = run16_four(to_rgb, {128 * 257, 128 * 257, 128 * 257, 0});
    EXPECT_EQ(rgb8[0], pixel_narrow16(wide[0]));

    // Floats: Lab encoded with rounding and clamping, four channels written as v / 65535.
    std::array<float, 6> out{};
    // Elements past the fourth must keep -1, which shows that convert_float writes no more than
    // the channel count asked for. With a count of 0 it returns 0.
    out.fill(-1.0F);
    const float lab_float[3] = {150.0F, 0.0F, 0.0F};  // L* held at 100
    EXPECT_EQ(to_cmyk.convert_float(3, 4, lab_float, out.data()), 4);
    const Four_words white_cmyk = run16_four(to_cmyk, {65535, 32896, 32896, 0});
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i], white_cmyk[i] / 65535.0F) << i;
    }
    EXPECT_EQ(out[4], -1.0F);
    EXPECT_EQ(to_cmyk.convert_float(3, 0, lab_float, out.data()), 0);
}

TEST_F(Dat_actions_test, RgbAndTheCmy64Correction)
{
    Kelm_dat_converter converter;
    load(&converter, "cmy64.dat", press_spec(false));
    ASSERT_TRUE(converter.has_cmyk_table());

    V4_rgb_to_cmyk rgb;
    rgb.set_converter(&converter);
    Four_words expected{};
    const std::array<std::uint16_t, 3> red{65535, 0, 0};
    converter.convert16(red.data(), expected.data());
    EXPECT_EQ(run16_four(rgb, {65535, 0, 0, 0}), expected);
    std::array<std::uint8_t, 4> bytes{};
    const std::array<std::uint8_t, 3> red8{255, 0, 0};
    rgb.convert8(red8.data(), bytes.data());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bytes[i], pixel_narrow16(expected[i])) << i;
    }

    Int_ymck_interpol cmy64;
    cmy64.set_converter(&converter);
    for (const Four_words& pixel :
         {Four_words{0, 0, 0, 0}, Four_words{12345, 40000, 65535, 30000}, Four_words{65535, 65535, 65535, 65535}}) {
        Four_words direct{};
        grid_lookup_cmy64_k(converter.cmy64_table(), converter.k_table(), pixel.data(), direct.data());
        EXPECT_EQ(run16_four(cmy64, pixel), direct);
        // One buffer serves as input and output here, so the whole pixel must be read before its
        // first channel is overwritten.
        Four_words in_place = pixel;
        cmy64.convert16(in_place.data(), in_place.data());
        EXPECT_EQ(in_place, direct);
    }

    // Gray becomes (0, 0, 0, gray) through the correction, and stays so without one.
    V4_bw_to_ymck bw;
    bw.set_converter(&converter);
    const std::uint16_t gray = 50000;
    Four_words corrected{};
    const Four_words k_only{0, 0, 0, gray};
    grid_lookup_cmy64_k(converter.cmy64_table(), converter.k_table(), k_only.data(), corrected.data());
    Four_words out{};
    bw.convert16(&gray, out.data());
    EXPECT_EQ(out, corrected);
    // Backs up the check before it: if the tables left a K-only pixel unchanged, an action that
    // skipped the correction would pass too.
    EXPECT_NE(out, k_only);

    dat_fixture::Dat_spec plain = press_spec(false);
    // The tables stay in the spec and just the version drops to 4; gray is then expected to pass
    // uncorrected, as it is with a converter that has loaded nothing.
    plain.version = 4;
    Kelm_dat_converter version4;
    load(&version4, "plain.dat", plain);
    bw.set_converter(&version4);
    bw.convert16(&gray, out.data());
    EXPECT_EQ(out, k_only);
    const Kelm_dat_converter empty;
    bw.set_converter(&empty);
    bw.convert16(&gray, out.data());
    EXPECT_EQ(out, k_only);
}

TEST_F(Dat_actions_test, FourDimensionalCorrection)
{
    Kelm_dat_converter converter;
    load(&converter, "grid.dat", press_spec(true));
    ASSERT_TRUE(converter.has_4d_table_only());
    Int_ymck_4d_interpol action;
    // This action is given the converter's interpolator, whereas bw takes the converter itself and
    // must arrive at the same 4-D result.
    action.set_converter(converter.interpolator());
    V4_bw_to_ymck bw;
    bw.set_converter(&converter);
    for (const Four_words& pixel :
         {Four_words{0, 0, 0, 0}, Four_words{65535, 0, 32768, 1000}, Four_words{65535, 65535, 65535, 65535}}) {
        Four_words direct{};
        converter.interpolator()->interpolate(pixel.data(), direct.data());
        EXPECT_EQ(run16_four(action, pixel), direct);
        // Nodes at 0.9 of their position.
        for (std::size_t i = 0; i < 4; ++i) {
            // Full scale 65535 should come out near 65535 x 230 / 255 = 59110; the slack of 300 is
            // under half a percent of full scale.
            EXPECT_NEAR(direct[i], pixel[i] * (230.0 / 255.0), 300.0) << i;
        }
    }
    Four_words corrected{};
    const Four_words k_only{0, 0, 0, 40000};
    converter.interpolator()->interpolate(k_only.data(), corrected.data());
    Four_words out{};
    const std::uint16_t gray = 40000;
    bw.convert16(&gray, out.data());
    EXPECT_EQ(out, corrected);
}

TEST_F(Dat_actions_test, ExtraChannelsAroundTheCorrection)
{
    Kelm_dat_converter converter;
    load(&converter, "cmy64.dat", press_spec(false));
    Cmyk_plus_OrGr_cc action;
    action.set_converter(&converter);
    // Of eight outputs the first four carry the correction, the next two are copies and the last
    // two are zeroed over the 0xAAAA prefill, so the inputs 9 and 10 never arrive.
    action.init(6, 8);
    const std::array<std::uint16_t, 8> in{12345, 40000, 65535, 30000, 7, 8, 9, 10};
    std::array<std::uint16_t, 8> out{};
    out.fill(0xAAAA);
    action.convert16(in.data(), out.data());
    Four_words corrected{};
    grid_lookup_cmy64_k(converter.cmy64_table(), converter.k_table(), in.data(), corrected.data());
    EXPECT_EQ(out, (std::array<std::uint16_t, 8>{corrected[0], corrected[1], corrected[2], corrected[3], 7, 8, 0, 0}));

    // A converter without a correction gives the process bytes back unchanged.
    dat_fixture::Dat_spec plain = press_spec(false);
    plain.version = 4;
    Kelm_dat_converter version4;
    load(&version4, "plain.dat", plain);
    action.set_converter(&version4);
    // The process bytes cover both ends of the range and its middle, so a rounding loss on the way
    // through the action would show as a changed value.
    const std::array<std::uint8_t, 8> bytes{1, 128, 254, 255, 5, 6, 7, 8};
    std::array<std::uint8_t, 8> out8{};
    out8.fill(0xAA);
    action.convert8(bytes.data(), out8.data());
    EXPECT_EQ(out8, (std::array<std::uint8_t, 8>{1, 128, 254, 255, 5, 6, 0, 0}));
}

}  // namespace

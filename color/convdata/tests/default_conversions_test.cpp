// The default conversions: the formula conversions, the display table, the default file's name from
// logical names, loading with a report, the set-up and what each conversion runs through before and
// after it.
#include "color/convdata/default_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "color/convdata/builtin_color_models.h"
#include "color/convdata/tests/dat_test_support.h"
#include "rtl/system/data_folders.h"
#include "rtl/system/install_key.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_message_texts.h"

using namespace dat_test;

namespace {

using Rgb = std::array<float, 3>;
using Ints3 = std::array<std::int32_t, 3>;
using Ints4 = std::array<std::int32_t, 4>;

// Stand before the colon in the values below, so the spelling there has to match these names.
constexpr char16_t test_prefix[] = u"LUMORA_TEST_CC";
constexpr char16_t other_prefix[] = u"LUMORA_TEST_OTHER";

// A logical name that a test defines must be listed here too, or its value reaches the tests that
// run later.
void clear_logical_names()
{
    for (const char16_t* name : {os_name_cc4_monitor, os_name_cc4_euro_ymck, test_prefix, other_prefix}) {
        static_cast<void>(set_install_value(name, u""));
    }
}

// Every test starts and ends with the process-wide objects empty and no logical names of ours.
class Default_conversions : public ::testing::Test {
protected:
    // Resets before the test as well as after it, so the outcome does not depend on what ran
    // earlier in the process.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        clear_logical_names();
        cc_default_converter_reset();
        cc_preview_model().reset();
    }
};

// A version-4 file whose table gives Y 1, M 2, C 3, K 4 at white (the table's first node, as the
// converter's input curves take white to index 0) and Y 10, M 20, C 30, K 40 elsewhere.
std::string press_file()
{
    dat_fixture::Dat_spec spec;
    spec.version = 4;
    // The table is filled by calling this for the nodes, with the bytes in the order Y, M, C, K.
    spec.rgb_table = rgb_table([](int i1, int i2, int i3) {
        const bool white = i1 == 0 && i2 == 0 && i3 == 0;
        return white ? std::array<std::uint8_t, 4>{1, 2, 3, 4} : std::array<std::uint8_t, 4>{10, 20, 30, 40};
    });
    return dat_fixture::build(spec);
}

Ints4 ymck8_of(Ints3 rgb)
{
    // Starts at -1, which is no ink value, so a channel the conversion fails to write is noticed.
    Ints4 ymck{-1, -1, -1, -1};
    cc_default_rgb_to_cmyk8(rgb, ymck);
    return ymck;
}

// The text ends in its separator: the file name is appended to it directly.
std::u16string cc_folder()
{
    String_desc folder(dsc_type_w);
    dir_get_cc_folder(&folder);
    return text_of(folder);
}

TEST(Default_formulas, NaiveCmykToRgbAndDarkness)
{
    using Cmyk16 = std::array<std::uint16_t, 4>;
    struct Naive {
        Cmyk16 cmyk;
        std::array<std::uint16_t, 3> rgb;
    };
    // Each channel is the light that its ink and black leave over. C 32768 without black leaves
    // 65535 - 32768 = 32767, and full black gives 0 whatever the other inks are.
    const Naive naive[] = {
        {{0, 0, 0, 0}, {65535, 65535, 65535}},     {{0, 0, 0, 65535}, {0, 0, 0}},
        {{12345, 40000, 65535, 65535}, {0, 0, 0}}, {{32768, 0, 65535, 0}, {32767, 65535, 0}},
        {{0, 0, 0, 32768}, {32767, 32767, 32767}},  // truncating
    };
    for (const Naive& n : naive) {
        std::array<std::uint16_t, 3> rgb{};
        cc_naive_cmyk16_to_rgb16(n.cmyk, rgb);
        EXPECT_EQ(rgb, n.rgb) << n.cmyk[0] << " " << n.cmyk[3];
    }

    struct Gray {
        Cmyk16 cmyk;
        std::uint16_t gray;
    };
    // Gray is K plus the part (65535 - K) / 65535 of the weighted CMY sum s, with 0x7FFF added for
    // rounding. Full yellow alone has s = 65535 x 184 / 1024 = 11776; with K at 32768 it adds
    // 5888, so the result is 38656.
    const Gray grays[] = {
        {{0, 0, 0, 0}, 0},
        {{0, 0, 0, 65535}, 65535},
        // Full CMY saturates s at 65535: (65535 - 0) x 65535 + 0x7FFF passes a signed 32-bit int.
        {{65535, 65535, 65535, 0}, 65535},
        {{65535, 0, 0, 0}, 26880},  // 420 / 1024 of full
        {{0, 0, 65535, 32768}, 32768 + (32767U * 11776U + 0x7FFFU) / 65535U},
    };
    for (const Gray& g : grays) {
        EXPECT_EQ(cc_cmyk16_to_gray(g.cmyk), g.gray) << g.cmyk[0] << " " << g.cmyk[2] << " " << g.cmyk[3];
    }

    struct Packed {
        std::uint32_t ymck;  // Y in the lowest byte, K in the highest
        std::uint8_t gray;
    };
    // From the lowest byte up the order is Y, M, C, K, so 0x00FF0000 is cyan alone. Its 16-bit
    // gray 26880 divided by 257 is 104.6, which rounds to 105. Full K gives 255 whatever the other
    // bytes hold.
    const Packed packed[] = {
        {0x00000000, 0},   {0x00FFFFFF, 255},  // C = M = Y = 255, K = 0
        {0x80000000, 128},                     // K alone
        {0x00FF0000, 105},                     // cyan alone: 26880 as a byte
        {0xFF123456, 255},
    };
    for (const Packed& p : packed) {
        EXPECT_EQ(cc_cmyk8_to_gray_k(p.ymck), p.gray) << std::hex << p.ymck;
    }
}

TEST(Default_formulas, DisplayTableRoundsHalvesAwayFromZero)
{
    constexpr float matrix[9] = {2.824797F,   -1.165788F,  -0.4751099F, -0.9529399F, 1.873075F,
                                 0.03234642F, 0.03391702F, -0.1775482F, 1.028464F};
    Display_lut lut;
    ASSERT_EQ(lut.build(matrix), 1);
    // The scale differs by column, not by row: 86369911 / 2.824797 and -29136727 / -0.9529399 both
    // give about 30.58 million, while the second column has about 32.17 million and the third
    // about 35.03 million.
    EXPECT_EQ(lut.matrix, (std::array<std::int32_t, 9>{86369911, -37502174, -16641444, -29136727, 60254850, 1132982,
                                                       1037034, -5711539, 36023509}));
    ASSERT_NE(lut.table, nullptr);
    // The entries follow sqrt(i / 65535) x 255, rounded: 100 gives 9.96 and so 10, and 16384 gives
    // just over 127.5 and so 128.
    const std::pair<std::size_t, int> entries[] = {{0, 0}, {1, 1}, {100, 10}, {16384, 128}, {65535, 255}};
    for (const auto& [i, value] : entries) {
        EXPECT_EQ(lut.table[i], value) << i;
    }
    // A matrix far outside the fixed-point range saturates rather than wrapping.
    const float huge[9] = {1e9F, -1e9F, std::nanf(""), 0, 0, 0, 0, 0, 0};
    // Builds into the same object again, so the old matrix must be replaced. Values too large go
    // to the limits of the 32-bit integer, and NaN, which has no nearer limit, becomes 0.
    ASSERT_EQ(lut.build(huge), 1);
    EXPECT_EQ(lut.matrix[0], std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(lut.matrix[1], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(lut.matrix[2], 0);
}

TEST_F(Default_conversions, DatNameFollowsOneLevelOfLogicalNames)
{
    const std::u16string fallback = cc_folder() + u"UCR.DAT";
    struct Case {
        const char* what;
        std::vector<std::pair<const char16_t*, std::u16string>> names;
        std::int32_t flag;
        std::u16string expected;
    };
    const Case cases[] = {
        {"nothing defined: the conversion-data folder's file", {}, 0, fallback},
        {"nothing defined, CMYK output", {}, 1, fallback},
        {"a value with a drive letter is used unchanged",
         {{os_name_cc4_monitor, u"C:\\cc\\monitor.dat"}},
         0,
         u"C:\\cc\\monitor.dat"},
        {"a colon in the first place is no prefix", {{os_name_cc4_monitor, u":press.dat"}}, 0, u":press.dat"},
        {"a defined prefix is translated",
         {{os_name_cc4_monitor, u"LUMORA_TEST_CC:press.dat"}, {test_prefix, u"D:\\data\\"}},
         0,
         u"D:\\data\\press.dat"},
        {"an undefined prefix stays, colon included",
         {{os_name_cc4_monitor, u"LUMORA_TEST_NONE:press.dat"}},
         0,
         u"LUMORA_TEST_NONE:press.dat"},
        {"only one level is translated",
         {{os_name_cc4_monitor, u"LUMORA_TEST_CC:press.dat"},
          {test_prefix, u"LUMORA_TEST_OTHER:cc\\"},
          {other_prefix, u"E:\\"}},
         0,
         u"LUMORA_TEST_OTHER:cc\\press.dat"},
        {"flag 1 reads the CMYK name", {{os_name_cc4_euro_ymck, u"E:\\euro.dat"}}, 1, u"E:\\euro.dat"},
        {"flag 0 does not", {{os_name_cc4_euro_ymck, u"E:\\euro.dat"}}, 0, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in each round: the CMYK name set for one case would otherwise still be defined in
        // the next.
        clear_logical_names();
        for (const auto& [name, value] : c.names) {
            ASSERT_TRUE(set_install_value(name, value));
        }
        String_desc out(dsc_type_w);
        // The output starts filled, so the name must replace the old text and not be added to it.
        dsc_assign_cstr_w(&out, u"stale");
        cc_default_dat_name(c.flag, &out);
        EXPECT_EQ(text_of(out), c.expected);
    }
}

TEST_F(Default_conversions, FailedLoadsReportTheNameAndItsResolvedForm)
{
    // Fixes the message texts, in which !AS takes the name, so the expected reports do not depend
    // on installed messages.
    const Scoped_message_texts texts{{zazo_erropccfil, u"cannot open !AS"}, {zazo_nooutcctab, u"no table in !AS"}};
    const Dat_folder files;
    const std::string posix_missing = (files.folder() / "missing.dat").string();
    // The resolved form has backslashes throughout. It is added in brackets when it differs from
    // the given name, but a difference in upper and lower case alone does not count.
    std::u16string resolved = text_test::wide_path(posix_missing);
    std::replace(resolved.begin(), resolved.end(), u'/', u'\\');

    struct Case {
        const char* what;
        String_desc name;
        Cond_value status;  // 0: any failure but zazo_nooutcctab
        std::u16string report;
    };
    // The last file can be read but holds no output table, so it fails with a status of its own.
    // Its expected report ends at the opening bracket, because the resolved path after it is not
    // checked.
    const Case cases[] = {
        {"a path the parts spell differently", text_test::path_w(posix_missing), 0,
         u"cannot open " + text_test::wide_path(posix_missing) + u" (" + resolved + u")"},
        {"a path in its resolved form", wide("C:\\lumora_nowhere\\missing.dat"), 0,
         u"cannot open C:\\lumora_nowhere\\missing.dat"},
        {"the same in other letters", wide("c:\\LUMORA_nowhere\\Missing.DAT"), 0,
         u"cannot open c:\\LUMORA_nowhere\\Missing.DAT"},
        {"a file without output table", files.write("model.dat", dat_fixture::build(minimal_spec(3))), zazo_nooutcctab,
         u"no table in " + text_of(files.path("model.dat")) + u" ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kelm_dat_converter converter;
        String_desc report(dsc_type_w);
        const Cond_value status = cc_load_dat_with_report(&converter, &c.name, &report);
        EXPECT_FALSE(cond_ok(status));
        if (c.status != 0) {
            EXPECT_EQ(status, c.status);
        } else {
            EXPECT_NE(status, zazo_nooutcctab);
        }
        // Compares only as much of the report as the case spells out.
        EXPECT_EQ(text_of(report).substr(0, c.report.size()), c.report);
        // Without a report text only the status comes back.
        EXPECT_EQ(cc_load_dat_with_report(&converter, &c.name, nullptr), status);
    }

    // A load that succeeds leaves the report alone.
    const String_desc press = files.write("press.dat", press_file());
    Kelm_dat_converter converter;
    String_desc report = wide("kept");
    EXPECT_EQ(cc_load_dat_with_report(&converter, &press, &report), 1U);
    EXPECT_EQ(text_of(report), u"kept");
}

TEST_F(Default_conversions, BeforeSetUpTheBuiltInConversionsServe)
{
    // RGB to CMYK: the built-in table conversion.
    EXPECT_EQ(ymck8_of({255, 255, 255}), (Ints4{0, 0, 0, 0}));
    std::array<std::uint16_t, 4> cmyk{};
    // Multiplying by 257 takes 8 bits to 16 without error, as 255 x 257 = 65535.
    ASSERT_TRUE(cc_builtin_rgb_to_cmyk16(std::array<std::uint16_t, 3>{200 * 257, 100 * 257, 50 * 257}, cmyk));
    // Divides by 257 with rounding, in integers: 65535 gives 255, and 32896 = 128 x 257 gives 128.
    const auto byte = [](std::uint16_t w) { return static_cast<std::int32_t>((w * 255U + 32895U) >> 16); };
    // The default conversion answers in the order Y, M, C, K and the built-in one in C, M, Y, K,
    // so the first three are swapped round.
    EXPECT_EQ(ymck8_of({200, 100, 50}), (Ints4{byte(cmyk[2]), byte(cmyk[1]), byte(cmyk[0]), byte(cmyk[3])}));
    std::array<float, 4> percent{};
    cc_default_rgb_to_cmyk(Rgb{200.0F, 100.0F, 50.0F}, percent);
    // Index 2 is cyan here too. Dividing by 655.35 turns 65535 into 100 percent.
    EXPECT_FLOAT_EQ(percent[2], static_cast<float>(cmyk[0]) / 655.35F);
    // Values outside 0..255 are taken at the nearer end.
    EXPECT_EQ(ymck8_of({300, 1000, 256}), (Ints4{0, 0, 0, 0}));
    // Negative values and NaN must give exactly the result of black, so NaN is taken as 0.
    cc_default_rgb_to_cmyk(Rgb{-5.0F, -1e9F, std::nanf("")}, percent);
    std::array<float, 4> black{};
    cc_default_rgb_to_cmyk(Rgb{0, 0, 0}, black);
    EXPECT_EQ(percent, black);

    // CMYK to RGB: the density model.
    Rgb formula{};
    cc_builtin_cmyk_to_rgb(std::array<float, 4>{10, 20, 30, 40}, formula);
    Rgb rgb{};
    cc_default_cmyk_to_rgb(std::array<float, 4>{10, 20, 30, 40}, rgb);
    EXPECT_EQ(rgb, formula);
    Ints3 rgb8{};
    // In the density model full black alone still reflects a little, hence 10 and not 0.
    cc_default_cmyk8_to_rgb8(Ints4{0, 0, 0, 255}, rgb8);
    EXPECT_EQ(rgb8, (Ints3{10, 10, 10}));
    cc_default_cmyk_to_rgb8(std::array<float, 4>{0, 0, 0, 0}, rgb8);
    EXPECT_EQ(rgb8, (Ints3{255, 255, 255}));

    // RGB to XYZ: the preview model is not loaded, so nothing.
    std::array<float, 3> xyz{1, 1, 1};
    // The output starts at 1, so the zeros are shown to be written rather than left over. The
    // conversion does not load the model by itself.
    cc_default_rgb_to_xyz(Ints3{255, 255, 255}, xyz);
    EXPECT_EQ(xyz, (std::array<float, 3>{0, 0, 0}));
    // Asking for the preview model loads it.
    EXPECT_TRUE(cc_default_preview_model().is_loaded());
    cc_default_rgb_to_xyz(Ints3{255, 255, 255}, xyz);
    // Y of white is near 100, so XYZ is on a percent scale here.
    EXPECT_NEAR(xyz[1], 100.0F, 1.0F);
}

TEST_F(Default_conversions, SetUpLoadsTheFileThePreviewAndTheDisplayTable)
{
    const Dat_folder files;
    const String_desc press = files.write("press.dat", press_file());
    // Must come before the set-up, which looks the file's name up from this value.
    ASSERT_TRUE(set_install_value(os_name_cc4_monitor, text_of(press)));

    // Starts with old text, because a set-up without trouble has to clear the report.
    String_desc report = wide("old text");
    cc_default_setup(&report);
    EXPECT_EQ(text_of(report), u"");
    EXPECT_TRUE(cc_default_converter().is_loaded());
    // The file's table now answers RGB to CMYK: its white node, and its other nodes.
    EXPECT_EQ(ymck8_of({255, 255, 255}), (Ints4{1, 2, 3, 4}));
    EXPECT_EQ(ymck8_of({0, 0, 0}), (Ints4{10, 20, 30, 40}));
    std::uint8_t gray = 0;
    // The gray is both returned and stored through the pointer. 0x04030201 packs the white node's
    // Y 1, M 2, C 3, K 4 from the lowest byte up.
    EXPECT_EQ(cc_default_rgb8_to_gray(std::array<std::uint8_t, 3>{255, 255, 255}, &gray),
              cc_cmyk8_to_gray_k(0x04030201U));
    EXPECT_EQ(gray, cc_cmyk8_to_gray_k(0x04030201U));

    const Device_model& preview = cc_preview_model();
    EXPECT_TRUE(preview.is_loaded());
    EXPECT_EQ(text_of(preview.name()), u"internally generated");
    EXPECT_EQ(cc_display_lut().table[16384], 128);
    EXPECT_EQ(cc_display_lut().matrix[0], 86369911);

    // CMYK to RGB now runs through the preview model.
    Rgb model_rgb{};
    preview.cmyk_to_rgb(std::array<float, 4>{0, 0, 0, 0}, model_rgb);
    Ints3 rgb8{};
    cc_default_cmyk_to_rgb8(std::array<float, 4>{0, 0, 0, 0}, rgb8);
    // The 8-bit result is the model's value rounded by adding 0.5 and cutting off the fraction.
    EXPECT_EQ(rgb8,
              (Ints3{static_cast<std::int32_t>(model_rgb[0] + 0.5F), static_cast<std::int32_t>(model_rgb[1] + 0.5F),
                     static_cast<std::int32_t>(model_rgb[2] + 0.5F)}));
    EXPECT_GT(rgb8[2], 240);

    // The loaded name is not read again; a reset falls back to the built-in separation.
    files.write("press.dat", "not a conversion data file");
    // The file now holds no usable data, but its name has not changed, so the table loaded earlier
    // goes on answering. Reading it again would fail and bring back the built-in result of zeros.
    cc_default_setup(nullptr);
    EXPECT_EQ(ymck8_of({255, 255, 255}), (Ints4{1, 2, 3, 4}));
    cc_default_converter_reset();
    EXPECT_EQ(ymck8_of({255, 255, 255}), (Ints4{0, 0, 0, 0}));
}

TEST_F(Default_conversions, SetUpWithoutTheDefaultFileReportsItAndStillPreviews)
{
    const Scoped_message_texts texts{{zazo_erropccfil, u"cannot open !AS"}};
    String_desc report(dsc_type_w);
    // No logical name is defined, so the set-up looks for UCR.DAT in the conversion-data folder.
    // The test relies on that file not being there.
    cc_default_setup(&report);
    EXPECT_EQ(text_of(report).substr(0, 12), u"cannot open ");
    EXPECT_NE(text_of(report).find(u"UCR.DAT"), std::u16string::npos);
    EXPECT_FALSE(cc_default_converter().is_loaded());
    // A missing file stops only the RGB to CMYK table; the preview model is loaded all the same,
    // and the built-in separation answers below.
    EXPECT_TRUE(cc_preview_model().is_loaded());
    EXPECT_EQ(ymck8_of({255, 255, 255}), (Ints4{0, 0, 0, 0}));
    cc_default_setup(nullptr);  // no report asked: nothing to write
    EXPECT_TRUE(cc_preview_model().is_loaded());
}

TEST_F(Default_conversions, LabAndXyzGoThroughThePreviewColorimetry)
{
    // Loads the preview model, whose matrices these conversions use. Whether the default file is
    // found does not matter here.
    cc_default_setup(nullptr);
    Rgb linear{};
    // Returns 1 when the colour fits the monitor. L 50 is a luminance of about 0.184, or 47 on the
    // scale to 255, within the limits below.
    EXPECT_EQ(cc_default_lab_to_rgb(std::array<float, 3>{50, 0, 0}, linear), 1);
    Rgb display{};
    EXPECT_EQ(cc_default_lab_to_display_rgb(std::array<float, 3>{50, 0, 0}, display), 1);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_GT(linear[c], 40.0F);
        EXPECT_LT(linear[c], 60.0F);
        // The display value is the square root of the linear one on the same scale of 255: 47
        // becomes about 109.
        EXPECT_NEAR(display[c], std::sqrt(linear[c] / 255.0F) * 255.0F, 1e-3F);
    }
    // Outside the monitor's gamut each channel is clipped and the result says so.
    EXPECT_EQ(cc_default_lab_to_rgb(std::array<float, 3>{50, 100, 0}, linear), 0);
    for (const float v : linear) {
        EXPECT_TRUE(v >= 0.0F && v <= 255.0F) << v;
    }
    Rgb xyz_display{};
    EXPECT_EQ(cc_default_xyz_to_display_rgb(std::array<float, 3>{200, 0, 0}, xyz_display), 0);
    // This conversion answers on a scale of 0 to 1, unlike the Lab ones with 0 to 255, so a red
    // clipped at the top is 1.
    EXPECT_EQ(xyz_display[0], 1.0F);
    EXPECT_EQ(xyz_display[1], 0.0F);

    // 8-bit Lab pixels in place: white (L 255, a and b at 128) and black; a partial pixel stays.
    std::vector<std::uint8_t> pixels{255, 128, 128, 0, 128, 128, 7, 7};
    // Eight bytes are two whole pixels and two bytes left over. The pixels are overwritten with
    // RGB, and the 7s at the end must come through unchanged.
    EXPECT_EQ(cc_default_lab8_to_display_rgb8(pixels), 1);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 255);
    // Blue of white need not reach 255 exactly, so it gets a lower limit only.
    EXPECT_GT(pixels[2], 245);
    EXPECT_EQ((std::vector<std::uint8_t>(pixels.begin() + 3, pixels.end())),
              (std::vector<std::uint8_t>{0, 0, 0, 7, 7}));
}

}  // namespace

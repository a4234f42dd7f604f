// Calibration files: every version read, versions 5 and 6 written and read back, the ink limit
// applied on reading, hostile files, and the object's curves, grid and ink limits.
#include "color/calib/calib_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "color/calib/grad_file.h"
#include "color/calib/tests/calib_test_files.h"
#include "tests/support/file_size_limit.h"
#include "rtl/text/text_encoding.h"

namespace {

using calib_test::curve_of;
using calib_test::identity;
using calib_test::knots_near;
using calib_test::knots_of;
using calib_test::Named_files;
using calib_test::words;
using Knots = std::vector<std::pair<float, float>>;

// Grid bytes that differ from entry to entry.
std::string pattern_grid()
{
    std::string grid(cal_grid_bytes, '\0');
    for (std::size_t i = 0; i < grid.size(); ++i) {
        // The term i / 251 shifts the pattern as it goes on. With i × 7 alone the bytes would
        // repeat every 256 positions, and a block displaced by that distance would still compare
        // equal.
        grid[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return grid;
}

std::string pattern_curves()
{
    std::string curves(1024, '\0');
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // The curves fall in steps of 3, as 255, 252, 249, so they can be mistaken neither for the
        // identity nor for the grid pattern.
        curves[i] = static_cast<char>(255 - (i * 3) % 256);
    }
    return curves;
}

std::string float_words(const std::vector<float>& values)
{
    std::string bytes;
    for (const float v : values) {
        bytes += words({v});
    }
    return bytes;
}

std::string cal_bytes(std::int32_t version, const std::string& grid, const std::string& tail)
{
    // The part common to all versions: four bytes of magic, the version word and the grid. The
    // tail depends on the version and is left to the caller.
    return "AuCl" + words({version}) + grid + tail;
}

std::vector<float> numbered(std::size_t n)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The values 10, 11, 12 and so on are distinct and never 0, so a parameter read into the
        // wrong slot, or filled with 0, is noticed.
        v[i] = 10.0F + static_cast<float>(i);
    }
    return v;
}

// The version-6 XML: root "AuCl", the attributes and children given, and an n-colour limit of
// `inks` inks when inks is above 0.
std::string v6_xml(const std::string& root_attributes, const std::string& children, int inks)
{
    std::string limit;
    if (inks > 0) {
        // The limit element is produced by the class itself: it is written under a temporary root,
        // and that root's first child is turned into text without an XML header. The hand-made
        // files therefore carry the form the writer uses.
        CNClrInkLimit nclr;
        EXPECT_EQ(nclr.FillFromSimple(inks, nullptr), 1U);
        Xml_element root;
        EXPECT_EQ(nclr.WriteXml(&root), 1U);
        String_desc text(dsc_type_w);
        EXPECT_EQ(root.child_at(0)->to_text_bare(&text), 1U);
        limit = text_test::narrow(text_test::str_w(text));
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<AuCl " + root_attributes + ">" + children + limit +
           "</AuCl>";
}

std::string v6_file(const std::string& xml, const std::string& after = words({0}))
{
    // The length word counts the bytes of the XML alone. What follows it is one zero word unless
    // the test passes something else.
    return cal_bytes(6, pattern_grid(), words({static_cast<std::int32_t>(xml.size())}) + xml + after);
}

class Cal_files : public ::testing::Test {
protected:
    // Reads the bytes as a file; the status.
    Cond_value read(const std::string& bytes, CCalibrationFile& cal, int apply = 0)
    {
        // Each call overwrites the same in.cal, so a test can read many byte strings one after the
        // other.
        files_.write("in.cal", bytes);
        const String_desc name = files_.name("in.cal");
        return cal.Read(&name, apply);
    }

    // The test framework builds a new fixture for each test, so files written by one test are not
    // seen by another through this member.
    Named_files files_;
};

TEST_F(Cal_files, ANewObjectIsAnIdentityOfFourChannels)
{
    const CCalibrationFile cal;
    EXPECT_EQ(cal.GetChannelCount(), 4);
    EXPECT_TRUE(cal.IsIdentity());
    EXPECT_EQ(cal.GetAxisFlag(), 0);
    // The data starts with four output curves of 256 bytes, followed by the grid. The index is
    // that of cyan 3, magenta 5, yellow 7, black 15, and an identity holds 17 times each index:
    // 51, 85, 119 and 255.
    const std::uint8_t* entry = cal.Data().data() + 1024 + 4 * (((3 * 16 + 5) * 16 + 7) * 16 + 15);
    EXPECT_EQ(std::vector<int>(entry, entry + 4), (std::vector<int>{51, 85, 119, 255}));
    // The cast is needed because the accessor cannot be called on a const object; the parameters
    // are only read.
    const float* p = const_cast<CCalibrationFile&>(cal).GetInkLimitParameters();
    EXPECT_EQ(std::vector<float>(p, p + 16),
              (std::vector<float>{400, 300, 300, 300, 300, 200, 200, 200, 200, 200, 200, 100, 100, 100, 100, -100}));
}

TEST_F(Cal_files, FourChannelsWrittenAsVersion5AndReadBack)
{
    CCalibrationFile cal;
    const std::string grid = pattern_grid();
    std::memcpy(cal.Grid(), grid.data(), grid.size());
    for (std::int32_t j = 0; j < 4; ++j) {
        for (int i = 0; i < 256; ++i) {
            // Each curve gets its own slope: curve 0 ends at 255 × 2 / 5 = 102, and curve 3 is the
            // identity, since i × 5 / 5 is i.
            cal.GetOutputCurve(j)[i] = static_cast<std::uint8_t>((i * (j + 2)) / 5);
        }
    }
    const std::vector<float> params = numbered(48);
    cal.SetInkLimitParameters(params.data());
    Grid_4d g;
    ASSERT_EQ(cal.LoadGrid(&g, nullptr), 1U);
    ASSERT_EQ(cal.StoreGrid(g, 16, 1), 1U);  // the axis flag travels with the grid
    // Storing the loaded grid was done to set the axis flag. The pattern is copied in again so
    // that the comparison after reading starts from known bytes.
    std::memcpy(cal.Grid(), grid.data(), grid.size());
    Knot_curve long_curve;
    // 31 knots are more than the 25 a knot record holds, which lets the test see what becomes of
    // the rest.
    for (int k = 0; k <= 30; ++k) {
        long_curve.add_knot(static_cast<float>(k) / 30.0F, static_cast<float>(k * k) / 900.0F);
    }
    cal.SetExtraCurve1(long_curve);
    cal.SetExtraCurve2(identity());  // identities are not written
    cal.SetExtraCurve4(curve_of({{0.0F, 0.1F}, {0.6F, 0.4F}, {1.0F, 0.9F}}));
    // The mask has one bit per extra curve: 1, 2 and 4 for curves 1, 2 and 4 together make 7.
    ASSERT_EQ(cal.GetExtraCurveMask(), 7);

    const String_desc name = files_.name("four.cal");
    ASSERT_EQ(cal.Write(&name), 1U);
    // Writing also drops the identity from the object itself, so the mask loses bit 2 and becomes
    // 5.
    EXPECT_EQ(cal.GetExtraCurveMask(), 5);
    const std::string bytes = files_.read("four.cal");
    // In file order: magic and version, the grid, four output curves, 48 parameters of four bytes,
    // the axis flag, the mask, and a record for each of the two curves left.
    EXPECT_EQ(bytes.size(), 8 + cal_grid_bytes + 1024 + 192 + 4 + 4 + 2 * cal_knot_record_bytes);
    EXPECT_EQ(bytes.substr(0, 8), std::string("AuCl\x05\0\0\0", 8));

    CCalibrationFile back;
    ASSERT_EQ(back.Read(&name, 0), 1U);
    EXPECT_EQ(text_test::str_w(back.GetFileName()), text_test::str_w(name));
    EXPECT_EQ(std::memcmp(back.Data().data(), cal.Data().data(), cal.Data().size()), 0);
    EXPECT_EQ(std::vector<float>(back.GetInkLimitParameters(), back.GetInkLimitParameters() + 48), params);
    EXPECT_EQ(back.GetAxisFlag(), 1);
    EXPECT_EQ(back.GetExtraCurveMask(), 5);
    // Only the first 25 knots survive the file. The last one read back therefore lies at 24 / 30 =
    // 0.8, not at 1.
    Knots first25 = knots_of(long_curve);
    first25.resize(25);
    EXPECT_EQ(knots_of(*back.GetExtraCurve(cal_extra_curve1)), first25);
    EXPECT_EQ(knots_of(*back.GetExtraCurve(cal_extra_curve4)), knots_of(*cal.GetExtraCurve(cal_extra_curve4)));
    EXPECT_EQ(back.IsInkLimitApplied(), 0);

    // Without extra curves the file ends after the axis flag, and reads so.
    CCalibrationFile plain;
    ASSERT_EQ(plain.Write(&name), 1U);
    // With no extra curve set, even the mask word is left out.
    EXPECT_EQ(files_.read("four.cal").size(), 8 + cal_grid_bytes + 1024 + 192 + 4);
    // back still holds the flag and extra curves of the first file. Reading must replace both, or
    // values of the earlier calibration would remain.
    ASSERT_EQ(back.Read(&name, 0), 1U);
    EXPECT_EQ(back.GetExtraCurveMask(), 0);
    EXPECT_EQ(back.GetAxisFlag(), 0);
}

TEST_F(Cal_files, NColorsWrittenAsVersion6AndReadBack)
{
    CCalibrationFile cal;
    cal.SetChannelCount(6);
    // 0.3333 and 0.987654 have more digits than the text form keeps. They must come back as 0.333
    // and 0.988, so a curve read from version 6 is only near the one written.
    std::array<Knot_curve, 6> curves = {curve_of({{0.0F, 0.0F}, {0.25F, 0.3333F}, {1.0F, 1.0F}}),
                                        identity(),
                                        curve_of({{0.0F, 0.05F}, {0.5F, 0.55F}, {1.0F, 0.987654F}}),
                                        identity(),
                                        identity(),
                                        curve_of({{0.0F, 0.0F}, {1.0F, 0.75F}})};
    ASSERT_TRUE(cal.SetCurves(curves.data()));
    CNClrInkLimit nclr;
    const std::array<float, 6> simple = {1.0F, 0.9F, 0.8F, 0.7F, 0.6F, 0.5F};
    ASSERT_EQ(nclr.FillFromSimple(6, simple.data()), 1U);
    ASSERT_EQ(cal.SetNClrInkLimit(nclr), 1U);
    cal.SetExtraCurve2(curve_of({{0.0F, 0.2F}, {1.0F, 0.8F}}));

    const String_desc name = files_.name("six.cal");
    ASSERT_EQ(cal.Write(&name), 1U);
    const std::string bytes = files_.read("six.cal");
    EXPECT_EQ(bytes.substr(0, 8), std::string("AuCl\x06\0\0\0", 8));
    // The XML follows the grid, preceded by its length in bytes. The word is copied out of the
    // string so that the test can cut out exactly the XML.
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 8 + cal_grid_bytes, 4);
    const std::string xml = bytes.substr(8 + cal_grid_bytes + 4, length);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0U);
    EXPECT_NE(xml.find("<AuCl channels=\"6\">"), std::string::npos) << xml;
    // The elements count from 1, so grad3 holds curve 2. Its knots are written as x and y in turn,
    // with three decimals each.
    EXPECT_NE(xml.find("<grad3>0.000, 0.050, 0.500, 0.550, 1.000, 0.988</grad3>"), std::string::npos) << xml;

    CCalibrationFile back;
    // Reading is asked to apply the ink limit, which makes the unchanged grid and the flag of 0 at
    // the end meaningful.
    ASSERT_EQ(back.Read(&name, 1), 1U);
    EXPECT_EQ(back.GetChannelCount(), 6);
    EXPECT_TRUE(knots_near(*back.GetChannelCurve(0), {{0.0F, 0.0F}, {0.25F, 0.333F}, {1.0F, 1.0F}}));
    EXPECT_TRUE(knots_near(*back.GetChannelCurve(2), {{0.0F, 0.05F}, {0.5F, 0.55F}, {1.0F, 0.988F}}));
    EXPECT_TRUE(back.GetChannelCurve(3)->is_identity());
    EXPECT_TRUE(knots_near(*back.GetChannelCurve(5), {{0.0F, 0.0F}, {1.0F, 0.75F}}));
    CNClrInkLimit read;
    ASSERT_EQ(back.GetNClrInkLimit(&read), 1U);
    ASSERT_EQ(read.GetChannelCount(), 6);
    // Unlike the knots, the simple limits are compared for equality: the file must give these
    // floats back exactly.
    EXPECT_EQ(std::vector<float>(read.GetSimple(), read.GetSimple() + 6),
              std::vector<float>(simple.begin(), simple.end()));
    EXPECT_TRUE(knots_near(*back.GetExtraCurve(cal_extra_curve2), {{0.0F, 0.2F}, {1.0F, 0.8F}}));
    EXPECT_EQ(std::memcmp(back.Grid(), cal.Grid(), cal_grid_bytes), 0);
    EXPECT_EQ(back.IsInkLimitApplied(), 0);  // n colours keep their grid
}

TEST_F(Cal_files, NColorsWithoutAnInkLimitReadBack)
{
    // A new n-colour calibration has an empty ink limit; its file must read back all the same.
    CCalibrationFile cal;
    cal.SetChannelCount(5);
    const String_desc name = files_.name("five.cal");
    ASSERT_EQ(cal.Write(&name), 1U);
    EXPECT_NE(files_.read("five.cal").find("<nClrInkLimit channels=\"0\""), std::string::npos);

    CCalibrationFile back;
    ASSERT_EQ(back.Read(&name, 1), 1U);
    EXPECT_EQ(back.GetChannelCount(), 5);
    CNClrInkLimit read;
    // The receiving object starts with two inks, so the count of 0 afterwards can only come from
    // the limit that was read.
    ASSERT_EQ(read.FillFromSimple(2, nullptr), 1U);
    ASSERT_EQ(back.GetNClrInkLimit(&read), 1U);
    EXPECT_EQ(read.GetChannelCount(), 0);
    // Its action passes the pixel through the identity curves and the empty limit.
    Pixel_action* raw = nullptr;
    ASSERT_EQ(back.CreatePixelAction(5, 0, 0, 0, &raw), 1U);
    const std::unique_ptr<Pixel_action> action(raw);
    // Five different values, with one at the maximum and some between grid nodes, must come back
    // exactly.
    const std::array<std::uint16_t, 5> pixel = {100, 20000, 40000, 65535, 777};
    std::array<std::uint16_t, 5> out{};
    action->convert16(pixel.data(), out.data());
    EXPECT_EQ(out, pixel);
}

TEST_F(Cal_files, HandMadeFilesOfVersions1To4)
{
    const std::string grid = pattern_grid();
    const std::string curves = pattern_curves();
    const std::vector<float> forty_eight = numbered(48);
    struct Case {
        std::int32_t version;
        std::size_t params;  // stored in the file
        bool axis_flag;
    };
    // Version 1 stores no parameters, version 2 stores 15, and versions 3 and 4 store 16. Only
    // version 4 of these has an axis flag at its end.
    const Case cases[] = {{1, 0, false}, {2, 15, false}, {3, 16, false}, {4, 16, true}};
    for (const Case& c : cases) {
        std::string tail =
            curves + float_words(std::vector<float>(forty_eight.begin(),
                                                    forty_eight.begin() + static_cast<std::ptrdiff_t>(c.params)));
        if (c.axis_flag) {
            tail += words({1});
        }
        CCalibrationFile cal;
        // A count other than 4 is set first, because reading these versions must bring the object
        // back to four channels.
        cal.SetChannelCount(3);
        // Version 1 has no parameters to read, so the object's own must survive. They are noted
        // before the read for that comparison.
        const std::vector<float> before(cal.GetInkLimitParameters(), cal.GetInkLimitParameters() + 48);
        ASSERT_EQ(read(cal_bytes(c.version, grid, tail), cal), 1U) << c.version;
        EXPECT_EQ(cal.GetChannelCount(), 4);
        EXPECT_EQ(std::memcmp(cal.Grid(), grid.data(), grid.size()), 0) << c.version;
        EXPECT_EQ(std::memcmp(cal.GetOutputCurve(0), curves.data(), curves.size()), 0) << c.version;
        EXPECT_EQ(cal.GetAxisFlag(), c.axis_flag ? 1 : 0) << c.version;
        const float* p = cal.GetInkLimitParameters();
        // Whole-array check: stored parameters come from the file, parameter 15 of version 2
        // becomes -1, and whatever else the file does not hold becomes 0. So for version 3,
        // parameter 3 is 13 and parameter 20 is 0.
        for (std::size_t i = 0; i < 48; ++i) {
            float expected = 0.0F;
            if (c.version == 1) {
                expected = before[i];
            } else if (i < c.params) {
                expected = forty_eight[i];
            } else if (i == 15 && c.version == 2) {
                expected = -1.0F;
            }
            EXPECT_EQ(p[i], expected) << "version " << c.version << " parameter " << i;
        }
    }
}

TEST_F(Cal_files, TheInkLimitIsAppliedOnReadingFromVersion2On)
{
    CCalibrationFile cal;
    std::vector<float> params(48, 0.0F);
    // The first parameter is the one that matters for the full-ink entry below: a total of 200 %.
    const std::vector<float> limits = {200, 300, 300, 300, 300, 200, 200, 200, 200, 200, 200, 100, 100, 100, 100, -1};
    std::copy(limits.begin(), limits.end(), params.begin());
    cal.SetInkLimitParameters(params.data());
    const String_desc name = files_.name("limit.cal");
    ASSERT_EQ(cal.Write(&name), 1U);

    CCalibrationFile limited;
    ASSERT_EQ(limited.Read(&name, 1), 1U);
    EXPECT_EQ(limited.IsInkLimitApplied(), 1);
    // A separate model with the same parameters supplies the expected values, so the test does not
    // repeat the limit's arithmetic.
    CInkLimit model;
    model.SetParameters(std::span<const float, 48>(params.data(), 48));
    const std::uint8_t* grid = limited.Grid();
    // Cyan is the slowest index and black the fastest, with four bytes to an entry.
    auto entry = [grid](int c, int m, int y, int k) { return grid + 4 * (((c * 16 + m) * 16 + y) * 16 + k); };
    // Full ink in all four channels is cut to the total of 200 %.
    const std::uint8_t* full = entry(15, 15, 15, 15);
    const int total = full[0] + full[1] + full[2] + full[3];
    // 200 % is 200 × 2.55 = 510 in bytes. The four channels are rounded one by one, so the sum may
    // miss 510 by a little on either side.
    EXPECT_LE(total, 512);
    EXPECT_GE(total, 505);
    // Entries are read in pixel order and limited in record order: a cyan-only entry keeps its cyan.
    const float in[4] = {0.0F, 0.0F, 255.0F / 2.55F, 0.0F};
    // The model takes yellow, magenta, cyan, black. Cyan goes in at index 2 and its result is
    // compared with byte 0 of the grid entry.
    float out[4];
    model.Apply(in, out);
    EXPECT_EQ(entry(15, 0, 0, 0)[0], cal_percent_to_byte(out[2]));
    EXPECT_EQ(std::vector<int>(entry(0, 0, 0, 0), entry(0, 0, 0, 0) + 4), (std::vector<int>{0, 0, 0, 0}));
    // The node indices times 17 give the bytes 68, 170 and 255, and dividing by 2.55 gives
    // percentages. Three different values expose a swap of yellow and cyan that equal ones would
    // hide.
    const float mixed_in[4] = {68.0F / 2.55F, 170.0F / 2.55F, 255.0F / 2.55F, 0.0F};  // y 4, m 10, c 15
    model.Apply(mixed_in, out);
    const std::uint8_t* mixed = entry(15, 10, 4, 0);
    EXPECT_EQ(
        std::vector<int>(mixed, mixed + 4),
        (std::vector<int>{cal_percent_to_byte(out[2]), cal_percent_to_byte(out[1]), cal_percent_to_byte(out[0]), 0}));

    // Version 1 holds no parameters: its grid stays as it is.
    const std::string grid_bytes = pattern_grid();
    CCalibrationFile v1;
    // Applying is requested here as well, but the reader must not limit the grid with parameters
    // the file did not supply.
    ASSERT_EQ(read(cal_bytes(1, grid_bytes, pattern_curves()), v1, 1), 1U);
    EXPECT_EQ(v1.IsInkLimitApplied(), 0);
    EXPECT_EQ(std::memcmp(v1.Grid(), grid_bytes.data(), grid_bytes.size()), 0);
}

TEST_F(Cal_files, Version6CurvesAreMadeToSpanTheUnitRange)
{
    const std::string children =
        "<grad1>0.3, 0.7</grad1><grad2>0.1, 0.2, 0.5, 0.6, 1.0, 0.9</grad2>"
        "<grad3></grad3><grad4>0.0, 0.1, 0.8, 0.6</grad4><grad5>0.2, 0.3, 1.0, 1.0</grad5>";
    CCalibrationFile cal;
    ASSERT_EQ(read(v6_file(v6_xml("channels=\"5\"", children, 5)), cal), 1U);
    EXPECT_EQ(cal.GetChannelCount(), 5);
    // The single knot at 0.3 does not survive as such: the curve starts at (0, 0), and the knot's
    // value 0.7 is taken as the value at 1.
    EXPECT_TRUE(knots_near(*cal.GetChannelCurve(0), {{0.0F, 0.0F}, {1.0F, 0.7F}}));
    // The first knot lies after 0, so (0, 0) is put in front; the last one already lies at 1 and
    // stays.
    EXPECT_TRUE(knots_near(*cal.GetChannelCurve(1), {{0.0F, 0.0F}, {0.1F, 0.2F}, {0.5F, 0.6F}, {1.0F, 0.9F}}));
    // An element without text stands for the identity and is not an error.
    EXPECT_TRUE(cal.GetChannelCurve(2)->is_identity());
    // This curve starts at 0 but ends at 0.8, so its last value, 0.6, is carried on to 1.
    EXPECT_TRUE(knots_near(*cal.GetChannelCurve(3), {{0.0F, 0.1F}, {0.8F, 0.6F}, {1.0F, 0.6F}}));
    EXPECT_TRUE(knots_near(*cal.GetChannelCurve(4), {{0.0F, 0.0F}, {0.2F, 0.3F}, {1.0F, 1.0F}}));
    EXPECT_EQ(cal.NClrInkLimit().GetChannelCount(), 5);
}

TEST_F(Cal_files, Version6FourChannelCurvesAndInkLimit)
{
    // grad1 .. grad4 hold output curves 2, 1, 0, 3; a text of fewer words leaves the identity after them.
    std::string children;
    for (int g = 1; g <= 4; ++g) {
        std::string words_text = " ";
        // Only grad3 is cut short, with ten words instead of 256.
        const int count = g == 3 ? 10 : 256;
        for (int j = 0; j < count; ++j) {
            char hex[8];
            // Each word has four hexadecimal digits, and adding g makes the four curves differ.
            // The buffer of 8 has room for the digits, the space and the terminating zero.
            std::snprintf(hex, sizeof hex, "%04x ", (255 - j + g) & 0xFF);
            words_text += hex;
        }
        children += "<grad" + std::to_string(g) + " format=\"byte\">" + words_text + "</grad" + std::to_string(g) + ">";
    }
    children += "<inklimit>250 150 </inklimit>";
    CCalibrationFile cal;
    // The file says four channels, and reading must replace the 7 set here.
    cal.SetChannelCount(7);
    ASSERT_EQ(read(v6_file(v6_xml("channels=\"4\"", children, 0)), cal), 1U);
    EXPECT_EQ(cal.GetChannelCount(), 4);
    EXPECT_EQ(cal.GetOutputCurve(2)[0], 0);  // grad1: (255 + 1) & 0xFF
    // Word 5 of grad2 is 255 - 5 + 2 = 252. It sits in output curve 1 because magenta has the same
    // place in both orders.
    EXPECT_EQ(cal.GetOutputCurve(1)[5], 252);
    EXPECT_EQ(cal.GetOutputCurve(0)[9], 249);  // grad3, from its text
    EXPECT_EQ(cal.GetOutputCurve(0)[10], 10);  // grad3, the identity after it
    EXPECT_EQ(cal.GetOutputCurve(0)[255], 255);
    // The last word of grad4 is 255 - 255 + 4 = 4, and black also keeps its place.
    EXPECT_EQ(cal.GetOutputCurve(3)[255], 4);
    const float* p = cal.GetInkLimitParameters();
    EXPECT_EQ(p[0], 250.0F);
    EXPECT_EQ(p[1], 150.0F);
    EXPECT_EQ(p[2], 300.0F);  // not given: kept
}

TEST_F(Cal_files, HostileFiles)
{
    const std::string grid = pattern_grid();
    // A complete version-5 tail without extra curves. The cases below either damage one part of it
    // or append a mask and knot records to it.
    const std::string v5_tail = pattern_curves() + float_words(numbered(48)) + words({0});
    // A valid record of two knots: the count and four coordinates take 20 bytes, and zeros fill it
    // up to the fixed record size.
    const std::string good_curve = words({2, 0.0F, 0.0F, 1.0F, 1.0F}) + std::string(cal_knot_record_bytes - 20, '\0');
    const std::string xml = v6_xml("channels=\"2\"", "<grad1>0, 0, 1, 1</grad1><grad2>0, 0, 1, 1</grad2>", 2);
    std::vector<float> nan_params = numbered(48);
    // Parameter 20 lies past the 16 that versions 3 and 4 store, so the check for numbers has to
    // cover the later ones too.
    nan_params[20] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
        Cond_value status;
    };
    // The expected status tells how far the reader came. A block that breaks off in the middle,
    // such as a grid of 1000 bytes, gives rms_rer, while a file that ends exactly where the curves
    // should start gives rms_eof. Values that are present but out of range give zazo_errreafil,
    // and text that does not parse as XML gives 0.
    const Case cases[] = {
        {"another magic", "AuCL" + cal_bytes(5, grid, v5_tail).substr(4), zazo_errreafil},
        {"version 0", cal_bytes(0, grid, v5_tail), zazo_errreafil},
        {"version 7", cal_bytes(7, grid, v5_tail), zazo_errreafil},
        {"no version", "AuCl\x05", zazo_errreafil},
        {"a short grid", cal_bytes(5, grid.substr(0, 1000), ""), rms_rer},
        {"no curves", cal_bytes(5, grid, ""), rms_eof},
        {"parameters that are no numbers", cal_bytes(5, grid, pattern_curves() + float_words(nan_params) + words({0})),
         zazo_errreafil},
        {"XML length 0", cal_bytes(6, grid, words({0}) + xml), zazo_errreafil},
        {"XML length negative", cal_bytes(6, grid, words({-5}) + xml), zazo_errreafil},
        {"XML length past the end", cal_bytes(6, grid, words({static_cast<std::int32_t>(xml.size()) + 1}) + xml),
         zazo_errreafil},
        {"XML length of 2 GiB", cal_bytes(6, grid, words({0x7FFFFFFF}) + xml), zazo_errreafil},
        {"not XML", v6_file("AuCl channels=2"), 0},
        {"no channels", v6_file(v6_xml("", "<grad1>0, 0</grad1>", 1)), zazo_errreafil},
        {"channels 0", v6_file(v6_xml("channels=\"0\"", "", 0)), zazo_errreafil},
        {"channels 38", v6_file(v6_xml("channels=\"38\"", "", 0)), zazo_errreafil},
        {"channels not a number", v6_file(v6_xml("channels=\"six\"", "", 0)), zazo_errreafil},
        {"a channel element missing", v6_file(v6_xml("channels=\"3\"", "<grad1>0, 0</grad1><grad3>0, 0</grad3>", 3)),
         rms_rer},
        {"four channels, an ink limit that is no number",
         v6_file(v6_xml("channels=\"4\"", "<grad1/><grad2/><grad3/><grad4/><inklimit>300 nan</inklimit>", 0)),
         zazo_errreafil},
        {"an n-colour ink limit missing", v6_file(v6_xml("channels=\"2\"", "<grad1/><grad2/>", 0)), rms_rer},
        {"a knot record of 26 knots", cal_bytes(5, grid, v5_tail + words({1, 26}) + std::string(200, '\0')),
         zazo_errreafil},
        {"a knot record of -1 knots", cal_bytes(5, grid, v5_tail + words({4, -1}) + std::string(200, '\0')),
         zazo_errreafil},
        {"a knot record cut short", cal_bytes(5, grid, v5_tail + words({3}) + good_curve + good_curve.substr(0, 100)),
         rms_rer},
    };
    for (const Case& c : cases) {
        CCalibrationFile cal;
        cal.SetExtraCurve4(curve_of({{0.0F, 0.5F}, {1.0F, 0.5F}}));
        EXPECT_EQ(read(c.bytes, cal, 1), c.status) << c.name;
        // The object takes the file's name only when the read succeeds, so a failed read must not
        // look like a loaded calibration.
        EXPECT_TRUE(dsc_is_empty_w(&cal.GetFileName())) << c.name;
    }
    // A knot record that cannot be read leaves its extra curve the identity.
    CCalibrationFile cal;
    // The mask 4 announces extra curve 4, and the count of 26 is one more than a record can hold.
    EXPECT_EQ(read(cal_bytes(5, grid, v5_tail + words({4, 26}) + std::string(200, '\0')), cal), zazo_errreafil);
    EXPECT_TRUE(cal.GetExtraCurve(cal_extra_curve4)->is_identity());
    const String_desc missing = files_.name("missing.cal");
    EXPECT_FALSE(cond_ok(cal.Read(&missing, 0)));
}

TEST_F(Cal_files, WritingRefusesChannelCountsTheFileCannotHold)
{
    CCalibrationFile cal;
    const String_desc name = files_.name("wide.cal");
    // 0 and a negative count lie below the range, and 38 is one more than the 37 channel curves a
    // calibration can have.
    for (const std::int32_t count : {0, 38, -2}) {
        cal.SetChannelCount(count);
        EXPECT_EQ(cal.Write(&name), zazo_paramerr) << count;
    }
    // The count is checked before anything is created, so a refusal leaves no empty or partial
    // file.
    EXPECT_FALSE(files_.exists("wide.cal"));
    // A curve the text form cannot hold would come back as something else.
    cal.SetChannelCount(2);
    Knot_curve many;
    many.round_x = 0;
    // 300 knots make a text that is too long for the grad element. Writing must report this and
    // not cut the curve short.
    for (int k = 0; k < 300; ++k) {
        many.add_knot(static_cast<float>(k) / 300.0F, 0.5F);
    }
    cal.GetChannelCurve(0)->assign(many);
    // The second curve is reset to a known state, so the first one alone is the reason for the
    // refusal.
    cal.GetChannelCurve(1)->reset();
    EXPECT_EQ(cal.Write(&name), zazo_dtblimout);
    EXPECT_FALSE(files_.exists("wide.cal"));
}

TEST_F(Cal_files, SamplingExtraCurves)
{
    CCalibrationFile cal;
    cal.SetExtraCurve1(curve_of({{0.0F, 0.0F}, {1.0F, 0.5F}}));
    const String_desc name = files_.name("extra.cal");
    ASSERT_EQ(cal.Write(&name), 1U);

    CCalibrationFile other;
    std::array<std::uint8_t, 256> bytes{};
    std::array<std::uint16_t, 256> words16{};
    // The maximum given also selects the element type: 255 goes with a byte buffer, 65535 and 4095
    // go with 16-bit words.
    ASSERT_EQ(other.SampleExtraCurve(&name, cal_extra_curve1, bytes.data(), 255, 1.0F), 1U);  // reads the file
    EXPECT_EQ(text_test::str_w(other.GetFileName()), text_test::str_w(name));
    EXPECT_EQ(bytes[255], 128);  // 127.5
    EXPECT_EQ(bytes[0], 0);
    // Without a name nothing is read again; the curve comes from the file loaded by the call
    // before. Half of 65535 is 32767.5, rounded up to 32768.
    ASSERT_EQ(other.SampleExtraCurve(nullptr, cal_extra_curve1, words16.data(), 65535, 1.0F), 1U);
    EXPECT_EQ(words16[255], 32768);
    // A value not in the mask: the identity, and 0.
    EXPECT_EQ(other.SampleExtraCurve(nullptr, cal_extra_curve2, bytes.data(), 255, 0.5F), 0U);
    // The last argument scales the identity here, so index 255 gives 127.5 and rounds to 128.
    EXPECT_EQ(bytes[255], 128);  // round(255 × 0.5)
    EXPECT_EQ(bytes[100], 50);
    EXPECT_EQ(other.SampleExtraCurve(nullptr, cal_extra_curve4, words16.data(), 4095, 1.0F), 0U);
    EXPECT_EQ(words16[255], 4095);
    // 51 / 255 is 0.2, and 0.2 × 4095 = 819.
    EXPECT_EQ(words16[51], 819);
    const String_desc missing = files_.name("missing.cal");
    EXPECT_FALSE(cond_ok(other.SampleExtraCurve(&missing, cal_extra_curve1, bytes.data(), 255, 1.0F)));
    // The buffer held 100 at this index from the call with 0.5. The 200 shows that a failed read
    // still fills the buffer, with the unscaled identity, so the caller finds defined values
    // beside the error.
    EXPECT_EQ(bytes[200], 200);
}

TEST_F(Cal_files, LoadingGradations)
{
    const calib_test::Named_files& files = files_;
    // An empty name: the identity curves.
    CCalibrationFile cal;
    // One byte is changed so that the object is no identity before the call; otherwise a load that
    // did nothing would pass.
    cal.GetOutputCurve(1)[7] = 0;
    const String_desc empty(dsc_type_w);
    EXPECT_TRUE(cal.LoadGradation(&empty));
    EXPECT_TRUE(cal.IsIdentity());

    // Four channels: the gradation's bytes, its record order turned into pixel order.
    const std::array<Knot_curve, 4> grad = {curve_of({{0.0F, 0.0F}, {1.0F, 0.2F}}), identity(), identity(),
                                            curve_of({{0.0F, 0.1F}, {1.0F, 1.0F}})};
    const String_desc grad_name = files.name("job.grd");
    ASSERT_EQ(grad_write(&grad_name, grad.data(), nullptr, 4), 1U);
    std::array<std::uint8_t, 1024> table{};
    // The gradation is also read directly into a table, which serves as the reference for the
    // bytes that LoadGradation must place.
    ASSERT_EQ(f_sr_grad_read(&grad_name, table.data(), 0.0F), 1U);
    ASSERT_TRUE(cal.LoadGradation(&grad_name));
    // Yellow is curve 0 of the table and output curve 2 of the calibration; cyan goes the other
    // way, and black stays at 3.
    EXPECT_EQ(std::memcmp(cal.GetOutputCurve(2), table.data(), 256), 0);
    EXPECT_EQ(std::memcmp(cal.GetOutputCurve(0), table.data() + 512, 256), 0);
    EXPECT_EQ(std::memcmp(cal.GetOutputCurve(3), table.data() + 768, 256), 0);
    const String_desc missing = files.name("missing.grd");
    EXPECT_FALSE(cal.LoadGradation(&missing));

    // n channels: the channel curves of a calibration file, its kind in any case.
    CCalibrationFile six;
    six.SetChannelCount(6);
    std::array<Knot_curve, 6> curves;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // The end values 0.5, 0.55, 0.6 and so on differ by channel, so the 0.6 found below
        // identifies curve 2.
        curves[i] = curve_of({{0.0F, 0.0F}, {1.0F, 0.5F + 0.05F * static_cast<float>(i)}});
    }
    ASSERT_TRUE(six.SetCurves(curves.data()));
    CNClrInkLimit nclr;
    ASSERT_EQ(nclr.FillFromSimple(6, nullptr), 1U);
    ASSERT_EQ(six.SetNClrInkLimit(nclr), 1U);
    const String_desc six_name = files.name("SIX.CAL");
    ASSERT_EQ(six.Write(&six_name), 1U);
    CCalibrationFile three;
    three.SetChannelCount(3);
    ASSERT_TRUE(three.LoadGradation(&six_name));
    EXPECT_TRUE(knots_near(*three.GetChannelCurve(2), {{0.0F, 0.0F}, {1.0F, 0.6F}}));
    // The file has six curves but the object three channels. The fourth curve is not taken over
    // and stays without knots.
    EXPECT_EQ(three.GetChannelCurve(3)->count(), 0);

    // n channels from a gradation file: its density limits shape the curves.
    const std::array<CDensityLimit, 4> limits = [] {
        std::array<CDensityLimit, 4> l;
        // Only magenta gets a density limit. The other three keep their default state, and for
        // yellow the curve must come through unchanged.
        l[1].Set(0, 0.0F, 0.5F);
        return l;
    }();
    ASSERT_EQ(grad_write(&grad_name, grad.data(), limits.data(), 4), 1U);
    ASSERT_TRUE(three.LoadGradation(&grad_name));
    EXPECT_TRUE(knots_near(*three.GetChannelCurve(0), {{0.0F, 0.0F}, {1.0F, 0.2F}}));
    // The curve itself is the identity, so its two knots after loading are the limit applied to 0
    // and to 1.
    EXPECT_TRUE(knots_near(*three.GetChannelCurve(1), {{0.0F, limits[1].Apply(0.0F)}, {1.0F, limits[1].Apply(1.0F)}}));
}

TEST_F(Cal_files, TheGridAsAGrid4dInPercentAndRecordOrder)
{
    CCalibrationFile cal;
    Grid_4d grid;
    // -1 is neither of the two flags, so the 0 below proves that the load wrote it.
    std::int32_t flag = -1;
    ASSERT_EQ(cal.LoadGrid(&grid, &flag), 1U);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(grid.n(), 16);
    // Uniform spacing is expressed by having no axes at all; with flag 1 the grid carries its
    // positions, as checked further down.
    EXPECT_EQ(grid.axes(), nullptr);
    // The indices of the grid are yellow 3, magenta 5, cyan 7, black 15. Each value is 17 × index
    // in bytes, divided by 2.55.
    const float* node = grid.node_ptr(3, 5, 7, 15);
    EXPECT_FLOAT_EQ(node[0], 51.0F / 2.55F);
    EXPECT_FLOAT_EQ(node[2], 119.0F / 2.55F);
    EXPECT_FLOAT_EQ(node[3], 100.0F);

    // The yellow axis and value of the grid are byte 2 of the entries and their third index.
    grid.node_ptr(15, 0, 0, 0)[0] = 50.0F;
    ASSERT_EQ(cal.StoreGrid(grid, 16, 1), 1U);
    // Yellow 15 with the other indices 0 is the third index of the entry, hence 15 × 16 entries
    // from the start.
    const std::uint8_t* entry = cal.Grid() + 4 * ((0 * 16 + 0) * 16 + 15) * 16;
    EXPECT_EQ(entry[2], 127);  // int(50 × 2.55 + 0.5): the product lies just below 127.5
    EXPECT_EQ(cal.GetAxisFlag(), 1);
    // The bytes are kept to show that loading to percentages and storing again changes none of
    // them, so repeated editing does not make the grid drift.
    std::array<std::uint8_t, cal_grid_bytes> before{};
    std::memcpy(before.data(), cal.Grid(), before.size());
    ASSERT_EQ(cal.LoadGrid(&grid, &flag), 1U);
    EXPECT_EQ(flag, 1);
    ASSERT_NE(grid.axes(), nullptr);
    // Position 5 is 30 %, which rounds to byte 77. The axis is derived from that byte, so it is 77
    // / 2.55 and not exactly 30.
    EXPECT_FLOAT_EQ(grid.axes()[5], 77.0F / 2.55F);
    ASSERT_EQ(cal.StoreGrid(grid, 16, 1), 1U);
    EXPECT_EQ(std::memcmp(before.data(), cal.Grid(), before.size()), 0);

    // The block holds 16⁴ entries and no other number.
    Grid_4d small;
    ASSERT_EQ(small.set_size(15), 1);
    // Both the grid's own size and the size passed must be 16; each of the three calls breaks at
    // least one of these conditions.
    EXPECT_EQ(cal.StoreGrid(small, 15, 0), zazo_paramerr);
    EXPECT_EQ(cal.StoreGrid(grid, 15, 0), zazo_paramerr);
    EXPECT_EQ(cal.StoreGrid(small, 16, 0), zazo_paramerr);
    // The refused calls asked for flag 0. The flag is still 1, so a refusal changes nothing in the
    // object.
    EXPECT_EQ(cal.GetAxisFlag(), 1);
}

TEST_F(Cal_files, SettingTheInkLimitScalesNodesThroughTheOutputCurves)
{
    CCalibrationFile cal;
    // Cyan's output curve puts no ink down: a cyan node counts nothing toward the total.
    std::memset(cal.GetOutputCurve(0), 0, 256);
    std::vector<float> params(48, 0.0F);
    params[0] = 50.0F;
    ASSERT_EQ(cal.SetInkLimit(params.data(), nullptr, 1), 1U);
    const std::uint8_t* grid = cal.Grid();
    // Indices in pixel order, cyan slowest. Byte 0 of an entry is cyan and byte 2 is yellow.
    auto entry = [grid](int c, int m, int y, int k) { return grid + 4 * (((c * 16 + m) * 16 + y) * 16 + k); };
    // Full cyan would exceed 50 %, but after its output curve it counts 0, so the node keeps 255.
    EXPECT_EQ(entry(15, 0, 0, 0)[0], 255);
    const std::uint8_t* yellow = entry(0, 0, 15, 0);
    // Yellow counts in full: 100 % is brought down to 50 %, which is 127.5 in bytes. The tolerance
    // takes either rounding.
    EXPECT_NEAR(yellow[2], 128, 1);
    EXPECT_EQ(entry(2, 0, 0, 0)[0], 34);
    EXPECT_EQ(entry(0, 0, 5, 0)[2], 85);  // 33 % stays within 50 %

    // Without applying, the parameters are stored.
    params[0] = 280.0F;
    ASSERT_EQ(cal.SetInkLimit(params.data(), nullptr, 0), 1U);
    EXPECT_EQ(cal.GetInkLimitParameters()[0], 280.0F);
    // With four channels the parameters are required, even when nothing is to be applied.
    EXPECT_EQ(cal.SetInkLimit(nullptr, nullptr, 0), zazo_paramerr);
    params[0] = std::numeric_limits<float>::infinity();
    // An infinite limit is refused before it can be used to scale the nodes.
    EXPECT_EQ(cal.SetInkLimit(params.data(), nullptr, 1), zazo_paramerr);

    // n colours take the n-colour limit and nothing else.
    cal.SetChannelCount(5);
    EXPECT_EQ(cal.SetInkLimit(params.data(), nullptr, 1), zazo_paramerr);
    CNClrInkLimit nclr;
    ASSERT_EQ(nclr.FillFromSimple(5, nullptr), 1U);
    // Here the four-channel parameters may be null, because the n-colour limit takes their place.
    ASSERT_EQ(cal.SetInkLimit(nullptr, &nclr, 0), 1U);
    EXPECT_EQ(cal.NClrInkLimit().GetChannelCount(), 5);
}

TEST(CalibrationConversions, PercentBytesAndAxisPositions)
{
    // This conversion rounds by adding 0.5 but does not confine the result to a byte: 200 % gives
    // 510, and -10 % gives -25.5 + 0.5 = -25. A huge input stops at a fixed value, and a NaN gives
    // 0.
    const std::pair<float, std::int32_t> plain[] = {
        {0.0F, 0},     {50.0F, 128},      {100.0F, 255},
        {0.19F, 0},    {0.2F, 1},         {-10.0F, -25},
        {200.0F, 510}, {1e30F, 21474836}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [p, b] : plain) {
        EXPECT_EQ(cal_percent_to_byte(p), b) << p;
    }
    // The clamped form stays within 0 to 255. It gives 127 for 50 %, where the plain form gives
    // 128, so the two cannot be exchanged without changing stored grids.
    const std::pair<float, std::int32_t> clamped[] = {{0.0F, 0},     {50.0F, 127},
                                                      {100.0F, 255}, {-10.0F, 0},
                                                      {150.0F, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [p, b] : clamped) {
        EXPECT_EQ(cal_percent_to_byte_clamped(p), b) << p;
    }
    // The non-uniform positions are whole percentages × 2.55, rounded half up.
    const int percent[16] = {0, 5, 10, 15, 20, 30, 40, 45, 50, 55, 60, 70, 80, 85, 90, 100};
    for (int i = 0; i < 16; ++i) {
        // For example, index 5 is 30 %: (30 × 255 + 50) / 100 = 77 in whole numbers.
        EXPECT_EQ(cal_axis_positions(1)[i], (percent[i] * 255 + 50) / 100) << i;
        EXPECT_EQ(cal_axis_positions(0)[i], 17 * i) << i;
    }
    std::array<std::uint8_t, 256> curve{};
    cal_identity_curve(curve.data());
    EXPECT_EQ(curve[200], 200);
    EXPECT_EQ(cal_grid_size(), 16);
    std::uint8_t block[5000] = {};
    // Curve3 skips 1024 bytes of output curves, a grid of 4 × 5⁴ = 2500 bytes and two curves of
    // 256 bytes. Its position thus depends on the grid size given.
    EXPECT_EQ(CCalibrationFile::Curve3(block, 5), block + 1024 + 2500 + 512);
}

TEST_F(Cal_files, AWriteThatFailsHalfWayKeepsThePreviousFile)
{
    CCalibrationFile cal;
    const String_desc name = files_.name("kept.cal");
    ASSERT_EQ(cal.Write(&name), 1U);
    const std::string saved = files_.read("kept.cal");

    {
        // A disk that fills inside the grid.
        const File_size_limit limit(64 * 1024);
        EXPECT_FALSE(cond_ok(cal.Write(&name)));
    }
    EXPECT_EQ(files_.read("kept.cal"), saved);
    std::vector<std::string> names;
    // The folder must hold nothing but the calibration: a failed write may not leave an unfinished
    // file beside it.
    for (const auto& entry : std::filesystem::directory_iterator(files_.folder().path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"kept.cal"});
}

// Through a link the file it leads to is replaced and the link stays; a file with a second name is
// overwritten in place, both names seeing the new calibration. A write that fails keeps every byte.
TEST_F(Cal_files, WritesThroughLinksAndSecondNamesKeepThePreviousFileOnFailure)
{
    namespace fs = std::filesystem;
    const fs::path folder = files_.folder().path();
    CCalibrationFile cal;
    const String_desc real = files_.name("real.cal");
    ASSERT_EQ(cal.Write(&real), 1U);
    const std::string saved = files_.read("real.cal");
    // The link target is relative to the folder of the link, while the second name is a hard link
    // to the same file contents.
    fs::create_symlink("real.cal", folder / "link.cal");
    fs::create_hard_link(folder / "real.cal", folder / "second name.cal");

    for (const char* through : {"link.cal", "second name.cal"}) {
        // The trace adds the name in use to a failure message, since both rounds run the same
        // checks.
        SCOPED_TRACE(through);
        const String_desc name = files_.name(through);
        {
            const File_size_limit limit(64 * 1024);
            EXPECT_FALSE(cond_ok(cal.Write(&name)));
        }
        // Both names are read after each failure, because the file they share must be intact
        // whichever name was written through.
        EXPECT_EQ(files_.read("real.cal"), saved);
        EXPECT_EQ(files_.read("second name.cal"), saved);
        EXPECT_TRUE(fs::is_symlink(folder / "link.cal"));
    }

    Ink_limit_params limits{};
    // The current parameters are copied and one is changed, so the new file differs from the saved
    // one in a value that can be recognised when it is read back.
    std::copy_n(cal.GetInkLimitParameters(), limits.size(), limits.begin());
    limits[0] = 321.0F;
    cal.SetInkLimitParameters(limits.data());
    const String_desc second = files_.name("second name.cal");
    ASSERT_EQ(cal.Write(&second), 1U);
    // The write went through the second name, and the first name must show the change. A new file
    // put in place of the second name would have separated the two.
    EXPECT_NE(files_.read("real.cal"), saved);
    const String_desc link = files_.name("link.cal");
    CCalibrationFile back;
    // Reading through the symbolic link follows it to real.cal and must find the 321 written under
    // the other name.
    ASSERT_EQ(back.Read(&link, 0), 1U);
    EXPECT_EQ(back.GetInkLimitParameters()[0], 321.0F);
    EXPECT_TRUE(fs::is_symlink(folder / "link.cal"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    // Exactly three may remain, with no file left over from the failed writes.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.cal", "real.cal", "second name.cal"}));
}

}  // namespace

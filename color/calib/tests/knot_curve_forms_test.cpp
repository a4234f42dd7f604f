// The serial forms of a knot curve: the binary block (with swapped and hostile blocks), the "Knot"
// XML elements and the comma-separated text.
#include "color/calib/knot_curve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "color/calib/tests/calib_test_files.h"
#include "tests/support/desc_literals.h"

namespace {

using calib_test::Byte_file;
using calib_test::identity;
using calib_test::knots_of;
using calib_test::Parsed_xml;
using calib_test::words;

TEST(KnotCurveBinary, TheIdentityIsA36ByteBlock)
{
    Byte_buffer buffer;
    ASSERT_EQ(identity().write_binary(buffer), 1U);
    EXPECT_EQ(calib_test::bytes_of(buffer), words({1.0F, 1.0F, 0.04F, 0.01F, 2, 0.0F, 0.0F, 1.0F, 1.0F}));
}

TEST(KnotCurveBinary, ReadsBlocksInFileOrderAndByteReversed)
{
    // File order is kept as it stands: no sorting, no merging of near x.
    const std::vector<std::pair<float, float>> expected = {{0.5F, 0.25F}, {0.2F, 0.125F}, {0.201F, 1.0F}};
    for (const bool reversed : {false, true}) {
        const Byte_file file(words({1.0F, 1.0F, 0.04F, 0.01F, 3, 0.5F, 0.25F, 0.2F, 0.125F, 0.201F, 1.0F}, reversed));
        Knot_curve curve;
        ASSERT_EQ(curve.read_binary(file.get(), reversed ? 1 : 0), 1U) << reversed;
        EXPECT_EQ(knots_of(curve), expected) << reversed;
    }
}

TEST(KnotCurveBinary, ShortAndHostileBlocks)
{
    const std::string header = words({1.0F, 1.0F, 0.04F, 0.01F});
    struct Case {
        const char* name;
        std::string bytes;
        Cond_value status;
        std::int32_t knots;
    };
    const Case cases[] = {
        {"count 0", header + words({0}), 1, 0},
        {"negative count", header + words({-5}), 1, 0},
        {"no count", header, rms_eof, 0},
        {"half a header", header.substr(0, 6), rms_rer, 0},
        {"y missing", header + words({2, 0.0F, 0.0F, 1.0F}), rms_eof, 1},
        {"y cut short", header + words({2, 0.0F, 0.0F, 1.0F}) + "ab", rms_rer, 1},
        // A count no file of this size can back is a failed read, not an allocation of 16 GiB.
        {"huge count", header + words({0x7FFFFFFF, 0.0F, 0.0F}), rms_eof, 1},
    };
    for (const Case& c : cases) {
        const Byte_file file(c.bytes);
        Knot_curve curve;
        curve.reset();
        EXPECT_EQ(curve.read_binary(file.get(), 0), c.status) << c.name;
        EXPECT_EQ(curve.count(), c.knots) << c.name;
    }
}

TEST(KnotCurveXml, WritesKnotElementsAndReadsThemBack)
{
    Knot_curve curve;
    curve.add_knot(0.0F, 0.0F);
    curve.add_knot(0.25F, 0.1234567F);
    curve.add_knot(1.0F, 1.0F);
    Xml_element element;
    ASSERT_EQ(curve.write_xml(&element), 1U);
    ASSERT_EQ(element.child_count(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        const Xml_element& knot = *element.child_at(i);
        EXPECT_EQ(text_test::str_w(knot.name), u"Knot");
        ASSERT_EQ(knot.attribute_count(), 2);
        EXPECT_EQ(text_test::str_w(knot.attribute_names[0]), u"X");
        EXPECT_EQ(text_test::str_w(knot.attribute_names[1]), u"Y");
    }
    EXPECT_EQ(calib_test::attribute(*element.child_at(1), u"X"), u"0.25");
    EXPECT_EQ(calib_test::attribute(*element.child_at(1), u"Y"), u"0.1234567");

    Knot_curve back;
    ASSERT_EQ(back.read_xml(&element), 1);
    EXPECT_EQ(knots_of(back), knots_of(curve));

    Xml_element empty;
    ASSERT_EQ(identity().write_xml(&empty), 1U);
    ASSERT_EQ(back.read_xml(&empty), 1);
    EXPECT_TRUE(back.is_identity());
}

TEST(KnotCurveXml, ReadingStopsAtTheFirstUnusableKnot)
{
    struct Case {
        const char* name;
        const char* xml;
        int result;
        std::int32_t knots;
        bool refused = false;  // a value no float holds was met
    };
    const Case cases[] = {
        {"other names skipped", R"(<C><Knot X="0" Y="0"/><knot X="0.5" Y="0.9"/><Point/><Knot X=" 1 " Y="1"/></C>)", 1,
         2},
        {"X not a number", R"(<C><Knot X="0" Y="0"/><Knot X="abc" Y="1"/><Knot X="1" Y="1"/></C>)", 0, 1},
        {"X with trailing text", R"(<C><Knot X="0.5x" Y="1"/></C>)", 0, 0},
        {"Y missing", R"(<C><Knot X="0" Y="0"/><Knot X="1"/></C>)", 0, 1},
        {"attribute case differs", R"(<C><Knot x="0" y="0"/></C>)", 0, 0},
        {"no children", R"(<C/>)", 1, 0},
        {"X beyond the float range", R"(<C><Knot X="0" Y="0"/><Knot X="1e999" Y="1"/></C>)", 0, 1, true},
        {"Y read as NaN", R"(<C><Knot X="0" Y="nan"/></C>)", 0, 0, true},
        {"Y read as infinity", R"(<C><Knot X="0" Y="-Infinity"/></C>)", 0, 0, true},
        {"hexadecimal, not read", R"(<C><Knot X="0x1" Y="0"/></C>)", 0, 0},
    };
    for (const Case& c : cases) {
        const Parsed_xml xml(c.xml);
        Knot_curve curve;
        curve.reset();
        bool refused = false;
        EXPECT_EQ(curve.read_xml(xml.root(), &refused), c.result) << c.name;
        EXPECT_EQ(curve.count(), c.knots) << c.name;
        EXPECT_EQ(refused, c.refused) << c.name;
    }
}

TEST(KnotCurveText, WritesThreeDecimalsCommaSeparated)
{
    EXPECT_STREQ(identity().to_text(), "0.000, 0.000, 1.000, 1.000");
    EXPECT_STREQ(Knot_curve().to_text(), "");
    Knot_curve exact;
    exact.round_x = 0;
    exact.add_knot(0.12345F, -0.5F);
    EXPECT_STREQ(exact.to_text(), "0.123, -0.500");

    Knot_curve many;
    many.round_x = 0;
    for (int i = 0; i < 256; ++i) {
        many.add_knot(static_cast<float>(i) / 255.0F, 1.0F);
    }
    ASSERT_NE(many.to_text(), nullptr);
    EXPECT_EQ(std::strlen(many.to_text()), 256U * 14U - 2U);
    many.add_knot(2.0F, 1.0F);
    EXPECT_EQ(many.to_text(), nullptr);  // 257 knots

    // Values far outside 0..1 would need more than the buffer: no text rather than an overrun.
    Knot_curve huge;
    huge.round_x = 0;
    for (int i = 0; i < 256; ++i) {
        huge.add_knot(3e38F - static_cast<float>(255 - i) * 1e32F, -3e38F);
    }
    EXPECT_EQ(huge.to_text(), nullptr);
    Knot_curve one_huge;
    one_huge.round_x = 0;
    one_huge.add_knot(3e38F, 1.0F);
    ASSERT_NE(one_huge.to_text(), nullptr);
    EXPECT_EQ(std::string(one_huge.to_text()).substr(0, 4), "3000");
}

TEST(KnotCurveText, ParsesPairsAndDropsATrailingX)
{
    struct Case {
        std::string text;
        std::vector<std::pair<float, float>> knots;
    };
    const Case cases[] = {
        {"", {}},
        {"0.1,0.2,0.3", {{0.1F, 0.2F}}},
        {"0.1, 0.2, 0.3, 0.4", {{0.1F, 0.2F}, {0.3F, 0.4F}}},
        {"0.1,0.2,", {{0.1F, 0.2F}}},
        {"0.5", {}},
        // Whatever follows a number up to the comma is ignored; a field without one reads 0.
        {"  0.25 x, 0.75", {{0.25F, 0.75F}}},
        {"a,0.5", {{0.0F, 0.5F}}},
        // File order is kept as it stands.
        {"0.9,0.1,0.2,0.3", {{0.9F, 0.1F}, {0.2F, 0.3F}}},
    };
    for (const Case& c : cases) {
        Knot_curve curve;
        curve.reset();
        const String_desc text = text_test::view_n(c.text);
        ASSERT_EQ(curve.parse_text(&text), 1U) << c.text;
        EXPECT_EQ(knots_of(curve), c.knots) << c.text;
    }
}

TEST(KnotCurveText, ValuesNoFloatHoldsAreRefused)
{
    // A knot value beyond the float range or read as infinity or NaN is refused with the curve left as
    // it was; a trailing x, which is dropped, is not read as a value. Numbers too small for a float
    // read 0, and hexadecimal numbers are not read (their leading 0 is).
    for (const std::string text :
         {"0, 1e999", "1e39, 0.5", "0, 0, 0.5, nan", "inf, 1", "0.5, -Infinity, 1, 1", "0, -3.5e38"}) {
        Knot_curve curve;
        curve.reset();
        const String_desc view = text_test::view_n(text);
        EXPECT_EQ(curve.parse_text(&view), zazo_illcnf) << text;
        EXPECT_TRUE(curve.is_identity()) << text;
    }
    const std::pair<std::string, std::vector<std::pair<float, float>>> kept[] = {
        {"0.5, 0.5, inf", {{0.5F, 0.5F}}},
        {"1e-50, +1", {{0.0F, 1.0F}}},
        {"0x10, 1", {{0.0F, 1.0F}}},
    };
    for (const auto& [text, knots] : kept) {
        Knot_curve curve;
        const String_desc view = text_test::view_n(text);
        ASSERT_EQ(curve.parse_text(&view), 1U) << text;
        EXPECT_EQ(knots_of(curve), knots) << text;
    }
}

TEST(KnotCurveText, TwoHundredFiftySixPairsAreTheLimit)
{
    std::string text;
    for (int i = 0; i < 256; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i) + ", 0.5";
    }
    Knot_curve curve;
    const String_desc limit = text_test::view_n(text);
    ASSERT_EQ(curve.parse_text(&limit), 1U);
    EXPECT_EQ(curve.count(), 256);

    // A separator after the 256th pair: refused, and the curve is left as it was.
    curve.reset();
    const std::string over = text + ",";
    const String_desc too_many = text_test::view_n(over);
    EXPECT_EQ(curve.parse_text(&too_many), zazo_dtblimout);
    EXPECT_TRUE(curve.is_identity());

    // The text form reads back what it wrote.
    Knot_curve back;
    const String_desc written = text_test::view_n(identity().to_text());
    ASSERT_EQ(back.parse_text(&written), 1U);
    EXPECT_TRUE(back.is_identity());
}

}  // namespace

#include "color/values/color_value_text_parse.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "color/values/values_services.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/fao_scan.h"
#include "tests/support/desc_literals.h"

namespace {

constexpr float flt_max = std::numeric_limits<float>::max();

using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

struct Letters {
    int result = -1;
    std::vector<float> values;
    std::uint32_t t_mask = 0xDEAD;
    std::uint32_t star_mask = 0xDEAD;
    std::string rest = "(untouched)";
};

// Runs the 8-bit scanner and its 16-bit twin over the same ASCII text and checks that they agree.
Letters scan(std::string_view keys, std::string_view text, bool want_rest)
{
    Letters r;
    r.values.assign(keys.size(), 9.0F);
    String_desc rest = view_n("(untouched)");
    const String_desc t = view_n(text);
    r.result = cval_scan_letters8(keys, &t, r.values, want_rest ? &rest : nullptr, &r.t_mask, &r.star_mask);
    r.rest = str_n(rest);

    Letters w;
    w.values.assign(keys.size(), 9.0F);
    const std::u16string text_w(text.begin(), text.end());
    const std::u16string untouched = u"(untouched)";
    String_desc rest_w = view_w(untouched);
    const String_desc tw = view_w(text_w);
    w.result = cval_scan_letters16(keys, &tw, w.values, want_rest ? &rest_w : nullptr, &w.t_mask, &w.star_mask);
    const std::u16string wide_rest = str_w(rest_w);
    EXPECT_EQ(w.result, r.result) << text;
    EXPECT_EQ(w.values, r.values) << text;
    EXPECT_EQ(w.t_mask, r.t_mask) << text;
    EXPECT_EQ(w.star_mask, r.star_mask) << text;
    EXPECT_EQ(std::string(wide_rest.begin(), wide_rest.end()), r.rest) << text;
    return r;
}

struct Scanner_case {
    const char* keys;
    const char* text;
    bool want_rest;
    int result;
    std::vector<float> values;  // in key order
    std::string rest = "(untouched)";
    std::uint32_t t_mask = 0;
    std::uint32_t star_mask = 0;
};

TEST(ColorValueTextParse, LetterNumberScanner)
{
    const std::vector<Scanner_case> cases = {
        // Values as written, any order, either case; channels without a number are 0.
        {"YMCK", "C255M0Y0K0", false, 1, {0, 0, 255, 0}},
        {"YMCK", "k100", false, 1, {0, 0, 0, 100}},
        {"YMCK", "m20c10", false, 1, {0, 20, 10, 0}},
        {"LAB", "L50.A-20.25B0.", false, 1, {50, -20.25F, 0}},
        {"HSB", "H120.S50.5B100.", false, 1, {120, 50.5F, 100}},
        {"RGB", "R255B10", false, 1, {255, 0, 10}},
        {"YMCK", "C.5", false, 1, {0, 0, 0.5F, 0}},
        {"YMCK", "C--5", false, 1, {0, 0, 5, 0}},
        {"YMCK", "C-.5", false, 1, {0, 0, -0.5F, 0}},
        // A number no float holds is malformed; one that rounds to the largest float reads as that float.
        {"YMCK", "C1234567890123456789012345678901234567890", false, 0, {0, 0, 0, 0}},
        {"YMCK", "M1C-1234567890123456789012345678901234567890", true, 0, {0, 0, 0, 0}},
        {"YMCK", "C340282357000000000000000000000000000000", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C340282356000000000000000000000000000000", false, 1, {0, 0, flt_max, 0}},
        {"YMCK", "C-340282346638528859811704183484516925440.5", false, 1, {0, 0, -flt_max, 0}},
        // Markers: "*" and "T" leave the slot 0 and set its bit; they need a bare letter before them.
        {"YMCK", "C*M255", false, 1, {0, 255, 0, 0}, "(untouched)", 0, 1U << 2},
        {"YMCK", "K12YtM3", false, 1, {0, 3, 0, 12}, "(untouched)", 1U << 0, 0},
        {"YMCK", "C*", false, 0, {0, 0, 0, 0}},
        {"YMCK", "CT", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C5*", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C-*", false, 0, {0, 0, 0, 0}},
        {"YMCK", "*", false, 0, {0, 0, 0, 0}},
        // Malformed: empty, a number without a letter, a letter twice, a letter without a number.
        {"YMCK", "", true, 0, {0, 0, 0, 0}},
        {"YMCK", "5", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C5c6", false, 0, {0, 0, 0, 0}},
        {"YMCK", "CM5", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C5M", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C1.2.3", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C5-", false, 0, {0, 0, 0, 0}},
        {"YMCK", "-C5", false, 0, {0, 0, 0, 0}},
        // "+", blanks and tabs stop the scan with or without a rest.
        {"YMCK", "C5+M3", false, 1, {0, 0, 5, 0}},
        {"YMCK", "C5+M3", true, 1, {0, 0, 5, 0}, "+M3"},
        {"YMCK", "C5\tM3", true, 1, {0, 0, 5, 0}, "\tM3"},
        {"YMCK", "C5 ", false, 1, {0, 0, 5, 0}},
        {"YMCK", "C+", true, 0, {0, 0, 0, 0}},
        // Any other character stops the scan only when the caller takes the rest.
        {"YMCK", "C5X9", false, 0, {0, 0, 0, 0}},
        {"YMCK", "C5X9", true, 1, {0, 0, 5, 0}, "X9"},
        {"YMCK", "C5,", true, 1, {0, 0, 5, 0}, ","},
        {"YMCK", "C5", true, 1, {0, 0, 5, 0}, ""},
        // The Lab key reads what RGB wrote when red and green were 0.
        {"LAB", "B50", false, 1, {0, 0, 50}},
    };
    for (const Scanner_case& c : cases) {
        const Letters r = scan(c.keys, c.text, c.want_rest);
        EXPECT_EQ(r.result, c.result) << c.keys << " " << c.text;
        EXPECT_EQ(r.values, c.values) << c.keys << " " << c.text;
        EXPECT_EQ(r.rest, c.rest) << c.keys << " " << c.text;
        EXPECT_EQ(r.t_mask, c.t_mask) << c.keys << " " << c.text;
        EXPECT_EQ(r.star_mask, c.star_mask) << c.keys << " " << c.text;
    }
}

TEST(ColorValueTextParse, OtherCharactersAndDescriptors)
{
    // A byte outside ASCII is never a key letter, whatever its upper-case form; the rest keeps the bytes.
    std::array<float, 4> ymck{};
    String_desc rest;
    const String_desc accented = view_n("C5\xE9");
    EXPECT_EQ(cval_parse_ymck8(ymck, &accented, nullptr), 0);
    EXPECT_EQ(cval_parse_ymck8(ymck, &accented, &rest), 1);
    EXPECT_EQ(str_n(rest), "\xE9");
    const std::u16string wide = u"Y7\u0143";
    const String_desc wide_text = view_w(wide);
    String_desc rest_w(dsc_type_w);
    EXPECT_EQ(cval_parse_ymck16(ymck, &wide_text, &rest_w), 1);
    EXPECT_EQ(ymck[0], 7.0F);
    EXPECT_EQ(str_w(rest_w), u"\u0143");

    // The rest may be the text itself.
    String_desc self;
    String_desc source = view_n("M40 tail");
    dsc_assign_n(&self, &source);
    EXPECT_EQ(cval_parse_ymck8(ymck, &self, &self), 1);
    EXPECT_EQ(str_n(self), " tail");

    // A text of the other width, or none, reads nothing.
    EXPECT_EQ(cval_parse_ymck16(ymck, &accented, nullptr), 0);
    EXPECT_EQ(cval_parse_ymck8(ymck, nullptr, nullptr), 0);
    // Key words the scanner cannot take.
    std::array<float, 2> two{};
    const String_desc text = view_n("R1");
    EXPECT_EQ(cval_scan_letters8("RGB", &text, two), 0);
    EXPECT_EQ(cval_scan_letters8("", &text, two), 0);

    // The three-channel readers, 16-bit.
    std::array<float, 3> triple{};
    const std::u16string lab = u"L50.A-20.25B0.";
    const String_desc lab_text = view_w(lab);
    EXPECT_EQ(cval_parse_lab16(triple, &lab_text), 1);
    EXPECT_EQ(triple, (std::array<float, 3>{50, -20.25F, 0}));
    EXPECT_EQ(cval_parse_hsb16(triple, &lab_text), 0);
    EXPECT_EQ(cval_parse_rgb16(triple, &lab_text), 0);
}

// ---- The reverse formatter's "!C" through the registered parser, against the formatter's "!C".

class FormatterColor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(values_register_services()); }
    void TearDown() override { fao_register_color_parsers(nullptr); }
};

TEST_F(FormatterColor, PrintedColoursReadBack)
{
    struct Round {
        std::array<float, 4> printed;  // Y, M, C, K
        const char* text;
        std::array<float, 4> read;
    };
    const std::vector<Round> cases = {
        {{50.4F, 0, 100, 0}, "C100Y50", {50, 0, 100, 0}},
        {{0, 0, 99.5F, 0}, "C100", {0, 0, 100, 0}},
        {{0, 0, 0, 0}, "K0", {0, 0, 0, 0}},
        {{1, 2, 3, 4}, "C3M2Y1K4", {1, 2, 3, 4}},
    };
    for (const Round& c : cases) {
        const auto slots = fao_slots(c.printed[0], c.printed[1], c.printed[2], c.printed[3], 7);
        String_desc printed;
        fao_format_list(&printed, "ink !C at !UL%", slots);
        ASSERT_EQ(str_n(printed), std::string("ink ") + c.text + " at 7%");
        std::array<Fao_slot, 5> read{};
        const String_desc pattern = view_n("ink !C at !UL%");
        ASSERT_EQ(fao_scan(&pattern, &printed, read), 5U) << c.text;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(read[i].real(), c.read[i]) << c.text << " channel " << i;
        }
        EXPECT_EQ(read[4].value(), 7U);

        String_desc printed_w(dsc_type_w);
        fao_format_list_w(&printed_w, u"!C", slots);
        std::array<Fao_slot, 4> read_w{};
        const String_desc pattern_w = view_w(u"!C");
        ASSERT_EQ(fao_scan_w(&pattern_w, &printed_w, read_w), 3U);
        EXPECT_EQ(read_w[2].real(), c.read[2]);
    }
}

TEST_F(FormatterColor, MarkersAndFractionsDoNotReadBack)
{
    // "*" and "T" markers and fractions are not among the characters "!C" reads.
    std::array<Fao_slot, 4> read{};
    const String_desc pattern = view_n("!C");
    for (const char* text : {"C*", "KT", "C5.5"}) {
        const String_desc t = view_n(text);
        EXPECT_EQ(fao_scan(&pattern, &t, read), zazo_illcnf) << text;
    }
    // A letter twice in the run.
    const String_desc twice = view_n("C5C6");
    EXPECT_EQ(fao_scan(&pattern, &twice, read), zazo_illcnf);
}

}  // namespace

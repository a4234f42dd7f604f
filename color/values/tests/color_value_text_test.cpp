/*
 * Checks the text forms of a Color_value in both directions and both character widths. Two helpers
 * carry the round trips: parse reads a text with the 8-bit and the 16-bit reader and demands the
 * same outcome, and written does the same with the two writers. The rule behind them is that the
 * text written for a colour reads back and is then written the same again. Further tests cover
 * refused texts, text left behind a colour, chains of parts joined by "+", the display form and
 * the custom colour comments. Channels are percentages in the order yellow, magenta, cyan, black,
 * while process text counts from 0 to 255.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "color/values/color_value_convert.h"
#include "color/values/color_value_format.h"
#include "color/values/color_value_parse.h"
#include "color/values/tests/stand_in_conversions.h"
#include "rtl/text/text_encoding.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

// Formats through both writers and returns the 8-bit text. The wide text is encoded back to narrow
// characters before the comparison, so a difference between the writers fails the calling test
// without stopping it.
std::string written(const Color_value& v)
{
    String_desc out(dsc_type_n);
    cval_format8(&v, &out);
    // The 16-bit writer gives the same characters.
    String_desc wide(dsc_type_w);
    cval_format16(&v, &wide);
    String_desc back(dsc_type_n);
    // The result can be dropped because a failed conversion would show up as unequal texts in the
    // next check.
    static_cast<void>(dsc_init_encode_ansi_n(&back, &wide));
    EXPECT_EQ(str_n(back), str_n(out));
    return str_n(out);
}

// The start values are ones a successful read is not expected to leave: 0xFF in the masks shows
// that a reader never stored them, and "(none)" shows that no rest was written.
struct Parsed {
    int result = 0;
    Color_value value;
    std::uint32_t t_mask = 0xFF;
    std::uint32_t star_mask = 0xFF;
    std::string rest = "(none)";
};

// cval_parse8 and cval_parse16 over the same ASCII text must agree.
Parsed parse(std::string_view text, bool want_rest = false)
{
    Parsed p;
    String_desc rest = text_test::owned_n("(none)");
    const String_desc t = view_n(text);
    // Passing null for the rest is a different request, not just a missing output: the text must
    // then be used up by the colour, or the read fails.
    p.result = cval_parse8(&p.value, &t, &p.t_mask, &p.star_mask, want_rest ? &rest : nullptr);
    p.rest = str_n(rest);

    Color_value wide_value;
    std::u16string wide_text;
    for (const char c : text) {
        // The step through unsigned char keeps bytes above 0x7F from being sign-extended where
        // char is signed: 0xFC has to become 0x00FC, not 0xFFFC.
        wide_text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    const String_desc tw = view_w(wide_text);
    String_desc rest_w(dsc_type_w);
    const int wide_result = cval_parse16(&wide_value, &tw, nullptr, nullptr, want_rest ? &rest_w : nullptr);
    EXPECT_EQ(wide_result, p.result) << text;
    EXPECT_TRUE(cval_equal(&wide_value, &p.value)) << text;
    // The two rests are compared only after a successful read. Each wide unit is cut to one byte,
    // which loses nothing here because the wide text was built from single bytes.
    if (want_rest && p.result == 1) {
        const std::u16string r = str_w(rest_w);
        EXPECT_EQ(std::string(r.begin(), r.end()), p.rest) << text;
    }
    return p;
}

TEST(ColorValueText, WritesAndReadsBackEachForm)
{
    // An empty "written" marks a text that must be refused. Otherwise it is the normal form: zero
    // channels drop out, a missing tint becomes 100 and a missing definition K0. The row with an
    // empty name loses its spot but keeps the tint's effect: half of C255 is 127.5, written as
    // C128. RGB parts are clamped, so G300R-1 gives G255.
    struct Row {
        const char* text;
        const char* written;  // after one read
        std::uint32_t kind;
    } rows[] = {
        {"\"(Gold), %50., M51Y102\"", "\"(Gold), %50., M51Y102\"", cval_kind_spot},
        {"\"Gold\"", "\"(Gold), %100., K0\"", cval_kind_spot},
        {" \"Gold , %25.5 , L50.A-20.B0.\"", "", cval_kind_spot},  // a leading blank is no part
        {"\"Gold , %25.5 , L50.A-20.B0.\"", "\"(Gold), %25.5, L50.A-20.B0.\"", cval_kind_spot},
        {"(Gold),%T,R0B255", "\"(Gold), %T, R0B255\"", cval_kind_spot},
        {"'A(B'", "\"'A(B', %100., K0\"", cval_kind_spot},
        {"\"'It''s (x', %10.\"", "\"'It''s (x', %10., K0\"", cval_kind_spot},
        {"(A(B)C)", "\"(A(B)C), %100., K0\"", cval_kind_spot},
        {"\"(), %50., C255\"", "C128", cval_kind_cmyk},  // an empty name is no spot
        {"(), %T, K94", "", cval_kind_cmyk},             // nor has it a tint marker, which would read as -200%
        {"C255M0Y0K0", "C255", cval_kind_cmyk},
        {"c255 ", "C255", cval_kind_cmyk},
        {"K0", "K0", cval_kind_cmyk},
        {"L50.A-20.25B0.", "L50.A-20.25B0.", cval_kind_lab},
        {"B50", "L0.A0.B50.", cval_kind_lab},  // Lab is tried first
        {"H120.S50.B100.", "H120.S50.B100.", cval_kind_hsb},
        {"X128", "X128.", cval_kind_single},
        {"register50", "REGISTER50.", cval_kind_registration},
        {"REGISTER 50", "REGISTER50.", cval_kind_registration},
        {"Register-5", "REGISTER-5.", cval_kind_registration},  // not clamped
        {"R0B255", "R0B255", cval_kind_rgb},
        {"G300R-1", "G255", cval_kind_rgb},
        {"P\"(P), %100., C255\"+\"(A), %50., Y255\"", "", cval_kind_spot},
        {"C255+\"(A), %50., Y255\"+\"(B), %T, K255\"", "C255+\"(A), %50., Y255\"+\"(B), %T, K255\"", cval_kind_cmyk},
        {"C255 + (A) +(B)", "C255+\"(A), %100., K0\"+\"(B), %100., K0\"", cval_kind_cmyk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Parsed p = parse(row.text);
        if (*row.written == '\0') {
            EXPECT_EQ(p.result, 0);
            continue;
        }
        // ASSERT rather than EXPECT, since the checks below would otherwise examine a value that
        // was never read.
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(cval_kind(&p.value), row.kind);
        const std::string text = written(p.value);
        EXPECT_EQ(text, row.written);
        // And the written text reads back into the same colour.
        const Parsed again = parse(text);
        ASSERT_EQ(again.result, 1);
        // Exact equality would be too strict, because process text holds whole steps of 1/255. The
        // value behind C128 was 50% before writing and comes back as 50.2%.
        EXPECT_TRUE(cval_equal_8bit(&again.value, &p.value));
        EXPECT_EQ(written(again.value), text);
    }
}

TEST(ColorValueText, GoldAtHalfTintKeepsNameTintAndDefinition)
{
    Color_value gold;
    // The four numbers are yellow, magenta, cyan, black, but the text puts magenta before yellow:
    // 20% is 51 of 255 and 40% is 102. The definition is written untinted, with the tint beside
    // it.
    cval_set_named_cmyk(&gold, "Gold", 50, {40, 20, 0, 0});
    EXPECT_EQ(written(gold), "\"(Gold), %50., M51Y102\"");
    const Parsed p = parse(written(gold));
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(cval_name(&p.value), "Gold");
    EXPECT_EQ(p.value.tint, 50.0F);
    // One step of the text is 100/255, about 0.39, so rounding to a whole step moves a value by at
    // most 0.2.
    EXPECT_NEAR(p.value.definition[0], 40.0F, 0.2F);
    EXPECT_NEAR(p.value.definition[1], 20.0F, 0.2F);
    // The channels hold the definition with the tint applied: 50% of 40 is 20.
    EXPECT_NEAR(p.value.channels[0], 20.0F, 0.1F);
}

TEST(ColorValueText, ProcessGroupsScaleAndReportMarkers)
{
    const Parsed k = parse("K100");
    ASSERT_EQ(k.result, 1);
    // 100 of 255 is 39.2%. Digits after a process letter are steps, not percentages.
    EXPECT_NEAR(k.value.channels[3], 39.2F, 0.02F);

    const Parsed cyan = parse("C255M0Y0K0");
    EXPECT_EQ(cyan.value.channels, (Cval_four{0, 0, 100, 0}));

    const Parsed star = parse("C*M255");
    ASSERT_EQ(star.result, 1);
    EXPECT_EQ(star.value.channels, (Cval_four{0, 100, 0, 0}));
    // Mask bits follow the channel order, so cyan, at index 2, reports as 4 and yellow, at index
    // 0, as 1. The marked channel itself reads as 0.
    EXPECT_EQ(star.star_mask, 4U);
    EXPECT_EQ(star.t_mask, 0U);
    EXPECT_EQ(parse("YtK10").t_mask, 1U);
    // A marker alone makes no colour; at least one channel with a number has to stand beside it.
    EXPECT_EQ(parse("C*").result, 0);

    // Markers held in the channels are written back as such.
    Color_value marked;
    // Yellow holds the t marker and cyan the star. The zero magenta between them is left out of
    // the text, but the markers are not.
    cval_set_cmyk(&marked, {cval_channel_marker_t, 0, cval_channel_marker_star, 100});
    EXPECT_EQ(written(marked), "C*YTK255");

    const Parsed x = parse("X128");
    // A single-ink value lives in the last channel, the one black uses: 128 of 255 is 50.2%.
    EXPECT_NEAR(x.value.channels[3], 50.2F, 0.01F);
}

TEST(ColorValueText, BlueAloneStaysRgbWhileOldTextsReadAsBefore)
{
    Color_value blue;
    cval_set_rgb(&blue, std::array<float, 3>{0, 0, 255});
    // The writer adds R0 although zero parts are normally dropped. Without it the text would be
    // "B255", which the reader takes as Lab, and the colour would change its kind on the way.
    EXPECT_EQ(written(blue), "R0B255");
    const Parsed back = parse(written(blue));
    EXPECT_EQ(cval_kind(&back.value), cval_kind_rgb);
    // A stored "B255" still reads as it always did: Lab.
    const Parsed old = parse("B255");
    EXPECT_EQ(cval_kind(&old.value), cval_kind_lab);
    // Lab numbers are taken as they stand, with no scaling from 255 to 100.
    EXPECT_EQ(old.value.definition[2], 255.0F);
}

TEST(ColorValueText, MalformedPartsFailAndLeaveNoColour)
{
    const char* bad[] = {
        "",
        "register",
        "register ",
        "\"(Gold), %\"",
        "\"(Gold), %x\"",
        "\"(Gold),  \"",
        "(Gold), ",
        "\"(Gold)",
        "(Gold",
        "'Gold",
        "C*",
        "Q10",
        "\"",
        "(Gold) junk",
        "\"(Gold), %nan\"",
        "C255+M255",  // a second process part is refused
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Color_value v;
        // The target starts as a real spot colour, so every failure happens on a value that
        // already owns a name.
        cval_set_named_cmyk(&v, "Before", 100, {1, 1, 1, 1});
        const String_desc t = view_n(text);
        EXPECT_EQ(cval_parse8(&v, &t), 0);
    }
    // One part that fails leaves the static no-colour value.
    Color_value v;
    cval_set_named_cmyk(&v, "Before", 100, {1, 1, 1, 1});
    const std::u16string text = u"\"(Gold), %\"";
    const String_desc t = view_w(text);
    EXPECT_EQ(cval_parse_part16(&v, &t), 0);
    // The no-colour value has the same kind as a process colour with all channels zero. A caller
    // therefore has to test the result of the read; the kind alone does not reveal a failure.
    EXPECT_EQ(cval_kind(&v), cval_kind_cmyk);
    EXPECT_EQ(v.channels, (Cval_four{}));
    EXPECT_EQ(v.name, nullptr);
}

TEST(ColorValueText, TintsClampAndMark)
{
    EXPECT_EQ(parse("\"(A), %150\"").value.tint, 100.0F);
    EXPECT_EQ(parse("\"(A), %-3\"").value.tint, 0.0F);
    // The marker is stored as a tint value outside 0 to 100, so it has to get past the clamping
    // that turns 150 into 100 and -3 into 0.
    EXPECT_EQ(parse("\"(A), %t\"").value.tint, cval_tint_marker_t);
    EXPECT_EQ(parse("\"(A), % 12.5, K255\"").value.tint, 12.5F);
}

// One colour of a form with a value x in one place.
using Colour_with = void (*)(Color_value*, float);

void spot_tint(Color_value* v, float x)
{
    cval_set_named_cmyk(v, "A", x, {0, 0, 100, 0});
}
// x takes the place of L in the definition, not of the tint. The fixed tint of 50 must come
// through unchanged whatever x is.
void spot_lab(Color_value* v, float x)
{
    cval_set_named_lab(v, "A", 50, std::array<float, 3>{x, 0, 20});
}
void spot_rgb(Color_value* v, float x)
{
    cval_set_named_rgb(v, "A", 50, std::array<float, 3>{x, 0, 20});
}
void spot_cmyk(Color_value* v, float x)
{
    cval_set_named_cmyk(v, "A", 50, {0, x, 10, 0});
}
void process(Color_value* v, float x)
{
    cval_set_cmyk(v, {0, 0, x, 40});
}
// x fills both L and A, so one run shows that each of them is treated alike.
void lab(Color_value* v, float x)
{
    cval_set_lab(v, std::array<float, 3>{x, x, 20});
}
void hsb(Color_value* v, float x)
{
    cval_set_hsb(v, std::array<float, 3>{x, 50, 50});
}
void rgb(Color_value* v, float x)
{
    cval_set_rgb(v, std::array<float, 3>{x, 10, 0});
}

TEST(ColorValueText, ValuesNoTextHoldsAreWrittenAsTheReaderTakesThem)
{
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    // Each form with one value out of range or no number: the text is what the reader takes back, and
    // reads back into a colour that writes the same text.
    const struct {
        const char* form;
        Colour_with make;
        const char* nan_text;
        const char* inf_text;
    } forms[] = {
        {"spot tint", spot_tint, "\"(A), %0., C255\"", "\"(A), %100., C255\""},
        {"spot Lab", spot_lab, "\"(A), %50., L0.A0.B20.\"", "\"(A), %50., L999999936.A0.B20.\""},
        {"spot RGB", spot_rgb, "\"(A), %50., R0B20\"", "\"(A), %50., R255B20\""},
        {"spot CMYK", spot_cmyk, "\"(A), %50., C26\"", "\"(A), %50., C26M255\""},
        {"process", process, "K102", "C255K102"},
        {"Lab", lab, "L0.A0.B20.", "L999999936.A999999936.B20."},
        {"HSB", hsb, "H0.S50.B50.", "H999999936.S50.B50."},
        {"RGB", rgb, "G10", "R255G10"},
        {"single", [](Color_value* v, float x) { cval_set_single(v, x); }, "X0.", "X255."},
        {"registration", [](Color_value* v, float x) { cval_set_registration(v, x); }, "REGISTER0.",
         "REGISTER999999936."},
    };
    for (const auto& form : forms) {
        // Only NaN and plus infinity have listed texts. The other values, among them a subnormal
        // one, are checked solely by the round trip below.
        for (const float x : {nan, inf, -inf, 1e30F, -1e30F, -1.0F, 2.0F, 1e-40F}) {
            SCOPED_TRACE(std::string(form.form) + " " + std::to_string(x));
            Color_value v;
            form.make(&v, x);
            const std::string text = written(v);
            // NaN needs its own test because it compares unequal to everything, itself included.
            if (std::isnan(x)) {
                EXPECT_EQ(text, form.nan_text);
            } else if (x == inf) {
                EXPECT_EQ(text, form.inf_text);
            }
            const Parsed p = parse(text);
            ASSERT_EQ(p.result, 1) << text;
            EXPECT_EQ(written(p.value), text);
        }
    }
}

TEST(ColorValueText, RestAfterAColour)
{
    // Each text is read twice. With a rest descriptor the read succeeds as soon as the first part
    // does, and the remainder is handed back. Without one the whole text must belong to the
    // colour, though trailing blanks after a named part still pass. A "+" with nothing readable
    // behind it is consumed when a rest is wanted, so "C255+ junk" leaves "junk".
    struct Row {
        const char* text;
        int with_rest;
        const char* rest;
        int without_rest;
    } rows[] = {
        {"C255 more text", 1, " more text", 0},
        {"C255+", 1, "", 0},
        {"C255 + ", 1, "", 0},
        {"C255+(A)  ", 1, "", 1},
        {"C255+ (A) , x", 1, "(A) , x", 0},  // the part that does not read
        {"C255+ junk", 1, "junk", 0},
        {"register50;", 1, ";", 0},
        {"\"(A)\" tail", 1, "tail", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Parsed with = parse(row.text, true);
        EXPECT_EQ(with.result, row.with_rest);
        EXPECT_EQ(with.rest, row.rest);
        EXPECT_EQ(parse(row.text).result, row.without_rest);
    }
    // The rest may go to the text itself.
    String_desc same = text_test::owned_n("C255+(A) more");
    Color_value from_same;
    ASSERT_EQ(cval_parse8(&from_same, &same, nullptr, nullptr, &same), 1);
    EXPECT_EQ(str_n(same), "more");  // a named part takes the blanks after its name
    EXPECT_EQ(cval_chain_length(&from_same), 2U);

    // One part with a rest.
    const std::u16string text = u"C255 X";
    const String_desc t = view_w(text);
    Color_value v;
    String_desc rest(dsc_type_w);
    EXPECT_EQ(cval_parse_part16(&v, &t, &rest), 1);
    // The blank before X stays in the rest, since a process part ends with its last digit here.
    EXPECT_EQ(str_w(rest), u" X");
    EXPECT_EQ(cval_parse_part16(&v, &t), 0);
}

TEST(ColorValueText, EightBitTextKeepsItsBytes)
{
    // The hex escape ends at "n", which is no hex digit. A letter from a to f in that place would
    // be drawn into the escape and change the byte.
    const Parsed p = parse("\"(Gr\xFCn), %40., C255\" \xE4", true);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(cval_name(&p.value), "Gr\xFCn");
    EXPECT_EQ(p.rest, "\xE4");  // blanks after a closing quote belong to the part
    EXPECT_EQ(written(p.value), "\"(Gr\xFCn), %40., C255\"");
}

TEST(ColorValueText, ChainOrderSurvivesARoundTrip)
{
    // Inserting behind the head stores the parts as P, B, A. The writer has to put the head first
    // and then the others in reverse, or each round trip would swap A and B.
    const Parsed p = parse("(P)+(A)+(B)");
    ASSERT_EQ(p.result, 1);
    // Each further part goes right behind the head.
    ASSERT_NE(p.value.next, nullptr);
    EXPECT_EQ(cval_name(p.value.next), "B");
    EXPECT_EQ(written(p.value), "\"(P), %100., K0\"+\"(A), %100., K0\"+\"(B), %100., K0\"");
    String_desc out = text_test::owned_n(">");
    // The chain is appended to what the descriptor already holds, hence the ">" in front, and the
    // given separator replaces the "+".
    cval_format_chain8(&p.value, &out, " / ");
    EXPECT_EQ(str_n(out), ">\"(P), %100., K0\" / \"(A), %100., K0\" / \"(B), %100., K0\"");
}

TEST(ColorValueText, ParseAndUpdateComputesChannels)
{
    // The conversions are in place only while this object lives, so it must be a named local that
    // outlasts the parse.
    const cval_test::Scoped_conversions conversions;
    Color_value v;
    const String_desc t = view_n("R255+\"(S), %50., R0G255\"");
    ASSERT_EQ(cval_parse8_update(&v, &t), 1);
    EXPECT_TRUE(cval_is_valid(&v));
    // Pure red becomes full yellow and full magenta. The second part is green, which is yellow and
    // cyan at 100, and its tint of 50 halves both.
    EXPECT_EQ(v.channels, (Cval_four{100, 100, 0, 0}));
    ASSERT_NE(v.next, nullptr);
    EXPECT_EQ(v.next->channels, (Cval_four{50, 0, 50, 0}));
}

TEST(ColorValueText, DisplayForm)
{
    // Display text counts process channels in percent, so M51Y102 shows as M20Y40. With two
    // outputs the names go to the first and the numbers to the second; with a null second output
    // they are interleaved part by part. "REGISTER " keeps its own blank, so joining adds no
    // other.
    struct Row {
        const char* text;
        const char* main;
        const char* second;
        const char* joined;
    } rows[] = {
        {"\"(Gold), %50., M51Y102\"", "Gold", "50.% M20Y40", "Gold 50.% M20Y40"},
        {"register50", "REGISTER ", "50.", "REGISTER 50."},
        {"C255", "", "C100", "C100"},
        {"L50.A0.B0.", "", "L50.A0.B0.", "L50.A0.B0."},
        {"C255+(A)", "+A", "C100+100.% K0", "C100+A 100.% K0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Parsed p = parse(row.text);
        ASSERT_EQ(p.result, 1);
        // Both outputs start with old text to show that they are replaced, even where the new text
        // is empty.
        String_desc main = text_test::owned_n("old");
        String_desc second = text_test::owned_n("old");
        cval_format_display(&p.value, &main, &second);
        EXPECT_EQ(str_n(main), row.main);
        EXPECT_EQ(str_n(second), row.second);
        String_desc joined(dsc_type_w);
        cval_format_display(&p.value, &joined, nullptr);
        const std::u16string j = str_w(joined);
        EXPECT_EQ(std::string(j.begin(), j.end()), row.joined);
    }
}

TEST(ColorValueText, DscCommentForms)
{
    Color_value v;
    String_desc rest(dsc_type_n);
    // The numbers are fractions in the order cyan, magenta, yellow, black, so 0 0.5 1 0 is stored
    // as {100, 50, 0, 0}. In the bracketed name the octal escapes 050 and 051 stand for the
    // brackets themselves.
    const String_desc cmyk = view_n(" 0 0.5 1 0 (Spot \\050A\\051) tail");
    ASSERT_EQ(cval_parse_custom_cmyk(&cmyk, &v, &rest), 1);
    EXPECT_EQ(cval_name(&v), "Spot (A)");
    EXPECT_EQ(v.definition, (Cval_four{100, 50, 0, 0}));
    EXPECT_EQ(str_n(rest), " tail");

    const String_desc rgb = view_n("1 0 0.2 Red");
    ASSERT_EQ(cval_parse_custom_rgb(&rgb, &v), 1);
    EXPECT_EQ(cval_kind(&v), cval_kind_spot);
    EXPECT_EQ(cval_get_space(&v), cval_space_rgb);
    EXPECT_EQ(cval_name(&v), "Red");
    // RGB fractions scale to 255, not to 100: 0.2 gives 51.
    EXPECT_FLOAT_EQ(v.definition[2], 51.0F);

    Color_value untouched;
    cval_set_single(&untouched, 7);
    // The fourth number is missing. Unlike a failed cval_parse_part16, this failure leaves the
    // target as it was.
    const String_desc short_text = view_n("0 0 1 (Name)");
    EXPECT_EQ(cval_parse_custom_cmyk(&short_text, &untouched), 0);
    EXPECT_EQ(cval_kind(&untouched), cval_kind_single);

    String_desc token(dsc_type_n);
    const String_desc plain = view_n("  word\\101 rest ");
    ASSERT_EQ(cval_scan_paren_token(&plain, &token, &rest), 1);
    EXPECT_EQ(str_n(token), "word\\101");  // escapes only inside brackets
    const String_desc blank = view_n(" \t ");
    EXPECT_EQ(cval_scan_paren_token(&blank, &token, &rest), 0);
    EXPECT_EQ(cval_upper_ascii('q'), static_cast<std::uint32_t>('Q'));
    // Bytes beyond ASCII pass through unchanged, whatever letter a code page assigns to them.
    EXPECT_EQ(cval_upper_ascii(0xE4), 0xE4U);
}

}  // namespace

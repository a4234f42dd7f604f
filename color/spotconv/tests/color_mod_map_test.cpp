// Mapping colours through a rule set: the rules, the process table, the "all" switches, the colour-book
// lookup and the spot-table stage with its gradation modes.
#include "color/spotconv/color_mod_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/color_mod_map_internal.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/tests/color_mod_test_support.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/values/color_value_format.h"
#include "color/values/color_value_parse.h"
#include "color/values/tests/color_value_builders.h"
#include "color/spotlib/color_catalogue.h"
#include "rtl/system/data_folders.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"

namespace {

using cmod_test::colour;
using cmod_test::read_rules;
using cmod_test::text_of;

// The ASSERT leaves only this helper, not the calling test: after a failed read the test is marked
// as failed but runs on with the rules as they are.
void read(Color_mod_rules* rules, const std::u16string& command)
{
    ASSERT_EQ(read_rules(rules, command), 1);
}

// Expected values are percentages in storage order: yellow, magenta, cyan, black. Colour texts use
// 0 to 255 instead, so C102 is 102 / 255 = 40 % and belongs at index 2. The tolerance is absolute,
// in percentage points.
void expect_channels(const Color_value& v, const Cval_four& ymck, float tolerance = 0.01F)
{
    for (std::size_t i = 0; i < ymck.size(); ++i) {
        EXPECT_NEAR(v.channels[i], ymck[i], tolerance) << "channel " << i << " of " << text_of(v);
    }
}

TEST(ColorModMap, RulesOffCopiesTheInput)
{
    Color_mod_rules rules;
    read(&rules, u"/MODIFY=(COLOR=(OFF,ALL=(OMIT)))");
    const Color_value input = colour("\"(Gold), %50., M51Y102\"+C255");
    Color_value output;
    Cmod_map_report report;
    // A stale value on purpose: the check for 0 below shows that the report is rewritten even when
    // the call returns false and maps nothing.
    report.overprint = 7;
    EXPECT_FALSE(cmod_map_color(&rules, input, 5, &output, 0, &report));
    EXPECT_TRUE(cval_equal(&output, &input));
    // The channel mask passed in comes back unchanged, as no ink was rerouted.
    EXPECT_EQ(report.mask, 5);
    EXPECT_EQ(report.overprint, 0);
}

// Covers both fates of an omitted spot, told apart by omitted_whole. The flag matters to
// spot_remap_colour, which, after a separation-rules pass, chooses the map of a wholly omitted
// colour by a separate branch.
TEST(ColorModMap, OmittedSpotAloneBecomesNoInkAndInAChainIsDropped)
{
    Color_mod_rules rules;
    Color_value none;
    // The rule's target is a CMYK colour with the name "None" and no ink; mapping Gold to it is
    // what omits the spot.
    cval_init_named_cmyk(&none, "None", Cval_four{});
    cmod_append_rule(&rules, cmod_rule_new(cval_test::spot("Gold", 100, {}), &none, cmod_kind_separation, 0, 0, 0));

    Color_value output;
    Cmod_map_report report;
    EXPECT_TRUE(cmod_map_color(&rules, cval_test::spot("Gold", 50, {40, 20, 0, 0}), 0, &output, 0, &report));
    EXPECT_EQ(cval_kind(&output), cval_kind_cmyk);
    EXPECT_EQ(output.next, nullptr);
    // The input's own definition of Y 40, M 20 must not survive as process ink: the result is
    // empty CMYK, not the spot's CMYK equivalent.
    expect_channels(output, {0, 0, 0, 0});
    EXPECT_EQ(report.omitted_whole, 1);

    Color_value chain = colour("C102");
    const Color_value gold = cval_test::spot("Gold", 50, {40, 20, 0, 0});
    ASSERT_TRUE(cval_add_alternate(&chain, &gold, true));
    EXPECT_TRUE(cmod_map_color(&rules, chain, 0, &output, 0, &report));
    // The call still returns true because the chain changed, but the cyan head remains, so the
    // colour as a whole was not omitted.
    EXPECT_EQ(report.omitted_whole, 0);
    EXPECT_EQ(output.next, nullptr) << text_of(output);
    EXPECT_EQ(text_of(output), "C102");

    // Another spot in the chain stays.
    Color_value two = cval_test::spot("Silver Ink", 30, {0, 0, 0, 20});
    // Here the head is a spot rather than process colour, and the omitted Gold is again the
    // alternate.
    ASSERT_TRUE(cval_add_alternate(&two, &gold, true));
    EXPECT_TRUE(cmod_map_color(&rules, two, 0, &output, 0, &report));
    EXPECT_EQ(cval_name(&output), "Silver Ink");
    EXPECT_EQ(output.next, nullptr);
    EXPECT_EQ(report.omitted_whole, 0);
}

TEST(ColorModMap, SpotsMappedOntoOneInkAddTheirTints)
{
    Color_mod_rules rules;
    const Color_value gold = cval_test::spot("Gold", 100, {40, 20, 0, 0});
    cmod_append_rule(&rules,
                     cmod_rule_new(cval_test::spot("Silver Ink", 100, {}), &gold, cmod_kind_separation, 0, 0, 0));

    Color_value chain = cval_test::spot("Silver Ink", 30, {0, 0, 0, 20});
    const Color_value gold_40 = cval_test::spot("Gold", 40, {40, 20, 0, 0});
    // Gold is already in the chain when the rule turns the head into Gold as well. The result must
    // be one entry holding both tints, 30 + 40 = 70, and not two entries for the same ink.
    ASSERT_TRUE(cval_add_alternate(&chain, &gold_40, true));
    Color_value output;
    Cmod_map_report report;
    EXPECT_TRUE(cmod_map_color(&rules, chain, 0, &output, 0, &report));
    EXPECT_EQ(cval_name(&output), "Gold");
    EXPECT_NEAR(output.tint, 70.0F, 0.001F) << "the rule's target at the input's 30 % plus Gold's own 40 %";
    EXPECT_EQ(output.next, nullptr);
}

// A separation rule whose source is a process ink acts on that channel of any CMYK colour, not
// just on a spot called Cyan. The input C102K51 is 40 % cyan and 20 % black: the cyan moves to
// magenta and the black stays where it is.
TEST(ColorModMap, SeparationRuleRoutesProcessInksThroughTheTable)
{
    Color_mod_rules rules;
    Color_value magenta;
    cval_set_cmyk(&magenta, {0, 100, 0, 0});
    cmod_append_rule(
        &rules, cmod_rule_new(cval_test::spot("Cyan", 100, {0, 0, 100, 0}), &magenta, cmod_kind_separation, 0, 0, 0));

    Color_value output;
    Cmod_map_report report;
    EXPECT_TRUE(cmod_map_color(&rules, colour("C102K51"), 0, &output, cmod_map_separation_rules, &report));
    // The table is made by the mapping call itself, which is why the rule set cannot be const.
    EXPECT_TRUE(cmod_process_table_built(rules));
    // The table is indexed in CMYK order, so entry 0 is cyan, while the channels of a colour start
    // with yellow. Magenta has index 1 in both orders.
    EXPECT_EQ(rules.process_table[0].index, 1) << "cyan goes to magenta";
    EXPECT_EQ(rules.process_table[1].index, 1);
    EXPECT_EQ(cval_kind(&output), cval_kind_cmyk);
    expect_channels(output, {0, 40, 0, 20});

    // Colour rules alone do not route.
    EXPECT_FALSE(cmod_map_color(&rules, colour("C102"), 0, &output, cmod_map_colour_rules, &report));
    // Even when the call returns false, the output holds a copy of the input.
    EXPECT_EQ(text_of(output), "C102");

    // The spot itself under a channel mask: its new ink is cleared from the mask, the overprint mixed.
    EXPECT_TRUE(cmod_map_color(&rules, cval_test::spot("Cyan", 100, {0, 0, 100, 0}), 15, &output, 0, &report));
    expect_channels(output, {0, 100, 0, 0});
    EXPECT_EQ(report.overprint, cmod_overprint_mixed);
    // All four bits go in (15) and magenta's bit 1, worth 2, is taken out: 15 - 2 = 13. With a
    // mixed overprint, spot_remap.cpp builds the new colour's Spot_map from this mask.
    EXPECT_EQ(report.mask, 13);
}

TEST(ColorModMap, ColourRulesMatchAtEightBitPrecision)
{
    Color_mod_rules rules;
    // Only rule 001 carries OVERPRINT, so the cases also check that the overprint result comes
    // from the rule that matched: on for the cyan rows, 0 for the registration rows.
    read(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255,OVERPRINT),002=(SOURCE=REGISTER100.,TARGET=K255)))");
    struct Case {
        const char* input;
        bool changed;
        const char* output;
        std::int32_t overprint;
    };
    // C250 is about 98 % and stays outside the match that C254 still falls into. REGISTER60. gives
    // K153 because the target's 255 is taken at the input's 60 %: 255 * 0.6 = 153.
    const Case cases[] = {
        {"C255", true, "M255", cmod_overprint_on},
        {"C254", true, "M255", cmod_overprint_on},  // 99.6 % is 100 % at 8-bit precision
        {"C250", false, "C250", 0},
        // Registration colours match each other whatever their tints; the target takes the input's tint.
        {"REGISTER100.", true, "K255", 0},
        {"REGISTER60.", true, "K153", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Color_value output;
        Cmod_map_report report;
        EXPECT_EQ(cmod_map_color(&rules, colour(c.input), 0, &output, 0, &report), c.changed);
        // The expected text is parsed and formatted again, so the comparison is between colours in
        // one spelling and does not depend on how the table writes them.
        EXPECT_EQ(text_of(output), text_of(colour(c.output)));
        EXPECT_EQ(report.overprint, c.overprint);
    }
}

TEST(ColorModMap, AllSwitchesAndGreyToBlack)
{
    struct Case {
        const char* what;
        std::u16string settings;
        std::string input;
        std::uint32_t flags;
        bool changed;
        std::string output;
    };
    // Flags of 0 do not turn the stages off: ALL=(OMIT) acts with 0 but not with the colour-rules
    // bit alone. Worked values: the 50 % spot halves M102Y204 to M51Y102; grey 153 becomes 255 -
    // 153 = 102 of black; four equal channels of 51 give 51, not their sum.
    const Case cases[] = {
        {"omit all on Lab", u"/MODIFY=(COLOR=(ALL=(OMIT)))", "L50.A10.B-20.", 0, true, "K0"},
        {"omit all leaves registration", u"/MODIFY=(COLOR=(ALL=(OMIT)))", "REGISTER60.", 0, false, "REGISTER60."},
        {"all to CMYK leaves registration", u"/SPOT", "REGISTER60.", 0, false, "REGISTER60."},
        {"all to CMYK", u"/SPOT", "\"(Gold), %50., M102Y204\"", 0, true, "M51Y102"},
        {"all to CMYK keeps process", u"/SPOT", "C102", 0, false, "C102"},
        {"switches need bit 1", u"/MODIFY=(COLOR=(ALL=(OMIT)))", "C102", cmod_map_colour_rules, false, "C102"},
        {"RGB to K", u"/MODIFY=(COLOR=(RGB2K))", "R153G153B153", cmod_map_colour_rules, true, "X102"},
        {"RGB to K, not grey", u"/MODIFY=(COLOR=(RGB2K))", "R153G150B153", cmod_map_colour_rules, false,
         "R153G150B153"},
        {"CMYK to K keeps the common value", u"/MODIFY=(COLOR=(CMYK2K))", "C51M51Y51K51", cmod_map_colour_rules, true,
         "X51"},
        {"CMYK to K needs bit 0", u"/MODIFY=(COLOR=(CMYK2K))", "C51M51Y51K51", cmod_map_separation_rules, false,
         "C51M51Y51K51"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rule set for each row keeps the switches of one case from carrying over into the
        // next.
        Color_mod_rules rules;
        read(&rules, c.settings);
        Color_value output;
        Cmod_map_report report;
        EXPECT_EQ(cmod_map_color(&rules, colour(c.input), 0, &output, c.flags, &report), c.changed);
        EXPECT_EQ(text_of(output), text_of(colour(c.output)));
    }
}

// A colour-data folder with one colour table, on a drive of its own. The catalogue is process-wide and
// loads its folder on the first lookup only: when an earlier test of this program made that lookup,
// the table is read into the catalogue as a single file.
class ColorModMapBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_set_data_root(&text_test::W(u"Q:\\"));
        drive_.write("CC/books.vkr",
                     "Books\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                     "END_DATA_FORMAT\nBEGIN_DATA\nPANTONE 185 C : 0 90 80 0\nEND_DATA\n");
        Color_value probe;
        // This probe may itself be the first lookup, so the data root and the table file have to
        // be in place before it.
        if (!cond_ok(book_lookup("PANTONE 185 C", &probe, true, false))) {
            ASSERT_TRUE(cond_ok(book_read_file(&text_test::W(u"Q:\\CC\\books.vkr"))));
        }
    }
    // TearDown runs before the fixture's members are destroyed, so the data root is changed while
    // drive_ still exists.
    void TearDown() override { dir_set_data_root(&text_test::W(u"")); }

    Temp_drive drive_{'Q', "colour-map"};
};

TEST_F(ColorModMapBooks, BookNamesAreRewrittenWithTheSuffixAndLookedUp)
{
    Color_mod_rules rules;
    // Only the "C" of the setting "C glossy" ends up in the rewritten name, as the check of the
    // name below shows.
    read(&rules, u"/MODIFY=(COLOR=(ALL=(NAMES,PANTONE=\"C glossy\")))");
    Color_value output;
    Cmod_map_report report;
    EXPECT_TRUE(cmod_map_color(&rules, cval_test::spot("Pantone 185", 50, {0, 50, 0, 0}), 0, &output, 0, &report));
    EXPECT_EQ(cval_name(&output), "PANTONE 185 C");
    EXPECT_FLOAT_EQ(output.tint, 50.0F);
    // The table lists C 0, M 90, Y 80, K 0, which is {80, 90, 0, 0} in storage order and {40, 45,
    // 0, 0} at the kept tint of 50 %. The input's own definition would have given 25 % magenta, so
    // the values do come from the catalogue.
    expect_channels(output, {40, 45, 0, 0});

    // Not a book name, or the rewritten name not in the catalogue: the spot stays.
    for (const char* name : {"Gold", "PANTONE 186"}) {
        SCOPED_TRACE(name);
        const Color_value input = cval_test::spot(name, 50, {0, 50, 0, 0});
        EXPECT_FALSE(cmod_map_color(&rules, input, 0, &output, 0, &report));
        EXPECT_TRUE(cval_equal(&output, &input));
    }

    // The book colour goes through the rules again.
    Color_mod_rules again;
    // The rule's source has the catalogue name, not the input's, so it can match only after the
    // name has been rewritten.
    read(&again, u"/MODIFY=(COLOR=(ALL=(PANTONE=C),001=(SOURCE=\"(PANTONE 185 C), %100., M230Y204\",CMYK)))");
    EXPECT_TRUE(cmod_map_color(&again, cval_test::spot("PANTONE 185", 100, {0, 50, 0, 0}), 0, &output, 0, &report));
    EXPECT_EQ(cval_kind(&output), cval_kind_cmyk) << text_of(output);
    // M230 in the rule is 90.2 %, outside the 0.01 tolerance around 90, so this also shows that
    // the catalogue's value is used and not the one written in the rule.
    expect_channels(output, {80, 90, 0, 0});
}

// A library held by a rule set and by the process-wide spot caches.
class ColorModMapSpotTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = spot_test::empty_library();
        // Each table entry is a tint followed by its inks in CMYK order: at 50 % Gold lays down M
        // 20, Y 40, which the tests expect as {40, 20, 0, 0} in storage order. Glow has no process
        // ink at all, only 60 % of a special ink at full tone.
        spot_test::add_ink(*library_, "Gold", {{0, {0, 0, 0, 0}}, {50, {0, 20, 40, 0}}, {100, {0, 40, 80, 0}}});
        spot_test::add_ink(*library_, "Glow", {{0, {0, 0, 0, 0}}, {100, {0, 0, 0, 0}, {{slib_cmyk_or, 60.0F}}}});
        rules_.library = library_;
        ASSERT_EQ(spot_lut_cache_instance().set_library(library_.get(), rules_.merge_mode, nullptr, 1), 1);
    }
    // The cache is process-wide and was handed a plain pointer. It is cleared here, while library_
    // still holds the library, so that later tests do not find this one in it.
    void TearDown() override { static_cast<void>(spot_lut_cache_instance().set_library(nullptr, 0, nullptr, 0)); }

    // Expects the mapping to report a change; tests for an unchanged colour call cmod_map_color
    // directly. EXPECT is needed because an ASSERT cannot be used in a function that returns a
    // value.
    Color_value map(const Color_value& input, std::uint32_t flags, Cmod_map_report* report)
    {
        Color_value output;
        EXPECT_TRUE(cmod_map_color(&rules_, input, 0, &output, flags, report));
        return output;
    }

    Spot_library_ptr library_;
    Color_mod_rules rules_;
};

TEST_F(ColorModMapSpotTable, CmykGradationModeWithAndWithoutItsFlag)
{
    cmod_set_grad_modes(&rules_, cmod_grad_cmyk);
    Cmod_map_report report;

    // Without bit 5 the table is read at the spot's tint and becomes the named spot's definition.
    const Color_value named = map(cval_test::spot("Gold", 50, {80, 40, 0, 0}), cmod_map_separation_rules, &report);
    EXPECT_EQ(report.spot_outcome, cmod_spot_outcome_lut);
    EXPECT_EQ(cval_kind(&named), cval_kind_spot);
    EXPECT_EQ(cval_name(&named), "Gold");
    EXPECT_FLOAT_EQ(named.tint, 50.0F);
    for (std::size_t i = 0; i < 4; ++i) {
        // The definition holds what the table gives at 50 %, Y 40 and M 20, not the full tone of Y
        // 80 and M 40, although the spot keeps its tint of 50.
        EXPECT_NEAR(named.definition[i], (Cval_four{40, 20, 0, 0})[i], 0.05F) << i;
    }

    // With bit 5 it becomes process CMYK.
    const Color_value process =
        map(cval_test::spot("Gold", 50, {80, 40, 0, 0}), cmod_map_separation_rules | cmod_map_grad_cmyk, &report);
    EXPECT_EQ(report.spot_outcome, cmod_spot_outcome_lut);
    EXPECT_EQ(cval_kind(&process), cval_kind_cmyk);
    expect_channels(process, {40, 20, 0, 0}, 0.05F);

    // A spot with a special ink gets it as a derived alternate at its read value.
    const Color_value glow = map(cval_test::spot("Glow", 100, {0, 0, 0, 0}), cmod_map_grad_cmyk, &report);
    EXPECT_EQ(cval_kind(&glow), cval_kind_cmyk) << text_of(glow);
    // The pointer is read in the next lines, so a missing alternate has to stop the test here.
    ASSERT_NE(glow.next, nullptr) << text_of(glow);
    EXPECT_EQ(cval_name(glow.next), "Orange");
    EXPECT_NEAR(glow.next->tint, 60.0F, 0.05F);
    // The mark has a use beyond this call: spot_remap_colour does not map a colour that bears it.
    EXPECT_TRUE(cval_is_derived(glow.next));

    // Without bit 5 the special ink is laid over the CMYK of the named spot instead.
    const Color_value merged = map(cval_test::spot("Glow", 100, {0, 0, 0, 0}), cmod_map_separation_rules, &report);
    EXPECT_EQ(cval_name(&merged), "Glow");
    EXPECT_EQ(merged.next, nullptr);
    // The special ink's 60 % is multiplied into its CMYK equivalent: 0.6 * 85 = 51 yellow and 0.6
    // * 50 = 30 magenta.
    EXPECT_NEAR(merged.definition[0], 0.6F * 85.0F, 0.1F) << "Orange is Y 85, M 50";
    EXPECT_NEAR(merged.definition[1], 0.6F * 50.0F, 0.1F);
}

TEST_F(ColorModMapSpotTable, DotGainModesReadTheFullToneScaledByTheGradation)
{
    // Gold is the first ink SetUp adds. The pointer reaches into the shared library, so the curve
    // must be complete before the gradation cache is given that library below.
    CSpotInk* gold = &library_->spots[0];
    gold->dotgain_on = 1;
    static_cast<void>(gold->dotgain.add(50.0F, 70.0F));
    static_cast<void>(gold->dotgain.add(100.0F, 80.0F));
    ASSERT_EQ(spot_grad_cache_instance().set_library(nullptr), 1);
    ASSERT_EQ(spot_grad_cache_instance().set_library(library_.get()), 1);
    // Guards what follows: 80 is the curve's point at 100 %, so if the cache did not pick up the
    // curve the test stops here instead of failing on the derived values.
    ASSERT_NEAR(cmod_spot_gradation("Gold", 100.0F), 80.0F, 0.05F);

    Cmod_map_report report;
    cmod_set_grad_modes(&rules_, cmod_grad_none);
    const Color_value none = map(cval_test::spot("Gold", 50, {0, 0, 0, 0}), cmod_map_separation_rules, &report);
    // Without a gradation mode the spot keeps its own tint, although the curve would turn 50 into
    // 70.
    EXPECT_FLOAT_EQ(none.tint, 50.0F);
    // The table's full tone is laid down at the gradation's 80 %: scaled back it is the ink's full tone.
    EXPECT_NEAR(none.definition[0], 80.0F, 0.1F);
    EXPECT_NEAR(none.definition[1], 40.0F, 0.1F);

    cmod_set_grad_modes(&rules_, cmod_grad_dot_gain);
    const Color_value dot_gain = map(cval_test::spot("Gold", 50, {0, 0, 0, 0}), cmod_map_separation_rules, &report);
    // Now the curve is applied to the tint, 50 to 70. The definition below is still the full tone
    // of 80, so the gradation is not counted in both places.
    EXPECT_NEAR(dot_gain.tint, 70.0F, 0.05F);
    EXPECT_NEAR(dot_gain.definition[0], 80.0F, 0.1F);
}

TEST_F(ColorModMapSpotTable, ZeroGradationAtFullToneReadsTheTableUnscaled)
{
    CSpotInk* gold = &library_->spots[0];
    gold->dotgain_on = 1;
    // With this single point the full tone has a gradation of 0, which would be the divisor when
    // the table's value is scaled back.
    static_cast<void>(gold->dotgain.add(100.0F, 0.0F));
    ASSERT_EQ(spot_grad_cache_instance().set_library(nullptr), 1);
    ASSERT_EQ(spot_grad_cache_instance().set_library(library_.get()), 1);
    // An exact comparison, because only a gradation of precisely 0 leads to the case under test.
    ASSERT_EQ(cmod_spot_gradation("Gold", 100.0F), 0.0F);

    cmod_set_grad_modes(&rules_, cmod_grad_none);
    Cmod_map_report report;
    const Color_value output = map(cval_test::spot("Gold", 100, {0, 0, 0, 0}), cmod_map_separation_rules, &report);
    EXPECT_EQ(report.spot_outcome, cmod_spot_outcome_lut);
    // The table holds no ink at a gradation of 0; read unscaled it stays 0 (scaled by 100 / 0 it was NaN).
    for (const float v : output.definition) {
        // NaN compares unequal to everything, itself included, so this check fails on NaN as well
        // as on any leftover ink.
        EXPECT_EQ(v, 0.0F);
    }
}

// Halves every channel.
class Halving_action : public Pixel_action {
public:
    // Reads and writes pixel_max_channels values whatever the colour uses, so both buffers must be
    // that long.
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        for (int i = 0; i < pixel_max_channels; ++i) {
            out[i] = static_cast<std::uint16_t>(in[i] / 2);
        }
    }
};

TEST_F(ColorModMapSpotTable, CalibrationRunsOverTheReadValuesWhenSwitchedOn)
{
    Halving_action halving;
    // Setting the action is not enough to run it: the first mapping below still gives the table's
    // 80 and 40, and only with calibrate at 1 are they halved to 40 and 20.
    cmod_set_calibration_action(&rules_, &halving);
    cmod_set_grad_modes(&rules_, cmod_grad_cmyk);
    Cmod_map_report report;
    const std::uint32_t flags = cmod_map_separation_rules | cmod_map_grad_cmyk;
    expect_channels(map(cval_test::spot("Gold", 100, {0, 0, 0, 0}), flags, &report), {80, 40, 0, 0}, 0.05F);
    rules_.calibrate = 1;
    expect_channels(map(cval_test::spot("Gold", 100, {0, 0, 0, 0}), flags, &report), {40, 20, 0, 0}, 0.05F);
}

TEST_F(ColorModMapSpotTable, SpotsWithoutATableAndTheStageSwitches)
{
    Cmod_map_report report;
    const Color_value unknown = cval_test::spot("Unknown", 50, {80, 0, 0, 0});

    cmod_set_grad_modes(&rules_, cmod_grad_cmyk);
    // No table exists for this ink, so its own definition is used at its tint: 80 % yellow at 50 %
    // gives 40.
    expect_channels(map(unknown, cmod_map_separation_rules | cmod_map_grad_cmyk, &report), {40, 0, 0, 0});
    // The colour was converted, yet the outcome tells that no table was behind it.
    // spot_classify_for_merge relies on this difference: the table outcome counts a spot as
    // mergeable, this one does not.
    EXPECT_EQ(report.spot_outcome, cmod_spot_outcome_no_lut);

    Color_value output;
    EXPECT_FALSE(cmod_map_color(&rules_, unknown, 0, &output, cmod_map_colour_rules, &report))
        << "colour rules alone, nothing changed: no spot-table stage";
    EXPECT_FALSE(
        cmod_map_color(&rules_, unknown, 0, &output, cmod_map_separation_rules | cmod_map_no_spot_table, &report));
    // An outcome of none shows that the stage was skipped by the flag, as opposed to having run
    // and found no table.
    EXPECT_EQ(report.spot_outcome, cmod_spot_outcome_none);
    EXPECT_TRUE(cval_equal(&output, &unknown));
}

}  // namespace

// Remapping separation colours through the rules: the new colour and its Spot_map, the rule set's
// CMYK-plus-spots mapping, what the separation mappers take of the rule set, the classification of a
// separation list for merging, and the remap action that puts the merge into a conversion chain.
#include "color/spotconv/spot_remap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_remap_actions.h"
#include "color/spotconv/tests/color_mod_test_support.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/values/color_value_format.h"
#include "color/values/color_value_parse.h"
#include "color/values/static_colors.h"
#include "color/values/tests/color_value_builders.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using cmod_test::colour;
using cmod_test::read_rules;
using cmod_test::text_of;
using cval_test::addr;
using spot_test::no_ink;
using spot_test::registration;
using spot_test::spot;
using text_test::W;

// Output lists start with the process colours unless told otherwise.
Colorant_list output_colorants(std::initializer_list<Color_value> colours, bool process = true)
{
    return cmod_test::colorants(colours, process);
}

// The knocked-out channels of a diagonal (1, 0) / (0, 1) map, storage order (Y 1, M 2, C 4, K 8);
// -1 for any other map.
int knocked(const Spot_map& m)
{
    std::uint32_t mask = 0;
    if (!m.knockout_mask(&mask)) {
        return -1;
    }
    // knockout_mask() fails for a map that is not a plain knock-out, hence the -1 above. The mask
    // it gives has CMYK bit order (C 1, M 2, Y 4, K 8); storage order exchanges the bits of cyan
    // and yellow, so a map made by knockout(3), cyan and magenta, reads back as 4 + 2 = 6.
    return static_cast<int>(spot_map_cmyk_to_storage(mask));
}

// As a source map with 0.5, this makes the remapped result carry factor 0.5 and
// spot_map_mode_scaled. Such a result is no longer a 0/1 diagonal, so knocked() gives -1 for it
// and the tests look at factor and mode instead.
Spot_map scaled_identity(float x)
{
    Spot_map m;
    m.scale(x, 0, false);
    return m;
}

// The argument is in CMYK bit order, not the order knocked() returns. knockout(14), everything but
// cyan, therefore reads back as 1 + 2 + 8 = 11.
Spot_map knockout(std::uint32_t mask_cmyk)
{
    Spot_map m;
    m.reset_knockout(mask_cmyk);
    return m;
}

// These bits are for comparing with knocked() and must not be passed to knockout(): cyan is 4 here
// but 1 there. Magenta and black have the same bit in both orders.
constexpr int yellow_knocked = 1;
constexpr int cyan_knocked = 4;
constexpr int black_knocked = 8;

// An early return gives 0 and writes to none of the three outputs. This differs from an active
// rule set in which no rule matches: that also returns 0, but does fill in the colour and the map.
TEST(SpotRemapColour, NothingHappensWithoutActiveRules)
{
    Color_mod_rules inactive;
    Color_mod_rules off;
    ASSERT_EQ(read_rules(&off, u"/MODIFY=(COLOR=(OFF,001=(SOURCE=C255,TARGET=M255)))"), 1);
    // This set would map the cyan, so in the case that uses it the null colour alone is what stops
    // the remapping.
    Color_mod_rules active;
    ASSERT_EQ(read_rules(&active, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255)))"), 1);
    const Color_value cyan = colour("C255");

    struct Case {
        const char* what;
        Color_mod_rules* rules;
        const Color_value* colour;
    };
    for (const Case& c : {Case{"no rules", nullptr, &cyan}, Case{"inactive set", &inactive, &cyan},
                          Case{"colour rules off", &off, &cyan}, Case{"no colour", &active, nullptr}}) {
        SCOPED_TRACE(c.what);
        // The outputs start with recognisable values, so a write by the call would show: K17, a
        // map knocking out cyan and magenta, and 77. The 6 expected below is mask 3 in storage
        // order.
        Color_value out = colour("K17");
        Spot_map map = knockout(3);
        std::int32_t outcome = 77;
        EXPECT_EQ(spot_remap_colour(c.rules, c.colour, nullptr, &out, &map, 0, &outcome), 0);
        EXPECT_EQ(text_of(out), "K17");
        EXPECT_EQ(knocked(map), 6);
        EXPECT_EQ(outcome, 77);
    }
}

// With a null source map the result map depends on the rule alone. M255 leaves yellow, cyan and
// black empty, so overprint gives 1 + 4 + 8 = 13, while an unchanged or opaque rule gives the
// identity.
TEST(SpotRemapColour, OverprintResultsWithoutASourceMap)
{
    struct Case {
        const char* what;
        std::u16string rule;
        std::string input;
        int result;
        std::string output;
        int knocked;
    };
    const Case cases[] = {
        {"unchanged overprint keeps the identity", u"", "C255", 1, "M255", 0},
        {"overprint knocks out the new colour's empty channels", u",OVERPRINT", "C255", 1, "M255",
         yellow_knocked | cyan_knocked | black_knocked},
        {"opaque keeps the identity", u",OPAQUE", "C255", 1, "M255", 0},
        {"a colour no rule names", u",OVERPRINT", "Y255", 0, "Y255", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        // The case's text lands inside rule 001, right after TARGET, which is why each non-empty
        // text begins with its own comma.
        ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255" + c.rule + u")))"), 1);
        Color_value out;
        // All four channels start knocked out, so an expected 0 proves that the map was written.
        // That holds for the Y255 case too, where the result is 0 but the colour is copied and the
        // map reset to the identity.
        Spot_map map = knockout(15);
        const Color_value in = colour(c.input);
        EXPECT_EQ(spot_remap_colour(&rules, &in, nullptr, &out, &map, 0, nullptr), c.result);
        EXPECT_EQ(text_of(out), c.output);
        EXPECT_EQ(knocked(map), c.knocked);
        EXPECT_EQ(map.mode(), 0U);
    }
}

// The source map decides whether the rule applies at all and what the new map looks like. Under
// knockout(14) the cyan is mapped and the new knock-outs follow the new colour: 13, all but
// magenta, not the source's 11. Under knockout(2) the rule is passed over, the result is 0, and
// the colour and the source's knock-out of magenta come back as they were.
TEST(SpotRemapColour, OverprintResultsWithASourceMap)
{
    struct Case {
        const char* what;
        std::u16string rule;
        Spot_map source;
        int result;
        std::string output;
        int knocked;  // -1: not a plain knock-out map
        float factor;
        std::uint32_t mode;
    };
    // Both scaled cases expect the same values, since knocked() is -1 for either. Factor and mode
    // cannot tell a scaled identity from scaled knock-outs, so the matrix entries are checked
    // separately after the loop.
    const Case cases[] = {
        {"identity source, unchanged", u"", Spot_map{}, 1, "M255", 0, 1.0F, 0},
        {"a source that affects the colour, overprint", u",OVERPRINT", knockout(14), 1, "M255",
         yellow_knocked | cyan_knocked | black_knocked, 1.0F, 0},
        {"a source that affects the colour, unchanged", u"", knockout(14), 1, "M255",
         yellow_knocked | cyan_knocked | black_knocked, 1.0F, 0},
        {"a source that affects the colour, opaque: the colour is kept", u",OPAQUE", knockout(14), 1, "M255", 0, 1.0F,
         0},
        {"a source that leaves the colour alone: no mapping", u",OVERPRINT", knockout(2), 0, "C255", 2, 1.0F, 0},
        {"scaled source, unchanged: scaled identity", u"", scaled_identity(0.5F), 1, "M255", -1, 0.5F,
         spot_map_mode_scaled},
        {"scaled source, overprint: scaled knock-outs", u",OVERPRINT", scaled_identity(0.5F), 1, "M255", -1, 0.5F,
         spot_map_mode_scaled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255" + c.rule + u")))"), 1);
        Color_value out;
        Spot_map map;
        const Color_value in = colour("C255");
        EXPECT_EQ(spot_remap_colour(&rules, &in, &c.source, &out, &map, 0, nullptr), c.result);
        // In the one case with result 0 the output is still written, with the input colour.
        EXPECT_EQ(text_of(out), c.output);
        EXPECT_EQ(knocked(map), c.knocked);
        EXPECT_FLOAT_EQ(map.factor, c.factor);
        EXPECT_EQ(map.mode(), c.mode);
    }

    // Scaled knock-outs: the new colour's empty channels stay knocked out, magenta is halved.
    Color_mod_rules rules;
    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255,OVERPRINT)))"), 1);
    const Spot_map half = scaled_identity(0.5F);
    Spot_map map;
    // The output colour may be null when just the map is wanted, and so may the outcome.
    ASSERT_EQ(spot_remap_colour(&rules, addr(colour("C255")), &half, nullptr, &map, 0, nullptr), 1);
    // Indices are in storage order: 1 is magenta, 0 is yellow. Magenta, which M255 prints, is
    // shared half and half between mapped and reference; yellow, which it leaves empty, has 0 and
    // 1, a full knock-out that the factor 0.5 does not soften.
    EXPECT_FLOAT_EQ(map.mapped[1][1], 0.5F);
    EXPECT_FLOAT_EQ(map.reference[1][1], 0.5F);
    EXPECT_FLOAT_EQ(map.mapped[0][0], 0.0F);
    EXPECT_FLOAT_EQ(map.reference[0][0], 1.0F);
}

// A separation rule onto a process colour without overprint under a knock-out source gives the mixed
// result: the reported knock-outs, read in CMYK order, with no colour.
TEST(SpotRemapColour, MixedResultKnocksOutTheReportedChannels)
{
    Color_mod_rules rules;
    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=\"(Gold), %100., M51Y102\",TARGET=M255)))"), 1);
    // The expected result is 8, taken from this source map. Had the knock-outs come from the empty
    // channels of M255, as with overprint, it would be 13.
    const Spot_map black_out = knockout(8);
    Color_value out;
    Spot_map map;
    ASSERT_EQ(spot_remap_colour(&rules, addr(spot("Gold")), &black_out, &out, &map, 0, nullptr), 1);
    EXPECT_EQ(text_of(out), "M255");
    EXPECT_EQ(knocked(map), black_knocked);
    EXPECT_EQ(map.flags & spot_map_flag_derived, 0U);

    // Without a source map there is no mask to report: the identity.
    ASSERT_EQ(spot_remap_colour(&rules, addr(spot("Gold")), nullptr, &out, &map, 0, nullptr), 1);
    EXPECT_EQ(knocked(map), 0);
}

TEST(SpotRemapColour, RangeAndKindsComeFromTheSourceMap)
{
    // Apart from the range fields this map is an identity, so the colour mapping itself is not
    // influenced. The two kinds differ, 3 and 4, so that exchanging A and B would be noticed.
    Spot_map source;
    source.flags |= (3U << spot_map_range_kind_a_shift) | (4U << spot_map_range_kind_b_shift);
    source.range_low = -0.25F;
    source.range_high = 0.75F;
    struct Case {
        const char* what;
        std::u16string target;
        // The expected bits are already shifted into place, because the test masks the map's flags
        // without shifting them down.
        std::uint32_t kinds;
    };
    const Case cases[] = {
        {"process to process: kind A only", u"M255", 3U << spot_map_range_kind_a_shift},
        {"process to a spot: both kinds", u"\"(Gold), %100., M51Y102\"",
         (3U << spot_map_range_kind_a_shift) | (4U << spot_map_range_kind_b_shift)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=" + c.target + u")))"), 1);
        Spot_map map;
        ASSERT_EQ(spot_remap_colour(&rules, addr(colour("C255")), &source, nullptr, &map, 0, nullptr), 1);
        // Kind B survives when the new colour is a spot and is dropped when it is a process
        // colour; the range limits are taken over in both cases.
        EXPECT_EQ(map.flags & spot_map_range_kinds_mask, c.kinds);
        EXPECT_EQ(map.range_low, -0.25F);
        EXPECT_EQ(map.range_high, 0.75F);
    }
}

TEST(SpotRemapColour, DerivedAndFoldedColours)
{
    Color_mod_rules rules;
    ASSERT_EQ(
        read_rules(&rules, u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255,OVERPRINT),002=(SOURCE=K255,TARGET=M255)))"),
        1);

    // A colour bearing the derived mark is not mapped again: its copy and the source map, result 0.
    Color_value derived = colour("C255");
    // The mark is what makes the difference here: the same colour, overprint rule and knockout(14)
    // without it give M255 and result 1 in the source-map test above.
    cval_set_derived(&derived, true);
    const Spot_map source = knockout(14);
    Color_value out;
    Spot_map map;
    std::int32_t outcome = 77;
    EXPECT_EQ(spot_remap_colour(&rules, &derived, &source, &out, &map, 0, &outcome), 0);
    EXPECT_EQ(text_of(out), "C255");
    EXPECT_TRUE(cval_is_derived(&out));
    EXPECT_TRUE(map.equals(source));
    EXPECT_EQ(outcome, 77) << "no mapping pass ran";

    // A chain whose spot is named as a process ink folds into one process colour: changed, though no
    // rule names it.
    const Color_value chained = cval_test::chain({cval_test::process({100, 0, 0, 0}), cval_test::spot("Cyan", 50)});
    EXPECT_EQ(spot_remap_colour(&rules, &chained, nullptr, &out, &map, 0, nullptr), 1);
    EXPECT_EQ(cval_kind(&out), cval_kind_cmyk);
    EXPECT_EQ(out.next, nullptr);
    // Channels are in storage order, so index 0 is the yellow from the process part of the chain
    // and index 2 is the cyan that the 50 % spot was folded into.
    EXPECT_FLOAT_EQ(out.channels[0], 100.0F);
    EXPECT_FLOAT_EQ(out.channels[2], 50.0F);
    EXPECT_EQ(knocked(map), 0);

    // Folding covers the knocked-out cyan of the source map: a fresh map knocks out only yellow.
    const Spot_map cyan_and_yellow = knockout(1 | 4);
    EXPECT_EQ(spot_remap_colour(&rules, &chained, &cyan_and_yellow, &out, &map, 0, nullptr), 1);
    EXPECT_EQ(knocked(map), yellow_knocked);
    EXPECT_EQ(out.next, nullptr);
}

// Omitting a spot counts as a change, so the result is 1 whichever map comes out. What the source
// map's mode and factor decide is whether the result knocks out all four channels, 15, or is the
// identity, 0.
TEST(SpotRemapColour, AnOmittedSpotUnderAModeSourceMap)
{
    Color_mod_rules rules;
    ASSERT_EQ(read_rules(&rules, u"/SPOT=(001=(NAME=Gold,OMIT))"), 1);
    // Identities of factor 1 with a mode byte set.
    Spot_map mode_scaled;
    mode_scaled.flags |= spot_map_mode_scaled << spot_map_mode_shift;
    Spot_map mode_other;
    mode_other.flags |= 15U << spot_map_mode_shift;
    struct Case {
        const char* what;
        Spot_map source;
        int knocked;
    };
    for (const Case& c :
         {Case{"scaled below 1: dropped", scaled_identity(0.5F), 15}, Case{"mode 10 at factor 1: kept", mode_scaled, 0},
          Case{"another mode: dropped", mode_other, 15}}) {
        SCOPED_TRACE(c.what);
        Color_value out;
        // Mask 5 is neither of the expected results, so a map left unwritten would fail in every
        // case.
        Spot_map map = knockout(5);
        EXPECT_EQ(spot_remap_colour(&rules, addr(spot("Gold")), &c.source, &out, &map, 0, nullptr), 1);
        EXPECT_EQ(knocked(map), c.knocked);
        // The factor goes back to 1 even for the source scaled by 0.5: the new map does not
        // inherit the scale.
        EXPECT_EQ(map.factor, 1.0F);
    }
}

TEST(SpotBuildCmykSpotsMapping, CollectsTheMappedSpotsAfterTheProcessColours)
{
    Color_mod_rules inactive;
    // A negative start value cannot be mistaken for a count, so it shows that a result of 0 leaves
    // the caller's count alone.
    std::int32_t count = -5;
    EXPECT_EQ(spot_build_cmyk_spots_mapping(&inactive, &count, nullptr), 0);
    EXPECT_EQ(count, -5);

    Color_mod_rules unchanged;
    // The process colours are tried at full strength, so a rule for the half tint C128 touches
    // none of them and no holder is created.
    ASSERT_EQ(read_rules(&unchanged, u"/MODIFY=(COLOR=(001=(SOURCE=C128,TARGET=M255)))"), 1);
    EXPECT_EQ(spot_build_cmyk_spots_mapping(&unchanged, &count, nullptr), 0) << "no process colour changes";
    EXPECT_EQ(unchanged.separation_holder, nullptr);

    // Cyan and magenta both become Gold: it is listed once.
    Color_mod_rules rules;
    ASSERT_EQ(read_rules(&rules,
                         u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=\"(Gold), %100., M51Y102\"),"
                         u"002=(SOURCE=M255,TARGET=\"(Gold), %100., M51Y102\")))"),
              1);
    // The count includes the process colours: four of them plus Gold, which two rules produce but
    // which takes one place.
    EXPECT_EQ(spot_build_cmyk_spots_mapping(&rules, &count, nullptr), 1);
    EXPECT_EQ(count, 5);
    ASSERT_NE(rules.separation_holder, nullptr);
    EXPECT_NE(rules.separation_holder->action, nullptr);
    EXPECT_EQ(rules.separation_holder->count, 5);
    const Colorant_list& list = rules.separation_holder->colorants;
    ASSERT_EQ(list.count(), 5);
    EXPECT_TRUE(list.is_process_cmyk() || list.starts_with_process_cmyk());
    // Indices 0 to 3 are the process colours, so the first spot is item 4.
    EXPECT_EQ(cval_name(list.item(4)), "Gold");

    // A given list is remapped instead of the process colours.
    const Colorant_list given = output_colorants({spot("Silver")}, false);
    Color_mod_rules silver;
    ASSERT_EQ(read_rules(&silver,
                         u"/MODIFY=(COLOR=(001=(SOURCE=\"(Silver), %100., K51\",TARGET=\"(Gold), %100., M51Y102\")))"),
              1);
    // The count may be null; the holder in the rule set carries the result anyway.
    EXPECT_EQ(spot_build_cmyk_spots_mapping(&silver, nullptr, &given), 1);
    ASSERT_NE(silver.separation_holder, nullptr);
    ASSERT_EQ(silver.separation_holder->colorants.count(), 5);
    EXPECT_EQ(cval_name(silver.separation_holder->colorants.item(4)), "Gold");
}

// The mappers ask the rule set's colour mapping with the colour rules first and, when they change
// nothing, with the separation rules.
TEST(SpotSeparationRules, TheMappingAsksTheColourRulesFirst)
{
    // K255 is named by two rules with different targets, so the output tells which kind of rule
    // was asked first: C255 from the colour rule 003, or Y255 from the separation rule 002.
    Color_mod_rules rules;
    ASSERT_EQ(read_rules(&rules,
                         u"/MODIFY=(COLOR=(001=(SOURCE=C255,TARGET=M255),"
                         u"002=(SOURCE=K255,TARGET=Y255,SEPARATION),003=(SOURCE=K255,TARGET=C255)))"),
              1);
    const Separation_rules separation = spot_separation_rules(&rules);
    EXPECT_EQ(separation.settings, &rules);
    ASSERT_NE(separation.map_colour, nullptr);
    // The context is the rule set itself, not a copy, so the rules have to outlive the
    // Separation_rules made from them.
    ASSERT_EQ(separation.context, &rules);
    Color_value output;
    EXPECT_TRUE(separation.map_colour(separation.context, colour("C255"), &output));
    EXPECT_EQ(text_of(output), "M255");
    EXPECT_TRUE(separation.map_colour(separation.context, colour("K255"), &output));
    EXPECT_EQ(text_of(output), "C255") << "the colour rule, though a separation rule comes first";
    EXPECT_FALSE(separation.map_colour(separation.context, cval_test::spot("Silver Ink", 100, {0, 0, 0, 0}), &output));
}

// A rule set whose spot table is a small library on disk with "Gold" (M 40, Y 100) and "Red".
class SpotRemapWithTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rules refer to a spot table by its path, so the library has to be on disk before a
        // test reads them. A failed ASSERT in SetUp keeps the test body from running.
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Gold", {{0, no_ink}, {100, {0, 40, 100, 0}}});
        spot_test::add_ink(*written, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
        ASSERT_TRUE(written->WriteScg(&W(path_.c_str())));
    }

    // The extra text goes inside the /MODIFY parentheses after the table name, so it must begin
    // with a comma.
    void name_table(Color_mod_rules* rules, const std::u16string& more = u"")
    {
        ASSERT_EQ(read_rules(rules, u"/MODIFY=(SPOCOTABLE=\"" + path_ + u"\"" + more + u")"), 1);
    }

    // Members are initialised in the order of declaration, and path_ is built from folder_, so the
    // folder has to stay first.
    Temp_folder folder_{"lumora_spot_remap"};
    std::u16string path_ = text_test::wide_path(folder_ / "table.scg");
};

// Under the dot-gain gradation a mapped spot takes its tint curve from the process-wide gradation
// cache; under the CMYK gradation a spread spot records the rule set's calibration action.
TEST_F(SpotRemapWithTable, TheMappersGetCurvesAndCalibrationFromTheRules)
{
    Color_mod_rules rules;
    name_table(&rules, u",SC_CALIBRATE");
    spot_test::Offset_action calibration{std::array<std::uint16_t, 8>{}};
    // The calibration action is set before spot_separation_rules() is called, whose result is then
    // expected to hold this pointer.
    cmod_set_calibration_action(&rules, &calibration);
    const Separation_rules separation = spot_separation_rules(&rules);
    EXPECT_EQ(separation.calibration, &calibration);

    Colorant_list spots;
    const Color_value red = spot("Red", {0, 100, 0, 0});
    spots.add(&red);
    // The pointer itself is compared below, so the mapper must use the cached curve and not a copy
    // with equal values.
    const float* const curve = spot_cache_get_gradation("Red");
    ASSERT_NE(curve, nullptr);

    // The modes are changed after the Separation_rules were made and still take effect, because
    // the mapper reaches the rule set through them.
    cmod_set_grad_modes(&rules, cmod_grad_dot_gain);
    Separation_mapper_action mapper;
    ASSERT_EQ(mapper.build(spots, spots, sep_unmatched_drop, &separation), sep_build_work);
    EXPECT_EQ(mapper.entries()[0].tint_curve, curve);

    Colorant_list cmyk;
    cmyk.set_cmyk();
    cmod_set_grad_modes(&rules, cmod_grad_cmyk);
    // Red has no counterpart among the process colours, so it is spread over them. The same mapper
    // is built a second time, and entry 0 now describes the new mapping.
    ASSERT_EQ(mapper.build(spots, cmyk, sep_unmatched_spread, &separation), sep_build_work);
    EXPECT_EQ(mapper.entries()[0].position, sep_position_spread);
    EXPECT_EQ(mapper.entries()[0].calibration, &calibration);
}

TEST_F(SpotRemapWithTable, ClassifiesTheSpotsForMerging)
{
    Color_mod_rules rules;
    name_table(&rules, u",COLOR=(001=(SOURCE=\"(Silver), %100., K51\",TARGET=\"(Gold), %100., M102Y255\"))");
    // The library prints with a fifth colorant, Orange: an Orange separation is merged as one of its inks.
    {
        Colorant_list inks = output_colorants({spot("Orange")});
        // SetColorants() is given one Lab value per colorant, five here. They are all alike, as
        // the classification under test does not turn on them.
        Float3_array lab;
        for (int i = 0; i < inks.count(); ++i) {
            lab.add(Float3{50.0F, 0.0F, 0.0F});
        }
        // This changes the library the rules have loaded, not the file on disk.
        cmod_library(rules)->SetColorants(inks, lab);
    }

    const Colorant_list process_only = output_colorants({});
    const Colorant_list black_only = output_colorants({cval_static_colors().black}, false);
    const Colorant_list gold = output_colorants({spot("Gold")});
    const Colorant_list violet = output_colorants({spot("Violet")});
    const Colorant_list orange = output_colorants({spot("Orange")});
    const Colorant_list gold_and_violet = output_colorants({spot("Gold"), spot("Violet")});
    const Colorant_list ignored = output_colorants({spot("None"), registration()});
    const Colorant_list silver = output_colorants({spot("Silver")});
    struct Case {
        const char* what;
        const Colorant_list* separations;
        const Colorant_list* output;
        int result;
    };
    // The verdict is for the list as a whole: Violet present and Gold convertible are each fine
    // alone but mixed together. A library colorant counts as mergeable even when it is already an
    // output, as Orange shows. A missing output list does not prevent a merge, while an output
    // list without the process colours, onto which the merge lays the spot, does.
    const Case cases[] = {
        {"no separation list", nullptr, &process_only, spot_merge_mixed},
        {"no spots", &process_only, &process_only, spot_merge_all_present},
        {"None and registration do not count", &ignored, &process_only, spot_merge_all_present},
        {"a spot outside the library already present", &violet, &violet, spot_merge_all_present},
        {"a library colorant among the outputs is merged", &orange, &orange, spot_merge_all_mergeable},
        {"a library colorant missing from the outputs", &orange, &process_only, spot_merge_mixed},
        {"a spot the table converts is merged", &gold, &process_only, spot_merge_all_mergeable},
        {"a spot the table converts, no output list", &gold, nullptr, spot_merge_all_mergeable},
        {"a spot neither present nor converted", &violet, &process_only, spot_merge_mixed},
        {"present and converted spots mixed", &gold_and_violet, &violet, spot_merge_mixed},
        {"converted, but the output lacks process colours", &gold, &black_only, spot_merge_mixed},
        {"a spot counts as the rules map it", &silver, &process_only, spot_merge_all_mergeable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spot_classify_for_merge(c.separations, c.output, &rules), c.result);
    }
}

TEST_F(SpotRemapWithTable, RemapActionWrapsTheChainsAction)
{
    Color_mod_rules rules;
    name_table(&rules);
    const Colorant_list separations = output_colorants({spot("Gold")});
    const Colorant_list process_only = output_colorants({});

    // Spots already among the output colorants: nothing to merge, the action stays.
    const Colorant_list violet = output_colorants({spot("Violet")});
    std::unique_ptr<Pixel_action> action;
    // Result 1 with a null action is a success: there was nothing to merge, so not even a dummy is
    // created.
    EXPECT_EQ(spot_new_remap_action(&violet, &violet, &rules, &action), 1);
    EXPECT_EQ(action, nullptr);

    // Without an action a dummy becomes the inner one; the channel count is the output list's.
    const Colorant_list six = output_colorants({spot("Violet"), spot("Blue")});
    ASSERT_EQ(spot_new_remap_action(&separations, &six, &rules, &action), 1);
    // action keeps ownership; remap is a borrowed pointer, valid until action is next assigned.
    auto* remap = dynamic_cast<Remap_and_cmyk_spot_cc*>(action.get());
    ASSERT_NE(remap, nullptr);
    EXPECT_NE(dynamic_cast<Dummy_remap_action*>(remap->inner()), nullptr);
    EXPECT_NE(remap->merge(), nullptr);
    EXPECT_EQ(remap->channel_count(), 6);

    // A given action becomes the inner one.
    auto given = std::make_unique<Dummy_remap_action>();
    // The address is taken before ownership moves away, so that the test can later recognise this
    // very object as the inner action.
    Pixel_action* const given_ptr = given.get();
    action = std::move(given);
    ASSERT_EQ(spot_new_remap_action(&separations, nullptr, &rules, &action), 1);
    // Assigning to action deleted the previous remap action, so the pointer has to be fetched
    // again from the new one.
    remap = dynamic_cast<Remap_and_cmyk_spot_cc*>(action.get());
    ASSERT_NE(remap, nullptr);
    EXPECT_EQ(remap->inner(), given_ptr);
    EXPECT_EQ(remap->channel_count(), 4) << "four channels without an output list";

    // Full gold over white paper: magenta 40 %, yellow 100 %; the fifth channel is cleared.
    const std::array<std::uint16_t, pixel_max_channels> in{0, 0, 0, 0, 65535};
    std::array<std::uint16_t, pixel_max_channels> out{};
    // The start value is not 0, so the zeros expected for cyan and black show that those channels
    // were written, and 999 in the fifth shows that it was not.
    out.fill(999);
    remap->convert16(in.data(), out.data());
    EXPECT_EQ(out[0], 0);
    // 40 % of 65535 is 26214. The tolerance of 300 is a little under half a percent of full scale.
    EXPECT_NEAR(out[1], 26214, 300);
    EXPECT_NEAR(out[2], 65535, 1);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 999) << "four output channels: nothing past them is cleared";
}

TEST_F(SpotRemapWithTable, RemapActionRefusesMoreOutputsThanAPixelHolds)
{
    Color_mod_rules rules;
    name_table(&rules);
    const Colorant_list separations = output_colorants({spot("Gold")});
    Colorant_list wide = output_colorants({});
    // The loop stops at one colorant more than pixel_max_channels. Numbering the names by the
    // current count keeps them distinct, so each add() appends a new entry.
    while (wide.count() <= pixel_max_channels) {
        const Color_value extra = spot("Extra " + std::to_string(wide.count()));
        ASSERT_EQ(wide.add(&extra), 1);
    }
    // This makes sure that the lists do call for a merge; otherwise the function would return 1
    // before the number of outputs mattered.
    ASSERT_EQ(spot_classify_for_merge(&separations, &wide, &rules), spot_merge_all_mergeable);

    auto given = std::make_unique<Dummy_remap_action>();
    Pixel_action* const given_ptr = given.get();
    std::unique_ptr<Pixel_action> action = std::move(given);
    // The refusal must not consume the caller's action: the unique_ptr is passed by address and
    // still has to own the same object afterwards.
    EXPECT_EQ(spot_new_remap_action(&separations, &wide, &rules, &action), zazo_paramerr);
    EXPECT_EQ(action.get(), given_ptr) << "the chain's action is left as it was";

    std::unique_ptr<Pixel_action> none;
    // With no action to begin with, a refusal leaves the pointer null and no dummy behind.
    EXPECT_EQ(spot_new_remap_action(&separations, &wide, &rules, &none), zazo_paramerr);
    EXPECT_EQ(none, nullptr);

    // Exactly a pixel's channels is accepted.
    wide.remove(wide.count() - 1);
    ASSERT_EQ(wide.count(), pixel_max_channels);
    EXPECT_EQ(spot_new_remap_action(&separations, &wide, &rules, &none), 1);
    EXPECT_NE(none, nullptr);
}

}  // namespace

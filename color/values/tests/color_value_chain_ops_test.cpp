/*
 * Checks the operations that work on whole colour chains: folding, merging, scaling, filling from
 * values, weighted sums, previews and comparisons. The table-driven tests change a value in place
 * and compare it with the text that describe makes of it; the others read channels, definitions
 * and tints directly. Channels are in the order Y, M, C, K throughout, so index 2 is cyan and
 * index 3 black. Tests that convert between colour spaces hold a Scoped_conversions object for
 * their whole length.
 */
#include "color/values/color_value_chain_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "color/icc/transform_set.h"
#include "color/values/color_value_convert.h"
#include "color/values/static_colors.h"
#include "color/values/tests/color_value_builders.h"
#include "color/values/tests/stand_in_conversions.h"
#include "rtl/text/random.h"

namespace {

using cval_test::addr;
using cval_test::chain;
using cval_test::process;
using cval_test::spot;

const Color_value* addr_of_black()
{
    return &cval_static_colors().black;
}

// Joins the parts of a chain with " | ": a spot as name@tint, any other part as its kind and four
// channels. Numbers are cut to whole ones, so 40.9 reads as 40, and a spot's channels do not
// appear; tests that care about either check the fields themselves.
std::string describe(const Color_value& v)
{
    std::string s;
    for (const Color_value* p = &v; p != nullptr; p = p->next) {
        if (!s.empty()) {
            s += " | ";
        }
        if (cval_kind(p) == cval_kind_spot) {
            s += std::string(cval_name(p)) + "@" + std::to_string(static_cast<int>(p->tint));
        } else {
            s += "kind" + std::to_string(cval_kind(p)) + ":";
            for (const float c : p->channels) {
                s += " " + std::to_string(static_cast<int>(c));
            }
        }
    }
    return s;
}

// Each row gives a chain and an ink mask, then the expected result, chain and mask. A folded spot
// adds its tint to its ink's channel and clears that ink's mask bit: cyan 20 plus a "Cyan" spot at
// 50 gives 70, and 15 becomes 14. In the third row black and yellow clear bits 2 and 3, and bit 4
// goes too because no other part remains, so 0x1F becomes 0x3. A chain with nothing to fold
// returns 0 and keeps its mask.
TEST(ColorValueFold, FoldsSpotsNamedAsProcessInks)
{
    struct Row {
        const char* what;
        Color_value value;
        std::uint32_t mask;
        int result;
        const char* after;
        std::uint32_t out_mask;
    } rows[] = {
        {"cyan spot and another spot", chain({process({0, 0, 20, 0}), spot("Cyan", 50), spot("Gold")}), 15, 1,
         "kind1: 0 0 70 0 | Gold@100", 14},
        {"higher bits pass when parts remain", chain({process({0, 0, 20, 0}), spot("Cyan", 50), spot("Gold")}), 0x3F, 1,
         "kind1: 0 0 70 0 | Gold@100", 0x3E},
        {"higher bits dropped without other parts", chain({spot("Spektacolor_Black", 30), spot("Yellow", 10)}), 0x1F, 1,
         "kind1: 10 0 0 30", 0x3},
        {"only another spot", chain({process({0, 0, 20, 0}), spot("Gold")}), 15, 0, "kind1: 0 0 20 0 | Gold@100", 15},
        {"process parts alone", process({1, 2, 3, 4}), 15, 0, "kind1: 1 2 3 4", 15},
        {"sums clamp at 100", chain({process({0, 0, 80, 0}), spot("Cyan", 50)}), 15, 1, "kind1: 0 0 100 0", 14},
        {"case matters", chain({process({}), spot("cyan", 50)}), 15, 0, "kind1: 0 0 0 0 | cyan@50", 15},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A start value that no row expects, so a call that leaves the output unwritten fails even
        // where the result is 0.
        std::uint32_t out = 0xDEAD;
        EXPECT_EQ(cval_fold_process_parts(&row.value, row.mask, &out), row.result);
        EXPECT_EQ(describe(row.value), row.after);
        EXPECT_EQ(out, row.out_mask);
    }
}

// Tints of equal names and process channels add up and stop at 100, as with Gold 60 + 70. The rows
// also pin the order of parts: a new spot B lands ahead of an A that follows a process part, but
// behind an A that heads the chain.
TEST(ColorValueMerge, SumsProcessAndAddsTintsOfTheSameSpot)
{
    struct Row {
        Color_value value;
        Color_value other;
        const char* after;
    } rows[] = {
        {spot("Gold", 60), spot("Gold", 70), "Gold@100"},
        {process({10, 0, 0, 0}), process({0, 20, 0, 5}), "kind1: 10 20 0 5"},
        {process({80, 0, 0, 0}), process({30, 0, 0, 0}), "kind1: 100 0 0 0"},
        {chain({process({10, 0, 0, 0}), spot("A", 20)}), chain({spot("B", 30), spot("A", 30)}),
         "kind1: 10 0 0 0 | B@30 | A@50"},
        {spot("A", 20), spot("B", 30), "A@20 | B@30"},
    };
    for (Row& row : rows) {
        cval_merge_chains(&row.value, &row.other);
        EXPECT_EQ(describe(row.value), row.after);
    }
}

TEST(ColorValueScale, ScalesEveryPartByItsKind)
{
    const cval_test::Scoped_conversions conversions;
    Color_value rgb;
    cval_set_rgb(&rgb, std::array<float, 3>{200, 100, 0});
    // RGB is scaled in its definition, and the channels are then derived afresh: red 100 of 255 is
    // 39.2 %, which leaves cyan at about 60.8.
    cval_scale_chain(&rgb, 0.5F);
    EXPECT_EQ(rgb.definition[0], 100.0F);
    EXPECT_EQ(rgb.definition[1], 50.0F);
    EXPECT_EQ(rgb.definition[2], 0.0F);
    EXPECT_TRUE(cval_is_valid(&rgb));
    EXPECT_NEAR(rgb.channels[2], 100.0F - 100.0F / 2.55F, 0.01F);

    Color_value s = chain({process({10, 20, 60, 0}), spot("Gold", 70, {0, 0, 80, 0})});
    // Cyan 60 and the Gold tint 70 would both double past 100 and are held there. Gold's cyan
    // channel reads 80 because its definition of 80 now stands at full tint.
    cval_scale_chain(&s, 2.0F);
    EXPECT_EQ(describe(s), "kind1: 20 40 100 0 | Gold@100");
    EXPECT_EQ(s.next->channels[2], 80.0F);

    Color_value single;
    cval_set_single(&single, 30);
    cval_scale_chain(&single, 0.5F);
    EXPECT_EQ(single.channels[3], 15.0F);

    // A Lab part becomes the Lab of its scaled channels as a process colour.
    Color_value lab;
    cval_set_lab(&lab, std::array<float, 3>{50, 0, 0});
    // Set by hand so that the scaling starts from solid black instead of the Lab numbers. The
    // checks below cover the kind and validity, not the resulting Lab.
    lab.channels = {0, 0, 0, 100};
    cval_scale_chain(&lab, 0.5F);
    EXPECT_EQ(cval_kind(&lab), cval_kind_lab);
    EXPECT_TRUE(cval_is_valid(&lab));
}

// Covers values matched by name, values taken by position, too few values, and the single-ink
// kind. A part whose value would lie past the end of the span must stay unchanged.
TEST(ColorValueChainValues, FillsPartsAndNeverReadsPastTheValues)
{
    const std::array<std::string_view, 3> names{"Gold", "Cyan", "Black"};
    {
        Color_value v = chain({process({1, 2, 3, 4}), spot("Gold", 100, {0, 0, 80, 0}), spot("Silver", 40)});
        const std::array<float, 3> values{50, 70, 90};
        cval_set_chain_values(&v, values, names, false);
        // Cyan and Black by their index in the names; Gold takes its own; Silver is not named.
        EXPECT_EQ(v.channels, (Cval_four{1, 2, 70, 90}));
        EXPECT_EQ(describe(v), "kind1: 1 2 70 90 | Gold@50 | Silver@40");
        // The channels follow the new tint: a definition of 80 at tint 50 gives 40.
        EXPECT_EQ(v.next->channels[2], 40.0F);
    }
    {
        Color_value v = process({});
        const std::array<float, 4> cmyk{10, 20, 30, 40};
        // Without names, four values are read as C, M, Y, K and stored as Y, M, C, K, so the first
        // and third change places.
        cval_set_chain_values(&v, cmyk, {}, false);
        EXPECT_EQ(v.channels, (Cval_four{30, 20, 10, 40}));
        const std::array<float, 1> grey{25};
        // With the last argument true, the one value counts as lightness: grey 25 becomes black
        // 75.
        cval_set_chain_values(&v, grey, {}, true);
        EXPECT_EQ(v.channels, (Cval_four{0, 0, 0, 75}));
    }
    {
        // Too few values: the parts that would read past them keep theirs.
        Color_value lab;
        cval_set_lab(&lab, std::array<float, 3>{50, 1, 2});
        Color_value v = process({1, 2, 3, 4});
        // A process part without names needs four values; with three, none of its channels may
        // change.
        const std::array<float, 3> three{9, 9, 9};
        cval_set_chain_values(&v, three, {}, false);
        EXPECT_EQ(v.channels, (Cval_four{1, 2, 3, 4}));
        // Lab needs three values, so two leave the definition alone.
        const std::array<float, 2> two{9, 9};
        cval_set_chain_values(&lab, two, {}, false);
        EXPECT_EQ(lab.definition[0], 50.0F);
        Color_value named = spot("Gold", 40);
        const std::array<float, 1> one{10};
        // Gold is found at index 1 of the names, but only index 0 has a value, so its tint stays
        // 40.
        cval_set_chain_values(&named, one, std::array<std::string_view, 2>{"x", "Gold"}, false);
        EXPECT_EQ(named.tint, 40.0F);
        cval_set_chain_values(&named, {}, {}, false);
        EXPECT_EQ(named.tint, 40.0F);
    }
    {
        Color_value single;
        cval_set_single(&single, 5);
        const std::array<float, 1> one{60};
        cval_set_chain_values(&single, one, {}, false);
        EXPECT_EQ(single.channels[3], 60.0F);
        // The single kind keeps its amount in the last place of both arrays, and setting it must
        // update the two together.
        EXPECT_EQ(single.definition, (Cval_four{0, 0, 0, 60}));
    }
}

TEST(ColorValueArithmetic, WeightedSumsAndInkTotals)
{
    const cval_test::Scoped_conversions conversions;
    Color_value p = process({10, 20, 30, 40});
    // Half of solid black adds 50 to the 40 already there. The next call would add 200 and stops
    // at 100.
    cval_add_weighted(&p, 0.5F, addr_of_black());
    EXPECT_EQ(p.channels, (Cval_four{10, 20, 30, 90}));
    cval_add_weighted(&p, 2.0F, &cval_static_colors().black);
    EXPECT_EQ(p.channels[3], 100.0F);

    Color_value single;
    cval_set_single(&single, 20);
    // A negative weight subtracts: 20 - 100 is held at 0.
    cval_add_weighted(&single, -1.0F, &cval_static_colors().black);
    EXPECT_EQ(single.channels[3], 0.0F);

    Color_value rgb;
    cval_set_rgb(&rgb, std::array<float, 3>{0, 0, 0});
    // An RGB value takes the weighted preview of the other colour, here half of 255.
    cval_add_weighted(&rgb, 0.5F, &cval_static_colors().no_colour);  // white preview
    EXPECT_EQ(rgb.definition[0], 127.5F);

    EXPECT_EQ(cval_ink_total(addr(process({10, 20, 30, 40.5F}))), 100.5F);
    // Spot tints lose their fractions one by one before they are added: 50 + 20 = 70, not 71.4.
    // Process channels above keep theirs, as 100.5 shows.
    EXPECT_EQ(cval_ink_total(addr(chain({spot("A", 50.9F), spot("B", 20.5F)}))), 70.0F);
    Color_value reg;
    cval_set_registration(&reg, 100);
    EXPECT_EQ(cval_ink_total(&reg), 0.0F);
    // Builds a chain of 41 parts at tint 1 to show that the total stops counting at a fixed depth.
    Color_value many = spot("S0", 1);
    for (int i = 1; i <= 40; ++i) {
        ASSERT_TRUE(cval_add_alternate(&many, addr(spot("S" + std::to_string(i), 1)), true));
    }
    EXPECT_EQ(cval_ink_total(&many), 33.0F);  // the head and 32 alternates
}

// The colour is random, so the checks are ranges: yellow and cyan start at 50, while magenta and
// black stay 0.
TEST(ColorValueNames, RandomNamedColour)
{
    util_random_reset();
    Color_value v;
    cval_set_random_named(&v, "Random");
    EXPECT_EQ(cval_kind(&v), cval_kind_spot);
    EXPECT_EQ(cval_get_space(&v), cval_space_cmyk_channels);
    EXPECT_GE(v.channels[0], 50.0F);
    EXPECT_LT(v.channels[0], 100.0F);
    EXPECT_GE(v.channels[2], 50.0F);
    EXPECT_EQ(v.channels[1], 0.0F);
    EXPECT_EQ(v.channels[3], 0.0F);
}

TEST(ColorValueConvert, PreviewsThroughTheDefaultConversions)
{
    const cval_test::Scoped_conversions conversions;
    std::array<std::int32_t, 3> rgb{};
    EXPECT_TRUE(cval_to_rgb_int(addr(process({0, 0, 100, 0})), rgb, nullptr));
    EXPECT_EQ(rgb, (std::array<std::int32_t, 3>{0, 255, 255}));

    Color_value rgb_spot;
    // An RGB spot previews as its rounded definition, 10.5 to 11 and 20.4 to 20; the tint of 50
    // has no effect on it.
    cval_set_named_rgb(&rgb_spot, "R", 50, std::array<float, 3>{10.5F, 20.4F, 30});
    EXPECT_TRUE(cval_to_rgb_int(&rgb_spot, rgb, nullptr));
    EXPECT_EQ(rgb, (std::array<std::int32_t, 3>{11, 20, 30}));

    Color_value lab;
    // The expected grey is 40 % of 255 = 102 in all three places, although a and b are not 0.
    cval_set_lab(&lab, std::array<float, 3>{40, 10, 10});
    EXPECT_TRUE(cval_to_rgb_int(&lab, rgb, nullptr));
    EXPECT_EQ(rgb, (std::array<std::int32_t, 3>{102, 102, 102}));

    std::array<std::int32_t, 3> hsb{};
    EXPECT_TRUE(cval_to_hsb_int(addr(process({0, 100, 0, 0})), hsb, nullptr));  // magenta ink: RGB 255, 0, 255
    EXPECT_EQ(hsb, (std::array<std::int32_t, 3>{300, 100, 100}));

    std::array<float, 3> l{};
    EXPECT_TRUE(cval_to_lab(addr(process({0, 0, 0, 0})), l, nullptr));  // white paper
    EXPECT_NEAR(l[0], 100.0F, 0.01F);
    EXPECT_NEAR(l[1], 0.0F, 0.05F);
    // A Lab value answers with its own definition, so L is compared exactly.
    EXPECT_TRUE(cval_to_lab(&lab, l, nullptr));
    EXPECT_EQ(l[0], 40.0F);

    std::int32_t gray = -1;
    EXPECT_TRUE(cval_to_gray_percent(addr(process({10, 60, 20, 0})), &gray, nullptr));
    EXPECT_EQ(gray, 60);
    Color_value single;
    cval_set_single(&single, 33.6F);
    EXPECT_TRUE(cval_to_gray_percent(&single, &gray, nullptr));
    EXPECT_EQ(gray, 34);
    // 168 matches the ink rounded to 34 % first (255 x 0.66 = 168.3); 33.6 % taken directly would
    // give 169.3.
    EXPECT_TRUE(cval_preview_rgb(&single, cval_kind_single, rgb, nullptr));
    EXPECT_EQ(rgb, (std::array<std::int32_t, 3>{168, 168, 168}));
    EXPECT_TRUE(cval_preview_rgb(&lab, cval_kind_cmyk, rgb, nullptr));  // its channels as process

    // Nothing is registered: failures with the output untouched.
    static_cast<void>(cval_register_default_conversions(nullptr));
    // Recognisable values, so that a failing call that still writes its output is noticed.
    rgb = {7, 7, 7};
    EXPECT_FALSE(cval_to_rgb_int(addr(process({0, 0, 100, 0})), rgb, nullptr));
    EXPECT_EQ(rgb, (std::array<std::int32_t, 3>{7, 7, 7}));
    EXPECT_FALSE(cval_to_lab(addr(process({})), l, nullptr));
    EXPECT_FALSE(cval_to_gray_percent(addr(process({})), &gray, nullptr));
    // Ends the stretch without registered conversions before the scoped object is destroyed.
    static_cast<void>(cval_register_default_conversions(&cval_test::stand_in_conversions));
}

TEST(ColorValueConvert, AnEmptyTransformSetFallsBackOnTheDefaults)
{
    const cval_test::Scoped_conversions conversions;
    // The set is given no transforms, so the update can succeed only through the default
    // conversions. Pure red then needs full yellow and magenta and no cyan.
    Icc_transform_set set(icc_set_lab);
    Color_value red;
    cval_set_rgb(&red, std::array<float, 3>{255, 0, 0});
    EXPECT_TRUE(cval_update_cmyk(&red, &set));
    EXPECT_EQ(red.channels, (Cval_four{100, 100, 0, 0}));
}

TEST(ColorValueCompare, EightBitEqualityAndDefinitionChanges)
{
    // The expected results follow rounding to whole percents: 10.2 and 9.6 both give 10, while
    // 10.6 and 10.4 give 11 and 10. The closer pair is therefore the one that differs.
    EXPECT_TRUE(cval_equal_8bit(addr(process({10.2F, 0, 0, 0})), addr(process({9.6F, 0, 0, 0}))));
    EXPECT_FALSE(cval_equal_8bit(addr(process({10.6F, 0, 0, 0})), addr(process({10.4F, 0, 0, 0}))));
    EXPECT_TRUE(cval_equal_8bit(addr(spot("A", 50.2F)), addr(spot("A", 49.8F))));
    EXPECT_FALSE(cval_equal_8bit(addr(spot("A", 50)), addr(spot("B", 50))));

    // Same name and tint, with only the yellow of the definition apart, so the difference cannot
    // come from anything else.
    const Color_value a = spot("A", 50, {40, 0, 0, 0});
    const Color_value b = spot("A", 50, {41, 0, 0, 0});
    EXPECT_TRUE(cval_definition_differs(&a, &b));
    EXPECT_FALSE(cval_definition_differs(&a, &a));
    EXPECT_FALSE(cval_definition_differs(addr(process({1, 0, 0, 0})), addr(process({1, 0, 0, 0}))));

    // "None" does not count as another spot; Gold behind it does, so the search must go on past
    // "None".
    EXPECT_TRUE(cval_has_other_spot(addr(chain({process({}), spot("None"), spot("Gold")}))));
    EXPECT_FALSE(cval_has_other_spot(addr(chain({process({}), spot("None")}))));
    // A prefixed ink name still counts as a process ink, whereas "Magenta2" merely begins like one
    // and does not.
    EXPECT_FALSE(cval_has_no_process_spot(addr(chain({process({}), spot("Spektacolor Magenta")}))));
    EXPECT_TRUE(cval_has_no_process_spot(addr(chain({process({}), spot("Magenta2")}))));
}

}  // namespace

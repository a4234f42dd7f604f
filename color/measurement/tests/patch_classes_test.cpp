// Patch classes of CMYK, n-colour and RGB charts: the predicates on their table's examples, the full
// set of chromatic reference steps, gray balance and the solid of one channel.
#include "color/measurement/meas_chart.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

using text_test::str_w;

// A chart of the given channel count with one patch of these values.
std::unique_ptr<Meas_chart> one_patch(std::int32_t channels, const std::vector<float>& values)
{
    auto chart = std::make_unique<Meas_chart>();
    EXPECT_TRUE(chart->set_channel_count(channels));
    EXPECT_EQ(chart->append_patch(nullptr, nullptr, 0.0F, values), 1);
    return chart;
}

using Predicate = std::function<bool(const Meas_chart&)>;

// Each row builds its own chart with a single patch and asks one predicate about patch 0, so no
// row depends on another.
TEST(Patch_classes, PredicatesJudgeTheFourProcessValues)
{
    struct Case {
        const char* what;
        std::int32_t channels;
        std::vector<float> values;
        Predicate predicate;
        bool expected;
    };
    // These three are named because several rows share them; a predicate used less often is
    // written in its row.
    const auto pure_cyan = [](const Meas_chart& c) { return c.is_pure_cyan(0); };
    const auto solid_cyan = [](const Meas_chart& c) { return c.is_solid_cyan(0); };
    const auto mid_cyan = [](const Meas_chart& c) { return c.is_mid_cyan(0); };
    // The rows sit close to the limits. Mid tones include both 30 and 70, while 29.9 is out; 1 of
    // black is enough to spoil a pure cyan; a fifth ink at 20 spoils the solid, at 0 it does not.
    // RGB runs the other way, from 255 for paper to 0 for full ink, so cyan is {0, 255, 255},
    // which counts as pure but not as solid. Equal CMYK needs more than four channels and values
    // above 0.
    const std::vector<Case> cases = {
        {"C50 pure", 4, {50, 0, 0, 0}, pure_cyan, true},
        {"C50 mid", 4, {50, 0, 0, 0}, mid_cyan, true},
        {"C50 solid", 4, {50, 0, 0, 0}, solid_cyan, false},
        {"C100 pure", 4, {100, 0, 0, 0}, pure_cyan, true},
        {"C100 solid", 4, {100, 0, 0, 0}, solid_cyan, true},
        {"C30 mid", 4, {30, 0, 0, 0}, mid_cyan, true},
        {"C70 mid", 4, {70, 0, 0, 0}, mid_cyan, true},
        {"C29.9 mid", 4, {29.9F, 0, 0, 0}, mid_cyan, false},
        {"C50 K1 pure", 4, {50, 0, 0, 1}, pure_cyan, false},
        {"C100 with a fifth ink", 6, {100, 0, 0, 0, 20, 0}, solid_cyan, false},
        {"C100 fifth ink 0", 6, {100, 0, 0, 0, 0, 0}, solid_cyan, true},
        {"RGB cyan pure", 3, {0, 255, 255}, pure_cyan, true},
        {"RGB cyan solid", 3, {0, 255, 255}, solid_cyan, false},
        {"paper", 4, {0, 0, 0, 0}, [](const Meas_chart& c) { return c.is_paper(0); }, true},
        {"RGB paper", 3, {255, 255, 255}, [](const Meas_chart& c) { return c.is_paper(0); }, true},
        {"RGB black", 3, {0, 0, 0}, [](const Meas_chart& c) { return c.is_pure_black(0); }, true},
        {"M100", 4, {0, 100, 0, 0}, [](const Meas_chart& c) { return c.is_solid_magenta(0); }, true},
        {"Y98", 4, {0, 0, 98, 0}, [](const Meas_chart& c) { return c.is_yellow_98(0); }, true},
        {"K3", 4, {0, 0, 0, 3}, [](const Meas_chart& c) { return c.is_black_3(0); }, true},
        {"K3 not 98", 4, {0, 0, 0, 3}, [](const Meas_chart& c) { return c.is_black_98(0); }, false},
        {"M3", 4, {0, 3, 0, 0}, [](const Meas_chart& c) { return c.is_magenta_3(0); }, true},
        {"K50 mid", 4, {0, 0, 0, 50}, [](const Meas_chart& c) { return c.is_mid_black(0); }, true},
        {"CMY solid", 4, {100, 100, 100, 0}, [](const Meas_chart& c) { return c.is_cmy_solid(0); }, true},
        {"CMY solid with K", 4, {100, 100, 100, 1}, [](const Meas_chart& c) { return c.is_cmy_solid(0); }, false},
        {"blue", 4, {100, 100, 0, 0}, [](const Meas_chart& c) { return c.is_overprint_blue(0); }, true},
        {"green", 4, {100, 0, 100, 0}, [](const Meas_chart& c) { return c.is_overprint_green(0); }, true},
        {"RGB blue", 3, {0, 0, 255}, [](const Meas_chart& c) { return c.is_overprint_blue(0); }, true},
        {"equal CMYK", 5, {20, 20, 20, 20, 0}, [](const Meas_chart& c) { return c.is_equal_cmyk(0); }, true},
        {"equal CMYK on CMYK", 4, {20, 20, 20, 20}, [](const Meas_chart& c) { return c.is_equal_cmyk(0); }, false},
        {"equal CMYK zero", 5, {0, 0, 0, 0, 0}, [](const Meas_chart& c) { return c.is_equal_cmyk(0); }, false},
    };
    for (const Case& c : cases) {
        // The temporary owner lives until the end of the full expression, so the chart is still
        // there while the predicate runs.
        EXPECT_EQ(c.predicate(*one_patch(c.channels, c.values)), c.expected) << c.what;
    }

    // The same four zeros count as paper in the table above. Only the colour type is changed here,
    // so it alone turns the answer to false.
    const auto gray_owner = one_patch(4, {0, 0, 0, 0});
    Meas_chart& gray = *gray_owner;
    gray.color_type = meas_color_gray;
    EXPECT_FALSE(gray.is_paper(0));
    EXPECT_FALSE(gray.is_pure_cyan(1));  // not a patch in use
}

TEST(Patch_classes, OverprintsAndSolidsNameTheirColour)
{
    // One descriptor serves all the calls, so each check of the name sees what the last successful
    // call wrote. It is of the 16-bit kind because str_w reads it.
    String_desc name(dsc_type_w);
    const auto red_owner = one_patch(3, {255, 0, 0});
    Meas_chart& red = *red_owner;
    EXPECT_TRUE(red.is_overprint_red(0, &name));
    EXPECT_EQ(str_w(name), u"R");
    EXPECT_TRUE(one_patch(4, {0, 100, 100, 0})->is_overprint_red(0, &name));
    EXPECT_TRUE(one_patch(4, {0, 0, 0, 100})->is_solid_black(0, &name));
    EXPECT_EQ(str_w(name), u"K");
    EXPECT_FALSE(one_patch(4, {0, 0, 0, 50})->is_solid_black(0, &name));
    EXPECT_EQ(str_w(name), u"K");  // untouched when false
}

TEST(Patch_classes, ChromaticStepsAreExactlyTheReferenceSets)
{
    // Every combination of the step values: exactly the 226 sets count.
    const std::array<float, 15> ink = {0, 3, 7, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};
    const std::array<float, 7> black = {0, 20, 40, 60, 70, 80, 100};
    Meas_chart chart;
    // 15 * 15 * 15 * 7 = 23625 patches.
    const auto count = static_cast<std::int32_t>(ink.size() * ink.size() * ink.size() * black.size());
    // The room has to be there before the count is set and the patches are filled. ASSERT ends the
    // test on a refusal, before anything is written through patch_at.
    ASSERT_EQ(chart.reserve_patches(count), 1);
    chart.set_patch_count(count);
    std::int32_t i = 0;
    // Black changes fastest, and i runs once through all the patches, ending at count. The chart
    // is given no channel count, so it is judged with the one it was constructed with.
    for (float c : ink) {
        for (float m : ink) {
            for (float y : ink) {
                for (float k : black) {
                    chart.patch_at(i++)->values = {c, m, y, k};
                }
            }
        }
    }
    std::int32_t steps = 0;
    // Reuses i, which stands at the patch count after filling, so it must start again from 0.
    for (i = 0; i < chart.patch_count(); ++i) {
        steps += chart.is_chromatic_step(i) ? 1 : 0;
    }
    // The total alone would not notice one set taking the place of another; the single cases below
    // pin down some of the members and non-members.
    EXPECT_EQ(steps, 226);

    struct Case {
        std::vector<float> values;
        bool step;
    };
    // Neighbouring rows differ in one value: with {40, 100, 0} a black of 70 is no step but 80 is,
    // and adding magenta 25 to cyan 25 ends the match. Bare paper counts, black 20 alone does not.
    const Case cases[] = {
        {{25, 0, 0, 0}, true},     {{25, 25, 0, 0}, false},    {{100, 0, 0, 70}, true},
        {{40, 100, 0, 70}, false}, {{40, 100, 0, 80}, true},   {{0, 0, 0, 20}, false},
        {{10, 10, 10, 0}, false},  {{100, 100, 0, 100}, true}, {{0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(one_patch(4, c.values)->is_chromatic_step(0), c.step)
            << c.values[0] << " " << c.values[1] << " " << c.values[2] << " " << c.values[3];
    }
    // On an RGB chart one unit in one channel decides: 255 passes and 254 does not.
    EXPECT_TRUE(one_patch(3, {12, 255, 0})->is_chromatic_step(0));
    EXPECT_FALSE(one_patch(3, {12, 254, 0})->is_chromatic_step(0));
    // {25, 0, 0, 0} is a step on a CMYK chart, as the first case above shows; on five channels
    // with 10 in the last it is not.
    EXPECT_FALSE(one_patch(5, {25, 0, 0, 0, 10})->is_chromatic_step(0));
}

TEST(Patch_classes, GrayBalanceWantsMagentaNearYellowAndNearCyan)
{
    struct Case {
        std::vector<float> values;
        bool strict;
        bool gray;
    };
    // The ratio is magenta to cyan in percent: 40 / 50 gives 80 and passes, 29.5 / 50 gives
    // exactly 59 and fails. Magenta and yellow may be 3 apart (40 and 43) but not 4. Equal values
    // of 40 pass only when not strict. Any of the listed sets with black 1 fails, and so does bare
    // paper, where cyan is 0 and there is no ratio.
    const Case cases[] = {
        {{50, 40, 41, 0}, false, true},   // ratio 80
        {{50, 25, 25, 0}, false, false},  // ratio 50
        {{40, 40, 40, 0}, false, true},  {{40, 40, 40, 0}, true, false},
        {{50, 40, 44, 0}, false, false},                                         // magenta and yellow 4 apart
        {{50, 40, 43, 0}, false, true},  {{50, 29.5F, 29.5F, 0}, false, false},  // ratio 59 exactly
        {{50, 40, 40, 1}, false, false}, {{0, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(one_patch(4, c.values)->is_gray_balance(0, c.strict), c.gray)
            << c.values[0] << " " << c.values[1] << " " << c.values[2] << " strict " << c.strict;
    }

    // The record form: Y, M, C, K, with truncated values and the excluded kind.
    EXPECT_TRUE(meas_is_gray_balance({41, 40, 50, 0}, 0, 1));
    // The same record as before; only the last argument differs, and it turns the answer.
    EXPECT_FALSE(meas_is_gray_balance({41, 40, 50, 0}, 0, 0));
    // Truncation makes 0.9 of black 0, so the record still passes, while 1.0 stays 1 and fails.
    EXPECT_TRUE(meas_is_gray_balance({41, 40, 50, 0.9F}, 0, 1));
    EXPECT_FALSE(meas_is_gray_balance({41, 40, 50, 1.0F}, 0, 1));
    // All three values truncate to 40, so they count as equal. The next line repeats them with the
    // excluded kind, which alone makes the result false.
    EXPECT_TRUE(meas_is_gray_balance({40.2F, 40.3F, 40.9F, 0}, 0, 1));
    EXPECT_FALSE(meas_is_gray_balance({40.2F, 40.3F, 40.9F, 0}, 72, 1));
}

TEST(Patch_classes, SolidChannelNamesTheOneFullChannel)
{
    String_desc name(dsc_type_w);
    // Starts at a value that is no channel, so that an index the call did not write can be
    // recognised.
    std::int32_t index = -1;

    // Index 5 is the second channel after the four process ones (5 - 4 + 1 = 2), hence the default
    // name S2 while no name has been set.
    const auto ncolor_owner = one_patch(7, {0, 0, 0, 0, 0, 100, 0});
    Meas_chart& ncolor = *ncolor_owner;
    ASSERT_TRUE(ncolor.solid_channel(0, &name, &index));
    EXPECT_EQ(str_w(name), u"S2");
    EXPECT_EQ(index, 5);
    // The byte FC of the 8-bit name must come back as the 16-bit character U+00FC. The escape ends
    // before the n, which is no hexadecimal digit.
    ncolor.set_channel_name(5, "Gr\xFCn");
    ASSERT_TRUE(ncolor.solid_channel(0, &name, &index));
    EXPECT_EQ(str_w(name), u"Gr\u00FCn");
    ASSERT_TRUE(one_patch(7, {0, 100, 0, 0, 0, 0, 0})->solid_channel(0, &name, &index));
    EXPECT_EQ(str_w(name), u"M");
    EXPECT_EQ(index, 1);
    // Exactly one channel may hold ink: a second full one is refused, and so is a trace of 5 in
    // the next check.
    EXPECT_FALSE(one_patch(7, {0, 100, 0, 0, 0, 100, 0})->solid_channel(0, &name, &index));
    EXPECT_FALSE(one_patch(7, {0, 100, 0, 0, 0, 5, 0})->solid_channel(0, &name, &index));

    // The n-colour calls left 1 here, which would hide whether the CMYK call reports an index.
    index = -1;
    ASSERT_TRUE(one_patch(4, {0, 0, 100, 0})->solid_channel(0, &name, &index));
    EXPECT_EQ(str_w(name), u"Y");
    EXPECT_EQ(index, -1);  // CMYK and RGB charts report no index
    // The index pointer may be null. In RGB the full channel is the one at 255 with the others at
    // 0, so this names G.
    ASSERT_TRUE(one_patch(3, {0, 255, 0})->solid_channel(0, &name, nullptr));
    EXPECT_EQ(str_w(name), u"G");
    const auto gray_owner = one_patch(4, {100, 0, 0, 0});
    Meas_chart& gray = *gray_owner;
    // Cyan 100 alone would be a solid on a CMYK chart; the colour type is what rules it out.
    gray.color_type = meas_color_gray;
    EXPECT_FALSE(gray.solid_channel(0, &name, &index));
}

}  // namespace

// Measured charts: defaults, channels, growth as patches are appended with ids, rows and labels,
// removal, copies, comparison at the 0.1 step, and the spot-colour queries.
#include "color/measurement/meas_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "color/measurement/meas_file.h"

#include "tests/support/desc_literals.h"

namespace {

using text_test::N;
using text_test::str_n;
using text_test::str_w;

// Appends patches with the device values given, unnamed and without spot colours.
void append(Meas_chart& chart, const std::vector<std::vector<float>>& patches)
{
    // ASSERT_EQ returns only from this helper, so a failed append ends this loop while the calling
    // test runs on with fewer patches.
    for (const auto& values : patches) {
        ASSERT_EQ(chart.append_patch(nullptr, nullptr, 0.0F, values), 1);
    }
}

TEST(Meas_chart, NewChartIsAnEmptyCmykChartWithUnsetEquivalents)
{
    const Meas_chart chart;
    EXPECT_EQ(chart.color_type, meas_color_cmyk);
    EXPECT_EQ(chart.channel_count(), 4);
    EXPECT_EQ(chart.patch_count(), 0);
    EXPECT_EQ(chart.capacity(), 0);
    EXPECT_EQ(chart.strip_count, 1);
    for (const auto& cmyk : chart.channel_cmyk) {
        EXPECT_EQ(cmyk[0], meas_unset);
    }
    EXPECT_FALSE(chart.tolerance.is_set());
    EXPECT_EQ(chart.patch_at(0), nullptr);

    // An empty patch holds the unset mark in its first value only and plain zeros after it.
    // RemovingPatchesMovesTheRestDownAndKeepsTheCapacity recognises a vacated slot by that mark.
    const Meas_patch patch;
    EXPECT_EQ(patch.values[0], meas_unset);
    EXPECT_EQ(patch.values[1], 0.0F);
    EXPECT_EQ(patch.row, 1);
    EXPECT_EQ(patch.position, 1);
}

TEST(Meas_chart, ChannelCountsChooseTheColourTypeAndStayWithinThePatchValues)
{
    struct Case {
        std::int32_t n;
        bool accepted;
        std::uint32_t type;
        std::int32_t channels;
    };
    // The refused counts 0, 33 and -5 expect type CMYK with 4 channels because each case starts
    // from a new chart and a refusal must leave its defaults alone.
    const Case cases[] = {
        {1, true, meas_color_ncolor, 1},  // one channel is n-colour, not gray
        {3, true, meas_color_rgb, 3},      {4, true, meas_color_cmyk, 4},  {7, true, meas_color_ncolor, 7},
        {32, true, meas_color_ncolor, 32}, {0, false, meas_color_cmyk, 4}, {33, false, meas_color_cmyk, 4},
        {-5, false, meas_color_cmyk, 4},
    };
    for (const Case& c : cases) {
        Meas_chart chart;
        EXPECT_EQ(chart.set_channel_count(c.n), c.accepted) << c.n;
        EXPECT_EQ(chart.color_type, c.type) << c.n;
        EXPECT_EQ(chart.channel_count(), c.channels) << c.n;
    }
    // A count written past the setter still never reaches past the values a patch holds.
    Meas_chart chart;
    chart.color_type = meas_color_ncolor;
    chart.channels = 1000;
    EXPECT_EQ(chart.channel_count(), meas_max_channels);
    // channels still holds 1000 here, so the count of 1 comes from the colour type alone.
    chart.color_type = meas_color_gray;
    EXPECT_EQ(chart.channel_count(), 1);
    // For type value 9 the count is 0 whatever channels holds, so a loop over the channels does
    // nothing.
    chart.color_type = 9;
    EXPECT_EQ(chart.channel_count(), 0);
}

TEST(Meas_chart, ChannelNamesIgnoreIndexesOutsideTheChannels)
{
    Meas_chart chart;
    ASSERT_TRUE(chart.set_channel_count(5));
    chart.set_channel_name(4, "Orange\xE9");
    // Index 32 is one past the last index that even the largest accepted count, 32, allows, and -1
    // lies before the first. Both calls must return without writing.
    chart.set_channel_name(32, "ignored");
    chart.set_channel_name(-1, "ignored");
    String_desc name(dsc_type_w);
    chart.channel_name_w(4, &name);
    EXPECT_EQ(str_w(name), u"Orange\u00E9");  // decoded from Windows-1252
    // With five channels, index 5 is the first one outside. name still holds the text of channel
    // 4, so the empty result shows that channel_name_w clears its output instead of leaving it.
    chart.channel_name_w(5, &name);
    EXPECT_EQ(str_w(name), u"");

    String_desc fallback;
    ASSERT_TRUE(meas_default_channel_name(0, &fallback));
    EXPECT_EQ(str_n(fallback), "Cyan");
    ASSERT_TRUE(meas_default_channel_name(10, &fallback));
    EXPECT_EQ(str_n(fallback), "Coldfoil");
    // Unlike channel_name_w, a refused index leaves the output as it was: fallback keeps the name
    // from the call for index 10.
    EXPECT_FALSE(meas_default_channel_name(11, &fallback));
    EXPECT_EQ(str_n(fallback), "Coldfoil");
}

TEST(Meas_chart, AppendingPlacesPatchesInRowsAndLabelsThem)
{
    struct Expect {
        std::int32_t index;
        std::int16_t row;
        std::int16_t position;
        const char* label;
    };
    Meas_chart rows_of_ten;
    rows_of_ten.row_length = 10;
    append(rows_of_ten, std::vector<std::vector<float>>(11, {0, 0, 0, 0}));
    // Row and position count from 1: with ten to a row, index 10 gives row 10 / 10 + 1 = 2 and
    // position 10 % 10 + 1 = 1. The label joins the row's letter and the position, hence B1.
    for (const Expect& e : {Expect{0, 1, 1, "A1"}, Expect{9, 1, 10, "A10"}, Expect{10, 2, 1, "B1"}}) {
        const Meas_patch* patch = rows_of_ten.patch_at(e.index);
        EXPECT_EQ(patch->row, e.row) << e.index;
        EXPECT_EQ(patch->position, e.position) << e.index;
        EXPECT_EQ(str_n(patch->name), e.label) << e.index;
    }
    EXPECT_EQ(rows_of_ten.row_count, 2);

    // row_length keeps its default here, and all the patches go into row 1 with rising positions.
    Meas_chart one_row;
    append(one_row, std::vector<std::vector<float>>(3, {0, 0, 0, 0}));
    for (const Expect& e : {Expect{0, 1, 1, "A1"}, Expect{1, 1, 2, "A2"}, Expect{2, 1, 3, "A3"}}) {
        EXPECT_EQ(one_row.patch_at(e.index)->row, e.row);
        EXPECT_EQ(one_row.patch_at(e.index)->position, e.position);
        EXPECT_EQ(str_n(one_row.patch_at(e.index)->name), e.label);
    }
}

TEST(Meas_chart, AppendedPatchesTakeTheNextIdTheirNamesAndOnlyTheChartsChannels)
{
    Meas_chart chart;
    append(chart, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(chart.patch_at(0)->id, 1);
    EXPECT_EQ(chart.patch_at(1)->id, 2);
    // The largest id now sits on the first patch. The next id must be 5 + 1 = 6, while counting on
    // from the last patch or from the patch count would give 3.
    chart.patch_at(0)->id = 5;
    chart.patch_at(1)->id = 2;
    // Six values go to a chart of four channels, so 50 and 60 must be dropped.
    ASSERT_EQ(chart.append_patch(&N("Gold"), &N("HKS 5"), 40.0F, std::vector<float>{10, 20, 30, 40, 50, 60}), 1);
    const Meas_patch* patch = chart.patch_at(2);
    EXPECT_EQ(patch->id, 6);
    EXPECT_EQ(str_n(patch->name), "Gold");
    EXPECT_EQ(str_n(patch->spot_name), "HKS 5");
    EXPECT_EQ(patch->spot_value, 40.0F);
    EXPECT_EQ(patch->values[3], 40.0F);
    EXPECT_EQ(patch->values[4], 0.0F);  // a CMYK chart keeps four channels

    // Fewer values than channels: the rest stay as the empty patch holds them.
    ASSERT_EQ(chart.append_patch(nullptr, nullptr, 0.0F, std::vector<float>{7}), 1);
    EXPECT_EQ(chart.patch_at(3)->values[0], 7.0F);
    EXPECT_EQ(chart.patch_at(3)->values[1], 0.0F);
}

TEST(Meas_chart, AppendingGrowsByAShareOfTheCapacity)
{
    // Growing by a fixed step copied every patch on each step; growing by half the capacity copies
    // each patch a few times in all, which shows in how seldom the capacity changes.
    constexpr std::int32_t count = 20000;
    Meas_chart chart;
    // Each growth adds one new capacity to the set, so its size counts the reallocations.
    std::set<std::int32_t> capacities;
    for (std::int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(chart.append_patch(&N("P"), nullptr, 0.0F, std::vector<float>{1, 2, 3, 4}), 1);
        capacities.insert(chart.capacity());
    }
    // Growing by a factor of 1.5 needs about 25 steps to reach 20000, as ln 20000 / ln 1.5 is
    // roughly 24.4. The limit of 30 leaves room for rounding at small capacities.
    EXPECT_LT(capacities.size(), 30U);
    EXPECT_GE(chart.capacity(), count);
    // The last growth starts from a capacity below count, so adding half of it cannot pass 20000 +
    // 10000 = 30000.
    EXPECT_LE(chart.capacity(), count + count / 2);
    EXPECT_EQ(chart.patch_at(count - 1)->id, count);
}

// The id append_patch gives: 1 + the largest id of the patches in use (1 when none is above 0).
std::int32_t expected_next_id(const Meas_chart& chart)
{
    // Starting at 0 rather than at the first id makes a chart that is empty or has only negative
    // ids give 1.
    std::int32_t largest = 0;
    for (std::int32_t i = 0; i < chart.patch_count(); ++i) {
        largest = std::max(largest, chart.patch_at(i)->id);
    }
    // The addition is unsigned because adding 1 to the largest signed value would be undefined
    // behaviour. 2147483647 + 1 becomes 2147483648, which the cast turns into -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(largest) + 1U);
}

// Each case changes a new chart in one way and then appends a patch. The changes include direct
// writes to ids and cuts of the count, so a largest id remembered from earlier appends would go
// stale in several of them.
TEST(Meas_chart, AppendedIdsFollowEveryChangeOfTheIdsInUse)
{
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    const std::vector<std::vector<float>> five(5, {0, 0, 0, 0});
    struct Case {
        const char* name;
        std::function<void(Meas_chart&)> change;
        std::int32_t next_id;
    };
    const std::vector<Case> cases = {
        {"appended ids", [&](Meas_chart& c) { append(c, five); }, 6},
        {"an id written through patch_at",
         [&](Meas_chart& c) {
             append(c, five);
             // This write goes through the returned pointer, so no method of the chart gets a
             // chance to note the new id.
             c.patch_at(1)->id = 40;
         },
         41},
        {"the largest id lowered",
         [&](Meas_chart& c) {
             append(c, five);
             // The ids are now 1, 2, 3, 4, 2. Duplicates are allowed, and the largest left is 4.
             c.patch_at(4)->id = 2;
         },
         5},
        {"the largest removed",
         [&](Meas_chart& c) {
             append(c, five);
             // The arguments are the first index and the number of patches, so this removes only
             // the patch with id 5.
             c.remove_patches(4, 1);
         },
         5},
        {"a smaller one removed",
         [&](Meas_chart& c) {
             append(c, five);
             // Ids 3, 4 and 5 remain. The next is 6, not the patch count plus one, which would be
             // 4.
             c.remove_patches(0, 2);
         },
         6},
        {"the largest removed in a set",
         [&](Meas_chart& c) {
             append(c, five);
             // The set holds indexes, not ids: 1 and 4 are the patches with ids 2 and 5, which
             // leaves 1, 3 and 4.
             c.remove_patches(std::vector<std::int32_t>{1, 4});
         },
         5},
        {"the patches in use cut",
         [&](Meas_chart& c) {
             append(c, five);
             c.set_patch_count(2);
         },
         3},
        {"slots a reader filled taken into use",
         [&](Meas_chart& c) {
             ASSERT_EQ(c.reserve_patches(10), 1);
             // Slot 5 is reserved but not yet in use. The two appends fill slots 0 and 1, and only
             // set_patch_count(6) brings id 90 into the range that counts.
             c.patch_at(5)->id = 90;
             append(c, {{0, 0, 0, 0}, {0, 0, 0, 0}});
             c.set_patch_count(6);
         },
         91},
        {"a copy of another chart",
         [&](Meas_chart& c) {
             append(c, five);
             Meas_chart other;
             append(other, {{0, 0, 0, 0}, {0, 0, 0, 0}});
             other.patch_at(0)->id = 7;
             // The copied ids are 7 and 2, so the next is 8. The chart's own ids 1 to 5 must no
             // longer count.
             ASSERT_EQ(c.assign(other), 1);
         },
         8},
        {"a copy of a chart of more patches",
         [&](Meas_chart& c) {
             append(c, five);
             Meas_chart other;
             append(other, std::vector<std::vector<float>>(7, {0, 0, 0, 0}));
             ASSERT_EQ(c.assign(other), 1);
         },
         8},
        {"patches freed",
         [&](Meas_chart& c) {
             append(c, five);
             c.free_patches();
         },
         1},
        {"ids below 1 only",
         [&](Meas_chart& c) {
             append(c, {{0, 0, 0, 0}});
             c.patch_at(0)->id = -5;
         },
         1},
        {"the top id wraps",
         [&](Meas_chart& c) {
             append(c, {{0, 0, 0, 0}});
             c.patch_at(0)->id = top;
         },
         bottom},
        {"a wrapped id keeps the top",
         [&](Meas_chart& c) {
             append(c, {{0, 0, 0, 0}});
             c.patch_at(0)->id = top;
             // The second patch gets the lowest id while the first keeps the top one. The largest
             // is unchanged, so the next append wraps to the same lowest id again.
             append(c, {{0, 0, 0, 0}});
         },
         bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meas_chart chart;
        c.change(chart);
        // Computed before the append, since the new patch would itself raise the largest id.
        const std::int32_t expected = expected_next_id(chart);
        // Checks the helper against the number worked out by hand, so that an error in both the
        // helper and the chart cannot pass unnoticed.
        EXPECT_EQ(expected, c.next_id);
        ASSERT_EQ(chart.append_patch(nullptr, nullptr, 0.0F, std::vector<float>{}), 1);
        EXPECT_EQ(chart.patch_at(chart.patch_count() - 1)->id, expected);
    }

    // Readers number patches by the file's ids (or by index) through the measurement file record.
    Meas_file file;
    ASSERT_EQ(file.add_patch(std::vector<float>{0, 0, 0, 0}, nullptr, nullptr, 0, nullptr, 77, nullptr), 1U);
    ASSERT_EQ(file.add_patch(std::vector<float>{0, 0, 0, 0}, nullptr, nullptr, 0, nullptr, -1, nullptr), 1U);
    ASSERT_EQ(file.chart->append_patch(nullptr, nullptr, 0.0F, std::vector<float>{}), 1);
    // 78 is 77 + 1, which also shows that the patch added with -1 got no id above 77.
    EXPECT_EQ(file.chart->patch_at(2)->id, 78);
}

TEST(Meas_chart, RemovingPatchesMovesTheRestDownAndKeepsTheCapacity)
{
    Meas_chart chart;
    append(chart, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
    chart.remove_patches(0, 1);
    EXPECT_EQ(chart.patch_count(), 2);
    EXPECT_EQ(chart.capacity(), 3);
    EXPECT_EQ(chart.patch_at(0)->values[0], 2.0F);
    EXPECT_EQ(chart.patch_at(1)->values[0], 3.0F);
    // patch_at reaches every slot within the capacity, not just those in use. The slot vacated by
    // the move must be an empty patch again, without its old values or label.
    EXPECT_EQ(chart.patch_at(2)->values[0], meas_unset);
    EXPECT_EQ(str_n(chart.patch_at(2)->name), "");

    // A range running past the patches in use is cut to them; one wholly outside removes nothing.
    chart.remove_patches(1, 50);
    EXPECT_EQ(chart.patch_count(), 1);
    EXPECT_EQ(chart.patch_at(0)->values[0], 2.0F);
    chart.remove_patches(5, 1);
    // The range covers indexes -3 and -2 and so touches no patch.
    chart.remove_patches(-3, 2);
    EXPECT_EQ(chart.patch_count(), 1);
    // The range covers -1 and 0. Cut to the patches in use it still holds index 0, so the last
    // patch goes.
    chart.remove_patches(-1, 2);
    EXPECT_EQ(chart.patch_count(), 0);
}

TEST(Meas_chart, ReservingNeverShrinksAndRefusesImpossibleCounts)
{
    Meas_chart chart;
    append(chart, {{1, 0, 0, 0}, {2, 0, 0, 0}});
    ASSERT_EQ(chart.reserve_patches(100), 1);
    // A request below the capacity succeeds and changes nothing.
    ASSERT_EQ(chart.reserve_patches(10), 1);
    EXPECT_EQ(chart.capacity(), 100);
    EXPECT_EQ(chart.patch_at(1)->values[0], 2.0F);
    EXPECT_EQ(chart.reserve_patches(Meas_chart::max_patches + 1), 0);
    EXPECT_EQ(chart.capacity(), 100);
    // The count is cut to the capacity of 100, which keeps every index below it on an allocated
    // slot.
    chart.set_patch_count(1000);
    EXPECT_EQ(chart.patch_count(), 100);
}

TEST(Meas_chart, ChartsAreEqualWhileEveryValueIsLessThanATenthApart)
{
    Meas_chart a;
    Meas_chart b;
    append(a, {{10, 20, 30, 40}, {0, 0, 0, 0}});
    append(b, {{10, 20, 30, 40}, {0, 0, 0, 0}});
    EXPECT_TRUE(a.equals(b));
    b.patch_at(1)->values[2] = 0.05F;
    EXPECT_TRUE(a.equals(b));
    b.patch_at(1)->values[2] = 0.1F;
    EXPECT_FALSE(a.equals(b));
    b.patch_at(1)->values[2] = 0.0F;
    b.patch_at(1)->values[4] = 99.0F;  // not a channel of the chart
    EXPECT_TRUE(a.equals(b));
    // The layout is compared as well: the device values still match, and the row length alone
    // makes the charts differ.
    b.row_length = 6;
    EXPECT_FALSE(a.equals(b));
}

TEST(Meas_chart, AssignCopiesPatchesLayoutChannelsAndRecords)
{
    Meas_chart source;
    source.row_length = 2;
    // The channel count has to be set before the patches are appended, as a chart of four channels
    // would drop their fifth and sixth values.
    ASSERT_TRUE(source.set_channel_count(6));
    source.set_channel_name(4, "Orange");
    source.channel_cmyk[4] = {0, 50, 85, 0};
    append(source, {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {0, 0, 0, 0, 100, 0}});
    dsc_assign_cstr_n(&source.name, "chart.txt");
    dsc_assign_cstr_w(&source.tolerance.proof_stand_code, u"PSO");
    source.tolerance.values[3] = 2.5F;
    source.kmfd9_info.set(300, 200, 10, 10, 6, 6, 1, 1);
    dsc_assign_cstr_n(&source.isis_info.DensityStandard, "ANSIA");
    dsc_assign_cstr_n(&source.csv_info.texts[csv_observer], "TwoDegree");
    ASSERT_EQ(source.ink_spectra.init(3, 400.0F, 10.0F, 1), 1);
    source.ink_spectra.set_value(0, 1, 0.5F);

    Meas_chart copy;
    // The target starts with a patch of its own, so assign has to replace content and not just
    // fill an empty chart.
    append(copy, {{9, 9, 9, 9}});
    ASSERT_EQ(copy.assign(source), 1);
    EXPECT_TRUE(copy.equals(source));
    // equals lets values differ by less than 0.1, so the copied fields are also checked one by one
    // from here on.
    EXPECT_EQ(copy.channel_count(), 6);
    EXPECT_EQ(copy.row_count, 2);
    EXPECT_EQ(str_n(copy.channel_names[4]), "Orange");
    EXPECT_EQ(copy.channel_cmyk[4][2], 85.0F);
    EXPECT_EQ(str_n(copy.name), "chart.txt");
    // Two patches to a row put the third at the start of the second row, hence B1 and a row_count
    // of 2.
    EXPECT_EQ(str_n(copy.patch_at(2)->name), "B1");
    EXPECT_EQ(str_w(copy.tolerance.proof_stand_code), u"PSO");
    EXPECT_EQ(copy.tolerance.values[3], 2.5F);
    EXPECT_TRUE(copy.kmfd9_info.is_valid());
    EXPECT_EQ(str_n(copy.isis_info.DensityStandard), "ANSIA");
    EXPECT_EQ(str_n(copy.csv_info.texts[csv_observer]), "TwoDegree");
    EXPECT_EQ(copy.ink_spectra.value(0, 1), 0.5F);
}

TEST(Meas_chart, SpotQueriesFindPatchesByTheirSpotNameIgnoringCase)
{
    Meas_chart chart;
    // This patch has no spot name, so the finds below must skip index 0 and the spot count must be
    // 2 of 3 patches.
    append(chart, {{0, 0, 0, 0}});
    ASSERT_EQ(chart.append_patch(nullptr, &N("PANTONE 185 C"), 100.0F, std::vector<float>{0, 91, 76, 0}), 1);
    ASSERT_EQ(chart.append_patch(nullptr, &N("Gold"), 50.0F, std::vector<float>{0, 20, 60, 20}), 1);
    EXPECT_EQ(chart.spot_patch_count(), 2);
    EXPECT_EQ(chart.find_spot_name(&N("pantone 185 c")), 1);
    EXPECT_EQ(chart.find_spot_name(&N("GOLD")), 2);
    EXPECT_EQ(chart.find_spot_name(&N("")), -1);  // patches without a spot name never match
    EXPECT_EQ(chart.find_spot_name(&N("Silver")), -1);

    String_desc spot;
    chart.spot_name(2, &spot);
    EXPECT_EQ(str_n(spot), "Gold");
    // Index 3 is past the last patch. spot still holds Gold from the call before, so the empty
    // result shows that the output is cleared.
    chart.spot_name(3, &spot);
    EXPECT_EQ(str_n(spot), "");

    chart.clear_spot_data();
    EXPECT_EQ(chart.spot_patch_count(), 0);
    EXPECT_EQ(chart.patch_at(2)->spot_value, 0.0F);
}

TEST(Meas_chart, PatchRecordsComeInColourValueOrder)
{
    Meas_patch patch;
    patch.values = {10, 20, 30, 40, 50};
    // The first three values come in reverse order and the fourth stays last: 10, 20, 30, 40
    // becomes 30, 20, 10, 40.
    EXPECT_EQ(patch.cmyk_record(), (Meas_ymck{30, 20, 10, 40}));
    // The largest is 40 and not 50, because the fifth value is not part of the record.
    EXPECT_EQ(cmyk_record_max(patch.cmyk_record()), 40.0F);
    const Float3 rgb = patch.first_three_values();
    // Here the values keep their stored order, so z is the third value, 30.
    EXPECT_EQ(rgb.z, 30.0F);
    EXPECT_FALSE(patch.has_spot_name());

    Meas_patch copy;
    dsc_assign_cstr_n(&patch.spot_name, "Gold");
    copy.assign(patch);
    EXPECT_TRUE(copy.has_spot_name());
    EXPECT_EQ(copy.values[4], 50.0F);
}

TEST(Meas_chart, OnlyCmykChartsAndCmykPatchesOfNColourChartsAreCmykOnly)
{
    Meas_chart ncolor;
    ASSERT_TRUE(ncolor.set_channel_count(6));
    // The patches differ only beyond the fourth channel: nothing there, 5 in the sixth, and -1 in
    // the fifth. Only a value above 0 counts as ink, so the third patch is still CMYK only.
    append(ncolor, {{10, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 5}, {10, 0, 0, 0, -1, 0}});
    EXPECT_TRUE(ncolor.is_cmyk_only(0));
    EXPECT_FALSE(ncolor.is_cmyk_only(1));
    EXPECT_TRUE(ncolor.is_cmyk_only(2));
    EXPECT_FALSE(ncolor.is_cmyk_only(3));  // not a patch in use

    Meas_chart rgb;
    ASSERT_TRUE(rgb.set_channel_count(3));
    append(rgb, {{0, 0, 0}});
    // All values are 0 here, so it is the colour type of the chart that decides.
    EXPECT_FALSE(rgb.is_cmyk_only(0));
}

}  // namespace

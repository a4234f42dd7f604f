/*
 * Exercises the tint ramps of an ink: lookup, sorted insertion, dot gain knots, copying, and
 * batched placement. Small helpers build a ramp in the order given and flatten ramps and knots
 * into plain vectors, so a whole state can be compared with one expected list. Two rules of
 * sameness run through the tests: lookups accept a small tolerance, while replacement asks for an
 * equal tint. The batch test has no expected lists of its own. It takes the result of adding tints
 * one at a time as the reference, so it relies on the earlier insertion tests for what is right.
 */
#include "color/spotlib/spot_ink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "color/spotlib/tint_batch_internal.h"
#include "rtl/text/desc_hash.h"

namespace {

// Appends straight to the ramp without sorting or merging, so the caller decides the order and can
// build a ramp that breaks it.
CSpotInk ink_with(std::initializer_list<float> tints)
{
    CSpotInk ink;
    for (float t : tints) {
        ink.tints.add(CSpotTint(t));
    }
    return ink;
}

std::vector<float> tints_of(const Spot_tint_ramp& ramp)
{
    std::vector<float> out;
    for (const CSpotTint& t : ramp) {
        out.push_back(t.GetTint());
    }
    return out;
}

std::vector<std::pair<float, float>> knots_of(const Slib_dotgain& knots)
{
    std::vector<std::pair<float, float>> out;
    for (std::int32_t i = 0; i < knots.count(); ++i) {
        out.emplace_back(knots.x[i], knots.y[i]);
    }
    return out;
}

// Each entry as its tint's bits (telling -0 from 0 and keeping NaN) and the mark it was given.
std::vector<std::pair<std::uint32_t, float>> marked(const Spot_tint_ramp& ramp)
{
    // The bits are kept as an integer because a float NaN never equals itself: two identical ramps
    // holding one would otherwise compare as different.
    std::vector<std::pair<std::uint32_t, float>> out;
    for (const CSpotTint& t : ramp) {
        out.emplace_back(std::bit_cast<std::uint32_t>(t.GetTint()), t.GetChannel(slib_lab_a));
    }
    return out;
}

}  // namespace

TEST(SpotInk, FindTintMatchesWithinToleranceAndStopsAtTheFirstGreaterTint)
{
    CSpotInk ink = ink_with({0.0F, 50.0F, 100.0F});
    // 50.00005 is 0.00005 away from the stored 50 and still finds it, whereas 49, a whole unit
    // away, does not.
    ASSERT_NE(ink.FindTint(50.00005F), nullptr);
    EXPECT_EQ(ink.FindTint(50.00005F)->GetTint(), 50.0F);
    EXPECT_EQ(ink.FindTint(49.0F), nullptr);

    // The walk trusts the order: an entry behind a greater tint is not seen.
    CSpotInk unsorted = ink_with({0.0F, 80.0F, 40.0F});
    EXPECT_EQ(unsorted.FindTint(40.0F), nullptr);

    CSpotTint* lower = nullptr;
    CSpotTint* upper = nullptr;
    // An interval includes both of its ends. 100 therefore falls in 50 to 100, and 50 belongs to
    // two pairs, of which the lower one wins. A ramp with a single entry has no pair, so it holds
    // no interval even for its own tint.
    ASSERT_TRUE(ink.FindTintInterval(100.0F, &lower, &upper));
    EXPECT_EQ(lower->GetTint(), 50.0F);
    EXPECT_EQ(upper->GetTint(), 100.0F);
    ASSERT_TRUE(ink.FindTintInterval(50.0F, &lower, &upper));
    EXPECT_EQ(lower->GetTint(), 0.0F);  // the first pair that holds it
    EXPECT_FALSE(ink.FindTintInterval(101.0F, &lower, &upper));
    CSpotInk single = ink_with({50.0F});
    EXPECT_FALSE(single.FindTintInterval(50.0F, &lower, &upper));
}

TEST(SpotInk, FindOrInsertTintInsertsOnceAtTheSortedPlace)
{
    CSpotInk ink = ink_with({0.0F, 50.0F, 100.0F});
    bool created = false;
    CSpotTint* entry = ink.FindOrInsertTint(30.0F, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(entry, ink.tints.element(1));
    // A channel that was never set reads as -1, which is how a fresh record is recognised here and
    // in the tests below.
    EXPECT_EQ(entry->GetChannel(slib_lab_l), -1.0F);
    entry->SetChannel(slib_lab_l, 60.0F);
    // Within the tolerance of 30, so the entry made above comes back with its Lab value intact.
    // The flag still holds true from the first call, so this also shows that a plain find writes
    // false to it.
    EXPECT_EQ(ink.FindOrInsertTint(30.00001F, &created), ink.tints.element(1));
    EXPECT_FALSE(created);
    EXPECT_EQ(ink.tints[1].GetChannel(slib_lab_l), 60.0F);
    CSpotTint* appended = ink.GetOrAddTint(120.0F);
    EXPECT_EQ(appended, ink.tints.element(4));
    EXPECT_EQ(tints_of(ink.tints), (std::vector<float>{0.0F, 30.0F, 50.0F, 100.0F, 120.0F}));
}

// Unlike the tolerant lookup, 50.00001 is a tint of its own beside 50 and goes in after it at
// index 2. An equal tint keeps its place and the ramp keeps its length, but the record there is a
// new one.
TEST(SpotInk, NewTintReplacesExactTintsOnlyAndKeepsOrder)
{
    struct Case {
        std::vector<float> ramp;
        float tint;
        std::vector<float> after;
        int index;
    };
    const Case cases[] = {
        {{0.0F, 50.0F, 100.0F}, 50.0F, {0.0F, 50.0F, 100.0F}, 1},
        {{0.0F, 50.0F, 100.0F}, 50.00001F, {0.0F, 50.0F, 50.00001F, 100.0F}, 2},
        {{}, 40.0F, {40.0F}, 0},
        {{0.0F, 100.0F}, 120.0F, {0.0F, 100.0F, 120.0F}, 2},
        {{10.0F, 100.0F}, 5.0F, {5.0F, 10.0F, 100.0F}, 0},
    };
    for (const Case& c : cases) {
        CSpotInk ink;
        for (float t : c.ramp) {
            // The 55 makes a replaced record tell itself apart: if the old entry were reused, the
            // check for -1 below would fail.
            ink.tints[ink.tints.add(CSpotTint(t))].SetChannel(slib_lab_l, 55.0F);
        }
        CSpotTint* entry = ink.NewTint(c.tint);
        EXPECT_EQ(tints_of(ink.tints), c.after) << c.tint;
        EXPECT_EQ(entry, ink.tints.element(c.index)) << c.tint;
        EXPECT_EQ(entry->GetChannel(slib_lab_l), -1.0F) << "a fresh record for " << c.tint;
        EXPECT_TRUE(ink.tints_over_black.empty());
    }

    CSpotInk ink = ink_with({0.0F, 100.0F});
    // Added in descending order to show that the second ramp is sorted as well, and that the first
    // one is not touched.
    ink.NewTintSecondRamp(100.0F);
    ink.NewTintSecondRamp(0.0F);
    EXPECT_EQ(tints_of(ink.tints_over_black), (std::vector<float>{0.0F, 100.0F}));
    EXPECT_EQ(ink.tints.size(), 2);
}

TEST(SpotInk, BackgroundNeedsTheSwitchAndATintZeroEntry)
{
    CSpotInk ink = ink_with({0.0F, 100.0F});
    EXPECT_FALSE(ink.HasBackgroundTint());
    ink.background = 1;
    EXPECT_TRUE(ink.HasBackgroundTint());
    // The switch is on here too, so only the missing entry at 0 can account for the different
    // answer.
    CSpotInk solid_only = ink_with({100.0F});
    solid_only.background = 1;
    EXPECT_FALSE(solid_only.HasBackgroundTint());
}

TEST(SpotInk, DotGainNormalizationCompletesTheKnots)
{
    using Knots = std::vector<std::pair<float, float>>;
    struct Case {
        Knots in;
        Knots out;
    };
    // A lone knot at 0 or 100 serves as that end, and only the other end is added. The knot at -5
    // gets just (0, 0), placed in front of it, so the result need not ascend in x. The two-knot
    // case comes back unchanged, out of order as it is.
    const Case cases[] = {
        {{}, {{0, 0}, {100, 100}}},         {{{40, 55}}, {{0, 0}, {40, 55}, {100, 100}}},
        {{{0, 10}}, {{0, 10}, {100, 100}}}, {{{100, 90}}, {{0, 0}, {100, 90}}},
        {{{-5, 3}}, {{0, 0}, {-5, 3}}},     {{{30, 20}, {10, 5}}, {{30, 20}, {10, 5}}},
    };
    for (const Case& c : cases) {
        Slib_dotgain knots;
        for (const auto& [x, y] : c.in) {
            knots.add(x, y);
        }
        EXPECT_EQ(slib_dotgain_normalize(&knots), static_cast<int>(c.out.size()));
        EXPECT_EQ(knots_of(knots), c.out);
    }
    Slib_dotgain knots;
    knots.add(40, 55);
    // Reset drops the existing knot rather than completing around it, and returns the new count.
    EXPECT_EQ(slib_dotgain_reset(&knots), 2);
    EXPECT_EQ(knots_of(knots), (Knots{{0, 0}, {100, 100}}));
}

TEST(SpotInk, DotGainSamplingSpansTheTableAndKeepsTheCompletedKnots)
{
    Slib_dotgain curve;
    curve.add(0, 0);
    curve.add(50, 60);
    curve.add(100, 100);
    std::vector<float> table(256, -1.0F);
    ASSERT_TRUE(slib_dotgain_sample(&curve, table.data(), 256));
    EXPECT_FLOAT_EQ(table[0], 0.0F);
    EXPECT_FLOAT_EQ(table[255], 1.0F);
    // Slot 128 of 0 to 255 lies at about 50.2 on the 0 to 100 axis, just past the knot (50, 60).
    // The tolerance covers that offset.
    EXPECT_NEAR(table[128], 0.6F, 0.01F);

    CSpotInk ink;
    ink.dotgain.add(40, 55);
    ASSERT_TRUE(slib_dotgain_sample(&ink.dotgain, table.data(), 256));
    // Sampling writes the added end knots back into the ink's own curve, so the call changes its
    // input.
    EXPECT_EQ(knots_of(ink.dotgain), (std::vector<std::pair<float, float>>{{0, 0}, {40, 55}, {100, 100}}));
}

TEST(SpotInk, CopiesCarryRampsSpectraNamesKnotsAndSwitches)
{
    CSpotInk ink = ink_with({0.0F, 100.0F});
    dsc_assign_cstr_w(&ink.name, u"Reflex Blue");
    ASSERT_EQ(ink.tints[1].Spectral().init(3, 400.0F, 100.0F, 1), 1);
    ink.tints[1].Spectral().set_value(0, 2, 0.75F);
    String_desc id;
    dsc_assign_cstr_n(&id, "lc-1");
    ink.tints[1].SetName(&id);
    ink.NewTintSecondRamp(100.0F)->SetChannel(slib_lab_l, 12.0F);
    ink.dotgain_on = 1;
    ink.dotgain.add(50, 62);
    ink.background = 1;
    ink.live = 1;
    dsc_assign_cstr_n(&ink.palette_id, "palette");

    CSpotInk copy(ink);
    ink.tints[1].Spectral().set_value(0, 2, 0.1F);  // the copy is independent
    EXPECT_EQ(dsc_equals_w(&copy.name, &ink.name), 1);
    EXPECT_EQ(copy.tints[1].Spectral().value(0, 2), 0.75F);
    String_desc copied_id = copy.tints[1].GetName();
    EXPECT_EQ(dsc_equal8(&copied_id, &id), 1);
    EXPECT_EQ(copy.tints_over_black[0].GetChannel(slib_lab_l), 12.0F);
    // The single knot stays single: copying does not complete the curve.
    EXPECT_EQ(knots_of(copy.dotgain), (std::vector<std::pair<float, float>>{{50, 62}}));
    EXPECT_EQ(copy.dotgain_on, 1);
    EXPECT_EQ(copy.background, 1);
    EXPECT_EQ(copy.live, 1);
    EXPECT_EQ(dsc_equal8(&copy.palette_id, &ink.palette_id), 1);

    copy = copy;  // self-assignment keeps everything
    EXPECT_EQ(copy.tints.size(), 2);
}

TEST(TintBatch, LeavesTheRampAsNewTintOneByOneWould)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> ramp;  // the ramp before, as it stands
        std::vector<float> added;
    };
    // In the shuffled case, for example, the tints 50, 10, 30 and 100 last occur at positions 2,
    // 5, 7 and 6. The ramp should then be 10, 30, 50, 100 with the marks 6, 8, 3 and 7.
    std::vector<Case> cases{
        {"ascending into an empty ramp", {}, {10, 20, 30, 100}},
        {"descending", {}, {100, 50, 25, 0}},
        {"shuffled with repeats: the last of a tint stays", {}, {50, 10, 50, 30, 10, 10, 100, 30}},
        {"zero and minus zero are one tint", {}, {0.0F, 5, -0.0F, 5, 0.0F, -0.0F}},
        {"behind a ramp", {0, 10}, {20, 30}},
        {"between and onto the ramp's tints", {0, 50, 100}, {75, 50, 25, 100, 0, 60, 50}},
        {"tints within the lookup tolerance are still other tints", {50}, {50.00001F, 49.99999F, 50}},
        {"a tint that is not a number", {10, 30}, {20, nan, 25, 40, nan, 30}},
        {"not a number first, into an empty ramp", {}, {nan, 10, 5, nan, 7, 12, 6}},
        {"not a number among the ramp's largest", {0, 50}, {60, nan, 50, 55, 70, nan, 65, -10}},
        {"not a number beside infinities", {}, {inf, nan, -inf, nan, inf, 3}},
        {"a ramp holding a tint that is not a number", {10, nan}, {20, 5, 10}},
        {"a ramp out of order", {50, 10, 90}, {20, 60, 10, 95}},
        {"a ramp of a repeated tint", {10, 10, 20}, {10, 15}},
        {"nothing added", {0, 10}, {}},
    };
    std::mt19937 random(7);
    std::vector<float> many;
    for (int i = 0; i < 2000; ++i) {
        // There are only 301 possible values for 2000 draws, so repeats are certain, and equal
        // integers give bit-equal thirds.
        many.push_back(static_cast<float>(std::uniform_int_distribution<int>(0, 300)(random)) / 3.0F);
    }
    cases.push_back({"many, with repeats, onto a ramp", {0, 12.5F, 50, 100}, many});
    std::vector<float> with_not_numbers = many;
    // Starts at index 0, so the empty ramp receives a NaN as its very first tint.
    for (std::size_t i = 0; i < with_not_numbers.size(); i += 97) {
        with_not_numbers[i] = nan;
    }
    cases.push_back({"many, with tints that are not numbers, into an empty ramp", {}, with_not_numbers});
    cases.push_back({"many, with tints that are not numbers, onto a ramp", {0, 12.5F, 50, 100}, with_not_numbers});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ramp's entries are marked from -1 down, the added ones from 1 up.
        CSpotInk one_by_one;
        CSpotInk batched;
        for (std::size_t i = 0; i < c.ramp.size(); ++i) {
            CSpotTint entry(c.ramp[i]);
            entry.SetChannel(slib_lab_a, -1.0F - static_cast<float>(i));
            // Added directly rather than through NewTint, which would replace repeated tints and
            // so alter the starting ramps that are meant to hold them.
            one_by_one.tints.add(entry);
            batched.tints.add(entry);
        }
        spotlib_detail::Tint_batch batch;
        for (std::size_t i = 0; i < c.added.size(); ++i) {
            const float mark = 1.0F + static_cast<float>(i);
            one_by_one.NewTint(c.added[i])->SetChannel(slib_lab_a, mark);
            // The mark records which add an entry came from, so the comparison catches a batch
            // that keeps the right tint from the wrong add.
            batch.add(c.added[i])->SetChannel(slib_lab_a, mark);
        }
        batch.place_into(&batched.tints);
        EXPECT_TRUE(batch.empty());
        EXPECT_EQ(marked(batched.tints), marked(one_by_one.tints));
        for (const CSpotTint& entry : batched.tints) {
            // A fresh entry is placed whole: no Lab yet apart from the mark.
            if (entry.GetChannel(slib_lab_a) > 0.0F) {
                EXPECT_EQ(entry.GetChannel(slib_lab_l), -1.0F);
            }
        }
    }
}

/*
 * Drives CCcSpotColor, which turns spot inks into lookup tables with one plane per output ink and
 * 65536 entries per plane. A library is attached first, then spots are added by name or from a
 * CMYK recipe; each successful add returns the next slot, and the getters read that slot. Failed
 * adds return -1 and leave the count alone. The tests cover the slot limit, the arithmetic of the
 * tables, paper removal, dot gain, merge order and the sharing of libraries between converters.
 */
#include "color/spotconv/spot_converter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "color/spotconv/tests/spot_test_library.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using spot_test::add_ink;
using spot_test::empty_library;
using spot_test::no_ink;
using spot_test::Offset_action;

TEST(SpotConverter, StartsEmptyAndResetForgetsSpotsButKeepsTolerances)
{
    CCcSpotColor converter;
    EXPECT_EQ(converter.SpotCount(), 0);
    EXPECT_EQ(converter.MergeMode(), 0);
    // A first component of -1 marks a slot without a Lab value, since a real lightness is not
    // negative.
    EXPECT_EQ(converter.GetLab(0), (std::array<float, 3>{-1, 0, 0}));

    Spot_library_ptr library = empty_library();
    library->default_tol_caution = 2.0F;
    // Element 1 is the 100 % tint, the solid, whose Lab value the converter reports for the slot.
    add_ink(*library, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}, {{slib_order, 3}, {slib_opacity, 40}}}})
        ->tints.element(1)
        ->SetLab(std::array<float, 3>{48, 70, 50});
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
    ASSERT_EQ(converter.AddSpoco("Red", nullptr, 4, false, false, slib_removal_subtractive), 0);
    EXPECT_EQ(converter.GetLab(0), (std::array<float, 3>{48, 70, 50}));
    // The solid's order 3 becomes kind 4: orders from 0 up are moved one higher, which leaves kind
    // 0 for an empty slot.
    EXPECT_EQ(converter.GetSpotKind(0), 4);

    converter.Reset();
    EXPECT_EQ(converter.SpotCount(), 0);
    EXPECT_EQ(converter.GetLut(0), nullptr);
    EXPECT_EQ(converter.GetSpotKind(0), 0);
    EXPECT_EQ(converter.GetOpacity(0), 0.0F);
    // Walks all slots and not just the one that was filled, so a reset that clears only the used
    // slots' neighbours or stops early would show.
    for (int i = 0; i < CCcSpotColor::max_spots; ++i) {
        EXPECT_EQ(converter.GetLab(i)[0], -1.0F) << i;
    }
    // The solid has no caution key, so 2 is the library's default, and it survives the reset that
    // cleared kind, opacity, Lab and table.
    EXPECT_EQ(converter.GetTolCaution(0), 2.0F);
}

TEST(SpotConverter, AddSpocoTakesTheSolidsKeysWithTheLibrarysDefaults)
{
    // Order, opacity and caution go into the solid's keys, and the rest is what the slot must
    // report. Order is rounded with halves away from zero, and results from 0 up gain one: 2.5
    // gives 3 and then kind 4, -0.4 gives 0 and then kind 1, while -2.5 gives -3 and stays.
    // Opacity is a percentage, so 50 becomes 0.5. A caution that is zero, negative or NaN gives
    // way to the library's default.
    struct Case {
        float order;
        float opacity;
        float caution;
        std::int32_t kind;
        float want_opacity;
        float want_caution;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0F, 0.0F, 0.0F, 1, 0.0F, 1.5F},
        {2.5F, 50.0F, 3.0F, 4, 0.5F, 3.0F},
        {-2.5F, 100.0F, -1.0F, -3, 1.0F, 1.5F},
        {-0.4F, 0.0F, 0.0F, 1, 0.0F, 1.5F},
        // Values a library file may carry that fit no key: saturated, NaN as 0.
        {nan, nan, nan, 1, 0.0F, 1.5F},
        {1e20F, 0.0F, 0.0F, std::numeric_limits<std::int32_t>::max(), 0.0F, 1.5F},
        {-1e20F, 0.0F, 0.0F, std::numeric_limits<std::int32_t>::min(), 0.0F, 1.5F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // A fresh library for each case keeps the name "Spot" unique and the keys of earlier cases
        // out of the lookup.
        Spot_library_ptr library = empty_library();
        library->default_tol_caution = 1.5F;
        library->default_tol_error = 4.0F;
        add_ink(
            *library, "Spot",
            {{0, no_ink},
             {100, {0, 50, 0, 0}, {{slib_order, c.order}, {slib_opacity, c.opacity}, {slib_tol_caution, c.caution}}}});
        CCcSpotColor converter;
        ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
        ASSERT_EQ(converter.AddSpoco("Spot", nullptr, 4, false, false, slib_removal_subtractive), 0);
        EXPECT_EQ(converter.GetSpotKind(0), c.kind);
        EXPECT_FLOAT_EQ(converter.GetOpacity(0), c.want_opacity);
        EXPECT_FLOAT_EQ(converter.GetTolCaution(0), c.want_caution);
        // No case sets an error tolerance on the solid, so the library's default of 4 shows up
        // each time.
        EXPECT_FLOAT_EQ(converter.GetTolError(0), 4.0F);
    }
}

TEST(SpotConverter, AddSpocoFallsBackToTheDefaultSpotAndLeavesTheLibraryInkAlone)
{
    Spot_library_ptr library = empty_library();
    add_ink(*library, "default", {{0, no_ink}, {100, {0, 0, 0, 60}}});
    // No solid: the converter completes a copy of the ramp, not the library's ink.
    add_ink(*library, "Half", {{0, no_ink}, {50, {40, 0, 0, 0}}});

    CCcSpotColor converter;
    // Without a library there is not even a default spot to fall back on, so the add fails.
    EXPECT_EQ(converter.AddSpoco("Pantone 185 C", nullptr, 4, false, false, 0), -1) << "no library";
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);

    // The name is not in the library, yet the add succeeds in slot 0 because an ink called
    // "default" exists.
    ASSERT_EQ(converter.AddSpoco("Pantone 185 C", nullptr, 4, false, false, slib_removal_subtractive), 0);
    const Spot_lut* lut = converter.GetLut(0);
    ASSERT_NE(lut, nullptr);
    EXPECT_NEAR(lut->planes[spot_lut_black][65535], 39321, 1);  // 60 % of the default spot
    EXPECT_EQ(lut->planes[spot_lut_cyan][65535], 0);

    ASSERT_EQ(converter.AddSpoco("Half", nullptr, 4, false, false, slib_removal_subtractive), 1);
    // "Half" was added second, so it is spots[1]. It must still have its two tints, 0 and 50,
    // because the library is shared and a completed ramp written back would change it for its
    // other users.
    EXPECT_EQ(library->spots[1].tints.size(), 2);

    Spot_library_ptr without_default = empty_library();
    add_ink(*without_default, "Red", {{100, {0, 100, 100, 0}}});
    ASSERT_EQ(converter.AttachLibrary(without_default, nullptr, false), 1);
    EXPECT_EQ(converter.SpotCount(), 0) << "a new library empties the spots";
    // This library has no "default" ink, so an unknown name has nothing to fall back on and no
    // slot is used up.
    EXPECT_EQ(converter.AddSpoco("Blue", nullptr, 4, false, false, 0), -1);
    EXPECT_EQ(converter.SpotCount(), 0);
}

TEST(SpotConverter, ThirtyTwoSpotsAreTheLimitOfBothAddOperations)
{
    Spot_library_ptr library = empty_library();
    add_ink(*library, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
    CCcSpotColor converter;
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
    const std::array<float, 4> recipe{10, 20, 30, 40};
    // The returned index must match the loop counter, which shows that slots are handed out in
    // order from 0 to 31.
    for (int i = 0; i < CCcSpotColor::max_spots; ++i) {
        ASSERT_EQ(converter.AddSpotFromAction("Recipe", recipe, nullptr, 4, 0), i);
    }
    // Kept to show that the refused adds below do not rebuild or replace the table in the last
    // slot.
    Spot_lut* last = converter.GetLut(31);
    // "Red" is in the attached library, so only the full set of slots can be the reason for the
    // refusal.
    EXPECT_EQ(converter.AddSpoco("Red", nullptr, 4, false, false, 0), -1);
    EXPECT_EQ(converter.AddSpotFromAction("Recipe", recipe, nullptr, 4, 0), -1);
    EXPECT_EQ(converter.SpotCount(), 32);
    EXPECT_EQ(converter.GetLut(31), last);
}

TEST(SpotConverter, RecipeSpotsScaleTheRecipeByTheTint)
{
    CCcSpotColor converter;
    // Values beyond 0..100 % are held within the 16-bit range.
    const std::array<float, 4> recipe{50, 100, 250, -20};
    ASSERT_EQ(converter.AddSpotFromAction("Recipe", recipe, nullptr, 4, 0), 0);
    const Spot_lut& lut = *converter.GetLut(0);
    EXPECT_EQ(lut.planes[spot_lut_cyan][65535], 32768);  // 32767.5 rounds up
    // Without an action an entry is tint times recipe over 100, here 1000 * 50 / 100 = 500.
    EXPECT_EQ(lut.planes[spot_lut_cyan][1000], 500);
    EXPECT_EQ(lut.planes[spot_lut_magenta][1234], 1234);
    EXPECT_EQ(lut.planes[spot_lut_yellow][65535], 65535);
    // The limit applies to the product and not to the recipe: 250 % of 100 is 250 and fits, while
    // the full tint above is cut to 65535. Limiting the recipe to 100 % first would give 100 here.
    EXPECT_EQ(lut.planes[spot_lut_yellow][100], 250);
    EXPECT_EQ(lut.planes[spot_lut_black][65535], 0);
    // A four-channel recipe fills cyan, magenta, yellow and black; the planes from orange on must
    // be zero and not left undefined.
    for (int p = spot_lut_orange; p < spot_lut_plane_count; ++p) {
        EXPECT_EQ(lut.planes[p][65535], 0) << p;
    }
}

TEST(SpotConverter, RecipeSpotsThroughAnActionTakeThePaperOut)
{
    // The action's paper is 10000 in cyan and 65535 in black; channel 4 repeats cyan without paper.
    Offset_action action({10000, 0, 0, 65535, 0, 0, 0, 0});
    const std::array<float, 4> recipe{100, 50, 0, 0};
    // Follows cyan at three tints through the action. At t = 30000 the action returns 40000:
    // subtractive removal takes off the paper's 10000 and leaves 30000, and Neugebauer removal
    // then divides by 1 - 10000 / 65535, which gives about 35402. At full tint the action's sum is
    // held at 65535, so subtractive removal ends at 55535, while the division brings Neugebauer
    // back to 65535.
    struct Case {
        int mode;
        int n;
        std::uint16_t cyan_full;  // t = 65535: 65535 from the action
        std::uint16_t cyan_mid;   // t = 30000: 40000 from the action
        std::uint16_t cyan_zero;  // t = 0: the paper
        std::uint16_t orange_full;
    };
    const Case cases[] = {
        // Subtractive: v - p, at least 0.
        {slib_removal_subtractive, 4, 55535, 30000, 0, 0},
        // Neugebauer: (v - p) / (1 - p / 65535), rounded.
        {slib_removal_neugebauer, 4, 65535, 35402, 0, 0},
        // Other modes keep the paper.
        {slib_removal_xyz, 4, 65535, 40000, 10000, 0},
        // A fifth output channel fills the orange plane.
        {slib_removal_subtractive, 5, 55535, 30000, 0, 65535},
    };
    for (const Case& c : cases) {
        // Mode and channel count together label the case, since the subtractive mode appears
        // twice.
        SCOPED_TRACE(c.mode * 10 + c.n);
        CCcSpotColor converter;
        ASSERT_EQ(converter.AddSpotFromAction("Recipe", recipe, &action, c.n, c.mode), 0);
        const Spot_lut& lut = *converter.GetLut(0);
        EXPECT_EQ(lut.planes[spot_lut_cyan][65535], c.cyan_full);
        EXPECT_EQ(lut.planes[spot_lut_cyan][30000], c.cyan_mid);
        EXPECT_EQ(lut.planes[spot_lut_cyan][0], c.cyan_zero);
        EXPECT_EQ(lut.planes[spot_lut_orange][65535], c.orange_full);
        // Black is all paper, which stays: nothing is left to divide by.
        EXPECT_EQ(lut.planes[spot_lut_black][0], c.mode == slib_removal_subtractive ? 0 : 65535);
        // Silver lies beyond the four or five channels that the action delivers, so it stays empty
        // in each case.
        EXPECT_EQ(lut.planes[spot_lut_silver][65535], 0);
    }
}

TEST(SpotConverter, DefaultDotGainShapesRecipeSpots)
{
    // One point, 50 % printing as 70 %, is enough to tell a shaped table from a straight one.
    Spot_library_ptr library = empty_library();
    static_cast<void>(library->dotgain.add(50.0F, 70.0F));
    CCcSpotColor converter;
    // The call before any library is attached must be harmless; it has to be repeated after the
    // attach to take effect.
    converter.SetDefaultDotGain();
    EXPECT_EQ(converter.DefaultDotGain(), nullptr) << "no library, no table";
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
    converter.SetDefaultDotGain();
    ASSERT_NE(converter.DefaultDotGain(), nullptr);

    const std::array<float, 4> recipe{0, 0, 0, 100};
    // The default curve is worked into the table when the spot is added, so it must be set before
    // this call.
    ASSERT_EQ(converter.AddSpotFromAction("Recipe", recipe, nullptr, 4, 0), 0);
    const Spot_lut& lut = *converter.GetLut(0);
    // 32768 is just over half of 65535, so the result lies slightly above 70 %, hence the
    // tolerance of 40. The two ends of the range are not moved by the curve.
    EXPECT_NEAR(lut.planes[spot_lut_black][32768], 0.7 * 65535, 40);
    EXPECT_EQ(lut.planes[spot_lut_black][65535], 65535);
    EXPECT_EQ(lut.planes[spot_lut_black][0], 0);

    // A spot whose ramp makes its own curve does not take the default.
    add_ink(*library, "Own", {{20, {0, 0, 0, 10}}, {60, {0, 0, 0, 50}}, {100, {0, 0, 0, 100}}});
    add_ink(*library, "Plain", {{0, no_ink}, {100, {0, 0, 0, 100}}});
    // "Plain" joined the library after the attach and is still found, because the converter reads
    // the shared library itself and not a copy.
    ASSERT_EQ(converter.AddSpoco("Plain", nullptr, 4, false, false, 0), 1);
    // Black would be near 32768 on a straight ramp with only its end points. The default gain
    // lifts it towards 45875.
    EXPECT_GT(converter.GetLut(1)->planes[spot_lut_black][32768], 40000);
    // "Own" has tints at 20 and 60 between the ends, which define a curve; "Plain" has just 0 and
    // 100, which do not.
    EXPECT_TRUE(spot_ramp_has_own_curve(library->spots[0]));
    EXPECT_FALSE(spot_ramp_has_own_curve(library->spots[1]));
}

TEST(SpotConverter, MarksAndMergeOrder)
{
    CCcSpotColor converter;
    const std::array<float, 4> recipe{0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(converter.AddSpotFromAction("Recipe", recipe, nullptr, 4, 0), i);
    }
    // The mark functions return the index they were given, also when it lies outside the slots, so
    // the return value does not report success.
    EXPECT_EQ(converter.MarkWhite(1), 1);
    EXPECT_EQ(converter.MarkSilver(3), 3);
    EXPECT_EQ(converter.GetSpotKind(1), CCcSpotColor::kind_white);
    EXPECT_EQ(converter.GetSpotKind(3), CCcSpotColor::kind_silver);
    std::array<std::int32_t, 5> order{};
    converter.GetMergeOrder(order.data(), 5);
    // Silver (slot 3) comes first, then white (slot 1), and the unmarked slots 0, 2 and 4 keep
    // their own order.
    EXPECT_EQ(order, (std::array<std::int32_t, 5>{3, 1, 0, 2, 4}));

    converter.MarkVarnish(0);
    converter.MarkColdFoil(4);
    converter.GetMergeOrder(order.data(), 5);
    // Cold foil in slot 4 now goes ahead of silver in slot 3. Varnish in slot 0 and white in slot
    // 1 follow, and the one unmarked slot comes last.
    EXPECT_EQ(order, (std::array<std::int32_t, 5>{4, 3, 0, 1, 2}));
    EXPECT_EQ(converter.MarkWhite(40), 40) << "an index outside the slots changes nothing";
}

TEST(SpotConverter, SpotUsesWhiteAndSilver)
{
    Spot_library_ptr library = empty_library();
    // White appears only in the 50 % tint and not in the solid, so the query has to look through
    // the whole ramp.
    add_ink(*library, "Opaque White", {{0, no_ink}, {50, no_ink, {{slib_cmyk_wt, 20}}}, {100, no_ink}});
    add_ink(*library, "Chrome", {{100, no_ink, {{slib_cmyk_si, 100}}}});
    CCcSpotColor converter;
    EXPECT_FALSE(converter.SpotUsesWhite("Opaque White")) << "no library";
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
    EXPECT_TRUE(converter.SpotUsesWhite("Opaque White"));
    EXPECT_FALSE(converter.SpotUsesSilver("Opaque White"));
    EXPECT_TRUE(converter.SpotUsesSilver("Chrome"));
    EXPECT_FALSE(converter.SpotUsesWhite("Chrome"));
    EXPECT_FALSE(converter.SpotUsesWhite("Unknown"));
}

TEST(SpotConverter, SetLibraryNeedsAPathAndAReadableLibrary)
{
    Spot_library_ptr library = empty_library();
    add_ink(*library, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
    CCcSpotColor converter;
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
    ASSERT_EQ(converter.AddSpoco("Red", nullptr, 4, false, false, 0), 0);

    const String_desc empty = text_test::view_w(u"");
    EXPECT_EQ(converter.SetLibrary(nullptr, nullptr, false), zazo_nospococc);
    EXPECT_EQ(converter.SetLibrary(&empty, nullptr, false), zazo_nospococc);
    // A missing path is an error, but the call has already emptied the spots by then. Only the
    // library itself is kept.
    EXPECT_EQ(converter.SpotCount(), 0);
    EXPECT_EQ(converter.Library(), library.get()) << "without a path the library stays";

    // What the library cache gives for a path that cannot be read: no library.
    Offset_action calibration({0, 0, 0, 0, 0, 0, 0, 0});
    // Differs from the missing path above: a library that could not be read replaces the old one
    // with none, while the calibration action is still taken over.
    EXPECT_EQ(converter.AttachLibrary(Spot_library_ptr(), &calibration, true), zazo_errreadspococc);
    EXPECT_EQ(converter.Library(), nullptr);
    EXPECT_EQ(converter.CalibrationAction(), &calibration);
    EXPECT_EQ(converter.AddSpoco("Red", nullptr, 4, false, false, 0), -1);
}

TEST(SpotConverter, SetLibraryOpensThroughTheLibraryCache)
{
    Spot_library_ptr written = empty_library();
    add_ink(*written, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
    const Temp_folder folder("lumora_spot_converter");
    const std::string path = (folder / "library.scg").string();
    const std::u16string wide = text_test::wide_path(path);
    const String_desc file = text_test::view_w(wide);
    // Writing to disk makes both converters go through the file and the cache; neither of them
    // gets the object built here.
    ASSERT_TRUE(written->WriteScg(&file));

    CCcSpotColor first;
    CCcSpotColor second;
    ASSERT_EQ(first.SetLibrary(&file, nullptr, false), 1);
    ASSERT_EQ(second.SetLibrary(&file, nullptr, true), 1);
    ASSERT_NE(first.Library(), nullptr);
    EXPECT_EQ(first.Library(), second.Library()) << "one library per path for the process";
    // The strict flag was passed only to the second converter, but it is stored in the shared
    // library, so the first one sees it as well. A caller that changes the flag changes it for all
    // users of that path.
    EXPECT_EQ(first.Library()->strict_book_match, 1U);
    EXPECT_EQ(first.AddSpoco("Red", nullptr, 4, false, false, 0), 0);

    const std::string missing_path = (folder / "missing.scg").string();
    const std::u16string missing_wide = text_test::wide_path(missing_path);
    const String_desc missing = text_test::view_w(missing_wide);
    EXPECT_EQ(first.SetLibrary(&missing, nullptr, false), zazo_errreadspococc);
    // The good library from before is dropped when the new path cannot be read.
    EXPECT_EQ(first.Library(), nullptr);
}

TEST(SpotConverter, AttachingALibraryWithAnOverprintTableMakesTheOverprintAction)
{
    Spot_library_ptr library = empty_library();
    ASSERT_GT(library->AllocOverprintTable(), 0);
    CCcSpotColor converter;
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, true), 1);
    // The attach itself builds the action from the library's overprint table, with no further call
    // needed.
    EXPECT_NE(converter.OverprintAction(), nullptr);
    EXPECT_EQ(library->strict_book_match, 1U);
    // The next library has no such table, so the action of the previous one must go and not
    // linger.
    ASSERT_EQ(converter.AttachLibrary(empty_library(), nullptr, false), 1);
    EXPECT_EQ(converter.OverprintAction(), nullptr);
}

TEST(SpotConverter, ProcessInkNames)
{
    struct Case {
        std::string name;
        bool found;
        std::int32_t index;
    };
    // Indexes follow C, M, Y, K. Case is ignored, and full names in several languages, single
    // letters and short forms are accepted. Names must match as a whole: "blk" is listed but "Bla"
    // is not, and "Cyans" fails although it starts with a known name.
    const Case cases[] = {
        {"Cyan", true, 0},   {"MAGENTA", true, 1}, {"gelb", true, 2},    {"Schwarz", true, 3}, {"Giallo", true, 2},
        {"nero", true, 3},   {"c", true, 0},       {"Y", true, 2},       {"B", true, 3},       {"k", true, 3},
        {"Cya", true, 0},    {"mag", true, 1},     {"YEL", true, 2},     {"Key", true, 3},     {"blk", true, 3},
        {"Yellow", true, 2}, {"", false, 0},       {"Orange", false, 0}, {"Cyans", false, 0},  {"Bla", false, 0},
    };
    for (const Case& c : cases) {
        // 99 is no valid ink index, so it shows that a failed lookup leaves the output alone.
        std::int32_t index = 99;
        EXPECT_EQ(spot_process_ink_index(c.name, &index), c.found) << c.name;
        EXPECT_EQ(index, c.found ? c.index : 99) << c.name;
    }
}

}  // namespace

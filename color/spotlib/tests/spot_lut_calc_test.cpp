#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "color/actions/pixel_action.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"
#include "tests/support/desc_literals.h"

namespace {

// Answers a fixed background for the zero pixel, writing every channel a pixel may have.
class Background_action : public Pixel_action {
public:
    explicit Background_action(std::array<std::uint16_t, 8> words) : words_(words) {}
    void convert16(const std::uint16_t*, std::uint16_t* out) override
    {
        std::fill(out, out + pixel_max_channels, std::uint16_t{0});
        std::copy(words_.begin(), words_.end(), out);
    }

private:
    std::array<std::uint16_t, 8> words_;
};

struct Fixture_tint {
    float tint;
    std::array<float, 8> channels;  // C, M, Y, K, orange, green, violet, 8th
    float opacity = 0.0F;
};

// A library holding one spot "Spot" of the tints, held by one counted reference.
Spot_library_ptr library_with(std::initializer_list<Fixture_tint> tints, int proportional = 0)
{
    Spot_library_ptr library(new CSpotcolorGradFileBase());
    library->proportional_merge = proportional;
    CSpotInk* ink = library->FindOrAppendSpot("Spot");
    for (const Fixture_tint& t : tints) {
        CSpotTint* entry = ink->NewTint(t.tint);
        entry->SetChannels(t.channels.data(), 8);
        entry->SetOpacity(t.opacity);
    }
    return library;
}

CSpotInk& spot_of(const Spot_library_ptr& library)
{
    return library->spots[0];
}

struct Lut_call {
    Pixel_action* background = nullptr;
    int n = 4;
    bool white = false;
    bool silver = false;
    int mode = slib_removal_subtractive;
    const float* input = nullptr;
};

Spot_lut_ptr calc(const Spot_library_ptr& library, const Lut_call& call, Spot_lut_ptr lut = Spot_lut_ptr())
{
    if (!lut) {
        lut = Spot_lut_ptr(new Spot_lut());
    }
    EXPECT_TRUE(spot_of(library).CalcLut(library, lut.get(), call.input, 0.0F, call.background, call.n, call.white,
                                         call.silver, call.mode));
    return lut;
}

bool plane_is(const Spot_lut& lut, int plane, std::uint16_t value)
{
    return std::all_of(std::begin(lut.planes[plane]), std::end(lut.planes[plane]),
                       [value](std::uint16_t v) { return v == value; });
}

TEST(SpotLutCalc, OneSolidTintRunsFromZeroAndNamesTheRecord)
{
    const Spot_library_ptr library = library_with({{100, {80, 40, 20, 10, 60, 30, 70, 90}}});
    Lut_call call;
    const Spot_lut_ptr lut = calc(library, call);
    EXPECT_EQ(text_test::str_w(lut->name), u"Spot");
    const std::uint16_t solid[4] = {52428, 26214, 13107, 6554};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lut->planes[k][0], 0) << k;
        EXPECT_NEAR(lut->planes[k][65535], solid[k], 1) << k;
        EXPECT_NEAR(lut->planes[k][32768], solid[k] / 2, 300) << k;
    }
    // Four channels: the extra ink planes stay 0, and so do the switched-off white and silver.
    for (int k = 4; k < spot_lut_plane_count; ++k) {
        EXPECT_TRUE(plane_is(*lut, k, 0)) << k;
    }
    EXPECT_EQ(lut->xyz_present, 0);
    // The library's ramp is not completed by the computation.
    EXPECT_EQ(spot_of(library).tints.size(), 1);

    call.n = 8;
    const Spot_lut_ptr eight = calc(library, call);
    const float extra[4] = {60, 30, 70, 90};
    for (int k = 4; k < 8; ++k) {
        EXPECT_NEAR(eight->planes[k][65535], extra[k - 4] * 655.35F, 1) << k;
    }
}

TEST(SpotLutCalc, WhiteSilverAndOpacityPlanes)
{
    const Spot_library_ptr library = library_with({{0, {}}, {100, {100, 0, 0, 0}, 50}});
    CSpotInk& ink = spot_of(library);
    ink.tints[1].SetChannel(slib_cmyk_wt, 100);
    ink.tints[1].SetChannel(slib_cmyk_si, 40);
    Lut_call call;
    call.white = true;
    call.silver = true;
    const Spot_lut_ptr lut = calc(library, call);
    EXPECT_EQ(lut->planes[spot_lut_white][65535], 65535);
    EXPECT_EQ(lut->planes[spot_lut_silver][65535], pixel_unit_to16(0.4F));
    EXPECT_EQ(lut->planes[spot_lut_opacity][65535], pixel_unit_to16(0.5F));
    EXPECT_EQ(lut->planes[spot_lut_opacity][0], 0);
}

TEST(SpotLutCalc, BackgroundRemoval)
{
    // Cyan 0 → 100 over a background of 10 % cyan (6554); opacity 0 lets the background show fully.
    struct Case {
        const char* what;
        std::array<std::uint16_t, 8> background;
        int mode;
        int n;
        int plane;
        std::uint16_t at_solid;  // the plane at 65535 (sampled: 65535)
    };
    const Case cases[] = {
        {"no background", {}, slib_removal_subtractive, 4, 0, 65535},
        {"subtractive cyan", {6554}, slib_removal_subtractive, 4, 0, 65535 - 6554},
        {"Neugebauer cyan", {6554}, slib_removal_neugebauer, 4, 0, 65535},
        {"XYZ mode removes nothing", {6554}, slib_removal_xyz, 4, 0, 65535},
        // The violet background acts on the violet plane, not on white or silver.
        {"Neugebauer violet", {0, 0, 0, 0, 0, 0, 6554}, slib_removal_neugebauer, 8, 6, 65535},
        {"subtractive violet", {0, 0, 0, 0, 0, 0, 6554}, slib_removal_subtractive, 8, 6, 65535 - 6554},
        {"subtractive violet beyond n", {0, 0, 0, 0, 0, 0, 6554}, slib_removal_subtractive, 4, 6, 0},
    };
    for (const Case& c : cases) {
        const Spot_library_ptr library =
            library_with({{0, {}}, {50, {40, 0, 0, 0, 0, 0, 40, 0}}, {100, {100, 0, 0, 0, 0, 0, 100, 0}}});
        spot_of(library).tints[2].SetChannel(slib_cmyk_wt, 100);
        Background_action background(c.background);
        Lut_call call;
        call.background = &background;
        call.mode = c.mode;
        call.n = c.n;
        call.white = true;
        const Spot_lut_ptr plain = calc(library, Lut_call{nullptr, c.n, true});
        const Spot_lut_ptr lut = calc(library, call);
        EXPECT_EQ(lut->planes[c.plane][65535], c.at_solid) << c.what;
        // Below the background the subtractive removal floors at 0.
        EXPECT_EQ(lut->planes[c.plane][0], 0) << c.what;
        const std::uint16_t v = plain->planes[c.plane][30000];
        const std::uint16_t b = c.background[static_cast<std::size_t>(c.plane)];
        std::uint16_t want = v;
        if (c.plane < 4 || c.plane < c.n) {
            if (c.mode == slib_removal_subtractive) {
                want = static_cast<std::uint16_t>(std::max(v - b, 0));
            } else if (c.mode == slib_removal_neugebauer) {
                want = static_cast<std::uint16_t>(std::max(0.0, (v - b) / (1.0 - b / 65535.0) + 0.5));
            }
        }
        EXPECT_NEAR(lut->planes[c.plane][30000], want, 1) << c.what;
        // White is never the target of a background channel.
        EXPECT_EQ(lut->planes[spot_lut_white][65535], 65535) << c.what;
    }
}

TEST(SpotLutCalc, OwnBackgroundTintAndProportionalMergeLeaveTheLibraryAsItWas)
{
    // The spot's own 0 % entry (background switch on) is the background: 10 % cyan.
    const Spot_library_ptr own = library_with({{0, {10}}, {100, {100}}});
    spot_of(own).background = 1;
    const Spot_lut_ptr lut = calc(own, Lut_call{});
    EXPECT_EQ(lut->planes[0][0], 0);  // 6554 − 6554
    EXPECT_EQ(lut->planes[0][65535], 65535 - 6554);

    // Proportional merge folds the action's background into the uncovered part of every tint; a second
    // computation gives the same record because the library's ramp stays as read.
    const Spot_library_ptr library = library_with({{0, {}}, {100, {50}}}, 1);
    Background_action background({13107});  // 20 % cyan
    Lut_call call;
    call.background = &background;
    const Spot_lut_ptr first = calc(library, call);
    const Spot_lut_ptr second = calc(library, call);
    EXPECT_EQ(std::vector<std::uint16_t>(std::begin(first->planes[0]), std::end(first->planes[0])),
              std::vector<std::uint16_t>(std::begin(second->planes[0]), std::end(second->planes[0])));
    EXPECT_EQ(spot_of(library).tints[0].GetChannel(slib_cmyk_c), 0.0F);
    EXPECT_EQ(spot_of(library).tints[1].GetChannel(slib_cmyk_c), 50.0F);
    // 0 % holds the background itself (20 %), which the removal takes out again; with opacity 0 it is
    // taken out of the solid too.
    EXPECT_EQ(first->planes[0][0], 0);
    EXPECT_NEAR(first->planes[0][65535], 32768 - 13107, 1);
}

TEST(SpotLutCalc, OverprintTableUnmergesInsteadOfRemoving)
{
    const Spot_library_ptr library = library_with({{0, {}}, {100, {60}}});
    ASSERT_EQ(library->AllocOverprintTable(), 1'562'500);
    // Neugebauer-like overprint: 1 − (1 − s)(1 − b) per channel.
    float* table = library->OverprintTable();
    const float grid[5] = {0, 25, 50, 75, 100};
    int s[4];
    int b[4];
    for (int i = 0; i < 390'625; ++i) {
        int rest = i;
        for (int k = 3; k >= 0; --k) {
            b[k] = rest % 5;
            rest /= 5;
        }
        for (int k = 3; k >= 0; --k) {
            s[k] = rest % 5;
            rest /= 5;
        }
        for (int c = 0; c < 4; ++c) {
            table[cmyk_merge_index(s, b) * 4 + c] = 100.0F - (100.0F - grid[s[c]]) * (100.0F - grid[b[c]]) / 100.0F;
        }
    }
    Background_action background({6554});
    Lut_call call;
    call.background = &background;
    const Spot_lut_ptr lut = calc(library, call);
    // 60 % measured over 10 %: 1 − 0.9 (1 − x) = 0.6 gives x = 5 / 9; no removal on top.
    EXPECT_NEAR(lut->planes[0][65535], 65535.0 * 5 / 9, 30);
    EXPECT_EQ(lut->planes[0][0], 0);
}

TEST(SpotLutCalc, XyzModeKeepsInkPlanesAndWritesTheRest)
{
    const Spot_library_ptr library = library_with({{0, {}}, {100, {100}}});
    CSpotInk& ink = spot_of(library);
    ink.background = 1;
    ink.tints[0].SetLab(std::array<float, 3>{95, 0, 0});
    ink.tints[1].SetLab(std::array<float, 3>{50, 60, 0});
    ink.NewTintSecondRamp(0)->SetLab(std::array<float, 3>{20, 0, 0});
    ink.NewTintSecondRamp(100)->SetLab(std::array<float, 3>{15, 10, 0});
    Spot_lut_ptr lut(new Spot_lut());
    for (int k = 0; k < spot_lut_plane_count; ++k) {
        std::fill(std::begin(lut->planes[k]), std::end(lut->planes[k]), std::uint16_t{777});
    }
    Lut_call call;
    call.mode = slib_removal_xyz;
    calc(library, call, lut);
    EXPECT_EQ(lut->xyz_present, 1);
    for (int k = 0; k < spot_lut_ink_planes; ++k) {
        EXPECT_TRUE(plane_is(*lut, k, 777)) << k;
    }
    EXPECT_TRUE(plane_is(*lut, spot_lut_white, 0));
    EXPECT_TRUE(plane_is(*lut, spot_lut_silver, 0));
    EXPECT_TRUE(plane_is(*lut, spot_lut_opacity, 0));
    EXPECT_GT(lut->xyz[1], lut->xyz[65535 * spot_lut_xyz_stride + 1]);  // Y falls from paper to solid
}

TEST(SpotLutCalc, InputTableEmptyRampAndTheLibraryReference)
{
    const Spot_library_ptr library = library_with({{0, {}}, {100, {100}}});
    // The input table maps every tint to 50 %.
    const std::vector<float> half(slib_curve16_entries, 0.5F);
    Lut_call call;
    call.input = half.data();
    const Spot_lut_ptr lut = calc(library, call);
    EXPECT_TRUE(plane_is(*lut, 0, lut->planes[0][0]));
    EXPECT_NEAR(lut->planes[0][0], 32768, 2);
    // The spot's own dot gain wins over the input table.
    spot_of(library).dotgain_on = 1;
    const Spot_lut_ptr gained = calc(library, call);
    EXPECT_EQ(gained->planes[0][0], 0);
    EXPECT_EQ(gained->planes[0][65535], 65535);

    // Every reference handed over comes back.
    EXPECT_EQ(library->RefCount(), 1);

    // No tints: curves without knots give 0.
    const Spot_library_ptr empty = library_with({});
    const Spot_lut_ptr none = calc(empty, Lut_call{});
    for (int k = 0; k < spot_lut_plane_count; ++k) {
        EXPECT_TRUE(plane_is(*none, k, 0)) << k;
    }
    // Without a library.
    Spot_lut_ptr alone(new Spot_lut());
    EXPECT_TRUE(spot_of(library).CalcLut(Spot_library_ptr(), alone.get(), nullptr, 0.0F, nullptr, 0, false, false, 0));
    EXPECT_EQ(alone->planes[0][65535], 65535);
}

}  // namespace

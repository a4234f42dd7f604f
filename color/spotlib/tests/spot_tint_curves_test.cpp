/*
 * Checks how an ink's tint ramps become lookup tables: 16-bit and 8-bit channel curves, the XYZ
 * overprint model, and the 8-bit plane table with optional background removal and corner model.
 * Each test builds a small ramp in percent, samples it into a caller-owned buffer and compares a
 * few entries with values worked out by hand. Buffers are often prefilled with a value the sampler
 * would not produce, so that an entry left unwritten is noticed. Two small pixel actions supply
 * predictable 16-bit output in place of a colour transform. The plane-table calls can insert a
 * zero tint into the ink, so tint indexes taken before such a call may shift.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "color/actions/pixel_action.h"
#include "color/profiles/cmyk_corner_model.h"
#include "color/colorimetry/cie_convert.h"
#include "color/spotlib/spot_ink.h"

namespace {

// Both fields are percentages; a value of 20 comes out of the curves as 0.2 of full scale.
struct Tint_values {
    float tint;
    float value;
};

// An ink whose first ramp holds the tints with one channel set to the values.
CSpotInk ink_with(int code, std::initializer_list<Tint_values> tints)
{
    CSpotInk ink;
    for (const Tint_values& t : tints) {
        ink.NewTint(t.tint)->SetChannel(code, t.value);
    }
    return ink;
}

std::vector<std::uint16_t> curve16(CSpotInk& ink, Slib_channel_getter get, bool opacity_mode, bool enabled = true)
{
    // Starts at 1 rather than 0, so a disabled or rejected curve passes the all-zero checks by
    // writing zeros, not by leaving the table alone.
    std::vector<std::uint16_t> table(slib_curve16_entries, 1);
    ink.SampleChannelCurve16(enabled, get, table.data(), opacity_mode);
    return table;
}

TEST(TintCurves, SixteenBitCurvesRunThroughTheRampAndTheIdentityEnds)
{
    struct Case {
        const char* what;
        std::initializer_list<Tint_values> ramp;
        std::uint16_t middle;  // at index 32768
    };
    // The middle values are the interpolated percentage of 65535: 40 % is 26214 and 20 % is 13107.
    // In the last case 20 % is halfway between the ends 10 % and 30 %.
    const Case cases[] = {
        {"ramp 0, 50, 100 of 0, 40, 100 %", {{0, 0}, {50, 40}, {100, 100}}, 26214},
        {"single tint 50 of 20 % between the identity ends", {{50, 20}}, 13107},
        // Entries at 0 and 100 replace the identity ends.
        {"ends replaced", {{0, 10}, {100, 30}}, 13107},
    };
    for (const Case& c : cases) {
        CSpotInk ink = ink_with(slib_cmyk_wt, c.ramp);
        const auto table = curve16(ink, &CSpotTint::GetWhite, false);
        // A ramp without a tint at 0 or 100 gets the identity's end there. For the single tint at
        // 50 the expected ends are therefore 0 and 65535, while a ramp starting with 10 % at tint
        // 0 must start at 10 % of full scale.
        const std::uint16_t first = c.ramp.begin()->tint == 0 ? pixel_unit_to16(c.ramp.begin()->value * 0.01F) : 0;
        const std::uint16_t last =
            (c.ramp.end() - 1)->tint == 100 ? pixel_unit_to16((c.ramp.end() - 1)->value * 0.01F) : 65535;
        EXPECT_EQ(table[0], first) << c.what;
        EXPECT_NEAR(table[32768], c.middle, 40) << c.what;
        EXPECT_EQ(table[65535], last) << c.what;
    }
    CSpotInk ink = ink_with(slib_cmyk_wt, {{0, 0}, {50, 40}, {100, 100}});
    const auto off = curve16(ink, &CSpotTint::GetWhite, false, false);
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](std::uint16_t v) { return v == 0; }));
}

TEST(TintCurves, OpacityModeLeavesOutZeroKnotsAndNeedsASolidOpacity)
{
    const auto all_zero = [](const std::vector<std::uint16_t>& t) {
        return std::all_of(t.begin(), t.end(), [](std::uint16_t v) { return v == 0; });
    };
    // Two ways to lack a solid opacity: no tint at 100 at all, or one whose opacity is 0. Either
    // empties the whole curve, although the tint at 50 holds 60 %.
    CSpotInk no_solid = ink_with(slib_opacity, {{0, 0}, {50, 60}});
    EXPECT_TRUE(all_zero(curve16(no_solid, &CSpotTint::GetOpacity, true)));
    CSpotInk clear_solid = ink_with(slib_opacity, {{50, 60}, {100, 0}});
    EXPECT_TRUE(all_zero(curve16(clear_solid, &CSpotTint::GetOpacity, true)));

    // The zero knot at 50 is left out: the curve runs from the identity's (0, 0) to (1, 0.8).
    CSpotInk ink = ink_with(slib_opacity, {{0, 0}, {50, 0}, {100, 80}});
    const auto opacity = curve16(ink, &CSpotTint::GetOpacity, true);
    EXPECT_EQ(opacity[0], 0);
    // Halfway along the line to 0.8 lies 0.4, and 0.4 × 65535 is 26214. Had the zero knot stayed,
    // this entry would be near 0.
    EXPECT_NEAR(opacity[32768], 26214, 700);
    EXPECT_EQ(opacity[65535], pixel_unit_to16(0.8F));
    // Outside opacity mode the same ramp keeps its zero knot at 50.
    const auto plain = curve16(ink, &CSpotTint::GetOpacity, false);
    EXPECT_EQ(plain[32768], 0);
}

TEST(TintCurves, EightBitCurvesAreScaled)
{
    CSpotInk ink = ink_with(slib_cmyk_si, {{0, 0}, {100, 50}});
    std::array<float, slib_lut8_entries> table{};
    // The scale multiplies the fraction: silver 50 % at the solid times 2 gives 1.0.
    ink.SampleChannelCurve8(true, &CSpotTint::GetSilver, table.data(), 2.0F);
    EXPECT_FLOAT_EQ(table[0], 0.0F);
    EXPECT_NEAR(table[255], 1.0F, 1e-6F);
    // A negative scale yields zeros, not negative entries.
    ink.SampleChannelCurve8(true, &CSpotTint::GetSilver, table.data(), -3.0F);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](float v) { return v == 0.0F; }));
    table.fill(5.0F);
    ink.SampleChannelCurve8(false, &CSpotTint::GetSilver, table.data(), 1.0F);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](float v) { return v == 0.0F; }));
}

// Lab tints on paper and over black.
void add_lab(CSpotInk& ink, float tint, std::array<float, 3> on_paper, std::array<float, 3> on_black)
{
    // The first ramp takes the colour on paper and the second the colour over black. Both get the
    // same tint in step, because CalcXyzModel refuses ramps of different lengths.
    ink.NewTint(tint)->SetLab(on_paper);
    ink.NewTintSecondRamp(tint)->SetLab(on_black);
}

Float3 xyz_of(std::array<float, 3> lab)
{
    Float3 xyz;
    cie_lab_to_xyz_d50(Float3{lab[0], lab[1], lab[2]}, &xyz);
    return xyz;
}

TEST(TintCurves, XyzModelInterpolatesByTintIndex)
{
    // Each entry takes slib_xyz_model_stride floats: 0 to 2 are the tint's XYZ on paper, then come
    // pairs of factor and offset, 3 and 4 for X, 5 and 6 for Y.
    std::vector<float> table(static_cast<std::size_t>(slib_curve16_entries) * slib_xyz_model_stride, -1.0F);
    CSpotInk ink;
    add_lab(ink, 0, {95, 0, -2}, {20, 0, 0});
    add_lab(ink, 40, {70, 30, -20}, {18, 4, -3});
    add_lab(ink, 100, {40, 60, -50}, {15, 6, -5});
    EXPECT_FALSE(ink.CalcXyzModel(table.data(), false));
    ASSERT_TRUE(ink.CalcXyzModel(table.data(), true));

    // The 40 % tint is the middle knot: position 0.5, not 0.4.
    const Float3 paper = xyz_of({95, 0, -2});
    const Float3 black = xyz_of({20, 0, 0});
    const Float3 middle = xyz_of({70, 30, -20});
    const Float3 middle_black = xyz_of({18, 4, -3});
    const float* at_half = table.data() + static_cast<std::size_t>(32768) * slib_xyz_model_stride;
    EXPECT_NEAR(at_half[0], middle.x, 0.01F);
    EXPECT_NEAR(at_half[1], middle.y, 0.01F);
    EXPECT_NEAR(at_half[2], middle.z, 0.01F);
    // With Mw and Mk the tint's Y on paper and over black, subtracting O + F·Mw·K = Mk from O +
    // F·Mw·W = Mw removes O and leaves F = (Mw − Mk) / (Mw·W − Mw·K). Putting F back gives O = (1
    // − F·W)·Mw, the value expected at index 6.
    const float f_y = (middle.y - middle_black.y) / (middle.y * paper.y - middle.y * black.y);
    EXPECT_NEAR(at_half[5], f_y, 1e-4F);
    EXPECT_NEAR(at_half[6], (1.0F - f_y * paper.y) * middle.y, 1e-2F);
    // Model check: O + F·Mw·W gives Mw, O + F·Mw·K gives Mk.
    EXPECT_NEAR(at_half[6] + at_half[5] * middle.y * paper.y, middle.y, 0.01F);
    EXPECT_NEAR(at_half[6] + at_half[5] * middle.y * black.y, middle_black.y, 0.01F);
    const float* at_zero = table.data();
    EXPECT_NEAR(at_zero[1], paper.y, 0.01F);

    // Ramps of different lengths, or of one tint each, build nothing.
    CSpotInk uneven = ink;
    // The second ramp now has four tints against three in the first.
    uneven.NewTintSecondRamp(50);
    EXPECT_FALSE(uneven.CalcXyzModel(table.data(), true));
    CSpotInk single;
    add_lab(single, 100, {40, 60, -50}, {15, 6, -5});
    // Refilled so that the last check can tell a refused call from one that wrote before giving
    // up.
    table.assign(table.size(), -1.0F);
    EXPECT_FALSE(single.CalcXyzModel(table.data(), true));
    EXPECT_EQ(table[0], -1.0F);
}

TEST(TintCurves, XyzFactorFallsBackToOneWhenPaperAndBlackMatch)
{
    std::vector<float> table(static_cast<std::size_t>(slib_curve16_entries) * slib_xyz_model_stride);
    CSpotInk ink;
    // Equal zero tints make W − K zero, so the factor's divisor vanishes. The factor then becomes
    // 1 and the offset (1 − W)·Mw, which still reproduces the colour on paper.
    add_lab(ink, 0, {60, 0, 0}, {60, 0, 0});
    add_lab(ink, 100, {40, 20, 0}, {30, 20, 0});
    ASSERT_TRUE(ink.CalcXyzModel(table.data(), true));
    const Float3 paper = xyz_of({60, 0, 0});
    const Float3 solid = xyz_of({40, 20, 0});
    const float* last = table.data() + static_cast<std::size_t>(65535) * slib_xyz_model_stride;
    EXPECT_NEAR(last[3], 1.0F, 1e-5F);
    EXPECT_NEAR(last[4], (1.0F - paper.x) * solid.x, 0.05F);
}

// Turns every channel into 65535 − v and fills all pixel_max_channels outputs.
class Invert_action : public Pixel_action {
public:
    // Reads and writes pixel_max_channels words whatever the runner's channel count, so both
    // buffers must be that long. This also lets the test see that surplus outputs are not copied
    // back.
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        for (int k = 0; k < pixel_max_channels; ++k) {
            out[k] = static_cast<std::uint16_t>(65535 - in[k]);
        }
    }
};

TEST(TintCurves, ActionRunnerPassesFractionsThroughSixteenBitWords)
{
    float values[8] = {0.5F, -0.2F, 2.0F, std::numeric_limits<float>::quiet_NaN(), 0.25F, 9, 9, 9};
    // Without an action the values are not even rounded: a trip through 16-bit words would turn
    // 0.5 into 32767 / 65535, and the exact comparison would fail.
    slib_run_action_float(Slib_action_runner{nullptr, 4}, values);
    EXPECT_EQ(values[0], 0.5F);
    Invert_action invert;
    slib_run_action_float(Slib_action_runner{&invert, 5}, values);
    EXPECT_FLOAT_EQ(values[0], 32768.0F / 65535.0F);  // 0.5 × 65535 truncated is 32767
    EXPECT_FLOAT_EQ(values[1], 1.0F);                 // negative: 0
    EXPECT_FLOAT_EQ(values[2], 0.0F);                 // above 1: 65535
    EXPECT_FLOAT_EQ(values[3], 1.0F);                 // NaN: 0
    // 0.25 × 65535 is 16383.75, truncated to 16383; inverted it is 49152.
    EXPECT_FLOAT_EQ(values[4], 49152.0F / 65535.0F);
    EXPECT_EQ(values[5], 9.0F);  // beyond n: untouched
}

// Answers a fixed background for the zero pixel.
class Fixed_background_action : public Pixel_action {
public:
    explicit Fixed_background_action(std::array<std::uint16_t, 8> words) : words_(words) {}
    // The input is ignored and eight words are written, so the output buffer needs room for at
    // least eight.
    void convert16(const std::uint16_t*, std::uint16_t* out) override { std::copy(words_.begin(), words_.end(), out); }

private:
    std::array<std::uint16_t, 8> words_;
};

using Lut8 = std::array<float, static_cast<std::size_t>(slib_lut8_planes) * slib_lut8_entries>;

// Planes are stored one after another, so entry i of plane p lies at p × slib_lut8_entries + i.
float plane8(const Lut8& table, int plane, int i)
{
    return table[static_cast<std::size_t>(plane * slib_lut8_entries + i)];
}

TEST(TintCurves, EightBitTableFromASingleTint)
{
    CSpotInk ink;
    ink.NewTint(100)->SetCmyk(80, 40, 0, 10);
    // Index 0 is still the tint at 100 here; after CalcLut8 the added zero tint takes that place.
    // The orange value is there to show that a four-channel call leaves plane 4 at zero.
    ink.tints[0].SetChannel(slib_cmyk_or, 50);
    Lut8 table{};
    table.fill(3.0F);
    ASSERT_TRUE(ink.CalcLut8(table.data(), 4, false, 1.0F, false, 1.0F, nullptr, nullptr, nullptr, 0));
    // The ink keeps the zero tint it gained.
    ASSERT_EQ(ink.tints.size(), 2);
    EXPECT_EQ(ink.tints[0].GetTint(), 0.0F);
    EXPECT_NEAR(plane8(table, 0, 255), 0.8F, 1e-5F);
    EXPECT_NEAR(plane8(table, 1, 255), 0.4F, 1e-5F);
    EXPECT_NEAR(plane8(table, 0, 0), 0.0F, 1e-6F);
    for (int p = 4; p < slib_lut8_planes; ++p) {
        for (int i = 0; i < slib_lut8_entries; i += 51) {
            EXPECT_EQ(plane8(table, p, i), 0.0F) << p << " " << i;
        }
    }
    // With six channels the orange curve is sampled too.
    ASSERT_TRUE(ink.CalcLut8(table.data(), 6, false, 1.0F, false, 1.0F, nullptr, nullptr, nullptr, 0));
    EXPECT_NEAR(plane8(table, 4, 255), 0.5F, 1e-5F);
    EXPECT_EQ(plane8(table, 6, 255), 0.0F);
}

TEST(TintCurves, EightBitBackgroundRemoval)
{
    struct Case {
        const char* what;
        std::uint16_t cyan;  // the background's cyan word
        int mode;
        float solid;  // plane 0 at 255, spot cyan 100 %, opacity 0
        float half;   // plane 0 at the tint table's middle ramp entry (50 %: 40 %)
    };
    // 6554 narrows to 26: β = 26 / 255.
    const float beta = 26.0F / 255.0F;
    // Subtractive removal takes β off: 0.4 becomes about 0.298. The Neugebauer form also divides
    // by 1 − β, giving about 0.332 and keeping a solid of 1 at 1. A full background would make
    // that divisor zero, so the values stay as they were, as they do for a mode other than 0 and
    // 1.
    const Case cases[] = {
        {"no background", 0, 1, 1.0F, 0.4F},
        {"subtractive", 6554, 0, 1.0F - beta, 0.4F - beta},
        {"Neugebauer", 6554, 1, 1.0F, (0.4F - beta) / (1.0F - beta)},
        {"Neugebauer, full background", 65535, 1, 1.0F, 0.4F},
        {"other mode", 6554, 5, 1.0F, 0.4F},
    };
    for (const Case& c : cases) {
        CSpotInk ink;
        ink.NewTint(0)->SetCmyk(0, 0, 0, 0);
        ink.NewTint(50)->SetCmyk(40, 0, 0, 0);
        ink.NewTint(100)->SetCmyk(100, 0, 0, 0);
        std::vector<float> dotgain(slib_lut8_entries);
        for (int i = 0; i < slib_lut8_entries; ++i) {
            // An identity table except at 128, where 128 / 255 would be about 0.502 and fall just
            // past the 50 % knot. The ramp would then give about 0.4024, outside the tolerance,
            // while an exact 0.5 hits the knot and gives 0.4.
            dotgain[static_cast<std::size_t>(i)] = i == 128 ? 0.5F : static_cast<float>(i) / 255.0F;
        }
        Fixed_background_action background({c.cyan, 0, 0, 0, 0, 0, 0, 0});
        Lut8 table{};
        ASSERT_TRUE(ink.CalcLut8(table.data(), 4, false, 1, false, 1, dotgain.data(), nullptr, &background, c.mode));
        EXPECT_NEAR(plane8(table, 0, 255), c.solid, 1e-5F) << c.what;
        EXPECT_NEAR(plane8(table, 0, 128), c.half, 1e-5F) << c.what;
    }
}

TEST(TintCurves, EightBitTableThroughACornerModel)
{
    // A cyan-only ink (one tint: it gains a zero tint), so the model blends between corner 0 (paper)
    // and corner 8 (cyan at full): output j is (1 − c) · corner0_j + c · corner8_j.
    struct Case {
        const char* what;
        int outputs;         // model outputs; 0: no model
        std::uint16_t cyan;  // the background's cyan word (0: no removal)
        int mode;
        float plane[8];  // expected plane p as a multiple of the ink's cyan c
        float removed;   // plane 0 at the solid (c = 0.8) after removal
    };
    const float beta = 26.0F / 255.0F;  // 6554 narrows to 26
    // At the solid c is 0.8, so a multiple of 0.5 means 0.4 in plane 0 and 0.25 means 0.2 in plane
    // 5. With four outputs plane 0 keeps the full c even though corner 8 halves cyan: the model is
    // not applied. Removal comes after the model: 0.4 − β is about 0.298, whereas removing first
    // and halving afterwards would give about 0.349.
    const Case cases[] = {
        {"no model", 0, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}, 0.8F},
        {"four outputs add nothing", 4, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}, 0.8F},
        {"six outputs", 6, 0, 0, {0.5F, 0, 0, 0, 1, 0.25F, 0, 0}, 0.4F},
        {"outputs beyond the eighth dropped", 10, 0, 0, {0.5F, 0, 0, 0, 1, 0.25F, 0, 0.6F}, 0.4F},
        {"subtractive after the model", 6, 6554, 0, {0.5F, 0, 0, 0, 1, 0.25F, 0, 0}, 0.4F - beta},
        {"Neugebauer after the model", 6, 6554, 1, {0.5F, 0, 0, 0, 1, 0.25F, 0, 0}, (0.4F - beta) / (1.0F - beta)},
    };
    for (const Case& c : cases) {
        CSpotInk ink;
        ink.NewTint(100)->SetCmyk(80, 0, 0, 0);
        ink.tints[0].SetChannel(slib_cmyk_si, 50);
        // Copied before either table is built, so both calls start from a single tint and each
        // adds its own zero tint.
        CSpotInk reference_ink = ink;
        Lut8 reference{};
        ASSERT_TRUE(reference_ink.CalcLut8(reference.data(), 4, false, 1, true, 1, nullptr, nullptr, nullptr, 0));

        Cmyk_corner_model model;
        if (c.outputs > 0) {
            ASSERT_EQ(model.set_channels(c.outputs), 1U);
            // Corner 8 (cyan alone): cyan halved; outputs 4, 5, 7, 8 and 9 set (those present).
            model.set(8, 0, 0.5F);
            model.set(8, 4, 1.0F);
            model.set(8, 5, 0.25F);
            model.set(8, 7, 0.6F);
            model.set(8, 8, 1.0F);
            model.set(8, 9, 1.0F);
        }
        Fixed_background_action background({c.cyan, 0, 0, 0, 0, 0, 0, 0});
        Lut8 table{};
        table.fill(3.0F);
        ASSERT_TRUE(ink.CalcLut8Model(table.data(), false, 1, true, 1, nullptr, nullptr,
                                      c.outputs > 0 ? &model : nullptr, c.cyan != 0 ? &background : nullptr, c.mode))
            << c.what;
        EXPECT_EQ(ink.tints.size(), 2) << c.what;
        for (int i = 0; i < slib_lut8_entries; i += 17) {
            const float cyan = plane8(reference, 0, i);
            // The background's other words are 0, so removal leaves planes 1 to 7 alone. Plane 0
            // is then checked at the solid, against c.removed.
            const int first = c.cyan != 0 ? 1 : 0;  // plane 0 is changed by the removal
            for (int p = first; p < 8; ++p) {
                EXPECT_NEAR(plane8(table, p, i), c.plane[p] * cyan, 1e-5F) << c.what << " plane " << p << " at " << i;
            }
            // Silver from the ramp, white off: the model's ninth and tenth outputs do not reach them.
            EXPECT_EQ(plane8(table, slib_lut8_silver, i), plane8(reference, slib_lut8_silver, i)) << c.what;
            EXPECT_EQ(plane8(table, slib_lut8_white, i), 0.0F) << c.what;
        }
        EXPECT_NEAR(plane8(reference, 0, 255), 0.8F, 1e-5F);
        EXPECT_NEAR(plane8(table, 0, 255), c.removed, 1e-5F) << c.what;
        // Keeps the silver comparison above from passing on two empty planes; the ramp's solid is
        // 50 %.
        EXPECT_GT(plane8(table, slib_lut8_silver, 255), 0.4F) << c.what;
    }
}

}  // namespace

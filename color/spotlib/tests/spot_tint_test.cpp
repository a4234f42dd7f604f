/*
 * Checks the tint record and the ramp that holds such records: channel access by code, name and
 * vector, the start values, the extra-ink mask, ramp insertion, rounding and the device-colour
 * entry point without a transform. Codes, vector positions and mask bits are three separate
 * numberings of the same channels, and most tests here pin one of them or the step between two. A
 * tint's start values depend on how it was made, and later checks use that difference to tell
 * which constructor ran.
 */
#include "color/spotlib/spot_tint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(SpotTint, ChannelCodesFollowTheTableNotTheStorageOrder)
{
    CSpotTint tint;
    for (int code = 0; code < slib_channel_none; ++code) {
        // Each code gets its own value, so two codes sharing or swapping a slot would be caught.
        tint.SetChannel(code, static_cast<float>(code) + 0.5F);
    }
    // Codes outside the table are dropped on writing and read as 0; the loop below shows that no
    // valid channel picked up the 99.
    tint.SetChannel(slib_channel_none, 99.0F);
    tint.SetChannel(-1, 99.0F);
    for (int code = 0; code < slib_channel_none; ++code) {
        EXPECT_EQ(tint.GetChannel(code), static_cast<float>(code) + 0.5F) << code;
    }
    EXPECT_EQ(tint.GetChannel(slib_channel_none), 0.0F);
    EXPECT_EQ(tint.GetChannel(-1), 0.0F);

    // Violet and the eighth colour sit after green in the extended vector, whatever their codes.
    float vector[8] = {};
    tint.GetChannels(vector, 8);
    // The vector takes codes 3 to 8 and then jumps to 15 and 16, hence 15.5 and 16.5 at the end.
    // Codes 9 to 14 are not part of it.
    const float expected[8] = {3.5F, 4.5F, 5.5F, 6.5F, 7.5F, 8.5F, 15.5F, 16.5F};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(vector[i], expected[i]) << i;
    }
}

TEST(SpotTint, NamesAreLookedUpIgnoringCase)
{
    struct Case {
        const char* name;
        int code;  // -1: the name stores nothing
    };
    // Case does not matter but the whole name must match: the bare prefix CMYK and the empty name
    // store nothing.
    const Case cases[] = {{"cmyk_violet", slib_cmyk_violet},
                          {"CMYK_8TH", slib_cmyk_8th},
                          {"Tol_Error", slib_tol_error},
                          {"rgb_b", slib_rgb_b},
                          {"CMYK", -1},
                          {"", -1}};
    for (const Case& c : cases) {
        CSpotTint tint;
        tint.SetChannelByName(c.name, 30.0F);
        for (int code = 0; code < slib_channel_none; ++code) {
            // Red starts at -1 in a fresh tint and the other channels at 0, so this is what an
            // untouched channel holds.
            const float before = code == slib_rgb_r ? -1.0F : 0.0F;
            EXPECT_EQ(tint.GetChannel(code), code == c.code ? 30.0F : before) << c.name << " code " << code;
        }
    }
    EXPECT_STREQ(slib_channel_name(16), "CMYK_8TH");
    EXPECT_STREQ(slib_channel_name(15), "CMYK_VIOLET");
    EXPECT_EQ(slib_channel_name(20), nullptr);
    EXPECT_EQ(slib_channel_name(-3), nullptr);
}

TEST(SpotTint, MarkersOfConstructionAndReset)
{
    const CSpotTint plain;
    EXPECT_EQ(plain.GetChannel(slib_lab_l), 0.0F);
    EXPECT_EQ(plain.GetChannel(slib_rgb_r), -1.0F);

    CSpotTint for_tint(50.0F);
    EXPECT_EQ(for_tint.GetTint(), 50.0F);
    // Constructing with a tint value marks L with -1, while the default constructor leaves it at
    // 0. Red is -1 in both.
    EXPECT_EQ(for_tint.GetChannel(slib_lab_l), -1.0F);
    EXPECT_EQ(for_tint.GetChannel(slib_rgb_r), -1.0F);
    for (int code = slib_lab_a; code < slib_rgb_r; ++code) {
        EXPECT_EQ(for_tint.GetChannel(code), 0.0F) << code;
    }

    // InitValues keeps the spectrum and drops the name.
    ASSERT_EQ(for_tint.Spectral().init(31, 400.0F, 10.0F, 1), 1);
    for_tint.Spectral().set_value(0, 3, 0.25F);
    String_desc name;
    dsc_assign_cstr_n(&name, "id-7");
    for_tint.SetName(&name);
    for_tint.SetChannel(slib_rgb_g, 12.0F);
    // The result matches a default tint, not one built for a tint value: L returns to 0 rather
    // than -1. Green loses its 12 and becomes 0, while red gets its -1 again.
    for_tint.InitValues();
    EXPECT_EQ(for_tint.GetTint(), 0.0F);
    EXPECT_EQ(for_tint.GetChannel(slib_lab_l), 0.0F);
    EXPECT_EQ(for_tint.GetChannel(slib_rgb_r), -1.0F);
    EXPECT_EQ(for_tint.GetChannel(slib_rgb_g), 0.0F);
    EXPECT_EQ(for_tint.Spectral().value(0, 3), 0.25F);
    String_desc after = for_tint.GetName();
    EXPECT_TRUE(dsc_is_empty_n(&after));
}

TEST(SpotTint, ProcessVectorsAndQuadruples)
{
    CSpotTint tint;
    const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tint.SetChannels(in, 8);
    // The -9 entries show that asking for six channels writes six and leaves the rest of the
    // caller's array alone.
    float out[8] = {-9, -9, -9, -9, -9, -9, -9, -9};
    tint.GetChannels(out, 6);
    const float six[8] = {1, 2, 3, 4, 5, 6, -9, -9};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], six[i]) << i;
    }

    // Five values take orange and zero the other extra inks; below four counts as eight.
    tint.SetChannels(in, 5);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_or), 5.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_gr), 0.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_violet), 0.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_8th), 0.0F);
    // The count 0 also puts 8 into the eighth colour, which gives SetYmck below something to
    // clear.
    tint.SetChannels(in, 0);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_8th), 8.0F);

    // The quadruple runs yellow, magenta, cyan, black, so cyan is its third value. The inks beyond
    // these four are set to zero.
    tint.SetYmck({10.0F, 20.0F, 30.0F, 40.0F});
    EXPECT_EQ(tint.GetChannel(slib_cmyk_c), 30.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_m), 20.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_y), 10.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_k), 40.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_8th), 0.0F);
    Cval_four ymck{};
    tint.GetYmck(&ymck);
    EXPECT_EQ(ymck, (Cval_four{10.0F, 20.0F, 30.0F, 40.0F}));
}

TEST(SpotTint, InkMaskSetsABitForEveryPositiveExtraInk)
{
    struct Case {
        int code;
        float value;
        int mask;
    };
    // A process ink such as cyan sets no bit, and neither does a negative value; an amount as
    // small as 0.1 does.
    const Case cases[] = {{slib_cmyk_or, 1.0F, 1},      {slib_cmyk_gr, 0.1F, 2},        {slib_cmyk_wt, 0.5F, 4},
                          {slib_cmyk_si, 3.0F, 8},      {slib_cmyk_violet, 100.0F, 16}, {slib_cmyk_8th, 2.0F, 32},
                          {slib_cmyk_violet, -5.0F, 0}, {slib_cmyk_c, 100.0F, 0}};
    for (const Case& c : cases) {
        CSpotTint tint;
        tint.SetChannel(c.code, c.value);
        EXPECT_EQ(tint.InkMask(), c.mask) << c.code << " " << c.value;
    }
    CSpotTint both;
    both.SetChannel(slib_cmyk_wt, 0.5F);
    both.SetChannel(slib_cmyk_violet, 100.0F);
    // White is 4 and violet 16, together 20.
    EXPECT_EQ(both.InkMask(), 20);
}

TEST(SpotTint, RampInsertsMoveTheTailAndGrowPastTheEnd)
{
    Spot_tint_ramp ramp;
    for (float t : {0.0F, 50.0F, 100.0F}) {
        ramp.add(CSpotTint(t));
    }
    CSpotTint extra(25.0F);
    ASSERT_EQ(extra.Spectral().init(4, 400.0F, 100.0F, 1), 1);
    extra.Spectral().set_value(0, 0, 0.5F);
    ramp.insert_at(1, extra, 2);
    ASSERT_EQ(ramp.size(), 5);
    const float order[] = {0.0F, 25.0F, 25.0F, 50.0F, 100.0F};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ramp[i].GetTint(), order[i]) << i;
    }
    // Index 2 is the second of the two copies, so the spectrum must reach each of them, not just
    // the first.
    EXPECT_EQ(ramp[2].Spectral().value(0, 0), 0.5F);

    Spot_tint_ramp short_ramp;
    for (float t : {0.0F, 50.0F, 100.0F}) {
        short_ramp.add(CSpotTint(t));
    }
    // Inserting at 7 into three tints first fills indexes 3 to 6 and then puts the copies at 7 and
    // 8, which makes nine.
    short_ramp.insert_at(7, extra, 2);
    ASSERT_EQ(short_ramp.size(), 9);
    for (int i = 3; i < 7; ++i) {
        EXPECT_EQ(short_ramp[i].GetTint(), 0.0F) << i;
        // A tint built with CSpotTint(0.0F) would also report tint 0, but its L would be -1.
        EXPECT_EQ(short_ramp[i].GetChannel(slib_lab_l), 0.0F) << i;  // default tints, not tint tints
    }
    EXPECT_EQ(short_ramp[8].GetTint(), 25.0F);
}

TEST(SpotTint, RealsBecomeIntegersSaturatingWithNanAsZero)
{
    struct Case {
        float value;
        std::int32_t expected;
    };
    // Halves go away from zero in both directions. Values too large for 32 bits, infinity
    // included, stop at the nearest limit.
    const Case cases[] = {{2.4F, 2},
                          {2.5F, 3},
                          {-2.5F, -3},
                          {-0.4F, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {1e30F, std::numeric_limits<std::int32_t>::max()},
                          {-1e30F, std::numeric_limits<std::int32_t>::min()},
                          {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()}};
    for (const Case& c : cases) {
        EXPECT_EQ(slib_round_to_int(c.value), c.expected) << c.value;
    }
}

TEST(SpotTint, DeviceColourWithoutTransformIsSkipped)
{
    CSpotTint tint(40.0F);
    const float device[32] = {10.0F, 20.0F, 30.0F, 40.0F};
    // Nothing is reset or copied on this path: the tint stays 40 and cyan does not take the 10
    // offered.
    EXPECT_EQ(slib_tint_from_device_color(&tint, nullptr, device), slib_device_color_skipped);
    EXPECT_EQ(tint.GetTint(), 40.0F);
    EXPECT_EQ(tint.GetChannel(slib_cmyk_c), 0.0F);
}

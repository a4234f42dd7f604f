/*
 * Runs Merge_spots_with_scg on single pixels and compares the merged channels with values worked
 * out by hand. Recipe spots are added to a CCcSpotColor, `set_up` passes a Setup_args to the
 * action, and `merge16` or a direct convert call then turns separation values into output
 * channels. The output buffer is also an input: it holds the process values before the call, and
 * the spots are merged onto them. Spot indices follow the order of addition, so each test adds its
 * spots before it fills in the flags and indices that refer to them.
 */
#include "color/spotconv/spot_merge_spots_action.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "color/spotconv/spot_converter.h"

namespace {

using Paper = std::array<std::uint16_t, Merge_spots_with_scg::max_outputs>;
using Pixel = std::array<std::uint16_t, pixel_max_channels>;

// A separation with this flag is merged as a spot; one with flag 0 is passed over, as the process
// channels in the tests below are.
constexpr std::uint32_t lib = spot_sep_library;

// Recipe spots (C, M, Y, K percent; planes = recipe x tint) merged by adding ink amounts, so every
// expected output is a sum.
struct Merge_fixture {
    CCcSpotColor converter;

    // Returns the index the converter gives the spot, counting up from 0. Callers assert it
    // because `Setup_args::spots` and the Mark calls address spots by that index.
    std::int32_t add(const char* name, std::array<float, 4> cmyk)
    {
        return converter.AddSpotFromAction(name, cmyk, nullptr, 4, 0);
    }
};

// The defaults describe five inputs, the first four being process inks, merged into four outputs
// with no threshold and no paper. A test with fewer separations has to lower `input_count` itself.
struct Setup_args {
    std::vector<std::uint32_t> flags;
    std::vector<std::int32_t> spots;  // empty: the k-th library separation is spot k
    std::int32_t input_count = 5;
    std::int32_t process_count = 4;
    std::int32_t output_count = 4;
    bool inverted = false;
    float threshold = 0.0F;
    Paper paper{};
    Spot_special_presence presence{};
};

// The separation count comes from the size of `flags` and is independent of `input_count`, so the
// two can differ; SetupRefusals relies on this when it passes one flag with 32 or 33 inputs.
Cond_value set_up(Merge_spots_with_scg& action, const CCcSpotColor& converter, const Setup_args& a)
{
    return action.setup(converter, static_cast<std::int32_t>(a.flags.size()), a.flags, a.spots, a.input_count,
                        a.process_count, a.output_count, a.inverted, a.threshold, a.paper, a.presence, 0);
}

// Output of one 16-bit pixel: `process` already in the output, `separations` the input.
Pixel merge16(Merge_spots_with_scg& action, std::initializer_list<std::uint16_t> separations,
              std::initializer_list<std::uint16_t> process)
{
    // Both buffers have the full pixel width and start at zero, so channels not listed by the
    // caller read as 0. The copies are unchecked: a list may not be longer than
    // `pixel_max_channels`.
    Pixel in{};
    std::copy(separations.begin(), separations.end(), in.begin());
    Pixel out{};
    std::copy(process.begin(), process.end(), out.begin());
    action.convert16(in.data(), out.data());
    return out;
}

TEST(SpotMergeSpotsAction, OverSpotsAddToTheProcessValuesAndIgnoreThePaper)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Magenta spot", {0, 100, 0, 0}), 0);
    Setup_args a;
    a.flags = {0, 0, 0, 0, lib};
    a.spots = {-1, -1, -1, -1, 0};
    // The paper is set higher than the process values used below, so any use of it in an over
    // merge would change the expected sums.
    a.paper = {9000, 9000, 9000, 9000};
    Merge_spots_with_scg action;
    ASSERT_EQ(set_up(action, f.converter, a), 1);
    EXPECT_EQ(action.under_count(), 0);
    EXPECT_EQ(action.over_count(), 1);
    // Entry 0 of the merge order reads input channel 4, the one separation with the library flag.
    EXPECT_EQ(action.action_channel(0), 4);

    struct Case {
        std::uint16_t spot;
        std::array<std::uint16_t, 4> want;
    };
    // Magenta is the sum of process and spot, held at full scale: 2000 + 30000 = 32000, while 2000
    // + 65535 would overflow 16 bits and stays at 65535. The other three channels keep their
    // process values.
    for (const Case& c : {Case{0, {1000, 2000, 3000, 4000}}, Case{30000, {1000, 32000, 3000, 4000}},
                          Case{65535, {1000, 65535, 3000, 4000}}}) {
        const Pixel out = merge16(action, {0, 0, 0, 0, c.spot}, {1000, 2000, 3000, 4000});
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(out[ch], c.want[ch]) << c.spot << " channel " << ch;
        }
    }
}

TEST(SpotMergeSpotsAction, ThresholdAndInversion)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Cyan spot", {100, 0, 0, 0}), 0);
    struct Case {
        float percent;
        std::uint8_t byte;
    };
    // Percent x 2.55 (single precision, widened) rounded: 10 % gives 25; the percent is held in 0..100.
    for (const Case& c : {Case{10.0F, 25}, Case{100.0F, 255}, Case{0.0F, 0}, Case{150.0F, 255}, Case{-5.0F, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        Merge_spots_with_scg action;
        Setup_args a;
        a.flags = {lib};
        a.input_count = 1;
        a.threshold = c.percent;
        ASSERT_EQ(set_up(action, f.converter, a), 1);
        EXPECT_EQ(action.threshold(), c.byte) << c.percent;
    }

    Merge_spots_with_scg plain;
    Setup_args a;
    a.flags = {lib};
    a.input_count = 1;
    a.threshold = 10.0F;
    ASSERT_EQ(set_up(plain, f.converter, a), 1);
    // The 8-bit threshold 25 is compared at 16 bits as 25 x 257 = 6425. A value of 6424 gives no
    // ink at all, and 6425 passes with its full value rather than with the excess over the
    // threshold.
    EXPECT_EQ(merge16(plain, {25 * 257 - 1}, {})[0], 0);
    EXPECT_EQ(merge16(plain, {25 * 257}, {})[0], 25 * 257);

    // Inverted: 65535 is no ink, 0 solid.
    Merge_spots_with_scg inverted;
    a.inverted = true;
    a.threshold = 0.0F;
    ASSERT_EQ(set_up(inverted, f.converter, a), 1);
    // With no ink the process value 500 stays. Source 0 is solid, and 65535 + 500 is held at
    // 65535.
    EXPECT_EQ(merge16(inverted, {65535}, {500})[0], 500);
    EXPECT_EQ(merge16(inverted, {0}, {500})[0], 65535);
}

TEST(SpotMergeSpotsAction, SpecialInksTakeTheChannelsOfTheirOutputKinds)
{
    Merge_fixture f;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(f.add("Ink", {0, 0, 0, 10}), i);
    }
    struct Case {
        const char* what;
        std::int32_t process_count;
        std::int32_t output_count;
        Spot_special_presence presence;
        std::array<std::int32_t, 4> want;  // white, varnish, silver, cold foil
    };
    // Channels are handed out from `process_count` upwards in the order white, varnish, silver,
    // cold foil, and an absent ink uses up no channel. With six process inks, white gets 6 and
    // silver 7 because varnish is absent. An ink that is absent, or for which no output is left,
    // has target -1.
    const Case cases[] = {
        {"one ink takes the last channel", 4, 5, {false, true, false, false}, {-1, 4, -1, -1}},
        {"white and silver after six process inks", 6, 8, {true, false, true, false}, {6, -1, 7, -1}},
        {"two inks without white get a channel each", 4, 6, {false, true, true, false}, {-1, 4, 5, -1}},
        {"all four in kind order", 4, 8, {true, true, true, true}, {4, 5, 6, 7}},
        {"no channel beyond the process inks", 4, 4, {true, false, true, false}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        Merge_spots_with_scg action;
        Setup_args a;
        a.flags = {lib};
        a.input_count = 1;
        a.process_count = c.process_count;
        a.output_count = c.output_count;
        a.presence = c.presence;
        ASSERT_EQ(set_up(action, f.converter, a), 1) << c.what;
        // The extra parentheses keep the commas of the braced array from being read as separators
        // of macro arguments.
        EXPECT_EQ((std::array<std::int32_t, 4>{action.white_target(), action.varnish_target(), action.silver_target(),
                                               action.cold_foil_target()}),
                  c.want)
            << c.what;
    }
}

TEST(SpotMergeSpotsAction, SpecialInksGoUnderAndRaiseTheirChannel)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Opaque white", {0, 0, 0, 0}), 0);
    ASSERT_EQ(f.add("Varnish", {0, 0, 0, 0}), 1);
    ASSERT_EQ(f.add("Yellow spot", {0, 0, 100, 0}), 2);
    // The marks give the spots their kinds, from which the merge order is sorted. Both recipes are
    // zero, so these inks add nothing to the process channels and show up just in their own.
    f.converter.MarkWhite(0);
    f.converter.MarkVarnish(1);
    Setup_args a;
    // The spot comes first in separation order but merges last: the merge order sorts by kind.
    a.flags = {lib, lib | spot_sep_white, lib | spot_sep_varnish, lib | spot_sep_skip};
    // Separation 0 is the yellow spot, 1 the white and 2 the varnish. The fourth is flagged as
    // skipped and has no spot.
    a.spots = {2, 0, 1, -1};
    a.input_count = 4;
    a.output_count = 6;
    a.presence = {true, true, false, false};
    Merge_spots_with_scg action;
    ASSERT_EQ(set_up(action, f.converter, a), 1);
    EXPECT_EQ(action.under_count(), 2);
    EXPECT_EQ(action.over_count(), 1);
    // The third entry of the merge order is the yellow spot, although it reads input channel 0.
    EXPECT_EQ(action.action_channel(2), 0);

    // Yellow becomes 300 + 20000 = 20300. White goes to channel 4 and varnish to channel 5, the
    // two outputs after the process inks, and each raises its channel from 0 to the separation's
    // value. The solid fourth input belongs to the skipped separation.
    const Pixel out = merge16(action, {20000, 40000, 7000, 65535}, {100, 200, 300, 400, 0, 0});
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 20300);
    EXPECT_EQ(out[4], 40000);
    EXPECT_EQ(out[5], 7000);
}

// RegisterSpots leaves a separation without spot when its name is ignored or nothing could be made
// for it; the later separations keep the spots they were given.
TEST(SpotMergeSpotsAction, EachSeparationReadsTheSpotItWasGiven)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Cyan spot", {100, 0, 0, 0}), 0);
    ASSERT_EQ(f.add("Black spot", {0, 0, 0, 100}), 1);
    Setup_args a;
    a.flags = {lib, lib, lib};
    // The first separation carries the library flag but has no spot. Counting positions instead of
    // reading these indices would give it the cyan spot and shift the other two.
    a.spots = {-1, 0, 1};
    a.input_count = 3;
    Merge_spots_with_scg action;
    ASSERT_EQ(set_up(action, f.converter, a), 1);
    ASSERT_EQ(action.over_count(), 2);
    // The solid value in the separation without a spot must not print: cyan shows the 1000 of the
    // second input and black the 2000 of the third.
    const Pixel out = merge16(action, {65535, 1000, 2000}, {});
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[3], 2000);

    // Without the indices the k-th library separation is spot k.
    a.spots.clear();
    // The third separation loses its flag, so its value of 65535 is ignored and the first two map
    // to spots 0 and 1 by position.
    a.flags = {lib, lib, 0};
    Merge_spots_with_scg by_position;
    ASSERT_EQ(set_up(by_position, f.converter, a), 1);
    const Pixel positional = merge16(by_position, {1000, 2000, 65535}, {});
    EXPECT_EQ(positional[0], 1000);
    EXPECT_EQ(positional[3], 2000);
}

TEST(SpotMergeSpotsAction, SetupRefusals)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Spot", {0, 0, 0, 100}), 0);
    struct Case {
        const char* what;
        std::int32_t process_count;
        std::int32_t output_count;
        std::int32_t input_count;
        std::vector<std::int32_t> spots;
        Cond_value want;
    };
    // The cases sit next to the limits: 9 process channels, 17 outputs and 33 inputs are refused,
    // while the last row passes with 8, 16 and 32. Counts out of range give `zazo_paramerr`; an
    // index without a spot gives `zazo_vmgeterr`.
    const Case cases[] = {
        {"no process channel", 0, 4, 1, {}, zazo_paramerr},
        {"more process channels than a spot record has planes", 9, 9, 1, {}, zazo_paramerr},
        {"fewer outputs than process channels", 4, 3, 1, {}, zazo_paramerr},
        {"more outputs than the paper pixel holds", 4, 17, 1, {}, zazo_paramerr},
        {"more inputs than separations", 4, 4, 33, {}, zazo_paramerr},
        {"a spot index the converter lacks", 4, 4, 1, {3}, zazo_vmgeterr},
        {"eight process channels", 8, 16, 32, {}, 1},
    };
    for (const Case& c : cases) {
        Setup_args a;
        a.flags = {lib};
        a.spots = c.spots;
        a.process_count = c.process_count;
        a.output_count = c.output_count;
        a.input_count = c.input_count;
        Merge_spots_with_scg action;
        EXPECT_EQ(set_up(action, f.converter, a), c.want) << c.what;
    }
}

TEST(SpotMergeSpotsAction, InPlaceConversionMatchesSeparateBuffers)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Orange", {0, 60, 100, 0}), 0);
    Setup_args a;
    a.flags = {0, 0, 0, 0, lib};
    Merge_spots_with_scg action;
    ASSERT_EQ(set_up(action, f.converter, a), 1);
    // One buffer serves as input and output, so the conversion may not overwrite a value that it
    // still has to read.
    Pixel pixel{10000, 20000, 0, 500, 30000};
    const Pixel separate = merge16(action, {10000, 20000, 0, 500, 30000}, {10000, 20000, 0, 500});
    action.convert16(pixel.data(), pixel.data());
    // The comparison stops at the four outputs, because channel 4 starts as the spot input in the
    // shared buffer but as 0 in the separate one.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(pixel[c], separate[c]) << c;
    }
}

// 8-bit and 16-bit conversions agree within the rounding of 8-bit values, except where the paper
// exceeds the process value: the 8-bit conversion takes the whole paper out and lays it down again.
TEST(SpotMergeSpotsAction, EightAndSixteenBitAgreeUnlessThePaperExceedsTheProcess)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Under", {0, 30, 0, 0}), 0);
    ASSERT_EQ(f.add("Over", {50, 0, 0, 20}), 1);
    f.converter.MarkWhite(0);  // a negative kind: the first spot merges under the process colours
    Setup_args a;
    a.flags = {0, 0, 0, 0, lib, lib};
    a.input_count = 6;
    a.paper = {pixel_widen8(10), pixel_widen8(10), pixel_widen8(10), pixel_widen8(10)};
    Merge_spots_with_scg action;
    ASSERT_EQ(set_up(action, f.converter, a), 1);
    ASSERT_EQ(action.under_count(), 1);

    struct Case {
        std::array<std::uint8_t, 4> process;
        std::array<std::uint8_t, 2> spots;
        bool paper_exceeds;
    };
    // The paper is 10 in each channel. In the first two rows no process value is below it, and 10
    // itself does not count as exceeded; the last two rows have values of 0 and 3, which are below
    // it.
    const Case cases[] = {
        {{200, 100, 50, 20}, {128, 64}, false},
        {{10, 255, 11, 90}, {255, 255}, false},
        {{0, 40, 60, 80}, {0, 200}, true},
        {{3, 3, 3, 3}, {100, 0}, true},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, pixel_max_channels> in8{};
        std::copy(c.process.begin(), c.process.end(), in8.begin());
        std::copy(c.spots.begin(), c.spots.end(), in8.begin() + 4);
        std::array<std::uint8_t, pixel_max_channels> out8{};
        std::copy(c.process.begin(), c.process.end(), out8.begin());
        action.convert8(in8.data(), out8.data());

        Pixel in16{};
        Pixel out16{};
        for (int i = 0; i < 6; ++i) {
            in16[i] = pixel_widen8(in8[i]);
        }
        for (int i = 0; i < 4; ++i) {
            out16[i] = pixel_widen8(c.process[i]);
        }
        action.convert16(in16.data(), out16.data());
        bool differs = false;
        for (int ch = 0; ch < 4; ++ch) {
            const int diff = std::abs(static_cast<int>(pixel_narrow16(out16[ch])) - static_cast<int>(out8[ch]));
            EXPECT_LE(diff, c.paper_exceeds ? 255 : 1) << "channel " << ch;
            differs = differs || diff > 1;
        }
        // For the paper rows the bound of 255 above accepts any result, so this check carries the
        // test: at least one channel has to differ by more than 1 there, and none in the other
        // rows.
        EXPECT_EQ(differs, c.paper_exceeds);
    }
}

// The XYZ path, for a creator that gives both callbacks: the spots combine with the process colour
// in XYZ through each record's overprint coefficients.
void unit_xyz(const float* cmyk, float* xyz)
{
    // Without cyan each component is 0.5, which the test below meets as 50 on the scale of the
    // table entries. Magenta, yellow and black have no effect.
    xyz[0] = xyz[1] = xyz[2] = 0.5F - cmyk[0] * 0.25F;
}
void xyz_to_cyan(const float* xyz, float* cmyk)
{
    // Passes the first component through as cyan, so the combined value can be read directly from
    // output channel 0.
    cmyk[0] = xyz[0];
    cmyk[1] = cmyk[2] = cmyk[3] = 0.0F;
}

TEST(SpotMergeSpotsAction, XyzPathCombinesInXyzWhenBothCallbacksAreGiven)
{
    Merge_fixture f;
    ASSERT_EQ(f.add("Spot", {0, 0, 0, 0}), 0);
    Spot_lut& lut = *f.converter.GetLut(0);
    // Each ink level has its own row of `spot_lut_xyz_stride` floats; this is the row for solid
    // ink. It gets the spot's own three values of 40, followed by a factor and an offset for each
    // component.
    float* solid = &lut.xyz[65535 * spot_lut_xyz_stride];
    const float entry[spot_lut_xyz_stride] = {40, 40, 40, 0.01F, 1, 0.01F, 1, 0.01F, 1};
    std::copy(std::begin(entry), std::end(entry), solid);
    lut.planes[spot_lut_silver][65535] = 777;
    Setup_args a;
    a.flags = {lib};
    a.input_count = 1;
    a.output_count = 5;
    a.presence.silver = true;
    Merge_spots_with_scg action;
    ASSERT_EQ(set_up(action, f.converter, a), 1);
    action.set_callbacks(unit_xyz, xyz_to_cyan);

    // No ink: the process values stay.
    Pixel out = merge16(action, {0}, {0, 100, 200, 300, 5});
    EXPECT_EQ((std::array<std::uint16_t, 5>{out[0], out[1], out[2], out[3], out[4]}),
              (std::array<std::uint16_t, 5>{0, 100, 200, 300, 5}));
    // Solid over paper: U = 50, A = 0.01 x 40 x 50 + 1 = 21; cyan = 0.21; silver raised to the plane.
    out = merge16(action, {65535}, {0, 100, 200, 300, 5});
    EXPECT_EQ(out[0], pixel_unit_to16(0.21F));
    EXPECT_EQ(out[4], 777);
}

}  // namespace

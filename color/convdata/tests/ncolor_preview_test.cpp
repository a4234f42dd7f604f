// The n-colorant preview: which colorant is black, the slot map, the limits of a list, and the
// evaluation against the preview model's own overprint colours.
#include "color/convdata/ncolor_preview.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "color/convdata/default_conversions.h"
#include "color/values/tests/color_value_builders.h"
#include "color/values/static_colors.h"

namespace {

using cval_test::spot;

// Process inks by their names ("C", "M", "Y", "K"), anything else a spot of that name.
Colorant_list colorants_named(const std::vector<std::string>& names)
{
    Colorant_list list;
    // Without this the 33-entry list in RefusedLists would be cut to 32 before the preview saw it.
    list.unlimited = 1;
    const Cval_static_colors& s = cval_static_colors();
    for (const std::string& name : names) {
        // All spots share the percents Y 10, M 20, C 30, K 0 and differ by name alone, which keeps
        // the expected colours easy to work out.
        const Color_value v = name == "C"   ? s.cyan
                              : name == "M" ? s.magenta
                              : name == "Y" ? s.yellow
                              : name == "K" ? s.black
                                            : spot(name, 100.0F, {10, 20, 30, 0});
        EXPECT_EQ(list.add(&v), 1);
    }
    return list;
}

std::array<int, 3> channels_of(std::uint32_t rgb)
{
    // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; 0x102030
    // gives 16, 32, 48.
    return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
}

class Ncolor_preview_test : public ::testing::Test {
protected:
    // The preview model is shared by the whole process and RefusedLists resets it. Loading the
    // default again before each test keeps the tests independent of their order.
    void SetUp() override { static_cast<void>(cc_default_preview_model()); }
};

// Black is found by name without regard to case and taken out of the slots; the others keep their
// order. In the second case black is colorant 1, so slot 1 leads to colorant 2. In the first, K
// wins and Hexachrome Black stays an ordinary slot.
TEST_F(Ncolor_preview_test, BlackAndSlots)
{
    struct Case {
        std::vector<std::string> names;
        std::int32_t black;
        std::vector<std::int32_t> slots;
    };
    const Case cases[] = {
        {{"C", "M", "Hexachrome Black", "K"}, 3, {0, 1, 2}},
        {{"C", "hexachrome BLACK", "M"}, 1, {0, 2}},
        {{"K", "C", "Black"}, 2, {0, 1}},  // a later black name wins
        {{"K"}, 0, {0}},                   // a lone black stays a slot
        {{"C", "Orange"}, -1, {0, 1}},
    };
    for (const Case& c : cases) {
        const Colorant_list list = colorants_named(c.names);
        Ncolor_preview preview;
        ASSERT_EQ(preview.build(list), 1U) << c.names[0];
        EXPECT_EQ(preview.black_index(), c.black) << c.names.size();
        EXPECT_EQ(preview.colorant_count(), static_cast<std::int32_t>(c.names.size()));
        ASSERT_EQ(preview.slot_count(), static_cast<std::int32_t>(c.slots.size()));
        for (std::size_t s = 0; s < c.slots.size(); ++s) {
            EXPECT_EQ(preview.slot_colorant(static_cast<std::int32_t>(s)), c.slots[s]);
        }
    }
    const Colorant_list spots = colorants_named({"C", "Orange"});
    Ncolor_preview preview;
    ASSERT_EQ(preview.build(spots), 1U);
    EXPECT_EQ(preview.colorant_channels(1), (std::array<std::int32_t, 4>{77, 51, 26, 0}));  // 30, 20, 10 x 2.56
}

// Every combination of colorants at full coverage gives the model's overprint of that combination.
TEST_F(Ncolor_preview_test, FullCoverageGivesTheOverprintColours)
{
    const Colorant_list list = colorants_named({"C", "Y", "Orange", "Violet"});
    Ncolor_preview preview;
    ASSERT_EQ(preview.build(list), 1U);
    for (std::uint32_t u = 0; u < 16; ++u) {
        std::array<std::uint8_t, 4> values{};
        std::vector<std::int32_t> indices;
        for (std::int32_t s = 0; s < 4; ++s) {
            // Bit s of u switches on colorant s; with no black in the list, slot and colorant
            // numbers agree. For u = 5 the values are 255, 0, 255, 0 and the indices 0 and 2, Cyan
            // with Orange.
            if ((u >> s) & 1U) {
                values[static_cast<std::size_t>(s)] = 255;
                indices.push_back(s);
            }
        }
        std::array<float, 3> expected{};
        // The empty subset passes a count of 0 and a data pointer that may be null, so the count
        // alone must decide what is read.
        ncolor_corner_rgb(static_cast<std::int32_t>(indices.size()), list, cc_preview_model(), indices.data(),
                          expected);
        const auto got = channels_of(preview.evaluate(values));
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], expected[c], 2.0) << "subset " << u << " channel " << c;
        }
    }
}

TEST_F(Ncolor_preview_test, AllZeroIsPaper)
{
    Ncolor_preview preview;
    ASSERT_EQ(preview.build(colorants_named({"C", "M", "Y", "Orange", "Green"})), 1U);
    std::array<float, 3> paper{};
    // Paper is whatever the model gives for zero ink, not an assumed pure white.
    cc_preview_model().cmyk_to_rgb(std::array<float, 4>{}, paper);
    const auto got = channels_of(preview.evaluate(std::array<std::uint8_t, 5>{}));
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], paper[c], 1.0) << c;
    }
    // Missing values count as 0.
    EXPECT_EQ(preview.evaluate(std::span<const std::uint8_t>{}), preview.evaluate(std::array<std::uint8_t, 5>{}));
}

TEST_F(Ncolor_preview_test, SumsAreCappedAt100)
{
    const Colorant_list list = colorants_named({"C", "Green"});
    const std::int32_t both[2] = {0, 1};
    const std::int32_t green[1] = {1};
    std::array<float, 3> mixed{};
    std::array<float, 3> alone{};
    // Cyan 100 and Green's cyan 30 cap at 100, so only Green's yellow and magenta add to Cyan.
    ncolor_corner_rgb(2, list, cc_preview_model(), both, mixed);
    std::array<float, 3> expected{};
    // The model takes Y, M, C, K. Cyan would sum to 130 and is held at 100, while Green brings
    // yellow 10 and magenta 20. Both sides ask the model for the same percents, so exact equality
    // is expected.
    cc_preview_model().cmyk_to_rgb(std::array<float, 4>{10, 20, 100, 0}, expected);
    EXPECT_EQ(mixed, expected);
    ncolor_corner_rgb(1, list, cc_preview_model(), green, alone);
    EXPECT_NE(alone, mixed);
}

// Converting NaN or an out-of-range float to an integer is undefined in C++, so the limit has to
// come first. NaN counts as 0, infinity as 100, and 100 x 2.56 = 256 is the largest stored value.
// A value of 2 becomes 5.12, stored as 5.
TEST_F(Ncolor_preview_test, ASpotsPercentsAreHeldWithin0To100BeforeTheyTurnInteger)
{
    // The Orange spot's cyan takes each value; its other channels and the cyan ink stay in range.
    struct Case {
        float value;
        std::int32_t fixed;  // percent x 2.56, rounded, as the preview keeps it
        float held;          // the percent the corners see
    };
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    const Case cases[] = {{nan, 0, 0.0F},        {inf, 256, 100.0F}, {-inf, 0, 0.0F}, {1e30F, 256, 100.0F},
                          {-1e30F, 0, 0.0F},     {-1.0F, 0, 0.0F},   {2.0F, 5, 2.0F}, {1e-40F, 0, 1e-40F},
                          {100.0F, 256, 100.0F}, {30.0F, 77, 30.0F}};
    for (const Case& c : cases) {
        Colorant_list list = colorants_named({"C", "Orange"});
        Color_value& orange = *list.item(1);
        // Channel 2 is cyan in the Y, M, C, K order of a colour value, yet it appears first in
        // colorant_channels, which runs C, M, Y, K.
        orange.channels[2] = c.value;
        Ncolor_preview preview;
        ASSERT_EQ(preview.build(list), 1U) << c.value;
        EXPECT_EQ(preview.colorant_channels(1), (std::array<std::int32_t, 4>{c.fixed, 51, 26, 0})) << c.value;

        // Full Orange alone shows the model's colour of the held percents.
        std::array<float, 3> expected{};
        cc_preview_model().cmyk_to_rgb(std::array<float, 4>{10, 20, c.held, 0}, expected);
        const auto got = channels_of(preview.evaluate(std::array<std::uint8_t, 2>{0, 255}));
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], expected[k], 2.0) << c.value << " channel " << k;
        }
    }
}

TEST_F(Ncolor_preview_test, RefusedLists)
{
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back("Spot " + std::to_string(i));
    }
    // Black takes no slot when other colorants are present, so these 17 entries fill exactly 16
    // slots and the list is still accepted.
    names.push_back("K");
    Ncolor_preview preview;
    ASSERT_EQ(preview.build(colorants_named(names)), 1U) << "16 chromatic colorants and black";
    EXPECT_EQ(preview.slot_count(), 16);

    names.push_back("Spot 16");
    EXPECT_EQ(preview.build(colorants_named(names)), zazo_dtblimout) << "17 chromatic colorants";
    // A refused build also drops the preview built just before. evaluate then returns 0 instead of
    // colours from the old list.
    EXPECT_FALSE(preview.is_built());
    EXPECT_EQ(preview.evaluate(std::array<std::uint8_t, 2>{1, 2}), 0U);

    std::vector<std::string> blacks(33, "K");
    EXPECT_EQ(preview.build(colorants_named(blacks)), zazo_dtblimout) << "33 entries";
    EXPECT_EQ(preview.build(Colorant_list{}), zazo_paramerr);

    // This comes last because the builds above need the loaded model. The single Cyan is an
    // acceptable list, so the status can only come from the missing model.
    cc_preview_model().reset();
    EXPECT_EQ(preview.build(colorants_named({"C"})), zazo_noymckrgb);
    EXPECT_FALSE(preview.is_built());
}

}  // namespace

/*
 * Tests Spot_map, which describes how a colour combines with the colour beneath it. Each output
 * channel is a row of the mapped matrix applied to the colour plus the same row of the reference
 * matrix applied to the colour below, so a diagonal pair (1, 0) keeps a channel and (0, 1) knocks
 * it out. A flags word carries summary bits, a mode and range kinds next to the matrices, and the
 * two must agree. Colours and matrices use the storage order Y, M, C, K, while many masks use C,
 * M, Y, K. The tests build maps by resets and scaling, then query, compare and apply them.
 */
#include "color/spotconv/spot_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "color/values/color_value.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/values/tests/color_value_builders.h"

namespace {

using cval_test::chain;
using cval_test::process;
using spot_test::registration;

// A named spot with a cyan definition unless one is given.
Color_value named_spot(std::string_view name, float tint = 100.0F, Cval_four ymck = {0.0F, 0.0F, 50.0F, 0.0F})
{
    return cval_test::spot(name, tint, ymck);
}

// The channels (storage order) whose diagonal pair is (0, 1); fails the test on any other pair that is
// not (1, 0) or on an off-diagonal entry.
std::uint32_t knocked_channels(const Spot_map& m)
{
    std::uint32_t storage = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            if (i != j) {
                EXPECT_EQ(m.mapped[i][j], 0.0F);
                EXPECT_EQ(m.reference[i][j], 0.0F);
            }
        }
        // The channel takes nothing from the colour and all from the reference, which is what a
        // knock-out means here. Any other pair must be the untouched (1, 0), so partly scaled maps
        // fail in this helper.
        if (m.mapped[i][i] == 0.0F && m.reference[i][i] == 1.0F) {
            storage |= 1U << i;
        } else {
            EXPECT_EQ(m.mapped[i][i], 1.0F);
            EXPECT_EQ(m.reference[i][i], 0.0F);
        }
    }
    return storage;
}

// Storage-order channel masks, for readable expectations.
constexpr std::uint32_t yellow_ch = 1;
constexpr std::uint32_t magenta_ch = 2;
constexpr std::uint32_t cyan_ch = 4;
constexpr std::uint32_t black_ch = 8;
// CMYK-order bits.
constexpr std::uint32_t cyan_bit = 1;
constexpr std::uint32_t magenta_bit = 2;
constexpr std::uint32_t yellow_bit = 4;
constexpr std::uint32_t black_bit = 8;

// Puts a mode number into its place in the flags word, so that a test can set it beside other
// flags without going through scale().
constexpr std::uint32_t mode_bits(std::uint32_t mode)
{
    return mode << spot_map_mode_shift;
}

Spot_map knockout_map(std::uint32_t mask_cmyk)
{
    // The mask is in CMYK order, so knockout_map(1) knocks out cyan, which is storage channel 2.
    Spot_map m;
    m.reset_knockout(mask_cmyk);
    return m;
}

Spot_map diagonal_map(float mapped, float reference)
{
    Spot_map m;
    for (std::size_t c = 0; c < 4; ++c) {
        m.mapped[c][c] = mapped;
        m.reference[c][c] = reference;
    }
    // Writing the matrices directly leaves the summary flags stale, so they have to be worked out
    // again before a query relies on them.
    m.update_identity();
    return m;
}

TEST(SpotMapMasks, StorageAndCmykOrdersSwapYellowAndCyan)
{
    // Only yellow and cyan trade places: storage bit 1 becomes CMYK bit 4 and bit 4 becomes 1.
    // Magenta and black have the same bit in both orders, which makes a mix-up easy to miss with
    // those two.
    EXPECT_EQ(spot_map_storage_to_cmyk(yellow_ch), yellow_bit);
    EXPECT_EQ(spot_map_storage_to_cmyk(cyan_ch), cyan_bit);
    EXPECT_EQ(spot_map_storage_to_cmyk(magenta_ch | black_ch), magenta_bit | black_bit);
    EXPECT_EQ(spot_map_cmyk_to_storage(cyan_bit | yellow_bit), cyan_ch | yellow_ch);
}

TEST(SpotMapReset, KnockOutMasksReadInTheirOwnBitOrder)
{
    // The same number names different inks in the two resets: 1 is yellow for reset() and cyan for
    // reset_knockout(). Expectations are in storage order throughout, so they can be compared with
    // the matrix rows. Only the low four bits count, so 0xF0 knocks out nothing and leaves an
    // identity.
    struct Case {
        const char* what;
        bool storage;  // reset() when set, reset_knockout() otherwise
        std::uint32_t mask;
        std::uint32_t knocked;  // storage order
        bool identity;
        bool all_knocked;
    };
    const std::vector<Case> cases = {
        {"reset(1) is yellow", true, 1, yellow_ch, false, false},
        {"reset_knockout(1) is cyan", false, 1, cyan_ch, false, false},
        {"reset(4) is cyan", true, 4, cyan_ch, false, false},
        {"reset_knockout(4) is yellow", false, 4, yellow_ch, false, false},
        {"reset(0) is identity", true, 0, 0, true, false},
        {"reset_knockout(15) knocks all", false, 15, 15, false, true},
        {"high bits are ignored", false, 0xF0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spot_map m;
        if (c.storage) {
            m.reset(c.mask);
        } else {
            m.reset_knockout(c.mask);
        }
        EXPECT_EQ(knocked_channels(m), c.knocked);
        EXPECT_EQ((m.flags & spot_map_flag_identity) != 0, c.identity);
        EXPECT_EQ((m.flags & spot_map_flag_all_knocked) != 0, c.all_knocked);
        EXPECT_EQ(m.factor, 1.0F);
    }
}

TEST(SpotMapReset, ResetClearsRangeAndKindsWhileKnockoutResetKeepsThem)
{
    // A bit that the map does not use itself; both resets must carry it through.
    constexpr std::uint32_t foreign_bit = 1U << 30;
    Spot_map m;
    m.flags = foreign_bit | spot_map_flag_derived | spot_map_flag_scale_bit | (3U << spot_map_range_kind_a_shift) |
              mode_bits(15);
    m.factor = 0.25F;
    m.range_low = -2.0F;
    m.range_high = 3.0F;

    // Works on a copy, so that both resets start from the same dirty state.
    Spot_map k = m;
    k.reset_knockout(cyan_bit);
    // Mode, scale bit and derived bit are gone, while range kind A stays. The identity flag is
    // absent because cyan is knocked out.
    EXPECT_EQ(k.flags, foreign_bit | (3U << spot_map_range_kind_a_shift));
    EXPECT_EQ(k.range_low, -2.0F);
    EXPECT_EQ(k.range_high, 3.0F);
    EXPECT_EQ(k.factor, 1.0F);

    m.reset(0);
    // The full reset also clears the range kinds and both range values, which is what makes the
    // result a plain identity.
    EXPECT_EQ(m.flags, foreign_bit | spot_map_flag_identity);
    EXPECT_EQ(m.range_low, 0.0F);
    EXPECT_EQ(m.range_high, 0.0F);
    EXPECT_TRUE(m.is_plain_identity());
}

TEST(SpotMapReset, ForColourAndDerived)
{
    // Values are in storage order: yellow 0, magenta 50, cyan 0, black 20. The zero channels are
    // therefore yellow and cyan.
    const Color_value half_magenta_black = process({0.0F, 50.0F, 0.0F, 20.0F});
    const Color_value pantone = named_spot("Pantone 300 C");
    const Color_value cyan_ink = named_spot("Cyan", 50.0F);
    const Color_value cyan_with_other = chain({named_spot("Cyan", 50.0F), named_spot("Pantone 300 C")});
    const Color_value process_with_spot = chain({half_magenta_black, pantone});
    const Color_value reg = registration();

    // Masks from -16 to -1 ask for a derived map, and their low four bits name the channels: -1
    // ends in 1111 and knocks out all, -16 ends in 0000 and knocks out none. -17 also ends in 1111
    // but lies outside that range, so the derived bit stays off. A plain mask is read in CMYK
    // order without a colour and in storage order with a process colour. A spot named Cyan folds
    // into the cyan channel, so only the other three are knocked out.
    struct Case {
        const char* what;
        const Color_value* colour;
        bool derived_reset;
        std::int32_t mask;
        std::uint32_t knocked;  // storage order
        bool derived_bit;
    };
    const std::vector<Case> cases = {
        {"registration knocks nothing", &reg, false, 0, 0, false},
        {"process knocks its zero channels", &half_magenta_black, false, 0, yellow_ch | cyan_ch, false},
        {"a named spot knocks all", &pantone, false, 0, 15, false},
        {"no colour: the mask in CMYK order", nullptr, true, 1, cyan_ch, false},
        {"derived registration: nothing", &reg, true, -1, 0, false},
        {"derived process: storage order", &half_magenta_black, true, 1, yellow_ch, false},
        {"derived process, mask -1: all and derived", &half_magenta_black, true, -1, 15, true},
        {"derived process, mask -16: none and derived", &half_magenta_black, true, -16, 0, true},
        {"derived process, mask -17 is not a derive mask", &half_magenta_black, true, -17, 15, false},
        {"derived spot without a derive mask: all", &cyan_ink, true, 0, 15, false},
        {"derived spot that does not fold: all", &pantone, true, -1, 15, false},
        {"derived spot folding alone: the other inks", &cyan_ink, true, -1, yellow_ch | magenta_ch | black_ch, false},
        {"derived spot folding beside others: derived", &cyan_with_other, true, -1, yellow_ch | magenta_ch | black_ch,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spot_map m;
        // Sets a mode and the scale bit beforehand; otherwise the checks that the resets clear
        // them would pass on a fresh map anyway.
        m.flags |= mode_bits(15) | spot_map_flag_scale_bit;
        if (c.derived_reset) {
            m.reset_derived(c.colour, c.mask);
        } else {
            m.reset_for_colour(c.colour);
        }
        EXPECT_EQ(knocked_channels(m), c.knocked);
        EXPECT_EQ((m.flags & spot_map_flag_derived) != 0, c.derived_bit);
        EXPECT_EQ(m.mode(), 0U);
        EXPECT_EQ(m.flags & spot_map_flag_scale_bit, 0U);
    }

    // The colour itself is not folded by the derivation.
    EXPECT_EQ(cval_chain_length(&cyan_with_other), 2U);
    EXPECT_EQ(cval_kind(&cyan_with_other), cval_kind_spot);

    // reset_from_colour: a lone process colour by its zero channels, anything with alternates derived.
    Spot_map lone;
    lone.reset_from_colour(&half_magenta_black);
    EXPECT_EQ(knocked_channels(lone), yellow_ch | cyan_ch);
    EXPECT_EQ(lone.flags & spot_map_flag_derived, 0U);
    Spot_map chained;
    // The result equals the derive mask -1 in the table above: all channels out and the derived
    // bit set.
    chained.reset_from_colour(&process_with_spot);
    EXPECT_EQ(knocked_channels(chained), 15U);
    EXPECT_NE(chained.flags & spot_map_flag_derived, 0U);
}

TEST(SpotMapScale, DiagonalFactorModeAndScaleBit)
{
    Spot_map half;
    // Scaling by x multiplies the mapped part and gives the remainder to the reference: the pair
    // (1, 0) becomes (0.5, 0.5), which still sums to 1.
    half.scale(0.5F, 0, false);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(half.mapped[c][c], 0.5F);
        EXPECT_EQ(half.reference[c][c], 0.5F);
    }
    EXPECT_EQ(half.factor, 0.5F);
    // No mode was passed, so a factor below 1 sets the scaled mode by itself.
    EXPECT_EQ(half.mode(), spot_map_mode_scaled);
    EXPECT_EQ(half.flags & (spot_map_flag_identity | spot_map_flag_all_knocked), 0U);
    EXPECT_FALSE(half.is_plain_identity());

    // Shows which mode wins when the map already has one. A factor of 1 or more sets none by
    // itself, an explicit mode replaces what is there, and 10 gives way to a mode that is already
    // set.
    struct Case {
        const char* what;
        std::uint32_t start_mode;
        float x;
        std::uint32_t mode_arg;
        bool bit;
        std::uint32_t mode;
    };
    const std::vector<Case> cases = {
        {"factor 1 leaves the mode unset", 0, 1.0F, 0, false, 0},
        {"above 1 leaves the mode unset", 0, 2.0F, 0, false, 0},
        {"a given mode is taken", 0, 1.0F, 15, true, 15},
        {"10 does not replace a set mode", 15, 0.5F, 10, false, 15},
        {"a set mode stays when scaling below 1", 1, 0.5F, 0, false, 1},
        {"another mode does replace it", 10, 0.5F, 15, false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spot_map m;
        // The scale bit starts out set, so a false argument has to clear it and not merely leave
        // it.
        m.flags |= mode_bits(c.start_mode) | spot_map_flag_scale_bit;
        m.scale(c.x, c.mode_arg, c.bit);
        EXPECT_EQ(m.mode(), c.mode);
        EXPECT_EQ((m.flags & spot_map_flag_scale_bit) != 0, c.bit);
    }

    // A knocked-out channel stays knocked out; scaling by 0 knocks out everything.
    Spot_map knocked = knockout_map(black_bit);
    // The mapped part is 0 already, so 0 * 0.5 stays 0 and the reference part is again 1 - 0 = 1.
    knocked.scale(0.5F, 0, false);
    EXPECT_EQ(knocked.mapped[3][3], 0.0F);
    EXPECT_EQ(knocked.reference[3][3], 1.0F);
    Spot_map zero;
    // Each pair becomes (0, 1), the same as knocking out all four channels, and the flag has to
    // follow.
    zero.scale(0.0F, 0, false);
    EXPECT_NE(zero.flags & spot_map_flag_all_knocked, 0U);

    // scale_by takes the other's factor, mode byte and bit 24.
    Spot_map source;
    source.scale(0.25F, 15, true);
    Spot_map target;
    // The target starts as an identity, so what it holds afterwards comes from the source alone.
    target.scale_by(source);
    EXPECT_EQ(target.factor, 0.25F);
    EXPECT_EQ(target.mode(), 15U);
    EXPECT_NE(target.flags & spot_map_flag_scale_bit, 0U);
}

TEST(SpotMapQueries, KnockoutMaskAndUniformScale)
{
    Spot_map off_diagonal;
    // 0.001 is beyond the comparison tolerance, while the 0.00005 used further down is within it.
    off_diagonal.mapped[0][1] = 0.001F;
    off_diagonal.update_identity();
    Spot_map tiny_off_diagonal = diagonal_map(0.5F, 0.5F);
    tiny_off_diagonal.reference[2][1] = 0.00005F;
    Spot_map uneven = diagonal_map(0.5F, 0.5F);
    uneven.mapped[1][1] = 0.6F;
    uneven.reference[1][1] = 0.4F;
    // 0.5 and 0.4 add up to 0.9, so part of the channel would be lost; such a map is no scale.
    Spot_map not_summing = diagonal_map(0.5F, 0.4F);
    Spot_map scaled_with_black_out = knockout_map(black_bit);
    scaled_with_black_out.scale(0.5F, 0, false);

    // knockout_mask accepts only maps made of whole channels kept or knocked out. uniform_scale
    // also accepts one common factor on the channels that are not knocked out and reports the
    // others in its mask, in CMYK order. A pure knock-out therefore has factor 1, and a map with
    // all four channels out has factor 0 and mask 15.
    struct Case {
        const char* what;
        Spot_map map;
        bool knockout_ok;
        std::uint32_t knockout;
        bool uniform_ok;
        float factor;
        std::uint32_t uniform_mask;
    };
    const std::vector<Case> cases = {
        {"identity", Spot_map{}, true, 0, true, 1.0F, 0},
        {"knock-out of cyan and black", knockout_map(cyan_bit | black_bit), true, cyan_bit | black_bit, true, 1.0F,
         cyan_bit | black_bit},
        {"all knocked out", knockout_map(15), true, 15, true, 0.0F, 15},
        {"within the tolerance", diagonal_map(0.49995F, 0.50005F), false, 0, true, 0.49995F, 0},
        {"a scale beside a knock-out", scaled_with_black_out, false, 0, true, 0.5F, black_bit},
        {"an off-diagonal entry", off_diagonal, false, 0, false, 0.0F, 0},
        {"an off-diagonal entry within the tolerance", tiny_off_diagonal, false, 0, true, 0.5F, 0},
        {"uneven diagonal", uneven, false, 0, false, 0.0F, 0},
        {"pairs not summing to 1", not_summing, false, 0, false, 0.0F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 99 is no possible mask, so it shows that knockout_mask leaves its output alone when it
        // returns false.
        std::uint32_t mask = 99;
        EXPECT_EQ(c.map.knockout_mask(&mask), c.knockout_ok);
        EXPECT_EQ(mask, c.knockout_ok ? c.knockout : 99U);

        float factor = -7.0F;
        std::uint32_t uniform_mask = 99;
        EXPECT_EQ(c.map.uniform_scale(&factor, &uniform_mask), c.uniform_ok);
        // Unlike knockout_mask, uniform_scale writes its mask on failure too, as 0. Only the
        // factor keeps its old value of -7.
        EXPECT_EQ(uniform_mask, c.uniform_mask);
        EXPECT_EQ(factor, c.uniform_ok ? c.factor : -7.0F);
    }
}

TEST(SpotMapQueries, MappedKnockoutsKeepsColourAndAffects)
{
    const Color_value empty = process({0.0F, 0.0F, 0.0F, 0.0F});
    const Color_value magenta_black = process({0.0F, 50.0F, 0.0F, 20.0F});  // zero: cyan, yellow
    const Color_value pantone = named_spot("Pantone 300 C");
    const Color_value none_spot = named_spot("None");
    const Color_value with_spot = chain({magenta_black, pantone});
    const Color_value reg = registration();

    Spot_map scaled;
    scaled.scale(0.5F, 0, false);
    Spot_map moded;
    moded.flags |= mode_bits(15);
    Spot_map derived_identity;
    // Nothing is knocked out, but the derived bit is set, so this identity differs from a fresh
    // map in its flags.
    derived_identity.reset_derived(&magenta_black, -16);
    const Spot_map all_out = knockout_map(15);
    const Spot_map zero_channels_out = knockout_map(cyan_bit | yellow_bit);

    // A mask of -1 means that the colour vanishes: each channel of a process colour is knocked out
    // and no spot remains to be drawn. A spot survives the same map and reports 15, except for one
    // named None. For a process colour the map has an effect when it knocks out the channels the
    // colour leaves at 0, here cyan and yellow, and none when it knocks out black, which the
    // colour uses.
    struct Case {
        const char* what;
        Spot_map map;
        const Color_value* colour;
        bool knockouts_ok;
        std::int32_t knockouts;
        bool keeps;
        bool affects;
        bool affects_scaled;
    };
    const std::vector<Case> cases = {
        {"identity", Spot_map{}, &magenta_black, true, 0, true, false, false},
        {"zero channels knocked out of a process colour", zero_channels_out, &magenta_black, true,
         cyan_bit | yellow_bit, true, true, true},
        {"other channels of a process colour", knockout_map(black_bit), &magenta_black, true, black_bit, true, false,
         false},
        {"all out of a process colour drops it", all_out, &magenta_black, true, -1, false, false, false},
        {"all out of a spot keeps it", all_out, &pantone, true, 15, true, true, true},
        {"a spot named None is not another spot", all_out, &none_spot, true, -1, false, false, false},
        {"a knock-out of a spot", knockout_map(cyan_bit), &pantone, true, cyan_bit, true, true, true},
        {"registration is never affected", knockout_map(cyan_bit), &reg, true, cyan_bit, true, false, false},
        {"a chain with a knock-out", knockout_map(black_bit), &with_spot, true, black_bit, true, true, true},
        {"a derived identity of a chain: no mask", derived_identity, &with_spot, true, 0, true, false, false},
        {"no colour", knockout_map(cyan_bit), nullptr, true, cyan_bit, true, false, false},
        {"a scaled map only in the scaled sense", scaled, &pantone, false, 0, true, false, false},
        {"a mode byte keeps the colour", moded, &empty, false, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output is again preset to a value that no mask can have, to show that a scaled or
        // moded map leaves it untouched.
        std::int32_t mask = 99;
        EXPECT_EQ(c.map.mapped_knockouts(c.colour, &mask), c.knockouts_ok);
        EXPECT_EQ(mask, c.knockouts_ok ? c.knockouts : 99);
        EXPECT_EQ(c.map.keeps_colour(c.colour), c.keeps);
        EXPECT_EQ(c.map.affects(c.colour, false), c.affects);
        EXPECT_EQ(c.map.affects(c.colour, true), c.affects_scaled);
    }

    // A uniform scale with a knock-out affects a spot in the scaled sense only.
    Spot_map scaled_knock = knockout_map(black_bit);
    scaled_knock.scale(0.5F, 0, false);
    // The factor of 0.5 keeps this from being a pure knock-out, so the strict sense finds nothing.
    // The scaled sense looks past the factor and sees black knocked out.
    EXPECT_FALSE(scaled_knock.affects(&pantone, false));
    EXPECT_TRUE(scaled_knock.affects(&pantone, true));

    // An empty colour under a map that is not all knocked out: dropped exactly when the reference
    // matrix is the identity.
    Spot_map reference_identity = diagonal_map(0.0F, 1.0F);
    // Clears the summary flag although all channels are out, so that keeps_colour has to decide by
    // the matrices.
    reference_identity.flags &= ~spot_map_flag_all_knocked;
    EXPECT_FALSE(reference_identity.keeps_colour(&empty));
    EXPECT_TRUE(knockout_map(cyan_bit).keeps_colour(&empty));
    // The same map keeps a colour that has ink in it; only the empty colour is dropped.
    EXPECT_TRUE(reference_identity.keeps_colour(&magenta_black));
}

TEST(SpotMapQueries, EqualsWithinTheTolerance)
{
    Spot_map base = knockout_map(cyan_bit);
    base.range_low = -1.0F;

    // Moves a matrix entry, the factor and a range value by 0.00005 each, so all three have to be
    // compared with the tolerance.
    Spot_map near = base;
    near.mapped[3][3] += 0.00005F;
    near.factor += 0.00005F;
    near.range_low += 0.00005F;
    EXPECT_TRUE(base.equals(near));
    EXPECT_FALSE(base.equals_exact(near));

    Spot_map far = base;
    far.reference[1][2] = 0.001F;
    EXPECT_FALSE(base.equals(far));

    // Range kinds are flags, so there is no tolerance for them: any difference makes the maps
    // unequal.
    Spot_map kind_b = base;
    kind_b.flags |= 2U << spot_map_range_kind_b_shift;
    EXPECT_FALSE(base.equals(kind_b));

    Spot_map moded = base;
    moded.flags |= mode_bits(10);
    EXPECT_FALSE(base.equals(moded));
    EXPECT_FALSE(base.equals_exact(moded));

    Spot_map foreign = base;
    foreign.flags |= 1U << 30;  // outside the compared bits
    foreign.range_high = 5.0F;  // compared by equals() only
    EXPECT_TRUE(base.equals_exact(foreign));
    EXPECT_FALSE(base.equals(foreign));
}

// Writes a chain as text, for example "process 10 20 3 40 + Silver". Process channels appear in
// storage order Y, M, C, K, rounded to whole percent. Spots appear by name only, so a wrong tint
// would not show up in the comparison.
std::string describe(const Color_value& v)
{
    std::string text;
    for (const Color_value* part = &v; part != nullptr; part = part->next) {
        if (!text.empty()) {
            text += " + ";
        }
        if (cval_kind(part) == cval_kind_spot) {
            text += std::string(cval_name(part));
        } else {
            text += "process";
            for (float c : part->channels) {
                text += ' ' + std::to_string(static_cast<int>(std::lround(c)));
            }
        }
    }
    return text;
}

TEST(SpotMapApply, ProcessColoursWithAndWithoutSpots)
{
    // Four different values in each colour show from the text alone which channel came from which
    // side. Cyan is the third number.
    const Color_value colour = process({10.0F, 20.0F, 30.0F, 40.0F});
    const Color_value under = process({1.0F, 2.0F, 3.0F, 4.0F});
    const Color_value colour_gold = chain({colour, named_spot("Gold")});
    const Color_value under_silver = chain({under, named_spot("Silver")});
    const Color_value pantone = named_spot("Pantone 300 C");
    const Color_value under_pantone = named_spot("Pantone 300 C");

    Spot_map derived_cyan = knockout_map(cyan_bit);
    derived_cyan.flags |= spot_map_flag_derived;
    Spot_map ranged = knockout_map(cyan_bit);
    ranged.flags |= 1U << spot_map_range_kind_a_shift;
    Spot_map half;
    half.scale(0.5F, 0, false);
    Spot_map crossed = knockout_map(0);
    // Rows are outputs and columns are inputs, so row 3 now adds cyan to black: 40 + 30 = 70.
    crossed.mapped[3][2] = 1.0F;  // black also takes the colour's cyan
    crossed.flags &= ~spot_map_flag_identity;

    // Half and half averages each channel: (10 + 1) / 2 = 5.5 is printed as 6, then 11, 16.5 as
    // 17, and 22. The colour's own spots are kept; those of the reference are added after them
    // only if the map is derived or knocks out all channels. A spot over another spot is returned
    // unchanged.
    struct Case {
        const char* what;
        Spot_map map;
        const Color_value* reference;
        const Color_value* colour;
        bool ok;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"identity", Spot_map{}, &under, &colour_gold, true, "process 10 20 30 40 + Gold"},
        {"cyan from the reference", knockout_map(cyan_bit), &under, &colour, true, "process 10 20 3 40"},
        {"without a reference a knocked channel is 0", knockout_map(cyan_bit), nullptr, &colour, true,
         "process 10 20 0 40"},
        {"the colour's spots follow", knockout_map(cyan_bit), &under_silver, &colour_gold, true,
         "process 10 20 3 40 + Gold"},
        {"all knocked out takes the reference's spots", knockout_map(15), &under_silver, &colour_gold, true,
         "process 1 2 3 4 + Gold + Silver"},
        {"derived takes the reference's spots", derived_cyan, &under_silver, &colour, true,
         "process 10 20 3 40 + Silver"},
        {"half and half", half, &under, &colour, true, "process 6 11 17 22"},
        {"an off-diagonal entry mixes channels", crossed, &under, &colour, true, "process 10 20 30 70"},
        {"a spot over a process reference", knockout_map(15), &under, &pantone, true,
         "process 1 2 3 4 + Pantone 300 C"},
        {"a spot over a spot is left alone", knockout_map(15), &under_pantone, &pantone, true, "Pantone 300 C"},
        {"range kinds fail, the colour copied", ranged, &under, &colour_gold, false, "process 10 20 30 40 + Gold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output starts with an unrelated spot, so a result that is only added to, or not
        // written on failure, would still show "Leftover".
        Color_value out = named_spot("Leftover");
        EXPECT_EQ(c.map.apply(c.reference, *c.colour, &out), c.ok);
        EXPECT_EQ(describe(out), c.expected);
    }
}

TEST(SpotMapRange, SpanBytesAndComparison)
{
    // Each expected span is twice the larger of high and -low: for 0 and 2 that is 4, and for 1
    // and -2 it is -2. With a nonzero span a byte is 255 * (0.5 - value / span), rounded and held
    // within 0 to 255. For -1 and 1 that gives 255 and 0, so the scale runs downwards, and a value
    // of 0 lands on 128. A zero span cannot be divided by and gives 128 for both bytes.
    struct Case {
        const char* what;
        float low;
        float high;
        float span;
        std::uint8_t low_byte;
        std::uint8_t high_byte;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"symmetric", -1.0F, 1.0F, 2.0F, 255, 0},
        {"upper half only", 0.0F, 2.0F, 4.0F, 128, 0},
        {"zero span gives the centre", 0.0F, 0.0F, 0.0F, 128, 128},
        {"a positive low over a zero span", 3.0F, 0.0F, 0.0F, 128, 128},
        {"a negative span is clamped", 1.0F, -2.0F, -2.0F, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spot_map m;
        m.range_low = c.low;
        m.range_high = c.high;
        EXPECT_EQ(m.range_span(), c.span);
        // Both bytes start at 1, a value no case expects, so an output that is not written shows
        // up.
        std::uint8_t a = 1;
        std::uint8_t b = 1;
        m.range_bytes(&a, &b);
        EXPECT_EQ(a, c.low_byte);
        EXPECT_EQ(b, c.high_byte);
    }
    Spot_map not_a_number;
    not_a_number.range_low = nan;
    not_a_number.range_high = 1.0F;
    std::uint8_t a = 1;
    std::uint8_t b = 1;
    not_a_number.range_bytes(&a, &b);
    // Converting NaN to an integer is undefined in C++, so it has to be caught beforehand and
    // turned into the centre.
    EXPECT_EQ(a, 128);

    Spot_map plain;
    Spot_map kinds;
    kinds.flags |= 2U << spot_map_range_kind_a_shift;
    kinds.range_low = -1.0F;
    Spot_map same_kinds = kinds;
    Spot_map other_value = kinds;
    other_value.range_low = -1.5F;
    EXPECT_TRUE(plain.has_no_range());
    EXPECT_FALSE(kinds.has_no_range());
    // A null map stands for no range: it equals a map without one, on either side, and differs
    // from a map that has range kinds.
    EXPECT_TRUE(Spot_map::ranges_equal(&plain, nullptr));
    EXPECT_TRUE(Spot_map::ranges_equal(nullptr, &plain));
    EXPECT_FALSE(Spot_map::ranges_equal(&plain, &kinds));
    EXPECT_FALSE(Spot_map::ranges_equal(&kinds, nullptr));
    EXPECT_TRUE(Spot_map::ranges_equal(&kinds, &same_kinds));
    // The kinds match here, so the low value of -1.5 against -1 alone makes the difference.
    EXPECT_FALSE(Spot_map::ranges_equal(&kinds, &other_value));
}

TEST(SpotMapOther, PlainnessAssignAndUniformDiagonal)
{
    Spot_map plain;
    EXPECT_TRUE(plain.is_plain());
    Spot_map derived_identity;
    derived_identity.flags |= spot_map_flag_derived;
    EXPECT_TRUE(derived_identity.is_plain());  // bit 5 is outside bits 1-3
    Spot_map ranged;
    ranged.flags |= 1U << spot_map_range_kind_b_shift;
    EXPECT_FALSE(ranged.is_plain());
    EXPECT_FALSE(knockout_map(cyan_bit).is_plain());

    Spot_map source = knockout_map(15);
    // Sets flags that assign() must copy and flags that it must not, so both groups can be told
    // apart in the target.
    source.flags |= spot_map_flag_derived | (4U << spot_map_range_kind_a_shift);
    source.scale(0.5F, 15, true);
    Spot_map target;
    target.flags |= 1U << 30;
    target.range_low = -3.0F;
    target.assign(source);
    EXPECT_EQ(target.mapped, source.mapped);
    EXPECT_EQ(target.reference, source.reference);
    EXPECT_EQ(target.factor, 0.5F);
    EXPECT_EQ(target.mode(), 15U);
    EXPECT_EQ(target.flags & (spot_map_flag_derived | spot_map_flag_all_knocked),
              source.flags & (spot_map_flag_derived | spot_map_flag_all_knocked));
    // The range kinds and the scale bit of the source stay behind, and the target's own bit 30
    // survives. The range values are not copied either, so a caller who needs the range has to
    // take it over separately.
    EXPECT_EQ(target.flags & (spot_map_range_kinds_mask | spot_map_flag_scale_bit | (1U << 30)), 1U << 30);
    EXPECT_EQ(target.range_low, -3.0F);

    Spot_map half;
    half.scale(0.5F, 0, false);
    EXPECT_TRUE(Spot_map{}.is_uniform_diagonal());
    EXPECT_TRUE(half.is_uniform_diagonal());
    // All four channels have the same pair (0, 1), which counts as uniform; with cyan alone
    // knocked out the pairs differ.
    EXPECT_TRUE(knockout_map(15).is_uniform_diagonal());
    EXPECT_FALSE(knockout_map(cyan_bit).is_uniform_diagonal());
    Spot_map skew = half;
    skew.reference[0][1] = 0.1F;
    EXPECT_FALSE(skew.is_uniform_diagonal());
}

TEST(SpotMapOther, AffectedChannelsAndRowMaps)
{
    const Color_value cyan_only = process({0.0F, 0.0F, 60.0F, 0.0F});
    std::uint32_t mask = 99;
    EXPECT_FALSE(Spot_map{}.affected_channels(cyan_only, &mask));
    // The mask is reset to 0 even when the answer is false, so callers do not see the old value.
    EXPECT_EQ(mask, 0U);
    EXPECT_FALSE(knockout_map(cyan_bit).affected_channels(named_spot("Pantone 300 C"), &mask));

    Spot_map m = knockout_map(black_bit);  // rows Y, M, C read their own channel; K from the reference
    ASSERT_TRUE(m.affected_channels(cyan_only, &mask));
    // The colour's only ink is cyan, which has storage index 2 but bit 1 in the CMYK order of this
    // mask.
    EXPECT_EQ(mask, cyan_bit);
    m.reference[1][0] = 0.5F;  // magenta takes the reference's yellow: yellow feeds another channel
    ASSERT_TRUE(m.affected_channels(cyan_only, &mask));
    EXPECT_EQ(mask, cyan_bit | yellow_bit);

    // The spot's ink values are added to the process part: yellow 10, magenta 0, cyan 80 + 40 =
    // 120 held at 100, black 50. Divided by 100 they form the row 0.1, 0, 1, 0.5.
    const Color_value colour =
        chain({process({10.0F, 0.0F, 80.0F, 0.0F}), named_spot("Pantone 300 C", 100.0F, {0.0F, 0.0F, 40.0F, 50.0F})});
    Spot_map row;
    // A leftover mode, which building the row has to clear.
    row.flags |= mode_bits(15);
    // Row 3 is black, so the map sends the colour's mixture into the black channel and leaves the
    // other three rows empty.
    ASSERT_TRUE(row.from_colour_row(colour, false, 3));
    const Spot_matrix expected{{{0.0F, 0.0F, 0.0F, 0.0F},
                                {0.0F, 0.0F, 0.0F, 0.0F},
                                {0.0F, 0.0F, 0.0F, 0.0F},
                                {0.1F, 0.0F, 1.0F, 0.5F}}};  // cyan 120 capped at 100
    EXPECT_EQ(row.mapped, expected);
    EXPECT_EQ(row.flags & (spot_map_flag_identity | spot_map_flag_all_knocked), 0U);
    EXPECT_EQ(row.mode(), 0U);

    Spot_map for_colour;
    // With the second argument true, the zero channels of the colour are also taken from the
    // reference. Yellow is 10 here, so its reference entry stays 0.
    ASSERT_TRUE(for_colour.from_colour_row(process({10.0F, 0.0F, 80.0F, 0.0F}), true, 0));
    EXPECT_EQ(for_colour.reference[1][1], 1.0F);  // magenta is 0: knocked out
    EXPECT_EQ(for_colour.reference[0][0], 0.0F);

    Spot_map untouched = knockout_map(cyan_bit);
    // Valid rows are 0 to 3. The values just outside must be refused before anything is written,
    // so the map still equals its starting state exactly.
    for (int bad_row : {-1, 4}) {
        EXPECT_FALSE(untouched.from_colour_row(colour, false, bad_row));
        EXPECT_TRUE(untouched.equals_exact(knockout_map(cyan_bit)));
    }
}

TEST(SpotMapOther, ChangesColourAndNeutrality)
{
    Spot_map half;
    half.scale(0.5F, 0, false);
    Spot_map kind_a5;
    kind_a5.flags |= 5U << spot_map_range_kind_a_shift;
    Spot_map kind_a3;
    kind_a3.flags |= 3U << spot_map_range_kind_a_shift;
    Spot_map kind_b;
    kind_b.flags |= 2U << spot_map_range_kind_b_shift;

    // The two columns are the answers without and with the extra checks. Scaling counts in both; a
    // knock-out and range kind B count only when checked. Range kind A depends on its value: 3
    // counts in both, and 5 in neither.
    struct Case {
        const char* what;
        Spot_map map;
        int unchecked;
        int checked;
    };
    const std::vector<Case> cases = {
        {"plain identity", Spot_map{}, 0, 0},
        {"plain knock-out", knockout_map(cyan_bit), 0, 1},
        {"scaled", half, 1, 1},
        {"range kind A 5 does not count", kind_a5, 0, 0},
        {"range kind A 3", kind_a3, 1, 1},
        {"range kind B only when checked", kind_b, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.map.changes_colour(false), c.unchecked);
        EXPECT_EQ(c.map.changes_colour(true), c.checked);
    }

    const Color_value empty = process({0.0F, 0.0F, 0.0F, 0.0F});
    const Color_value black = process({0.0F, 0.0F, 0.0F, 100.0F});
    const Color_value grey = process({0.0F, 0.0F, 0.0F, 50.0F});
    EXPECT_TRUE(half.is_neutral_for(grey) == false);
    EXPECT_TRUE(Spot_map{}.is_neutral_for(grey));
    EXPECT_TRUE(knockout_map(15).is_neutral_for(empty));
    // Solid black at 100 stays neutral under a cyan knock-out, while the 50 % grey in the next
    // check does not.
    EXPECT_TRUE(knockout_map(cyan_bit).is_neutral_for(black));
    EXPECT_FALSE(knockout_map(cyan_bit).is_neutral_for(grey));
    // Scaling is not neutral even for a colour without ink, although knocking out all channels is.
    EXPECT_FALSE(half.is_neutral_for(empty));
}

}  // namespace

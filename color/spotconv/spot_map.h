// Spot_map: how a remapped separation colour is made up, channel by channel, from the mapped colour and
// from the reference colour beneath it, which channels are knocked out, and by which factor the whole
// is scaled. The remapping through the colour-modification rules hands one out with every new colour.
//
// Channels 0 to 3 are the colour values' storage order: yellow, magenta, cyan, black. Knock-out masks
// come in two bit orders, named with each operation:
//   storage order: yellow 1, magenta 2, cyan 4, black 8;
//   CMYK order:    cyan 1, magenta 2, yellow 4, black 8.
//
// A Spot_map is a plain value: copied whole, compared with equals() / equals_exact(). The range kinds
// (flag bits 8-15) and the range values are only copied and compared here; nothing in this library
// gives them a meaning. The packed 144-byte transfer form of the record and the derivation of a map
// from a full knock-out map and a named colour have no user in this system and are not provided.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_MAP_H
#define LUMORA_COLOR_SPOTCONV_SPOT_MAP_H

#include <array>
#include <cstdint>

#include "color/values/color_value.h"

// Flag bits.
inline constexpr std::uint32_t spot_map_flag_identity = 1U << 0;     // mapped = I, reference = 0
inline constexpr std::uint32_t spot_map_flag_all_knocked = 1U << 1;  // mapped = 0, reference = I
inline constexpr std::uint32_t spot_map_flag_derived = 1U << 5;      // built from a colour's own chain
inline constexpr std::uint32_t spot_map_range_kind_a_shift = 8;
inline constexpr std::uint32_t spot_map_range_kind_a_mask = 0xFU << spot_map_range_kind_a_shift;
inline constexpr std::uint32_t spot_map_range_kind_b_shift = 12;
inline constexpr std::uint32_t spot_map_range_kind_b_mask = 0xFU << spot_map_range_kind_b_shift;
inline constexpr std::uint32_t spot_map_range_kinds_mask = spot_map_range_kind_a_mask | spot_map_range_kind_b_mask;
inline constexpr std::uint32_t spot_map_mode_shift = 16;
inline constexpr std::uint32_t spot_map_mode_mask = 0xFFU << spot_map_mode_shift;
inline constexpr std::uint32_t spot_map_flag_scale_bit = 1U << 24;  // taken over when scaling

// Mode byte values: none, and scaled below 1. The rules set others (15 among them).
inline constexpr std::uint32_t spot_map_mode_none = 0;
inline constexpr std::uint32_t spot_map_mode_scaled = 10;

// All four channels, in either bit order.
inline constexpr std::uint32_t spot_map_all_channels = 15;
// mapped_knockouts() reports a full knock-out of a colour the map does not keep as this mask.
inline constexpr std::int32_t spot_map_drops_colour = -1;
// Tolerance of uniform_scale() and equals().
inline constexpr float spot_map_tolerance = 0.0001F;

using Spot_matrix = std::array<std::array<float, 4>, 4>;

struct Spot_map {
    std::uint32_t flags = spot_map_flag_identity;
    float factor = 1.0F;
    float range_low = 0.0F;
    float range_high = 0.0F;
    Spot_matrix mapped{
        {{1.0F, 0.0F, 0.0F, 0.0F}, {0.0F, 1.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 1.0F, 0.0F}, {0.0F, 0.0F, 0.0F, 1.0F}}};
    Spot_matrix reference{};  // row i gives output channel i from the reference colour's channels

    [[nodiscard]] std::uint32_t mode() const noexcept { return (flags & spot_map_mode_mask) >> spot_map_mode_shift; }

    // ---- Resets.

    // mapped = I, reference = 0, then every channel of the mask (CMYK order) knocked out: mapped 0,
    // reference 1 on its diagonal. Factor 1; bit 0 set for an empty mask, bit 1 when all four are set;
    // bit 5, bit 24 and the mode byte cleared; the other flag bits and the range kept.
    void reset_knockout(std::uint32_t mask_cmyk) noexcept;
    // Clears flag bits 1-5 and 8-15, the mode byte and the range, sets bit 0, then reset_knockout() of
    // the mask (storage order) turned into CMYK order.
    void reset(std::uint32_t mask_storage) noexcept;
    // reset() knocking out nothing for a registration colour (or none), all four for a named spot, and
    // the channels that are 0 for any other colour.
    void reset_for_colour(const Color_value* colour) noexcept;
    // reset() knocking out: without a colour, the mask read in CMYK order; for a registration colour,
    // nothing; for a named spot all four, but for a mask in -16..-1 the inks left after folding the
    // spot's chain with the mask (cval_fold_process_parts), when it folds; for any other colour the
    // mask's low four bits read in storage order. Bit 5 (derived) is set for a non-spot colour with a
    // mask in -16..-1, and for a folded spot whose chain kept other parts.
    void reset_derived(const Color_value* colour, std::int32_t mask) noexcept;
    // reset_for_colour() for a process colour without alternates; else reset_derived(colour, -1).
    void reset_from_colour(const Color_value* colour) noexcept;

    // ---- Scaling.

    // Flag bits 0 and 1 recomputed from the matrices (exact comparison).
    void update_identity() noexcept;
    // Scales the diagonal: mapped x= x, reference = 1 - (1 - reference) x x; the mode byte becomes
    // `mode_byte` when it is not 0, unless it is 10 and a mode is already set; factor x= x; an unset
    // mode byte becomes 10 when x < 1; flag bit 24 = scale_bit.
    void scale(float x, std::uint32_t mode_byte, bool scale_bit) noexcept;
    // scale() by the other map's factor, mode byte and flag bit 24.
    void scale_by(const Spot_map& other) noexcept;

    // ---- Queries.

    // Bit 0 set and mode byte 0.
    [[nodiscard]] bool is_plain_identity() const noexcept;
    // The knocked-out channels (CMYK order) of a map whose matrices are diagonal with every pair
    // (mapped, reference) either (1, 0) or (0, 1). False otherwise, *mask_cmyk untouched.
    [[nodiscard]] bool knockout_mask(std::uint32_t* mask_cmyk) const noexcept;
    // Within spot_map_tolerance: off-diagonal entries 0, every diagonal pair summing to 1, pairs with
    // reference 1 knocked out (CMYK order) and all other channels sharing one mapped value, the factor
    // (0 when every channel is knocked out). On failure *mask_cmyk = 0 and *factor is untouched.
    [[nodiscard]] bool uniform_scale(float* factor, std::uint32_t* mask_cmyk) const noexcept;
    // The channels (CMYK order) the map knocks out of the colour: 0 for an identity map; otherwise the
    // map must be a plain knock-out map (factor 1, mode 0, knockout_mask()). A full mask becomes
    // spot_map_drops_colour when the map does not keep the colour. False, *mask untouched, otherwise.
    [[nodiscard]] bool mapped_knockouts(const Color_value* colour, std::int32_t* mask) const noexcept;
    // Whether anything of the colour (may be null) survives the map.
    [[nodiscard]] bool keeps_colour(const Color_value* colour) const noexcept;
    // Whether the map changes the colour; with `scaled`, a uniform scale counts as well.
    [[nodiscard]] bool affects(const Color_value* colour, bool scaled) const noexcept;
    // Flag bits 0-5 and 8-15 and the mode byte equal; factor, range and the 32 matrix entries within
    // spot_map_tolerance.
    [[nodiscard]] bool equals(const Spot_map& other) const noexcept;

    // The colour through the map: *out = colour; false (out holding the colour) when range kinds are
    // set. For any map but a plain identity, when the colour or the reference is not a named spot, *out
    // becomes a process colour whose channel i sums mapped[i][j] x colour j and reference[i][j] x
    // reference j over the non-spot parts of each chain, followed by the colour's named spots, and by
    // the reference's named spots when bit 1 or bit 5 is set. The reference may be null.
    [[nodiscard]] bool apply(const Color_value* reference_colour, const Color_value& colour,
                             Color_value* out) const noexcept;

    // ---- Operations the remapping itself does not use.

    // Both matrices bit for bit, the mode byte, bit 5 and the factor equal.
    [[nodiscard]] bool equals_exact(const Spot_map& other) const noexcept;
    // Bit 0 set, mode byte 0, bits 1-3 and 8-15 clear.
    [[nodiscard]] bool is_plain() const noexcept;
    // No range kinds (bits 8-15 clear).
    [[nodiscard]] bool has_no_range() const noexcept;
    // 2 x max(-range low, range high).
    [[nodiscard]] float range_span() const noexcept;
    // The range values as bytes: 255 - trunc(value / span x 255 + 127.5), clamped to 0..255; both 128
    // (the centre) when the span is 0 or the quotient is not finite.
    void range_bytes(std::uint8_t* low, std::uint8_t* high) const noexcept;
    // Copies flag bits 0, 1 and 5, both matrices, the mode byte and the factor of the other map.
    void assign(const Spot_map& other) noexcept;
    // A plain identity, or both matrices diagonal with four equal diagonal pairs.
    [[nodiscard]] bool is_uniform_diagonal() const noexcept;
    // The output channels (CMYK order) the map changes for a process colour: those whose mapped row
    // reads a channel where the colour is not 0, and those whose reference column has an entry off the
    // diagonal. False with mask 0 for a plain identity or a colour that is not a process colour.
    [[nodiscard]] bool affected_channels(const Color_value& colour, std::uint32_t* mask_cmyk) const noexcept;
    // A map whose mapped matrix is 0 but for row `row` (storage order), which takes the colour's
    // channels summed over its chain (each capped at 100) / 100. Reset first for the colour
    // (reset_for_colour) when for_colour is set, else to identity; bits 0 and 1 cleared. False, the map
    // untouched, for a row outside 0..3.
    [[nodiscard]] bool from_colour_row(const Color_value& colour, bool for_colour, int row) noexcept;
    // 1 when the map may change a colour: range kind A set and not 5; with check_kinds range kind B set,
    // bit 0 clear or a mode set; otherwise 0 for a plain identity or a plain knock-out map of factor 1.
    [[nodiscard]] int changes_colour(bool check_kinds) const noexcept;
    // A plain identity, or a map that gives knock-outs for a colour that is empty or pure black.
    [[nodiscard]] bool is_neutral_for(const Color_value& colour) const noexcept;

    // When a has range kinds, b has the same kinds and exactly the same range values; otherwise b is
    // absent or has none. A null a has no range kinds.
    [[nodiscard]] static bool ranges_equal(const Spot_map* a, const Spot_map* b) noexcept;
};

// A mask's low four bits from storage order (Y 1, M 2, C 4, K 8) into CMYK order (C 1, M 2, Y 4, K 8)
// and back: the yellow and cyan bits trade places.
[[nodiscard]] std::uint32_t spot_map_storage_to_cmyk(std::uint32_t mask) noexcept;
[[nodiscard]] inline std::uint32_t spot_map_cmyk_to_storage(std::uint32_t mask) noexcept
{
    return spot_map_storage_to_cmyk(mask);
}

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_MAP_H

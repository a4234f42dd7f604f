/*
 * Builds, scales, compares and applies a pair of 4 x 4 matrices that mix a colour with the
 * reference colour beneath it: output = mapped x colour + reference x reference colour. The resets
 * all end in reset_knockout(), which gives each channel the diagonal pair (1, 0) when kept or (0,
 * 1) when knocked out; scale() then moves kept channels towards the reference. Many queries trust
 * flag bits 0 and 1 before they look at the matrices, so whatever edits the matrices must keep
 * those bits in step. Matrix indices follow storage order while most masks are in CMYK order, and
 * cmyk_bit_of_channel links the two.
 */
#include "color/spotconv/spot_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "color/values/color_value_chain_ops.h"
#include "color/values/color_value_convert.h"

namespace {

constexpr std::size_t channel_count = 4;
constexpr std::uint32_t low_bits = spot_map_all_channels;
// Flag bits reset() clears before knocking out: 1-5 and the range kinds 8-15.
constexpr std::uint32_t reset_cleared_flags = 0x3EU | spot_map_range_kinds_mask;
// Flag bits assign() takes over besides the mode byte.
constexpr std::uint32_t assigned_flags = spot_map_flag_identity | spot_map_flag_all_knocked | spot_map_flag_derived;
// Flag bits equals() compares: 0-5, the range kinds and the mode byte.
constexpr std::uint32_t compared_flags = 0x3FU | spot_map_range_kinds_mask | spot_map_mode_mask;
// Flag bits 1-3, which is_plain() wants clear.
constexpr std::uint32_t plain_clear_flags = 0x0EU;
// Masks in this range ask reset_derived() to derive the knock-outs from the colour's chain.
constexpr std::int32_t derived_mask_low = -16;
// Between -16 and -1 only the low four bits differ, so one number carries both the request to
// derive and a channel mask: -16 holds mask 0, -6 holds 10 (magenta and black), -1 holds 15.
constexpr std::int32_t derived_mask_high = -1;
// Range kind A value that changes_colour() does not count.
constexpr std::uint32_t range_kind_a_neutral = 5;
// Channel values are percentages while matrix entries are fractions; from_colour_row() divides by
// this to get from one to the other.
constexpr float percent_full = 100.0F;

// Bit c of a storage-order mask stands for channel c; CMYK order swaps yellow (channel 0) and cyan.
constexpr std::array<std::uint32_t, channel_count> cmyk_bit_of_channel{4U, 2U, 1U, 8U};

[[nodiscard]] bool is_registration(const Color_value* v) noexcept
{
    return cval_is_registration(v);
}

[[nodiscard]] bool is_named_spot(const Color_value* v) noexcept
{
    // Registration is excluded whatever its kind, so a colour is exactly one of registration,
    // named spot and process, and the branches below can test them in turn.
    return cval_kind(v) == cval_kind_spot && !cval_is_registration(v);
}

// A colour that is neither a named spot nor the registration colour.
[[nodiscard]] bool is_process(const Color_value* v) noexcept
{
    return !is_named_spot(v) && !is_registration(v);
}

// No alternates and all four channels exactly 0.
[[nodiscard]] bool is_empty_colour(const Color_value* v) noexcept
{
    return v->next == nullptr && std::all_of(v->channels.begin(), v->channels.end(), [](float c) { return c == 0.0F; });
}

// The channels that are 0, in CMYK order.
[[nodiscard]] std::uint32_t zero_channels_cmyk(const Color_value* v) noexcept
{
    // Looks at the head of the chain only, with an exact test for 0. Yellow 0, magenta 50, cyan 0,
    // black 100 gives 4 + 1 = 5.
    std::uint32_t mask = 0;
    for (std::size_t c = 0; c < channel_count; ++c) {
        if (v->channels[c] == 0.0F) {
            mask |= cmyk_bit_of_channel[c];
        }
    }
    return mask;
}

// The channels summed over the parts of the chain that are not named spots (a spot contributes 0).
[[nodiscard]] Cval_four non_spot_channels(const Color_value* v) noexcept
{
    // The sums are not capped: parts with cyan 80 and 50 give 130. A registration part is not a
    // named spot, so its channels are counted too.
    Cval_four sums{};
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        if (!is_named_spot(part)) {
            for (std::size_t c = 0; c < channel_count; ++c) {
                sums[c] += part->channels[c];
            }
        }
    }
    return sums;
}

// Adds a single-part copy of every named spot of the chain behind the head of `out`, in chain order.
void append_spots(Color_value* out, const Color_value* chain) noexcept
{
    for (const Color_value* part = chain; part != nullptr; part = part->next) {
        if (is_named_spot(part)) {
            Color_value single;
            cval_assign(&single, part);
            static_cast<void>(cval_add_alternate(out, &single, true));
        }
    }
}

[[nodiscard]] bool within(float a, float b) noexcept
{
    return std::fabs(a - b) <= spot_map_tolerance;
}

[[nodiscard]] bool is_diagonal(const Spot_matrix& m, float tolerance) noexcept
{
    // The diagonal itself is not examined. With tolerance 0 the other twelve entries must be
    // exactly 0.
    for (std::size_t i = 0; i < channel_count; ++i) {
        for (std::size_t j = 0; j < channel_count; ++j) {
            if (i != j && std::fabs(m[i][j]) > tolerance) {
                return false;
            }
        }
    }
    return true;
}

[[nodiscard]] bool is_scalar_matrix(const Spot_matrix& m, float diagonal) noexcept
{
    for (std::size_t i = 0; i < channel_count; ++i) {
        for (std::size_t j = 0; j < channel_count; ++j) {
            if (m[i][j] != (i == j ? diagonal : 0.0F)) {
                return false;
            }
        }
    }
    return true;
}

// 255 - trunc(value / span x 255 + 127.5), clamped to a byte. A span of 0 (both range values 0, say)
// leaves the division without an answer: the centre then, as for any quotient that is not finite.
[[nodiscard]] std::uint8_t range_byte(float value, float span) noexcept
{
    constexpr std::uint8_t centre = 128;
    constexpr double byte_max = 255.0;
    constexpr double half_range = 127.5;
    // With the range -50 to 100 the span is 200: -50 gives 63.75, truncated to 63, so byte 192;
    // 100 gives 255, so byte 0. Larger values thus yield smaller bytes, and 0 lands on 128.
    const double scaled = static_cast<double>(value) / static_cast<double>(span) * byte_max + half_range;
    // This has to come before the clamp and the cast: clamping does not remove a NaN, and
    // converting one to an integer is undefined.
    if (!std::isfinite(scaled)) {
        return centre;
    }
    const double byte = byte_max - std::trunc(scaled);
    return static_cast<std::uint8_t>(std::clamp(byte, 0.0, byte_max));
}

}  // namespace

std::uint32_t spot_map_storage_to_cmyk(std::uint32_t mask) noexcept
{
    // Bits above the low four are dropped. Swapping twice restores the mask, so the same function
    // serves both directions: 9 (yellow, black) becomes 12, and 12 becomes 9 again.
    std::uint32_t out = 0;
    for (std::size_t c = 0; c < channel_count; ++c) {
        if ((mask & (1U << c)) != 0) {
            out |= cmyk_bit_of_channel[c];
        }
    }
    return out;
}

// ---- Resets.

void Spot_map::reset_knockout(std::uint32_t mask_cmyk) noexcept
{
    // Cutting the mask to four bits lets the comparison with low_bits below recognise a full
    // knock-out even when the caller passes higher bits.
    const std::uint32_t mask = mask_cmyk & low_bits;
    for (std::size_t i = 0; i < channel_count; ++i) {
        const bool knocked = (mask & cmyk_bit_of_channel[i]) != 0;
        for (std::size_t j = 0; j < channel_count; ++j) {
            // All 32 entries are rewritten, so off-diagonal values left by from_colour_row() do
            // not survive a reset.
            mapped[i][j] = (i == j && !knocked) ? 1.0F : 0.0F;
            reference[i][j] = (i == j && knocked) ? 1.0F : 0.0F;
        }
    }
    factor = 1.0F;
    flags &= ~(spot_map_flag_identity | spot_map_flag_all_knocked | spot_map_flag_derived | spot_map_flag_scale_bit |
               spot_map_mode_mask);
    if (mask == 0) {
        flags |= spot_map_flag_identity;
    }
    if (mask == low_bits) {
        flags |= spot_map_flag_all_knocked;
    }
}

void Spot_map::reset(std::uint32_t mask_storage) noexcept
{
    // Clears here what reset_knockout() leaves alone: bits 2-4, the range kinds and the range
    // values. Bit 0 is decided again by reset_knockout(), so it stays set only for an empty mask.
    // For mask 1 (yellow) the call passes on 4, which knocks out row 0.
    flags &= ~(reset_cleared_flags | spot_map_mode_mask);
    flags |= spot_map_flag_identity;
    range_low = 0.0F;
    range_high = 0.0F;
    reset_knockout(spot_map_storage_to_cmyk(mask_storage));
}

void Spot_map::reset_for_colour(const Color_value* colour) noexcept
{
    std::uint32_t mask = 0;
    if (colour == nullptr || is_registration(colour)) {
        mask = 0;
    } else if (is_named_spot(colour)) {
        mask = low_bits;
    } else {
        // reset() expects storage order and converts back, so the mask found in CMYK order is
        // swapped first. A colour without cyan gives 1, passed as 4, and ends as 1 again.
        mask = spot_map_cmyk_to_storage(zero_channels_cmyk(colour));
    }
    reset(mask);
}

void Spot_map::reset_derived(const Color_value* colour, std::int32_t mask) noexcept
{
    const bool derive = mask >= derived_mask_low && mask <= derived_mask_high;
    const auto bits = static_cast<std::uint32_t>(mask);
    std::uint32_t knock_cmyk = 0;
    bool derived = false;
    if (colour == nullptr) {
        // Without a colour the mask is already in CMYK order and is not swapped, unlike in the
        // process branch below: mask 1 knocks out cyan here and yellow there.
        knock_cmyk = bits & low_bits;
    } else if (is_registration(colour)) {
        knock_cmyk = 0;
    } else if (!is_named_spot(colour)) {
        knock_cmyk = spot_map_storage_to_cmyk(bits & low_bits);
        derived = derive;
    } else {
        knock_cmyk = low_bits;
        if (derive) {
            // The fold gets a copy because the caller's colour is const. If folding fails, the
            // spot keeps the full knock-out set above and is not marked as derived.
            Color_value folded(*colour);
            std::uint32_t fold_mask = 0;
            if (cval_fold_process_parts(&folded, bits, &fold_mask) != 0) {
                knock_cmyk = fold_mask & low_bits;
                // A fold mask above 15 carries more than channel bits and marks the map as
                // derived: 19 knocks out cyan and magenta (3) and sets bit 5, while 3 knocks out
                // the same two without it.
                derived = fold_mask > low_bits;
            }
        }
    }
    // The order matters. reset(0) clears the range and the old flags, reset_knockout() takes the
    // mask without another swap, and bit 5 is set last because reset_knockout() clears it.
    reset(0);
    reset_knockout(knock_cmyk);
    if (derived) {
        flags |= spot_map_flag_derived;
    }
}

void Spot_map::reset_from_colour(const Color_value* colour) noexcept
{
    // A null colour takes the second branch, where mask -1 knocks out all four channels, whereas
    // reset_for_colour() knocks out nothing for null. A process colour with alternates also gets
    // all four, plus the derived bit.
    if (colour != nullptr && is_process(colour) && colour->next == nullptr) {
        reset_for_colour(colour);
    } else {
        reset_derived(colour, derived_mask_high);
    }
}

// ---- Scaling.

void Spot_map::update_identity() noexcept
{
    flags &= ~(spot_map_flag_identity | spot_map_flag_all_knocked);
    if (is_scalar_matrix(mapped, 1.0F) && is_scalar_matrix(reference, 0.0F)) {
        flags |= spot_map_flag_identity;
    }
    if (is_scalar_matrix(mapped, 0.0F) && is_scalar_matrix(reference, 1.0F)) {
        flags |= spot_map_flag_all_knocked;
    }
}

void Spot_map::scale(float x, std::uint32_t mode_byte, bool scale_bit) noexcept
{
    for (std::size_t c = 0; c < channel_count; ++c) {
        // A kept pair (1, 0) scaled by 0.4 becomes (0.4, 0.6), while a knocked-out pair (0, 1)
        // stays as it is. A pair that sums to 1 still does so afterwards, which uniform_scale()
        // relies on. Off-diagonal entries are not scaled.
        mapped[c][c] *= x;
        reference[c][c] = 1.0F - (1.0F - reference[c][c]) * x;
    }
    const std::uint32_t new_mode = mode_byte & 0xFFU;
    // The general value 10 must not replace a more specific mode already set; any other non-zero
    // mode does replace it.
    if (new_mode != 0 && !(new_mode == spot_map_mode_scaled && mode() != 0)) {
        flags = (flags & ~spot_map_mode_mask) | (new_mode << spot_map_mode_shift);
    }
    update_identity();
    factor *= x;
    // Tested after the caller's mode has been stored, so 10 is only a fallback. A fully
    // knocked-out map scaled by 0.5 keeps its matrices, yet mode 10 and factor 0.5 stop
    // mapped_knockouts() from reading it as a plain knock-out map.
    if (mode() == 0 && x < 1.0F) {
        flags |= spot_map_mode_scaled << spot_map_mode_shift;
    }
    flags = scale_bit ? (flags | spot_map_flag_scale_bit) : (flags & ~spot_map_flag_scale_bit);
}

void Spot_map::scale_by(const Spot_map& other) noexcept
{
    // Only the factor, the mode and bit 24 carry over; the other map's matrices, and so its
    // knock-outs, do not.
    scale(other.factor, other.mode(), (other.flags & spot_map_flag_scale_bit) != 0);
}

// ---- Queries.

bool Spot_map::is_plain_identity() const noexcept
{
    // Reads the flag, not the matrices. A map with identity matrices but a mode set is not plain.
    return (flags & spot_map_flag_identity) != 0 && mode() == 0;
}

bool Spot_map::knockout_mask(std::uint32_t* mask_cmyk) const noexcept
{
    if (!is_diagonal(mapped, 0.0F) || !is_diagonal(reference, 0.0F)) {
        return false;
    }
    std::uint32_t mask = 0;
    for (std::size_t c = 0; c < channel_count; ++c) {
        const float m = mapped[c][c];
        const float r = reference[c][c];
        if (m == 0.0F && r == 1.0F) {
            mask |= cmyk_bit_of_channel[c];
        } else if (m != 1.0F || r != 0.0F) {
            return false;
        }
    }
    *mask_cmyk = mask;
    return true;
}

bool Spot_map::uniform_scale(float* out_factor, std::uint32_t* mask_cmyk) const noexcept
{
    *mask_cmyk = 0;
    // Example: mapped diagonal 0.4, 0.4, 0, 0.4 with reference 0.6, 0.6, 1, 0.6 gives factor 0.4
    // and mask 1, since channel 2 is cyan.
    if (!is_diagonal(mapped, spot_map_tolerance) || !is_diagonal(reference, spot_map_tolerance)) {
        return false;
    }
    std::uint32_t mask = 0;
    bool have_value = false;
    float value = 0.0F;
    for (std::size_t c = 0; c < channel_count; ++c) {
        const float m = mapped[c][c];
        const float r = reference[c][c];
        if (!within(m + r, 1.0F)) {
            return false;
        }
        // Knocked-out channels are taken out first so that their mapped value 0 does not clash
        // with the shared factor. A map scaled by 0 therefore reads as mask 15 with factor 0.
        if (within(r, 1.0F)) {
            mask |= cmyk_bit_of_channel[c];
        } else if (!have_value) {
            value = m;
            have_value = true;
        } else if (!within(m, value)) {
            return false;
        }
    }
    *out_factor = value;
    *mask_cmyk = mask;
    return true;
}

bool Spot_map::mapped_knockouts(const Color_value* colour, std::int32_t* mask) const noexcept
{
    std::uint32_t knocked = 0;
    if (!is_plain_identity()) {
        // An identity map skips this test and reports mask 0. With all four channels knocked out,
        // the result is -1 for an ordinary process colour, but 15 when cval_has_other_spot()
        // holds, because keeps_colour() then says the colour survives.
        if (factor != 1.0F || mode() != 0 || !knockout_mask(&knocked)) {
            return false;
        }
    }
    *mask = (knocked == low_bits && !keeps_colour(colour)) ? spot_map_drops_colour : static_cast<std::int32_t>(knocked);
    return true;
}

bool Spot_map::keeps_colour(const Color_value* colour) const noexcept
{
    // A mode or another spot decides before the knock-out flag is looked at, so even a map with
    // bit 1 set keeps such a colour.
    if (mode() != 0 || (colour != nullptr && cval_has_other_spot(colour))) {
        return true;
    }
    if ((flags & spot_map_flag_all_knocked) != 0) {
        return false;
    }
    // A colour with any ink, or none given, is kept once bit 1 is clear. Only an empty colour
    // needs the look at the matrix, and it is lost when the reference matrix is exactly the
    // identity.
    if (colour == nullptr || !is_empty_colour(colour)) {
        return true;
    }
    return !is_scalar_matrix(reference, 1.0F);
}

bool Spot_map::affects(const Color_value* colour, bool scaled) const noexcept
{
    std::int32_t mask = 0;
    const bool read = mapped_knockouts(colour, &mask);
    if ((!read || mask == 0) && scaled) {
        float unused = 0.0F;
        std::uint32_t uniform_mask = 0;
        // The result can be ignored because uniform_scale() sets its mask to 0 on failure, which
        // the test below turns into false.
        static_cast<void>(uniform_scale(&unused, &uniform_mask));
        mask = static_cast<std::int32_t>(uniform_mask);
    } else if (!read) {
        return false;
    }
    if (mask == 0 || colour == nullptr || is_registration(colour)) {
        return false;
    }
    if (colour->next != nullptr) {
        return (flags & spot_map_flag_derived) != 0 || (static_cast<std::uint32_t>(mask) & low_bits) != 0;
    }
    if (is_named_spot(colour)) {
        // Rejects spot_map_drops_colour (-1); mask 0 has already returned, so 1 to 15 remain.
        return mask >= 0 && mask <= static_cast<std::int32_t>(low_bits);
    }
    // The knocked-out channels must be exactly the colour's zero channels: for a colour without
    // yellow and black, mask 12 gives true and mask 4 gives false.
    return mask == static_cast<std::int32_t>(zero_channels_cmyk(colour));
}

bool Spot_map::equals(const Spot_map& other) const noexcept
{
    // Bit 24 is left out, so maps that differ only there are equal. Because of the tolerance, a
    // equal to b and b equal to c does not ensure that a equals c.
    if ((flags & compared_flags) != (other.flags & compared_flags)) {
        return false;
    }
    if (!within(factor, other.factor) || !within(range_low, other.range_low) || !within(range_high, other.range_high)) {
        return false;
    }
    for (std::size_t i = 0; i < channel_count; ++i) {
        for (std::size_t j = 0; j < channel_count; ++j) {
            if (!within(mapped[i][j], other.mapped[i][j]) || !within(reference[i][j], other.reference[i][j])) {
                return false;
            }
        }
    }
    return true;
}

bool Spot_map::apply(const Color_value* reference_colour, const Color_value& colour, Color_value* out) const noexcept
{
    // Copying first means every early return leaves the unchanged colour in *out. The reference
    // colour must not be the same object as *out, since it is read only after this write.
    cval_copy(out, &colour);
    if ((flags & spot_map_range_kinds_mask) != 0) {
        return false;
    }
    if (is_plain_identity()) {
        return true;
    }
    const bool reference_process = reference_colour != nullptr && !is_named_spot(reference_colour);
    // With a named spot on top and no process or registration colour beneath, there are no
    // channels to mix, so the copy stands.
    if (is_named_spot(&colour) && !reference_process) {
        return true;
    }
    const Cval_four own = non_spot_channels(&colour);
    const Cval_four under = reference_colour != nullptr ? non_spot_channels(reference_colour) : Cval_four{};
    Cval_four result{};
    for (std::size_t i = 0; i < channel_count; ++i) {
        for (std::size_t j = 0; j < channel_count; ++j) {
            // With colour 60 and reference 80, a pair (0.5, 0.5) gives 70, a knocked-out pair
            // gives 80 and a kept one 60. A null reference contributes 0.
            result[i] += mapped[i][j] * own[j] + reference[i][j] * under[j];
        }
    }
    Color_value built;
    cval_set_cmyk(&built, result);
    append_spots(&built, &colour);
    // The reference's spots follow the colour's own, and come along only when all channels are
    // knocked out or the map is derived.
    if (reference_colour != nullptr && (flags & (spot_map_flag_all_knocked | spot_map_flag_derived)) != 0) {
        append_spots(&built, reference_colour);
    }
    *out = std::move(built);
    return true;
}

// ---- Operations the remapping itself does not use.

bool Spot_map::equals_exact(const Spot_map& other) const noexcept
{
    // Range kinds, range values and bits 0, 1 and 24 take no part, so maps that differ only in
    // those count as equal here.
    const std::uint32_t compared = spot_map_mode_mask | spot_map_flag_derived;
    return mapped == other.mapped && reference == other.reference && (flags & compared) == (other.flags & compared) &&
           factor == other.factor;
}

bool Spot_map::is_plain() const noexcept
{
    return is_plain_identity() && (flags & (plain_clear_flags | spot_map_range_kinds_mask)) == 0;
}

bool Spot_map::has_no_range() const noexcept
{
    return (flags & spot_map_range_kinds_mask) == 0;
}

float Spot_map::range_span() const noexcept
{
    // Symmetric about 0 so that 0 falls in the middle of the byte scale: -20 to 50 gives 100.
    return 2.0F * std::max(-range_low, range_high);
}

void Spot_map::range_bytes(std::uint8_t* low, std::uint8_t* high) const noexcept
{
    const float span = range_span();
    *low = range_byte(range_low, span);
    *high = range_byte(range_high, span);
}

void Spot_map::assign(const Spot_map& other) noexcept
{
    // The range kinds, range values, bits 2-4 and bit 24 of this map stay its own, unlike in a
    // plain copy.
    const std::uint32_t taken = assigned_flags | spot_map_mode_mask;
    flags = (flags & ~taken) | (other.flags & taken);
    mapped = other.mapped;
    reference = other.reference;
    factor = other.factor;
}

bool Spot_map::is_uniform_diagonal() const noexcept
{
    if (is_plain_identity()) {
        return true;
    }
    if (!is_diagonal(mapped, 0.0F) || !is_diagonal(reference, 0.0F)) {
        return false;
    }
    // Each channel is compared exactly with channel 0, so an evenly scaled map passes, while one
    // that knocks out only some channels does not.
    for (std::size_t c = 1; c < channel_count; ++c) {
        if (mapped[c][c] != mapped[0][0] || reference[c][c] != reference[0][0]) {
            return false;
        }
    }
    return true;
}

bool Spot_map::affected_channels(const Color_value& colour, std::uint32_t* mask_cmyk) const noexcept
{
    *mask_cmyk = 0;
    if (is_plain_identity() || !is_process(&colour)) {
        return false;
    }
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < channel_count; ++i) {
        for (std::size_t j = 0; j < channel_count; ++j) {
            // Marks the output channel whose row meets ink: a diagonal map on a colour with only
            // magenta gives mask 2. For an empty colour the mask can stay 0 and the result is
            // still true.
            if (mapped[i][j] != 0.0F && colour.channels[j] != 0.0F) {
                mask |= cmyk_bit_of_channel[i];
            }
            // Column i of the reference matrix: channel i of the reference feeding another channel.
            if (j != i && reference[j][i] != 0.0F) {
                mask |= cmyk_bit_of_channel[i];
            }
        }
    }
    *mask_cmyk = mask;
    return true;
}

bool Spot_map::from_colour_row(const Color_value& colour, bool for_colour, int row) noexcept
{
    // Checked before anything is reset, so a bad row leaves the map untouched.
    if (row < 0 || row >= static_cast<int>(channel_count)) {
        return false;
    }
    Cval_four sums{};
    cval_sum_chain(&colour, sums);
    if (for_colour) {
        reset_for_colour(&colour);
    } else {
        reset(0);
    }
    // The reset may have set either bit, and neither describes the matrix written below. The
    // reference matrix is kept, so with for_colour its knocked-out channels still read the
    // reference colour.
    flags &= ~(spot_map_flag_identity | spot_map_flag_all_knocked);
    for (auto& r : mapped) {
        r.fill(0.0F);
    }
    for (std::size_t j = 0; j < channel_count; ++j) {
        // For row 3 and a colour of magenta 50 and cyan 100 the row becomes {0, 0.5, 1, 0}: output
        // black is half the input magenta plus all of the input cyan.
        mapped[static_cast<std::size_t>(row)][j] = sums[j] / percent_full;
    }
    return true;
}

int Spot_map::changes_colour(bool check_kinds) const noexcept
{
    const std::uint32_t kind_a = (flags & spot_map_range_kind_a_mask) >> spot_map_range_kind_a_shift;
    if (kind_a != 0 && kind_a != range_kind_a_neutral) {
        return 1;
    }
    // This stricter test treats any knock-out as a change: a map that only knocks out yellow gives
    // 1 with check_kinds and 0 without.
    if (check_kinds &&
        ((flags & spot_map_range_kind_b_mask) != 0 || (flags & spot_map_flag_identity) == 0 || mode() != 0)) {
        return 1;
    }
    if (is_plain_identity()) {
        return 0;
    }
    std::uint32_t unused = 0;
    if (factor == 1.0F && mode() == 0 && knockout_mask(&unused)) {
        return 0;
    }
    return 1;
}

bool Spot_map::is_neutral_for(const Color_value& colour) const noexcept
{
    if (is_plain_identity()) {
        return true;
    }
    std::int32_t unused = 0;
    // The mask itself does not matter, only that the map reads as plain knock-outs; a scaled map
    // fails here even for an empty colour.
    return mapped_knockouts(&colour, &unused) && (is_empty_colour(&colour) || cval_is_pure_black(&colour));
}

bool Spot_map::ranges_equal(const Spot_map* a, const Spot_map* b) noexcept
{
    // A null map counts as having no range kinds. In that case the range values are not compared;
    // otherwise they must match exactly, without the tolerance equals() allows.
    const std::uint32_t kinds = a != nullptr ? a->flags & spot_map_range_kinds_mask : 0;
    if (kinds == 0) {
        return b == nullptr || (b->flags & spot_map_range_kinds_mask) == 0;
    }
    return b != nullptr && (b->flags & spot_map_range_kinds_mask) == kinds && a->range_low == b->range_low &&
           a->range_high == b->range_high;
}

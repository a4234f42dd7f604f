/*
 * Resolves two colorant lists into tables once, then uses them to move each pixel's channels from
 * the input list's places to the output list's. The base build fills entries_ (where each input
 * goes), output_sources_ (the way back, for the flags) and process_positions_; conversions only
 * read them, so a build must come first. map_pixel adds the direct inputs, then the shares
 * spread_into_process computes. The subclass runs the same mapping and afterwards brings the
 * result into the order list's layout. The factories hand out an action only when it has work to
 * do.
 */
#include "color/pipeline/separation_mapper.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_mapper_internal.h"
#include "color/values/static_colors.h"

namespace {

// The single-precision value of 2.56, which turns a percent into a spread weight of 0..256.
constexpr double percent_to_weight = 2.559999942779541;
// Equals 1 in the 8-bit fixed point of the spread, so a 100 % ink passes a channel value on
// unchanged after the shift by 8.
constexpr std::int32_t weight_full = 256;

// Process inks in pixel order; the colour value stores them Y, M, C, K.
constexpr std::array<std::size_t, 4> ink_channel_of_process = {2, 1, 0, 3};

// 50 % gives 127.999997, rounded to 128; 100 % gives 255.999994, rounded to 256. Without the
// rounding the constant's shortfall would turn these into 127 and 255.
std::int32_t spread_weight(float percent) noexcept
{
    // Half away from zero; percentages outside 0..100 (or NaN) are held so that a share never turns
    // negative or wraps a channel.
    const double w = std::round(static_cast<double>(percent) * percent_to_weight);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // at 0 and never reaches the integer cast.
    if (!(w > 0.0)) {
        return 0;
    }
    return w >= weight_full ? weight_full : static_cast<std::int32_t>(w);
}

// The tint curve at an 8-bit value: the entry at v x 257 as percent in single precision, then
// (t x 255 + 50) / 100 truncated, which rounds the percent to the nearest byte.
std::int32_t curve_value(const float* curve, std::uint8_t v) noexcept
{
    // 257 stretches 0..255 onto 0..65535, so 255 reads the curve's last entry and no byte can
    // index past it.
    const float percent = curve[v * 257U] * 100.0F;
    // An entry of 0.5 is 50 %: 50 x 255 + 50 = 12800, and 12800 / 100 = 128.
    const double scaled = static_cast<double>(percent) * 255.0 + 50.0;
    if (!(scaled > 0.0)) {
        return 0;
    }
    // 25550 is exactly what 100 % yields (25500 + 50), so a curve entry above 1 is held at 255
    // before the cast.
    return scaled >= 25550.0 ? 255 : static_cast<std::int32_t>(scaled) / 100;
}

// At a 16-bit value: the entry x 65535, halves away from zero.
std::int32_t curve_value(const float* curve, std::uint16_t v) noexcept
{
    // An entry of 0.5 gives 32767.5 + 0.5 = 32768. The curve has an entry for each 16-bit value,
    // so v indexes it directly.
    return pixel_trunc16(static_cast<double>(curve[v]) * 65535.0 + 0.5);
}

bool is_named(const Color_value* colour) noexcept
{
    return cval_kind(colour) == cval_kind_spot;
}

std::int32_t position_of(const Colorant_list& list, const Color_value& colour) noexcept
{
    return list.index_of(&colour);
}

// The limit behind the fixed-size arrays: output_sources_ and the work pixels hold
// pixel_max_channels elements and are indexed without further checks during conversion.
bool fits_pixel(std::int32_t count) noexcept
{
    return count >= 0 && count <= pixel_max_channels;
}

std::int32_t grad_mode_of(const Separation_rules* rules) noexcept
{
    return rules != nullptr && rules->settings != nullptr ? rules->settings->grad_mode : cc_grad_none;
}

// The rules' replacement of the colour into *out; false without rules, without a mapping or when no
// rule applies.
bool map_by_rules(const Separation_rules* rules, const Color_value& colour, Color_value* out)
{
    // A record with a null context maps nothing, even when it has a mapping function.
    return rules != nullptr && rules->map_colour != nullptr && rules->context != nullptr &&
           rules->map_colour(rules->context, colour, out);
}

}  // namespace

// ---- Separation_mapper_action

Separation_mapper_action::Separation_mapper_action() noexcept
{
    output_sources_.fill(-1);
}

Separation_mapper_action::~Separation_mapper_action() = default;

// With both counts at 0 the conversion loops run zero times and write nothing, which is how a
// refused action stays harmless to the caller's buffers.
void Separation_mapper_action::clear() noexcept
{
    entries_.reset();
    input_count_ = 0;
    output_count_ = 0;
    process_positions_.fill(-1);
    output_sources_.fill(-1);
}

std::span<const Separation_map_entry> Separation_mapper_action::entries() const noexcept
{
    if (!entries_) {
        return {};
    }
    return {entries_.get(), static_cast<std::size_t>(input_count_)};
}

std::int32_t Separation_mapper_action::output_source(std::int32_t i) const noexcept
{
    return i >= 0 && i < output_count_ ? output_sources_[static_cast<std::size_t>(i)] : -1;
}

int Separation_mapper_action::build(const Colorant_list& input, const Colorant_list& output,
                                    std::int32_t unmatched_mode, const Separation_rules* rules)
{
    // Comes before the size check, so a refused rebuild leaves the action empty instead of keeping
    // the previous mapping.
    clear();
    if (!fits_pixel(input.count()) || !fits_pixel(output.count())) {
        return sep_build_refused;
    }
    entries_ = std::make_unique<Separation_map_entry[]>(static_cast<std::size_t>(input.count()));
    input_count_ = input.count();
    output_count_ = output.count();

    const Cval_static_colors& statics = cval_static_colors();
    process_positions_ = {position_of(output, statics.cyan), position_of(output, statics.magenta),
                          position_of(output, statics.yellow), position_of(output, statics.black)};

    // None without rules: wherever a mode is tested below, the rules are there.
    const std::int32_t grad_mode = grad_mode_of(rules);
    // Declared outside the loop on purpose: once a rule's replacement sets it to spreading, it
    // stays so for the later inputs, which makes the result depend on the input order.
    std::int32_t mode = unmatched_mode;
    for (std::int32_t i = 0; i < input_count_; ++i) {
        Separation_map_entry& entry = entries_[static_cast<std::size_t>(i)];
        const Color_value* looked_up = input.item(i);
        // The rule set's replacement of the input, freed with its alternates before the next input.
        Color_value mapped;
        std::int32_t position = -1;
        if (map_by_rules(rules, *looked_up, &mapped)) {
            looked_up = &mapped;
            // Only a named spot is looked up again. A replacement of another kind keeps position
            // -1 and is spread by its own channels, even if the output list contains that colour.
            if (is_named(looked_up)) {
                position = output.index_of(looked_up);
            } else {
                mode = sep_unmatched_spread;
            }
        } else {
            position = output.index_of(looked_up);
        }

        if (position >= 0) {
            entry.position = position;
            // When two inputs share an output channel the later one overwrites this record, which
            // serves the flags only; both entries keep the position, so conversion still adds
            // both.
            output_sources_[static_cast<std::size_t>(position)] = i;
            if (is_named(looked_up) && grad_mode == cc_grad_dotgain && rules->tint_curve != nullptr) {
                // May be null for a spot without a curve; map_pixel then adds the raw value.
                entry.tint_curve = rules->tint_curve(cval_name_text(looked_up));
            }
        } else if (mode != sep_unmatched_spread || cval_is_none(looked_up)) {
            // Unmatched inputs are dropped in mode 0, and in every mode but spreading; "None" never
            // spreads.
            entry.position = sep_position_dropped;
        } else {
            entry.position = sep_position_spread;
            const Cval_four& ymck = looked_up->channels;
            entry.cyan_weight = spread_weight(ymck[ink_channel_of_process[0]]);
            entry.magenta_weight = spread_weight(ymck[ink_channel_of_process[1]]);
            entry.yellow_weight = spread_weight(ymck[ink_channel_of_process[2]]);
            entry.black_weight = spread_weight(ymck[ink_channel_of_process[3]]);
            if (grad_mode == cc_grad_cmyk) {
                entry.calibration = rules->calibration;
                entry.spare = 0.0F;
            }
        }
    }

    // Lists of different length cannot be the identity, whatever the entries say; the loop below
    // relies on equal counts.
    if (input_count_ != output_count_) {
        return sep_build_work;
    }
    // Identity needs every input on its own index with nothing applied to it. Dropped and spread
    // entries have negative positions and so fail the test too. Two empty lists pass as identity.
    for (std::int32_t i = 0; i < input_count_; ++i) {
        const Separation_map_entry& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.tint_curve != nullptr || entry.calibration != nullptr || entry.spare != 0.0F || entry.position != i) {
            return sep_build_work;
        }
    }
    return sep_build_identity;
}

template <class Channel>
void Separation_mapper_action::spread_into_process(const Channel* in, Channel* cmyk) const noexcept
{
    for (std::int32_t i = 0; i < input_count_; ++i) {
        const Separation_map_entry& entry = entries_[static_cast<std::size_t>(i)];
        const std::int32_t v = in[i];
        if (entry.position != sep_position_spread || v == 0) {
            continue;
        }
        const std::array<std::int32_t, 4> weights = {entry.cyan_weight, entry.magenta_weight, entry.yellow_weight,
                                                     entry.black_weight};
        for (std::size_t ink = 0; ink < 4; ++ink) {
            // Adding 128 before the shift rounds to nearest: weight 128 with value 255 gives
            // (32640 + 128) >> 8 = 128. The largest 16-bit case, 256 x 65535 + 128 = 16777088,
            // fits in 32 bits.
            sep_add_saturated(cmyk[ink], (weights[ink] * v + 128) >> 8);
        }
    }
}

template <class Channel>
void Separation_mapper_action::map_pixel(const Channel* in, Channel* out) const noexcept
{
    // Built apart, so that the output may be the input; only the output channels are cleared.
    std::array<Channel, pixel_max_channels> work;
    std::fill_n(work.begin(), output_count_, Channel{0});
    std::array<Channel, 4> spread{};
    bool spreads = false;
    for (std::int32_t i = 0; i < input_count_; ++i) {
        const Separation_map_entry& entry = entries_[static_cast<std::size_t>(i)];
        const Channel raw = in[i];
        if (entry.position >= 0) {
            // The curve runs before the zero test because it may lift an input of 0 to a visible
            // tint. The channel type picks the 8-bit or 16-bit curve_value.
            const std::int32_t v = entry.tint_curve != nullptr ? curve_value(entry.tint_curve, raw) : raw;
            if (v != 0) {
                sep_add_saturated(work[static_cast<std::size_t>(entry.position)], v);
            }
        } else if (entry.position == sep_position_spread && raw != 0) {
            spreads = true;
        }
    }
    if (spreads) {
        // Sums held at full scale do not depend on the order of the additions, so the spread shares
        // may join the process channels after the direct inputs.
        spread_into_process(in, spread.data());
        for (std::size_t ink = 0; ink < 4; ++ink) {
            const std::int32_t q = process_positions_[ink];
            // A share whose ink has no output channel is lost here; the reordering subclass
            // computes those shares separately.
            if (q >= 0) {
                sep_add_saturated(work[static_cast<std::size_t>(q)], spread[ink]);
            }
        }
    }
    // Must stay last: spread_into_process reads the input a second time, so an earlier write would
    // spoil it when both pointers are the same.
    std::copy_n(work.begin(), output_count_, out);
}

void Separation_mapper_action::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    map_pixel(in, out);
}

void Separation_mapper_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    map_pixel(in, out);
}

void Separation_mapper_action::convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                                             std::ptrdiff_t out_stride, std::int32_t count)
{
    // Strides count 16-bit channels, not bytes. When both rows share a buffer, writing one pixel
    // must not reach input pixels still to be read.
    for (std::int32_t i = 0; i < count; ++i, in += in_stride, out += out_stride) {
        map_pixel(in, out);
    }
}

void Separation_mapper_action::map_channel_flags(const std::uint8_t* in_attributes, std::uint8_t* out_attributes,
                                                 std::uint32_t* mask)
{
    // The mask is input and output at once, so the old bits are kept while the new ones are
    // collected. With input 2 mapped to output 0, bit 2 of the old mask becomes bit 0 of the new
    // one.
    const std::uint32_t old_mask = *mask;
    std::uint32_t new_mask = 0;
    for (std::int32_t i = 0; i < output_count_; ++i) {
        const std::int32_t k = output_sources_[static_cast<std::size_t>(i)];
        if (k < 0) {
            out_attributes[i] = 0;
            continue;
        }
        // Reads by input index while writing by output index, so the two attribute arrays must be
        // separate whenever channels change places.
        out_attributes[i] = in_attributes[k];
        // Shifting a 32-bit value by 32 or more is undefined, hence both bounds.
        if (i < 32 && k < 32 && (old_mask & (1U << k)) != 0) {
            new_mask |= 1U << i;
        }
    }
    *mask = new_mask;
}

// ---- Separation_mapper_action_CMYKSpotsMapping

Separation_mapper_action_CMYKSpotsMapping::Separation_mapper_action_CMYKSpotsMapping() noexcept = default;

Separation_mapper_action_CMYKSpotsMapping::~Separation_mapper_action_CMYKSpotsMapping() = default;

std::span<const std::int32_t> Separation_mapper_action_CMYKSpotsMapping::order_map() const noexcept
{
    if (!order_map_) {
        return {};
    }
    return {order_map_.get(), static_cast<std::size_t>(output_count())};
}

std::int32_t Separation_mapper_action_CMYKSpotsMapping::pixel_channels() const noexcept
{
    if (reorder_ == 0) {
        return output_count();
    }
    // The reordering writes spots at indices up to the order count less one and always writes
    // channels 0..3, so even a two-channel output needs room for four.
    return std::max({output_count(), order_count_, std::int32_t{4}});
}

int Separation_mapper_action_CMYKSpotsMapping::build(const Colorant_list& input, const Colorant_list& output,
                                                     std::int32_t unmatched_mode, const Separation_rules* rules,
                                                     const Colorant_list& order)
{
    order_map_.reset();
    reorder_ = 0;
    identity_ = 0;
    order_count_ = 0;
    if (!fits_pixel(order.count())) {
        // The base build has not run yet at this point, so its tables from an earlier build must
        // be emptied here.
        clear();
        return sep_build_refused;
    }
    const int mapped = Separation_mapper_action::build(input, output, unmatched_mode, rules);
    if (mapped == sep_build_refused) {
        return sep_build_refused;
    }
    if (mapped == sep_build_identity) {
        identity_ = 1;
    }
    order_count_ = order.count();

    const std::int32_t outputs = output_count();
    for (std::int32_t i = 0; i < outputs; ++i) {
        const Color_value* colour = output.item(i);
        if (!is_named(colour)) {
            continue;
        }
        // Allocated at the first named spot, so a list without spots has no map. Outputs of other
        // kinds keep -1 and are placed through process_positions() instead.
        if (!order_map_) {
            order_map_ = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(outputs));
            std::fill_n(order_map_.get(), outputs, -1);
        }
        order_map_[static_cast<std::size_t>(i)] = order.index_of(colour);
    }

    if (outputs == order_count_) {
        const std::span<const std::int32_t> map = order_map();
        for (std::int32_t j = 0; j < static_cast<std::int32_t>(map.size()); ++j) {
            // An entry of -1 counts as a difference too: the map {-1, -1, -1, -1, 4} fails at j =
            // 0 and turns reordering on.
            if (map[static_cast<std::size_t>(j)] != j) {
                reorder_ = 1;
                return sep_build_work;
            }
        }
        // Reached with a map that moves nothing or with none at all; the process inks must then
        // sit at 0..3 in order. A missing ink has position -1 and also forces the reordering.
        for (std::int32_t j = 0; j < 4; ++j) {
            if (process_positions()[static_cast<std::size_t>(j)] != j) {
                reorder_ = 1;
            }
        }
    } else {
        reorder_ = 1;
    }
    return reorder_ == 1 || identity_ != 1 ? sep_build_work : sep_build_identity;
}

template <class Channel>
void Separation_mapper_action_CMYKSpotsMapping::map_and_reorder(const Channel* in, Channel* out) const noexcept
{
    const std::int32_t outputs = output_count();
    const std::array<std::int32_t, 4>& process = process_positions();
    const bool lacks_process = std::find(process.begin(), process.end(), -1) != process.end();

    // The spread shares of the process inks the output lacks, taken from the input before an
    // in-place mapping overwrites it.
    std::array<Channel, 4> accumulator{};
    // An identity mapping has no spread entries, so there would be nothing to collect.
    const bool accumulated = identity_ == 0 && reorder_ == 1 && lacks_process;
    if (accumulated) {
        spread_into_process(in, accumulator.data());
    }
    if (identity_ != 0) {
        std::copy_n(in, outputs, out);
    } else {
        map_pixel(in, out);
    }
    if (reorder_ == 0) {
        return;
    }

    // Keeps the mapped pixel while out is rewritten. Example: outputs {spot, Black} holding {10,
    // 20}, with order map {4, -1} and Black at position 1, end as 20 in channel 3 and 10 in
    // channel 4.
    std::array<Channel, pixel_max_channels> work{};
    std::copy_n(out, outputs, work.begin());
    const std::span<const std::int32_t> map = order_map();
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (map[i] != -1) {
            // Spots need order positions of 4 or more, because the process step below writes
            // channels 0..3 afterwards and would replace them.
            out[map[i]] = work[i];
        }
    }
    std::copy_n(out, 4, work.begin());
    for (std::size_t j = 0; j < 4; ++j) {
        const std::int32_t q = process[j];
        if (q >= 0) {
            out[j] = work[static_cast<std::size_t>(q)];
        } else {
            // Only inks absent from the output take the accumulator; for the others map_pixel has
            // already added the spread share, and using it again would count it twice.
            out[j] = accumulated ? accumulator[j] : Channel{0};
        }
    }
}

void Separation_mapper_action_CMYKSpotsMapping::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    map_and_reorder(in, out);
}

// The same steps as the 8-bit conversion, so that 16-bit pixels leave in the order list's order too.
void Separation_mapper_action_CMYKSpotsMapping::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    map_and_reorder(in, out);
}

// ---- Factories

std::unique_ptr<Separation_mapper_action> sep_new_mapper(const Colorant_list& input, const Colorant_list& output,
                                                         std::int32_t unmatched_mode, const Separation_rules* rules)
{
    try {
        auto action = std::make_unique<Separation_mapper_action>();
        // Identity and refusal both come back as null, so a caller that must tell them apart has
        // to call build itself.
        if (action->build(input, output, unmatched_mode, rules) != sep_build_work) {
            return nullptr;
        }
        return action;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<Separation_mapper_action_CMYKSpotsMapping> sep_new_cmyk_spots_mapping(const Colorant_list& input,
                                                                                      const Colorant_list& output,
                                                                                      std::int32_t unmatched_mode,
                                                                                      const Separation_rules* rules,
                                                                                      const Colorant_list& order)
{
    try {
        auto action = std::make_unique<Separation_mapper_action_CMYKSpotsMapping>();
        // Null for identity here means that neither the mapping nor the reordering has work; an
        // identity mapping that still needs reordering yields an action.
        if (action->build(input, output, unmatched_mode, rules, order) != sep_build_work) {
            return nullptr;
        }
        return action;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Colorant lists and channel values: suffixes of channel names, spreading a colour over the channels
// and back, adding the channels a colour needs, and the Hexachrome mapping.
#include "color/convdata/colorant_list.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "color/convdata/colorant_list_internal.h"
#include "color/icc/pixel_encoding.h"
#include "color/values/colorant_names.h"

using clr_detail::ink_of_entry;
using clr_detail::is_spot;
using clr_detail::mask_bit;
using clr_detail::process_ink;

namespace {

// The colour value's channel slot (Y, M, C, K) of each ink (cyan, magenta, yellow, black).
constexpr std::array<std::size_t, clr_detail::ink_count> ink_slot{2, 1, 0, 3};

// The names under which the Hexachrome process inks stand in a reference list.
constexpr std::array<std::string_view, clr_detail::ink_count> hexachrome_names{"Hexachrome Cyan", "Hexachrome Magenta",
                                                                               "Hexachrome Yellow", "Hexachrome Black"};

// Full scale over one hundred, 65535 / 100: 100 percent becomes 65535 and 40 percent 26214.
constexpr float word_per_percent = 655.35F;

// Percent x 655.35 to the nearest word, halves away from zero, held to 0..65535 (NaN gives 0).
std::uint16_t percent_to_word(float percent) noexcept
{
    // Both tests come before the cast because converting an out-of-range floating value to an
    // integer is undefined. NaN fails both and ends at 0.
    const double scaled = std::round(static_cast<double>(percent) * static_cast<double>(word_per_percent));
    return scaled >= 65535.0 ? std::uint16_t{65535}
           : scaled > 0.0    ? static_cast<std::uint16_t>(scaled)
                             : std::uint16_t{0};
}

// Drops values past the end of the span, so a caller may pass a short or empty span and still get
// the full mask. A negative index turns into a huge unsigned one and is dropped too.
void put(std::span<float> values, std::int32_t i, float value) noexcept
{
    if (static_cast<std::size_t>(i) < values.size()) {
        values[static_cast<std::size_t>(i)] = value;
    }
}

// channel_values; *spot_received tells whether a named-spot entry received a value.
std::uint32_t spread(const Colorant_list& list, const Color_value* colour, std::span<float> values,
                     bool* spot_received) noexcept
{
    std::uint32_t mask = 0;
    // Must come before the walk over the parts: the spot "All" also counts as registration, and
    // would otherwise be looked up by name like any spot.
    if (cval_is_registration(colour)) {
        for (std::int32_t i = 0; i < list.count(); ++i) {
            put(values, i, cval_tint(colour));
            mask |= mask_bit(i);
        }
        return mask;
    }
    // Parts are applied in chain order, so a later part overwrites an earlier value for the same
    // entry. Entries no part reaches keep what the caller had in values, and the mask tells them
    // apart.
    for (const Color_value* part = colour; part != nullptr; part = cval_next(part)) {
        if (!is_spot(part)) {
            for (std::int32_t i = 0; i < list.count(); ++i) {
                const int ink = ink_of_entry(list, i);
                if (ink >= 0) {
                    // The channels are stored as Y, M, C, K, so ink 0 (cyan) reads slot 2 and ink
                    // 2 (yellow) reads slot 0. A zero percentage is written as well and sets its
                    // mask bit.
                    put(values, i, part->channels[ink_slot[static_cast<std::size_t>(ink)]]);
                    mask |= mask_bit(i);
                }
            }
            continue;
        }
        const std::int32_t k = list.find_name(cval_name(part));
        if (k < 0) {
            return 0;
        }
        put(values, k, cval_tint(part));
        mask |= mask_bit(k);
        // A spot named in a process family may have landed on the process ink itself, which does
        // not count as a spot entry. The flag is only ever raised here, so the caller must start
        // it at false.
        if (is_spot(list.item(k))) {
            *spot_received = true;
        }
    }
    return mask;
}

}  // namespace

int Colorant_list::channel_suffix(std::int32_t i, String_desc* out) const
{
    std::string suffix;
    if (is_spot(item(i))) {
        std::int32_t number = 0;
        // Every entry of the spot kind counts, "None" and "All" included. In the list Cyan, spot
        // A, Black, spot B, the suffix of B is ".2".
        for (std::int32_t j = 0; j <= i; ++j) {
            number += is_spot(item(j)) ? 1 : 0;
        }
        suffix = "." + std::to_string(number);
    } else {
        static constexpr std::array<std::string_view, clr_detail::ink_count> ink_suffix{".c", ".m", ".y", ".k"};
        const int ink = ink_of_entry(*this, i);
        if (ink < 0) {
            return 0;
        }
        suffix = ink_suffix[static_cast<std::size_t>(ink)];
    }
    String_desc view(dsc_type_n);
    dsc_view_buf_n(&view, suffix.data(), suffix.size());
    dsc_assign_n(out, &view);
    return 1;
}

std::uint32_t Colorant_list::channel_values(const Color_value* colour, std::span<float> values) const noexcept
{
    bool spot_received = false;
    return spread(*this, colour, values, &spot_received);
}

std::uint32_t Colorant_list::spot_channel_values(const Color_value* colour, std::span<float> values) const noexcept
{
    bool spot_received = false;
    const std::uint32_t mask = spread(*this, colour, values, &spot_received);
    // spread returns early for a registration colour without raising the flag, so that case has to
    // be tested separately to keep its mask.
    return spot_received || cval_is_registration(colour) ? mask : 0;
}

void Colorant_list::map_hexachrome(const Colorant_list& reference)
{
    // A fresh list is limited, so mapping an unlimited list of more than 32 distinct entries drops
    // the excess and sets the overflow flag. This list changes only after the loop, which lets the
    // reference be this same list.
    Colorant_list mapped;
    for (std::int32_t i = 0; i < count(); ++i) {
        Color_value copy(*item(i));
        const int ink = ink_of_entry(*this, i);
        if (ink >= 0) {
            const std::int32_t k = reference.find_name(hexachrome_names[static_cast<std::size_t>(ink)]);
            if (k >= 0) {
                cval_copy(&copy, reference.item(k));
            }
        } else if (is_spot(&copy)) {
            const std::string_view name = cval_name(&copy);
            for (std::size_t h = 0; h < hexachrome_names.size(); ++h) {
                if (name == hexachrome_names[h] && reference.find_name(name) < 0) {
                    cval_copy(&copy, &process_ink(static_cast<int>(h)));
                    break;
                }
            }
        }
        // Checked after the mapping, because two different entries can map to the same colour; the
        // first one keeps its place.
        if (mapped.index_of(&copy) < 0) {
            mapped.add(&copy);
        }
    }
    entries = std::move(mapped.entries);
    unlimited = 0;
    overflow = mapped.overflow;
}

void Colorant_list::to_color_value(std::span<const std::uint16_t> values, Color_value* out) const noexcept
{
    const auto value_at = [values](std::int32_t i) -> std::uint16_t {
        return static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : std::uint16_t{0};
    };
    if (is_rgb()) {
        std::array<float, 3> rgb{255.0F, 255.0F, 255.0F};
        // An empty span means no values and leaves white, while a short one gives 0 for the
        // channels it lacks. Dividing by 257 takes 65535 to exactly 255.
        if (!values.empty()) {
            for (std::int32_t c = 0; c < 3; ++c) {
                rgb[static_cast<std::size_t>(c)] = static_cast<float>(value_at(c)) / 257.0F;
            }
        }
        // Without default conversions the value keeps clamped channels.
        static_cast<void>(cval_set_rgb_float(out, rgb, nullptr));
        return;
    }
    Color_value colour;
    std::array<std::uint16_t, 4> cmyk{};
    for (std::int32_t i = 0; i < count(); ++i) {
        const int ink = ink_of_entry(*this, i);
        if (ink >= 0) {
            // If an ink occurs more than once in the list, the last entry's value is used.
            cmyk[static_cast<std::size_t>(ink)] = value_at(i);
        } else if (is_spot(item(i))) {
            Color_value part(*item(i));
            // Works on a copy, so the list's entry keeps its tint. Without values the part carries
            // that tint over; with them 65535 becomes 100 percent.
            if (!values.empty()) {
                cval_set_tint(&part, static_cast<float>(value_at(i)) / word_per_percent);
            }
            // A part the chain cannot take (a second spot of one name, the spot "All") is left out.
            static_cast<void>(cval_add_alternate(&colour, &part, true));
        }
    }
    Ymck_record ymck;
    icc_cmyk16_to_ymck(cmyk, ymck);
    cval_set_cmyk(&colour, {ymck.y, ymck.m, ymck.c, ymck.k});
    *out = std::move(colour);
}

int Colorant_list::add_color_channels(const Color_value* colour,
                                      std::array<std::uint16_t, colorant_list_mask_bits>* values,
                                      bool set_cmyk_if_empty)
{
    if (set_cmyk_if_empty && count() == 0) {
        set_cmyk();
    }
    if (values != nullptr) {
        values->fill(0);
        if (cval_kind(colour) == cval_kind_cmyk) {
            const Cval_four& c = colour->channels;
            // These outputs are fixed at cyan, magenta, yellow, black whatever the list holds, so
            // they line up with channel numbers only when the list starts with those inks, as
            // set_cmyk leaves it.
            icc_ymck_to_cmyk16(Ymck_record{c[0], c[1], c[2], c[3]}, std::span<std::uint16_t, 4>(values->data(), 4));
        }
    }
    for (const Color_value* part = colour; part != nullptr; part = cval_next(part)) {
        const std::string_view name = cval_name(part);
        // An unnamed spot names no channel.
        if (!is_spot(part) || name.empty() || name == "None" || find_name(name) >= 0) {
            continue;
        }
        Cval_four full{};
        cval_get_full_cmyk(part, full);
        Color_value channel;
        // The channel stands for the solid ink, so it gets the full-tint CMYK at tint 100, and the
        // part's own tint goes to the output instead: a part at 40 percent writes 26214.
        cval_set_named_cmyk(&channel, name, 100.0F, full);
        // Channels appended and outputs written for earlier parts stay after a refusal.
        if (add(&channel) == 0) {
            return 0;
        }
        const std::int32_t k = count() - 1;
        // An index of 32 or more arises only in an unlimited list; the channel is added but has no
        // output.
        if (values != nullptr && k < colorant_list_mask_bits) {
            (*values)[static_cast<std::size_t>(k)] = percent_to_word(cval_tint(part));
        }
    }
    return 1;
}

void Colorant_list::set_cmyk_plus(const Colorant_list& other, std::uint32_t mask, std::uint32_t* mask_out)
{
    // Read from a copy when other is this list, which set_cmyk empties.
    const Colorant_list* source = &other;
    Colorant_list copy;
    if (source == this) {
        copy.assign(other);
        source = &copy;
    }
    set_cmyk();
    std::uint32_t wanted = 15;
    for (std::int32_t i = 0; i < source->count(); ++i) {
        // mask_bit gives 0 from entry 32 on, so those entries can never be masked out.
        if ((mask & mask_bit(i)) != 0) {
            continue;
        }
        const std::int32_t k = index_of(source->item(i));
        if (k < 0) {
            // A refused append does not end the loop: it shows in the overflow flag, and later
            // entries can still clear their ink bits.
            add(source->item(i));
        } else {
            // With no mask, Cyan, Black and a spot clear bits 0 and 3 and leave 6, magenta and
            // yellow still wanted. Clearing a bit above 3 changes nothing, as the word starts at
            // 15.
            wanted &= ~mask_bit(k);
        }
    }
    if (mask_out != nullptr) {
        *mask_out = wanted;
    }
}

/*
 * Works on whole colour chains: folds spots named after process inks into the process part, merges
 * two chains, scales, blends, totals ink and writes flat lists of numbers back into the parts.
 * Channels are held as yellow, magenta, cyan, black, while ink names and value lists run cyan,
 * magenta, yellow, black, so ink_channel or an explicit swap stands between the two orders.
 * Folding and merging copy what they need from the old chain before they overwrite it.
 */
#include "color/values/color_value_chain_ops.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <vector>

#include "color/icc/transform_set.h"
#include "color/values/color_value_convert.h"
#include "color/values/color_value_internal.h"
#include "color/values/colorant_names.h"
#include "color/values/static_colors.h"
#include "rtl/text/random.h"

namespace {

using cval_detail::clamp_to;
using cval_detail::ink_channel;
using cval_detail::ink_mask_bit;
using cval_detail::is_spot;

constexpr std::uint32_t low_ink_bits = 15;

// A chain of single-part copies of the parts, in order (empty head when there are none).
bool chain_of(const std::vector<const Color_value*>& parts, Color_value* head) noexcept
{
    if (parts.empty()) {
        return false;
    }
    cval_assign(head, parts.front());
    Color_value* tail = head;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto* part = new (std::nothrow) Color_value;
        if (part == nullptr) {
            break;
        }
        cval_assign(part, parts[i]);
        tail->next = part;
        tail = part;
    }
    return true;
}

// The colour of a process value with the given channels, through the default transform set.
Color_value process_of(const Cval_four& ymck)
{
    Color_value process;
    cval_set_cmyk(&process, ymck);
    return process;
}

// Scales one part and leaves the walk along next to cval_scale_chain. Results are clamped: tint 80
// times 1.5 gives 100. Lab and HSB are scaled through their process channels and converted back as
// whole numbers, so even a factor of 1 can shift them slightly.
void scale_part(Color_value* part, float factor) noexcept
{
    Icc_transform_set* set = icc_default_transform_set();
    switch (cval_kind(part)) {
    case cval_kind_spot:
    case cval_kind_registration:
        cval_set_tint(part, clamp_to(part->tint * factor, 0.0F, 100.0F));
        break;
    case cval_kind_rgb: {
        std::array<float, 3> rgb{};
        cval_copy_triple(cval_triple(part), rgb);
        cval_scale_triple(rgb, factor);
        cval_clamp_rgb(rgb);
        static_cast<void>(cval_set_rgb_float(part, rgb, set));
        break;
    }
    case cval_kind_single:
        cval_set_single(part, clamp_to(part->channels[3] * factor, 0.0F, 100.0F));
        break;
    case cval_kind_cmyk:
    case cval_kind_lab:
    case cval_kind_hsb: {
        Cval_four ymck = part->channels;
        cval_scale4(ymck, factor);
        cval_clamp_percent(ymck);
        const Color_value process = process_of(ymck);
        std::array<std::int32_t, 3> triple{};
        if (cval_kind(part) == cval_kind_cmyk) {
            cval_set_cmyk(part, ymck);
        } else if (cval_kind(part) == cval_kind_lab) {
            // When the conversion fails, the part keeps its old colour.
            if (cval_to_lab_int(&process, triple, set)) {
                const std::array<float, 3> lab{static_cast<float>(triple[0]), static_cast<float>(triple[1]),
                                               static_cast<float>(triple[2])};
                static_cast<void>(cval_set_lab_and_update(part, lab, set));
            }
        } else if (cval_to_hsb_int(&process, triple, set)) {
            const std::array<float, 3> hsb{static_cast<float>(triple[0]), static_cast<float>(triple[1]),
                                           static_cast<float>(triple[2])};
            static_cast<void>(cval_set_hsb_and_update(part, hsb, set));
        }
        break;
    }
    default:
        break;
    }
}

std::ptrdiff_t index_of(std::span<const std::string_view> names, std::string_view name) noexcept
{
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : found - names.begin();
}

// The value at cursor + offset, when the values reach that far.
const float* value_at(std::span<const float> values, std::size_t cursor, std::size_t offset) noexcept
{
    // Testing offset first keeps the unsigned subtraction from wrapping. With 4 values and cursor
    // 2, offset 1 reads the last one and offset 2 gives null.
    return offset < values.size() && cursor < values.size() - offset ? &values[cursor + offset] : nullptr;
}

}  // namespace

namespace cval_detail {

int process_ink_of_name(std::string_view name) noexcept
{
    const std::optional<Colorant_family> family = clr_family_of_name(name);
    // The process families come first in the family order, as cyan, magenta, yellow and black.
    const int ink = family ? static_cast<int>(*family) : -1;
    return ink <= static_cast<int>(Colorant_family::black) ? ink : -1;
}

}  // namespace cval_detail

// Adds the tints of spots named after process inks to the CMYK channels: cyan 20 plus a spot Cyan
// of 30 gives cyan 50 in one process head. Returns 1 when something was folded; otherwise 0, with
// v untouched and out_mask equal to channel_mask.
int cval_fold_process_parts(Color_value* v, std::uint32_t channel_mask, std::uint32_t* out_mask) noexcept
{
    if (out_mask != nullptr) {
        *out_mask = channel_mask;
    }
    Cval_four sums{};
    std::uint32_t working = low_ink_bits;
    bool folded = false;
    std::vector<const Color_value*> others;
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        const int ink = is_spot(part) ? cval_detail::process_ink_of_name(cval_name(part)) : -1;
        if (cval_kind(part) == cval_kind_cmyk) {
            for (std::size_t i = 0; i < sums.size(); ++i) {
                sums[i] += part->channels[i];
            }
            working = channel_mask & low_ink_bits;
        } else if (ink >= 0) {
            sums[static_cast<std::size_t>(ink_channel[static_cast<std::size_t>(ink)])] += part->tint;
            working &= ~ink_mask_bit[static_cast<std::size_t>(ink)];
            folded = true;
        } else {
            others.push_back(part);
        }
    }
    if (!folded) {
        return 0;
    }
    Color_value rest;
    // others points into v's own chain, possibly at v itself, so the copies must exist before the
    // alternates are freed and the head is overwritten.
    const bool has_others = chain_of(others, &rest);
    cval_free_alternates(v);
    cval_clamp_percent(sums);
    cval_set_cmyk(v, sums);
    if (has_others) {
        static_cast<void>(cval_add_alternate(v, &rest, false));
    }
    // A zero mask is passed back as zero. Bits above the low four survive only when other parts
    // remain: a mask of 63 then contributes 48.
    if (channel_mask != 0 && out_mask != nullptr) {
        *out_mask = working | (has_others ? channel_mask & ~low_ink_bits : 0);
    }
    return 1;
}

// Builds one head with one spot per name. The first non-spot part supplies its channels whatever
// its kind; later ones add to them only if they are CMYK. v is written once, at the end, so other
// may share parts with it.
void cval_merge_chains(Color_value* v, const Color_value* other) noexcept
{
    Cval_four sums{};
    bool process_seen = false;
    std::vector<Color_value> spots;
    const auto collect = [&](const Color_value* part) {
        if (!is_spot(part)) {
            if (!process_seen) {
                sums = part->channels;
                process_seen = true;
            } else if (cval_kind(part) == cval_kind_cmyk) {
                for (std::size_t i = 0; i < sums.size(); ++i) {
                    sums[i] += part->channels[i];
                }
            }
            return;
        }
        const auto same =
            std::find_if(spots.begin(), spots.end(), [part](const Color_value& s) { return s.name == part->name; });
        if (same != spots.end()) {
            // Tints under the same name add up to at most 100: 60 and 70 give 100, kept at the
            // first spot's place.
            cval_set_tint(&*same, std::min(same->tint + part->tint, 100.0F));
        } else {
            Color_value copy;
            cval_assign(&copy, part);
            spots.push_back(std::move(copy));
        }
    };
    // The vector can throw while growing, and an exception leaving a noexcept function would end
    // the program.
    try {
        for (const Color_value* part = v; part != nullptr; part = part->next) {
            collect(part);
        }
        for (const Color_value* part = other; part != nullptr; part = part->next) {
            collect(part);
        }
    } catch (const std::bad_alloc&) {
        return;  // the value stays as it was
    }

    Color_value result;
    if (!process_seen) {
        if (spots.empty()) {
            return;
        }
        cval_assign(&result, &spots.front());
        for (std::size_t i = 1; i < spots.size(); ++i) {
            static_cast<void>(cval_add_alternate(&result, &spots[i], true));
        }
    } else {
        cval_clamp_percent(sums);
        cval_set_cmyk(&result, sums);
        for (const Color_value& spot : spots) {
            // Each spot goes directly behind the head, so spots collected as A, B, C end up as C,
            // B, A.
            static_cast<void>(cval_add_alternate(&result, &spot, false));
        }
    }
    cval_copy(v, &result);
}

void cval_scale_chain(Color_value* v, float factor) noexcept
{
    for (Color_value* part = v; part != nullptr; part = part->next) {
        scale_part(part, factor);
    }
}

// Reads values from a cursor that moves with the parts. Three-component parts take 3, a single
// takes 1, and CMYK takes 4 only without names and grey, so RGB then CMYK read values 0 to 2 and 3
// to 6. With names, spots and CMYK inks are found at the cursor plus the index of their name, and
// do not move it.
void cval_set_chain_values(Color_value* v, std::span<const float> values, std::span<const std::string_view> names,
                           bool grey) noexcept
{
    // Every read goes through value_at, which answers null past the end of the values: a part whose
    // values would lie beyond them keeps its own.
    std::size_t cursor = 0;
    for (Color_value* part = v; part != nullptr; part = part->next) {
        switch (cval_kind(part)) {
        case cval_kind_spot:
        case cval_kind_registration: {
            const std::ptrdiff_t i = names.empty() ? -1 : index_of(names, cval_name(part));
            const float* tint = i < 0 ? nullptr : value_at(values, cursor, static_cast<std::size_t>(i));
            if (tint != nullptr) {
                cval_set_tint(part, *tint);
            }
            break;
        }
        case cval_kind_lab:
        case cval_kind_hsb:
        case cval_kind_rgb:
            // Offset 2 is the last of the three, so a triple is taken whole or not at all. The
            // cursor moves on either way.
            if (value_at(values, cursor, 2) != nullptr) {
                cval_copy_triple(std::span<const float, 3>(&values[cursor], 3), cval_triple(part));
                // The channels are not recomputed here and still belong to the old triple, so the
                // valid bit is cleared.
                part->flags &= ~cval_flag_valid;
            }
            cursor += 3;
            break;
        case cval_kind_single:
            if (const float* p = value_at(values, cursor, 0); p != nullptr) {
                part->definition[3] = *p;
                part->channels[3] = *p;
            }
            cursor += 1;
            break;
        case cval_kind_cmyk:
            if (!names.empty()) {
                static constexpr std::array<std::string_view, 4> inks{"Cyan", "Magenta", "Yellow", "Black"};
                for (std::size_t ink = 0; ink < inks.size(); ++ink) {
                    const std::ptrdiff_t i = index_of(names, inks[ink]);
                    const float* x = i < 0 ? nullptr : value_at(values, cursor, static_cast<std::size_t>(i));
                    if (x != nullptr) {
                        part->definition[static_cast<std::size_t>(ink_channel[ink])] = *x;
                    }
                }
            } else if (grey) {
                if (const float* k = value_at(values, cursor, 0); k != nullptr) {
                    // The grey value counts up towards white, so 30 becomes a black of 70.
                    part->definition = {0.0F, 0.0F, 0.0F, 100.0F - *k};
                }
            } else {
                if (value_at(values, cursor, 3) != nullptr) {
                    // The values come C, M, Y, K.
                    part->definition = {values[cursor + 2], values[cursor + 1], values[cursor], values[cursor + 3]};
                }
                cursor += 4;
            }
            // Runs even when no value was read, so the channels match the definition in every
            // case.
            part->channels = part->definition;
            break;
        default:
            break;
        }
    }
}

// Adds factor times the channels of other's head; its alternates play no part. An RGB value works
// in 0 to 255, from a built-in preview of those channels: 250 plus 0.5 times 100 stops at 255.
// Kinds other than RGB and single go through cval_set_cmyk, a spot included.
void cval_add_weighted(Color_value* v, float factor, const Color_value* other) noexcept
{
    switch (cval_kind(v)) {
    case cval_kind_rgb: {
        std::array<float, 3> preview{};
        if (!cval_detail::builtin_cmyk_to_rgb(other->channels, preview)) {
            return;
        }
        std::array<float, 3> rgb{};
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = clamp_to(v->definition[i] + factor * preview[i], 0.0F, 255.0F);
        }
        static_cast<void>(cval_set_rgb_float(v, rgb, icc_default_transform_set()));
        break;
    }
    case cval_kind_single:
        cval_set_single(v, clamp_to(v->channels[3] + factor * other->channels[3], 0.0F, 100.0F));
        break;
    default: {
        Cval_four sum{};
        for (std::size_t i = 0; i < sum.size(); ++i) {
            sum[i] = clamp_to(v->channels[i] + factor * other->channels[i], 0.0F, 100.0F);
        }
        cval_set_cmyk(v, sum);
        break;
    }
    }
}

float cval_ink_total(const Color_value* v) noexcept
{
    switch (cval_kind(v)) {
    case cval_kind_cmyk:
        return v->channels[0] + v->channels[1] + v->channels[2] + v->channels[3];
    case cval_kind_single:
        return v->channels[3];
    case cval_kind_spot: {
        std::int64_t total = cval_detail::trunc_to_int(v->tint);
        std::size_t counted = 0;
        for (const Color_value* part = v->next; part != nullptr && counted < cval_ink_total_alternates_max;
             part = part->next, ++counted) {
            total += cval_detail::trunc_to_int(part->tint);
        }
        return static_cast<float>(total);
    }
    default:
        return 0.0F;
    }
}

// With unit draws from 0 to 1, yellow and cyan land between 50 and 100 while magenta and black
// stay 0, so the colours are greens.
void cval_set_random_named(Color_value* v, std::string_view name) noexcept
{
    const float yellow = 50.0F + 50.0F * util_random_unit();
    const float cyan = 50.0F + 50.0F * util_random_unit();
    cval_set_cmyk(v, Cval_four{yellow, 0.0F, cyan, 0.0F});
    cval_set_name(v, name);
    // Clears the old space bits before setting the new ones, as or-ing alone would mix the two;
    // the other flags stay.
    v->flags = (v->flags & ~cval_space_mask) | (cval_space_cmyk_channels << cval_space_shift);
}

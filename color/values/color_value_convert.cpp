/*
 * Converts colour values to integer RGB, HSB, Lab and grey percent, and compares them at reduced
 * precision. cval_to_rgb_int is the hub: HSB, the separation previews and the RGB route to Lab all
 * go through it. Conversions that can use a transform set build the transform, test bit 0 of the
 * answer, run it, and turn to the built-in conversion if any of that fails. The grey and
 * separation paths read the stored channels without computing them, so those must be up to date
 * before the call. The input values are never changed.
 */
#include "color/values/color_value_convert.h"

#include <algorithm>
#include <array>

#include "color/icc/pixel_encoding.h"
#include "color/icc/transform_set.h"
#include "color/values/color_value_internal.h"

namespace {

using cval_detail::round_half_away;

// The record is filled by position, so its fields must keep the channels' order Y, M, C, K.
Ymck_record record_of(const Cval_four& ymck) noexcept
{
    return Ymck_record{ymck[0], ymck[1], ymck[2], ymck[3]};
}

void round_into(std::span<const float, 3> from, std::span<std::int32_t, 3> to) noexcept
{
    cval_round_triple(from, to);
}

bool lab_to_rgb(std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb, Icc_transform_set* set) noexcept
{
    if (set != nullptr && (set->build_lab_to_rgb(cval_detail::intent_absolute) & 1U) != 0 &&
        set->lab_to_rgb(lab, rgb)) {
        return true;
    }
    // The built-in conversion writes to a local, so a failure there leaves rgb as it was.
    std::array<float, 3> f{};
    if (!cval_detail::builtin_lab_to_rgb(lab, f)) {
        return false;
    }
    round_into(f, rgb);
    return true;
}

bool cmyk_to_rgb(const Cval_four& ymck, std::span<std::int32_t, 3> rgb, Icc_transform_set* set) noexcept
{
    if (set != nullptr && (set->build_cmyk_to_rgb() & 1U) != 0 && set->cmyk_to_rgb(record_of(ymck), rgb)) {
        return true;
    }
    std::array<float, 3> f{};
    if (!cval_detail::builtin_cmyk_to_rgb(ymck, f)) {
        return false;
    }
    round_into(f, rgb);
    return true;
}

using cval_detail::hsb_degrees_to_rgb;
using cval_detail::xyz_to_lab_d65;

// Goes through whole-number RGB, so fractions of the source are lost on the way. The same set
// serves both steps; with a null set both are built in.
bool rgb_route_to_lab(const Color_value* v, std::span<float, 3> lab, Icc_transform_set* set) noexcept
{
    std::array<std::int32_t, 3> rgb{};
    if (!cval_to_rgb_int(v, rgb, set)) {
        return false;
    }
    if (set != nullptr && (set->build_rgb_to_lab() & 1U) != 0 && set->rgb_to_lab(rgb, lab)) {
        return true;
    }
    std::array<float, 3> xyz{};
    if (!cval_detail::builtin_rgb_to_xyz(rgb, xyz)) {
        return false;
    }
    xyz_to_lab_d65(xyz, lab);
    return true;
}

// The channels' Lab made neutral and back to RGB: 255 minus its green.
bool darkness_through_set(const Cval_four& ymck, Icc_transform_set* set, std::int32_t* darkness) noexcept
{
    // Both transforms must be built before either runs, since the darkness needs the whole round
    // trip.
    if (set == nullptr || (set->build_cmyk_to_lab() & 1U) == 0 ||
        (set->build_lab_to_rgb(cval_detail::intent_absolute) & 1U) == 0) {
        return false;
    }
    std::array<float, 3> lab{};
    if (!set->cmyk_to_lab(record_of(ymck), lab)) {
        return false;
    }
    // Clearing a and b leaves only the lightness, so the colour comes back as a grey and its green
    // can stand for all three components. A green of 55 gives a darkness of 200.
    lab[1] = 0.0F;
    lab[2] = 0.0F;
    std::array<std::int32_t, 3> rgb{};
    if (!set->lab_to_rgb(lab, rgb)) {
        return false;
    }
    *darkness = 255 - rgb[1];
    return true;
}

bool is_spot_named_process_ink(const Color_value* part) noexcept
{
    // A negative answer means the name is no process ink; 0 already counts as one.
    return cval_kind(part) == cval_kind_spot && cval_detail::process_ink_of_name(cval_name(part)) >= 0;
}

}  // namespace

bool cval_to_rgb_int(const Color_value* v, std::span<std::int32_t, 3> rgb, Icc_transform_set* set) noexcept
{
    switch (cval_kind(v)) {
    case cval_kind_lab:
        return lab_to_rgb(cval_triple(v), rgb, set);
    case cval_kind_hsb:
        hsb_degrees_to_rgb(cval_triple(v), rgb);
        return true;
    case cval_kind_rgb:
        round_into(cval_triple(v), rgb);
        return true;
    case cval_kind_spot:
    case cval_kind_cmyk:
    case cval_kind_single:
    case cval_kind_registration:
        // Spots defined in RGB or Lab are converted from their triple and bypass the channels; the
        // order of these tests matters because the last return takes everything left over.
        if (cval_is_spot_with_rgb(v)) {
            round_into(cval_triple(v), rgb);
            return true;
        }
        if (cval_is_spot_with_lab(v)) {
            return lab_to_rgb(cval_triple(v), rgb, set);
        }
        return cmyk_to_rgb(v->channels, rgb, set);
    default:
        // Success with rgb unwritten: callers that may pass such kinds must initialise the output
        // themselves.
        return true;
    }
}

bool cval_to_rgb_int_default(const Color_value* v, std::span<std::int32_t, 3> rgb) noexcept
{
    // Tested first so that the default set is not even fetched for kinds that have no conversion.
    if (cval_kind(v) > cval_kind_registration) {
        return true;
    }
    return cval_to_rgb_int(v, rgb, icc_default_transform_set());
}

bool cval_to_hsb_int(const Color_value* v, std::span<std::int32_t, 3> hsb, Icc_transform_set* set) noexcept
{
    // Taking the triple directly keeps the hue of a grey, which a trip through RGB would lose.
    if (cval_kind(v) == cval_kind_hsb) {
        round_into(cval_triple(v), hsb);
        return true;
    }
    std::array<std::int32_t, 3> rgb{};
    if (!cval_to_rgb_int(v, rgb, set)) {
        return false;
    }
    cval_detail::rgb_to_hsb_degrees(rgb, hsb);
    return true;
}

bool cval_to_lab(const Color_value* v, std::span<float, 3> lab, Icc_transform_set* set) noexcept
{
    switch (cval_kind(v)) {
    case cval_kind_lab:
        cval_copy_triple(cval_triple(v), lab);
        return true;
    case cval_kind_hsb:
    case cval_kind_rgb:
    case cval_kind_single:
        return rgb_route_to_lab(v, lab, set);
    case cval_kind_spot:
    case cval_kind_cmyk:
    case cval_kind_registration:
        // Without a set there is no CMYK-to-Lab transform to try, so the RGB route is taken at
        // once.
        if (set == nullptr) {
            return rgb_route_to_lab(v, lab, set);
        }
        if ((set->build_cmyk_to_lab() & 1U) != 0 && set->cmyk_to_lab(record_of(v->channels), lab)) {
            return true;
        }
        // Once the set's CMYK-to-Lab has failed, null is passed on so that the whole RGB route
        // uses the built-in conversions.
        return rgb_route_to_lab(v, lab, nullptr);
    default:
        return true;
    }
}

bool cval_to_lab_int(const Color_value* v, std::span<std::int32_t, 3> lab, Icc_transform_set* set) noexcept
{
    std::array<float, 3> f{};
    if (!cval_to_lab(v, f, set)) {
        return false;
    }
    // For higher kinds cval_to_lab succeeds without writing, so f still holds zeros; the test
    // keeps them out of the caller's output.
    if (cval_kind(v) <= cval_kind_registration) {
        round_into(f, lab);
    }
    return true;
}

bool cval_to_gray_percent(const Color_value* v, std::int32_t* percent, Icc_transform_set* set) noexcept
{
    // Index 3 is black, which for a single-ink value already is the percent asked for.
    if (cval_kind(v) == cval_kind_single) {
        *percent = round_half_away(v->channels[3]);
        return true;
    }
    std::int32_t darkness = 0;
    if (!darkness_through_set(v->channels, set, &darkness)) {
        std::array<std::uint8_t, 4> bytes{};
        cval_percent_to_bytes(v->channels, bytes);
        // Packs the bytes with yellow lowest and black highest: yellow 1 and black 2 alone give
        // 0x02000001.
        const std::uint32_t pixel = bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                                    (std::uint32_t{bytes[3]} << 24);
        std::uint8_t gray = 0;
        if (!cval_detail::builtin_cmyk8_to_gray_k(pixel, gray)) {
            return false;
        }
        darkness = gray;
    }
    *percent = round_half_away(static_cast<float>(darkness) / 2.55F);
    return true;
}

bool cval_preview_rgb(const Color_value* v, std::uint32_t separation_kind, std::span<std::int32_t, 3> rgb,
                      Icc_transform_set* set) noexcept
{
    if (separation_kind == cval_kind_rgb) {
        return cval_to_rgb_int(v, rgb, set);
    }
    Color_value preview;
    // The percent is already a whole number here, so the grey preview moves in steps of one
    // percent.
    if (separation_kind == cval_kind_single) {
        std::int32_t percent = 0;
        if (!cval_to_gray_percent(v, &percent, set)) {
            return false;
        }
        cval_set_single(&preview, static_cast<float>(percent));
    } else {
        cval_set_cmyk(&preview, v->channels);
    }
    return cval_to_rgb_int(&preview, rgb, set);
}

// Looks at the two heads only; alternates are not visited. Kinds must match first, because the
// kind decides which fields hold the colour.
bool cval_equal_8bit(const Color_value* a, const Color_value* b) noexcept
{
    const std::uint32_t kind = cval_kind(a);
    if (kind != cval_kind(b)) {
        return false;
    }
    // Rounding before comparing makes 49.6 and 50.4 equal, both 50, while 50.4 and 50.6 differ.
    const auto rounded_equal = [](std::span<const float> x, std::span<const float> y) {
        return std::equal(x.begin(), x.end(), y.begin(),
                          [](float p, float q) { return round_half_away(p) == round_half_away(q); });
    };
    switch (kind) {
    case cval_kind_spot:
        // The definition takes no part here; cval_definition_differs is the test for that.
        return a->name == b->name && round_half_away(a->tint) == round_half_away(b->tint);
    case cval_kind_cmyk:
    case cval_kind_single:
        return rounded_equal(a->channels, b->channels);
    case cval_kind_registration:
        return round_half_away(a->tint) == round_half_away(b->tint);
    case cval_kind_rgb:
        return rounded_equal(cval_triple(a), cval_triple(b));
    case cval_kind_lab:
    case cval_kind_hsb: {
        // The percent-to-byte rule on the three components (the fourth word is not compared).
        const auto bytes = [](const Color_value* v) {
            const Cval_four four{v->definition[0], v->definition[1], v->definition[2], 0.0F};
            std::array<std::uint8_t, 4> out{};
            cval_percent_to_bytes(four, out);
            return out;
        };
        return bytes(a) == bytes(b);
    }
    default:
        return false;
    }
}

bool cval_definition_differs(const Color_value* a, const Color_value* b) noexcept
{
    if (!cval_equal(a, b) || a->next != nullptr || cval_kind(a) != cval_kind_spot) {
        return false;
    }
    // Comparing at full tint sets the definitions side by side: a channel of 40 at tint 50 counts
    // as 80. Differences that vanish in rounding do not count.
    Cval_four fa{};
    Cval_four fb{};
    cval_get_full_cmyk(a, fa);
    cval_get_full_cmyk(b, fb);
    return !std::equal(fa.begin(), fa.end(), fb.begin(),
                       [](float p, float q) { return round_half_away(p) == round_half_away(q); });
}

bool cval_has_other_spot(const Color_value* v) noexcept
{
    // An empty chain gives false, and the walk ends at the first spot that qualifies.
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        if (cval_kind(part) == cval_kind_spot && cval_name(part) != "None") {
            return true;
        }
    }
    return false;
}

bool cval_has_no_process_spot(const Color_value* v) noexcept
{
    // One process-ink name anywhere in the chain decides the answer; an empty chain gives true.
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        if (is_spot_named_process_ink(part)) {
            return false;
        }
    }
    return true;
}

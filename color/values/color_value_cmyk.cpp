// The CMYK channels of a colour value computed from its own space, and the tint rules.
#include <algorithm>
#include <array>

#include "color/icc/pixel_encoding.h"
#include "color/icc/transform_set.h"
#include "color/values/color_value.h"
#include "color/values/color_value_internal.h"

namespace {

// Absolute colorimetric: a spot's definition is a measured colour.

enum class Source { cmyk, lab, hsb, rgb, none };

// Picks the space the channels have to be computed from. A spot answers by the space of its
// definition rather than by its kind; single-ink and registration values give none.
Source source_space(const Color_value* v) noexcept
{
    switch (cval_kind(v)) {
    case cval_kind_cmyk:
        return Source::cmyk;
    case cval_kind_lab:
        return Source::lab;
    case cval_kind_hsb:
        return Source::hsb;
    case cval_kind_rgb:
        return Source::rgb;
    case cval_kind_spot:
        switch (cval_get_space(v)) {
        case cval_space_cmyk:
        case cval_space_cmyk_channels:
            return Source::cmyk;
        case cval_space_lab:
            return Source::lab;
        case cval_space_rgb:
            return Source::rgb;
        default:
            return Source::none;
        }
    default:
        return Source::none;
    }
}

// Channels are held in the order Y, M, C, K: index 0 is yellow and index 3 is black.
Cval_four from_record(const Ymck_record& r) noexcept
{
    return {r.y, r.m, r.c, r.k};
}

// The set's transform runs only after its build answers with bit 0 set. Without a set, or when
// either step fails, the built-in path goes from Lab through RGB to CMYK.
bool lab_to_channels(std::span<const float, 3> lab, Icc_transform_set* set, Cval_four& ymck) noexcept
{
    Ymck_record record;
    if (set != nullptr && (set->build_lab_to_cmyk(cval_detail::intent_absolute) & 1U) != 0 &&
        set->lab_to_cmyk(lab, record)) {
        ymck = from_record(record);
        return true;
    }
    std::array<float, 3> rgb{};
    return cval_detail::builtin_lab_to_rgb(lab, rgb) && cval_detail::builtin_rgb_to_cmyk(rgb, ymck);
}

bool rgb_to_channels(std::span<const std::int32_t, 3> rgb, Icc_transform_set* set, Cval_four& ymck) noexcept
{
    std::array<std::int32_t, 4> bytes{};
    const bool through_set = set != nullptr && (set->build_rgb_to_cmyk() & 1U) != 0 && set->rgb_to_cmyk(rgb, bytes);
    if (!through_set && !cval_detail::builtin_rgb_to_cmyk8(rgb, bytes)) {
        return false;
    }
    // Bytes become percent: 51 gives 20 and 255 gives 100.
    std::transform(bytes.begin(), bytes.end(), ymck.begin(),
                   [](std::int32_t b) { return static_cast<float>(b) / 2.55F; });
    return true;
}

}  // namespace

bool cval_update_cmyk(Color_value* v, Icc_transform_set* set) noexcept
{
    const Source source = source_space(v);
    if (source == Source::cmyk) {
        // A CMYK source returns early, with neither its channels nor its flags touched.
        return true;
    }
    bool converted = false;
    Cval_four ymck{};
    if (source == Source::lab) {
        converted = lab_to_channels(cval_triple(v), set, ymck);
    } else if (source == Source::hsb || source == Source::rgb) {
        std::array<std::int32_t, 3> rgb{};
        if (source == Source::hsb) {
            cval_detail::hsb_degrees_to_rgb(cval_triple(v), rgb);
        } else {
            cval_round_triple(cval_triple(v), rgb);
        }
        converted = rgb_to_channels(rgb, set, ymck);
    }
    if (!converted) {
        // Without a conversion the old channels stay, only clamped, and the valid flag is not set
        // here.
        cval_clamp_percent(v->channels);
        // Single-ink and registration values hold their channels already: nothing needed converting.
        const std::uint32_t kind = cval_kind(v);
        return source == Source::none && (kind == cval_kind_single || kind == cval_kind_registration);
    }
    // Channels are stored with the tint applied: at tint 50 a converted 80 becomes 40. Tint 0
    // skips the scaling, so the channels stay at full strength.
    if (v->tint != 0.0F) {
        cval_scale4(ymck, v->tint / 100.0F);
    }
    v->channels = ymck;
    v->flags |= cval_flag_valid;
    return true;
}

void cval_get_full_cmyk(const Color_value* v, Cval_four& ymck) noexcept
{
    if (cval_get_space(v) == cval_space_cmyk) {
        ymck = v->definition;
        return;
    }
    Cval_four channels = v->channels;
    // The value is const, so its channels are computed in a copy. The conversion's answer is
    // ignored; after a failure the copy's clamped channels are used.
    if (!cval_is_valid(v)) {
        Color_value part;
        cval_assign(&part, v);
        static_cast<void>(cval_update_cmyk(&part, icc_default_transform_set()));
        channels = part.channels;
    }
    // Undoes the scaling of cval_update_cmyk: 40 at tint 50 gives 80 again. The test also avoids
    // dividing by 0.
    if (v->tint != 0.0F) {
        const float fraction = v->tint / 100.0F;
        std::transform(channels.begin(), channels.end(), channels.begin(),
                       [fraction](float c) { return c / fraction; });
    }
    ymck = channels;
}

void cval_set_tint(Color_value* v, float tint) noexcept
{
    // The full channels must be taken before the new tint is stored, because cval_get_full_cmyk
    // may divide by the old one: 40 at tint 50 is 80 in full, and tint 25 then stores 20.
    Cval_four full{};
    cval_get_full_cmyk(v, full);
    cval_scale4(full, tint / 100.0F);
    v->channels = full;
    v->tint = tint;
}

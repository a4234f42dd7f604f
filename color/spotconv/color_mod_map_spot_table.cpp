// The spot-table stage of the colour mapping: a spot part is read from its spot lookup table (Spot_lut)
// at full tone or at its own tint, optionally calibrated, and becomes either a named spot with the
// table's CMYK as its definition or process CMYK with its special inks as alternates.
#include "color/spotconv/color_mod_map_internal.h"

#include <algorithm>
#include <cmath>

#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotlib/spot_tint.h"

namespace {

// Percent <-> the 16-bit index and sample of a lookup table or gradation (65535 / 100).
constexpr float sixteen_bit_per_percent = 655.35F;
constexpr float full_16 = 65535.0F;
constexpr std::int32_t process_ink_count = 4;

// Pixel order C, M, Y, K <-> record order Y, M, C, K: channels 0 and 2 change places.
constexpr std::array<int, 4> pixel_of_record{2, 1, 0, 3};

std::size_t index_of_tint(float tint) noexcept
{
    if (!(tint > 0.0F)) {  // NaN too
        return 0;
    }
    const float clamped = std::min(tint, cmod_full_tone);
    return static_cast<std::size_t>(clamped * sixteen_bit_per_percent + 0.5F);
}

std::uint16_t to_16(float fraction) noexcept
{
    const float v = fraction * full_16 + 0.5F;
    if (!(v > 0.0F)) {
        return 0;
    }
    return v >= full_16 ? std::uint16_t{65535} : static_cast<std::uint16_t>(v);
}

Cval_four record_of_pixel(const std::array<float, 4>& cmyk) noexcept
{
    Cval_four ymck{};
    for (std::size_t i = 0; i < ymck.size(); ++i) {
        ymck[i] = cmyk[static_cast<std::size_t>(pixel_of_record[i])];
    }
    return ymck;
}

// A colorant the stage lays down as a special ink: a named spot other than "None" and "All".
bool is_special_ink(const Color_value* colorant) noexcept
{
    return cval_kind(colorant) == cval_kind_spot && !cval_is_none(colorant) && !cval_is_registration(colorant);
}

// The special-ink colorant behind the reading's extra value i with its full-tone CMYK, or null when
// that value was not read or its colorant is no special ink.
const Color_value* special_ink_at(const Cmod_spot_reading& reading, std::size_t i, Cval_four* definition)
{
    const Color_value* colorant = reading.colorants.item(static_cast<std::int32_t>(i) + process_ink_count);
    if (!reading.has_plane[i] || !is_special_ink(colorant)) {
        return nullptr;
    }
    cval_get_full_cmyk(colorant, *definition);
    return colorant;
}

}  // namespace

int cmod_plane_of_channel_kind(int kind) noexcept
{
    switch (kind) {
    case slib_cmyk_or:
        return spot_lut_orange;
    case slib_cmyk_gr:
        return spot_lut_green;
    case slib_cmyk_wt:
        return spot_lut_white;
    case slib_cmyk_si:
        return spot_lut_silver;
    case slib_cmyk_violet:
        return spot_lut_violet;
    case slib_cmyk_8th:
        return spot_lut_8th;
    default:
        return -1;
    }
}

void cmod_read_spot_lut(const Spot_lut& lut, CSpotcolorGradFileBase* library, std::int32_t ink_bits, float tint,
                        float scale, Cmod_spot_reading* out)
{
    const std::size_t at = index_of_tint(tint);
    const float factor = scale / sixteen_bit_per_percent;
    for (std::int32_t i = 0; i < process_ink_count; ++i) {
        out->cmyk[static_cast<std::size_t>(i)] = static_cast<float>(lut.planes[i][at]) * factor;
    }
    out->colorants.entries.remove_all();
    out->extra.clear();
    out->has_plane.clear();
    if (library == nullptr) {
        return;
    }
    const bool white = (ink_bits & slib_ink_white) != 0;
    const bool silver = (ink_bits & slib_ink_silver) != 0;
    const std::uint32_t flags = (white ? slib_colorants_white : 0U) | (silver ? slib_colorants_silver : 0U);
    std::int32_t count = 0;
    library->GetColorants(flags, &count, nullptr, nullptr, &out->colorants);
    // White and Silver come after the library's own colorants.
    const std::int32_t first_extra = count;
    for (std::int32_t i = process_ink_count; i < out->colorants.count(); ++i) {
        int plane = -1;
        if (out->colorants.is_named_spot(i, false, false)) {
            plane = cmod_plane_of_channel_kind(library->ChannelKindOf(out->colorants, i, first_extra, white, silver));
        }
        out->has_plane.push_back(plane >= 0);
        out->extra.push_back(plane >= 0 ? static_cast<float>(lut.planes[plane][at]) * factor : 0.0F);
    }
}

void cmod_calibrate_spot_reading(Pixel_action* calibration, Cmod_spot_reading* reading)
{
    std::array<std::uint16_t, pixel_max_channels> pixel{};
    std::size_t n = 0;
    for (const float v : reading->cmyk) {
        pixel[n++] = to_16(v * 0.01F);
    }
    for (std::size_t i = 0; i < reading->extra.size() && n < pixel.size(); ++i) {
        pixel[n++] = to_16(reading->extra[i] * 0.01F);
    }
    calibration->convert16(pixel.data(), pixel.data());
    n = 0;
    for (float& v : reading->cmyk) {
        v = static_cast<float>(pixel[n++]) / sixteen_bit_per_percent;
    }
    for (std::size_t i = 0; i < reading->extra.size() && n < pixel.size(); ++i) {
        reading->extra[i] = static_cast<float>(pixel[n++]) / sixteen_bit_per_percent;
    }
}

void cmod_apply_spot_lut(Color_mod_rules* rules, const Cmod_spot_reading& reading, std::int32_t mode,
                         std::string_view name, float tint, Color_value* part)
{
    if (mode == cmod_grad_cmyk) {
        cval_free_alternates(part);
        cval_set_cmyk(part, record_of_pixel(reading.cmyk));
        for (std::size_t i = 0; i < reading.extra.size(); ++i) {
            Cval_four definition{};
            const Color_value* colorant = special_ink_at(reading, i, &definition);
            if (colorant == nullptr) {
                continue;
            }
            Color_value ink;
            cval_set_named_cmyk(&ink, cval_name(colorant), reading.extra[i], definition);
            cval_set_derived(&ink, true);
            static_cast<void>(cval_add_alternate(part, &ink, true));
        }
        return;
    }

    // Each special ink's full-tone CMYK at its read value is laid over the read CMYK (16-bit, pixel order).
    std::array<std::uint16_t, pixel_max_channels> merged{};
    for (std::size_t c = 0; c < reading.cmyk.size(); ++c) {
        merged[c] = to_16(reading.cmyk[c] * 0.01F);
    }
    for (std::size_t i = 0; i < reading.extra.size(); ++i) {
        Cval_four definition{};
        if (special_ink_at(reading, i, &definition) == nullptr) {
            continue;
        }
        std::array<std::uint16_t, pixel_max_channels> ink{};
        for (std::size_t c = 0; c < reading.cmyk.size(); ++c) {
            ink[c] = to_16(definition[static_cast<std::size_t>(pixel_of_record[c])] * 0.01F * reading.extra[i] * 0.01F);
        }
        rules->cmyk_merge_action.convert16(ink.data(), merged.data());
    }
    std::array<float, 4> cmyk{};
    for (std::size_t c = 0; c < cmyk.size(); ++c) {
        cmyk[c] = static_cast<float>(merged[c]) / sixteen_bit_per_percent;
    }
    cval_free_alternates(part);
    cval_set_named_cmyk(part, name, tint, record_of_pixel(cmyk));
}

std::int32_t cmod_convert_spot_part(Color_mod_rules* rules, std::uint32_t flags, Color_value* part)
{
    // Kept apart from the part, which the conversion rewrites.
    const std::string name(cval_name(part));
    const float tint = part->tint;
    const std::int32_t mode = rules->grad_mode;
    // Without flags bit 5 the CMYK gradation mode converts as the dot-gain mode.
    const std::int32_t applied =
        mode == cmod_grad_cmyk && (flags & cmod_map_grad_cmyk) == 0 ? cmod_grad_dot_gain : mode;

    std::int32_t ink_bits = 0;
    const Spot_lut* lut = spot_lut_cache_instance().get(name.c_str(), &ink_bits);
    if (lut == nullptr) {
        if (applied == cmod_grad_dot_gain) {
            const Cval_four definition = part->definition;
            cval_free_alternates(part);
            cval_set_named_in_space(part, name, cmod_spot_gradation(name.c_str(), tint), cval_get_space(part),
                                    definition);
            return cmod_spot_outcome_no_lut;
        }
        if (applied == cmod_grad_cmyk) {
            const Cval_four channels = part->channels;
            cval_free_alternates(part);
            cval_set_cmyk(part, channels);
            return cmod_spot_outcome_no_lut;
        }
        return cmod_spot_outcome_none;
    }

    // A gradation of 0 at full tone would divide by zero: the table is then read unscaled.
    const float full = cmod_spot_gradation(name.c_str(), cmod_full_tone);
    const float full_scale = full > 0.0F ? cmod_full_tone / full : 1.0F;
    Cmod_spot_reading reading;
    float target_tint = tint;
    switch (mode) {
    case cmod_grad_none:
        cmod_read_spot_lut(*lut, rules->library.get(), ink_bits, cmod_full_tone, full_scale, &reading);
        break;
    case cmod_grad_dot_gain:
        cmod_read_spot_lut(*lut, rules->library.get(), ink_bits, cmod_full_tone, full_scale, &reading);
        target_tint = cmod_spot_gradation(name.c_str(), tint);
        break;
    case cmod_grad_cmyk:
        cmod_read_spot_lut(*lut, rules->library.get(), ink_bits, tint, 1.0F, &reading);
        break;
    default:
        break;  // nothing read: the values stay zero
    }
    if (Pixel_action* calibration = cmod_get_calibration_action(*rules)) {
        cmod_calibrate_spot_reading(calibration, &reading);
    }
    cmod_apply_spot_lut(rules, reading, applied, name, target_tint, part);
    return cmod_spot_outcome_lut;
}

float cmod_spot_gradation(const char* name, float tint)
{
    const float* gradation = spot_cache_get_gradation(name);
    if (gradation == nullptr) {
        return tint;
    }
    return gradation[index_of_tint(tint)] * cmod_full_tone;
}

bool cmod_spot_has_lut(const char* name)
{
    return spot_lut_cache_instance().get(name) != nullptr;
}

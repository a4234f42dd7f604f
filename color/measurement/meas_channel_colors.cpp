// Channel names, channel colours and the colorant list of a measured chart: what the spot-colour
// library takes from a measurement file to describe the inks the chart was printed with.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "color/convdata/colorant_list.h"
#include "color/colorimetry/cie_convert.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/spectral_colorimetry.h"
#include "color/colorimetry/delta_e.h"
#include "color/values/color_value.h"
#include "color/values/static_colors.h"

namespace {

// The default colours the named special inks are matched against: the entries after the process
// inks of the default colour table.
constexpr std::size_t first_special_ink = 4;
// The solid search tries these tints of the channel, from the full one down.
constexpr std::int32_t solid_search_top = 100;
constexpr float unmatched_distance = 1000000.0F;
// The CMYK of a named channel whose colour cannot be found: a warm red, C, M, Y, K.
constexpr std::array<float, 4> fallback_cmyk{0.0F, 80.0F, 40.0F, 0.0F};
// The ink spectra are judged under D50 (spectral_builtin.h numbering) and the 2-degree observer.
constexpr std::int32_t ink_illuminant = 5;
constexpr std::int32_t ink_observer = 2;

std::string_view name_view(const String_desc& text) noexcept
{
    return {text.text_n(), dsc_length_n(&text)};
}

// The Lab of the record of the first patch that is channel t alone, at 100 or, failing that, the
// highest whole tint the chart holds.
bool measured_solid_lab(const Meas_file& file, std::int32_t channel, Float3* lab) noexcept
{
    std::array<float, meas_max_channels> device{};
    for (std::int32_t tint = solid_search_top; tint >= 1; --tint) {
        device[static_cast<std::size_t>(channel)] = static_cast<float>(tint);
        const std::int32_t found = file.find_patch(device, 0);
        if (found >= 0) {
            const Meas_value* record = file.values != nullptr ? file.values->record_at(found) : nullptr;
            if (record == nullptr || found >= file.values->count()) {
                return false;
            }
            *lab = record->lab;
            return true;
        }
    }
    return false;
}

// The Lab of channel t's ink spectrum row.
bool ink_spectrum_lab(const Meas_chart& chart, std::int32_t channel, Float3* lab)
{
    Spectral_table row;
    if (row.assign_row(chart.ink_spectra, channel) == 0) {
        return false;
    }
    std::array<Float3, 1> out{};
    if (spec_to_xyz_and_lab(row, ink_illuminant, ink_observer, out, {}) == 0) {
        return false;
    }
    *lab = out[0];
    return true;
}

// The C, M, Y, K of the patch using no channel beyond the fourth whose measured Lab lies nearest
// (dE76, the first of equal distances).
bool nearest_cmyk_patch(const Meas_file& file, const Float3& lab, std::array<float, 4>* cmyk) noexcept
{
    const Meas_chart& chart = *file.chart;
    const std::int32_t pairs = std::min(chart.patch_count(), file.values->count());
    float best = unmatched_distance;
    std::int32_t best_index = -1;
    for (std::int32_t i = 0; i < pairs; ++i) {
        if (!chart.is_cmyk_only(i)) {
            continue;
        }
        const float d = cie_delta_e76(file.values->record_at(i)->lab, lab);
        if (d < best) {
            best = d;
            best_index = i;
        }
    }
    if (best_index < 0) {
        return false;
    }
    const auto& values = chart.patch_at(best_index)->values;
    std::copy_n(values.begin(), 4, cmyk->begin());
    return true;
}

// The CMYK equivalent of a named channel that is no default colour, C, M, Y, K.
std::array<float, 4> channel_cmyk_equivalent(const Meas_file& file, std::int32_t channel)
{
    const Meas_chart& chart = *file.chart;
    const auto& own = chart.channel_cmyk[static_cast<std::size_t>(channel)];
    if (own[0] >= 0.0F) {
        return own;
    }
    if (channel < 4) {
        std::array<float, 4> solid{};
        solid[static_cast<std::size_t>(channel)] = 100.0F;
        return solid;
    }
    Float3 lab{};
    const bool found = channel < chart.ink_spectra.rows() ? ink_spectrum_lab(chart, channel, &lab)
                                                          : measured_solid_lab(file, channel, &lab);
    std::array<float, 4> cmyk{};
    if (found && nearest_cmyk_patch(file, lab, &cmyk)) {
        return cmyk;
    }
    return fallback_cmyk;
}

}  // namespace

void Meas_file::get_channel_colors(Desc_array_n* names, Float3_array* labs) const
{
    if (chart == nullptr) {
        return;
    }
    for (std::int32_t t = 0; t < chart->channel_count(); ++t) {
        if (labs != nullptr) {
            const auto& cmyk = chart->channel_cmyk[static_cast<std::size_t>(t)];
            Float3 lab{0.0F, 0.0F, 0.0F};
            if (cmyk[0] >= 0.0F) {
                cie_cmyk_to_lab_model(cmyk[0], cmyk[1], cmyk[2], cmyk[3], &lab);
            } else if (!measured_solid_lab(*this, t, &lab)) {
                lab = {0.0F, 0.0F, 0.0F};
            }
            labs->add(lab);
        }
        if (names != nullptr) {
            String_desc name(dsc_type_n);
            dsc_assign_n(&name, &chart->channel_names[static_cast<std::size_t>(t)]);
            if (dsc_length_n(&name) == 0) {
                static_cast<void>(meas_default_channel_name(t, &name));
            }
            if (dsc_length_n(&name) > 0) {
                names->add(name);
            }
        }
    }
}

void Meas_file::build_colorant_list(Colorant_list* list) const
{
    if (list == nullptr || chart == nullptr || values == nullptr || chart->channel_count() == 0) {
        return;
    }
    const auto defaults = cval_special_colors();
    for (std::int32_t t = 0; t < chart->channel_count(); ++t) {
        const std::string_view name = name_view(chart->channel_names[static_cast<std::size_t>(t)]);
        if (name.empty()) {
            if (static_cast<std::size_t>(t) < defaults.size()) {
                static_cast<void>(list->add(&defaults[static_cast<std::size_t>(t)]));
            }
            continue;
        }
        // The special inks are known by their exact spelling only.
        const auto special = std::find_if(defaults.begin() + first_special_ink, defaults.end(),
                                          [&](const Color_value& v) { return cval_name(&v) == name; });
        if (special != defaults.end()) {
            static_cast<void>(list->add(&*special));
            continue;
        }
        const std::array<float, 4> cmyk = channel_cmyk_equivalent(*this, t);
        Color_value colour;
        cval_set_named_cmyk(&colour, name, 100.0F, {cmyk[2], cmyk[1], cmyk[0], cmyk[3]});
        static_cast<void>(list->add(&colour));
    }
}

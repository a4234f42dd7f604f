/*
 * Turns reflectance-like spectra into XYZ and CIELAB, and gives white points either by computation
 * or from a fixed table. The computed paths fill a local Conditions object: load() must succeed
 * first, then normalisable() must hold, and only then may white() or the stored sums be used as
 * divisors. The white sums and the row sums are taken on one sampling, so the lighting level
 * cancels out. The table lookup and the choice of default conditions for CxF work separately from
 * this path.
 */
#include "color/measurement/spectral_colorimetry.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "color/measurement/spectral_builtin.h"
#include "rtl/system/settings_store.h"

namespace {

// The built-in illuminant and an observer's three channels brought to one sampling, with the sums
// S_k of the perfect white: the mean of the illuminant times channel k.
struct Conditions {
    Spectral_table illuminant;
    std::array<Spectral_table, 3> channels;
    std::array<float, 3> white_sums{};

    // False when storage runs out: with the built-in records and a sampling of no negative count,
    // nothing else fails here.
    bool load(std::int32_t illuminant_number, std::int32_t observer, std::int32_t samples, float first, float step)
    {
        if (illuminant.init_builtin(spec_builtin_illuminant_record(illuminant_number)) == 0 ||
            illuminant.resample(samples, first, step) == 0) {
            return false;
        }
        // One scratch table serves all three channels. It is refilled from the illuminant on each
        // pass because multiply_row changes it in place; without the refill, y-bar would be
        // weighted by x-bar as well.
        Spectral_table product;
        for (std::size_t k = 0; k < channels.size(); ++k) {
            Spectral_table& channel = channels[k];
            if (channel.init_builtin(spec_builtin_observer_record(observer, static_cast<std::int32_t>(k))) == 0 ||
                channel.resample(samples, first, step) == 0 || product.assign_row(illuminant, 0) == 0) {
                return false;
            }
            product.multiply_row(channel, 0, 0);
            white_sums[k] = product.row_mean(0);
        }
        return true;
    }

    // A Y sum of 0 (a sampling wholly outside the observer's range) or one that is not a number
    // leaves nothing to normalise by.
    bool normalisable() const noexcept { return std::isfinite(white_sums[1]) && white_sums[1] != 0.0F; }

    Float3 white() const noexcept
    {
        // Dividing by the Y sum removes the illuminant's scale: sums of 48, 50 and 41 give 96, 100
        // and 82, and doubling all three changes nothing. Y is written as a constant, so it is
        // free of rounding. Needs normalisable() to hold.
        return Float3{100.0F * white_sums[0] / white_sums[1], 100.0F, 100.0F * white_sums[2] / white_sums[1]};
    }
};

}  // namespace

int spec_white_point(std::int32_t illuminant, std::int32_t observer, Float3* out)
{
    // The record sets the sampling, so the observer is fitted to the illuminant: for U30 that is
    // 43 samples, 360 to 780 nm in steps of 10 nm, instead of the observer's own 99.
    const Spectral_builtin& record = spec_builtin_illuminant_record(illuminant);
    Conditions conditions;
    if (!conditions.load(illuminant, observer, record.samples, record.first, record.step) ||
        !conditions.normalisable()) {
        return 0;
    }
    *out = conditions.white();
    return 1;
}

// The status is dropped and the returned pointer is the same either way, so a caller that must
// cope with failure should preset the target.
Float3* spec_default_white_point(Float3* out)
{
    (void)spec_white_point(spec_default_illuminant, spec_default_observer, out);
    return out;
}

// Does no spectral computation, so it can differ from spec_white_point. D55, D75 and D93 have
// their own whites here, while the built-in spectra for those numbers are D50's.
void spec_white_point_by_index(Float3* out, std::int32_t illuminant) noexcept
{
    switch (illuminant) {
    case spec_illuminant_a:
        *out = Float3{109.85F, 100.0F, 35.58F};
        break;
    case spec_illuminant_c:
        *out = Float3{98.07F, 100.0F, 118.23F};
        break;
    case spec_illuminant_d55:
        *out = Float3{95.6F, 100.0F, 92.14F};
        break;
    case spec_illuminant_d65:
        *out = Float3{95.04F, 100.0F, 108.89F};
        break;
    case spec_illuminant_d75:
        *out = Float3{94.96F, 100.0F, 122.61F};
        break;
    case spec_illuminant_d93:
        *out = Float3{95.28F, 100.0F, 141.41F};
        break;
    case spec_illuminant_e:
        *out = Float3{100.0F, 100.0F, 100.0F};
        break;
    case spec_illuminant_f2:
        *out = Float3{99.1869F, 100.0F, 67.3944F};
        break;
    case spec_illuminant_f7:
        *out = Float3{95.0392F, 100.0F, 108.746F};
        break;
    case spec_illuminant_f11:
        *out = Float3{100.963F, 100.0F, 64.3522F};
        break;
    default:
        *out = cie_white_d50;
        break;
    }
}

int spec_to_xyz_and_lab(const Spectral_table& spectra, std::int32_t illuminant, std::int32_t observer,
                        std::span<Float3> lab, std::span<Float3> xyz, Float3* white, Spec_color_records* records)
{
    // Comparing with 1 folds both the storage error and the plain 0 into 0.
    return spec_to_xyz_and_lab_status(spectra, illuminant, observer, lab, xyz, white, records) == 1 ? 1 : 0;
}

Cond_value spec_to_xyz_and_lab_status(const Spectral_table& spectra, std::int32_t illuminant, std::int32_t observer,
                                      std::span<Float3> lab, std::span<Float3> xyz, Float3* white,
                                      Spec_color_records* records)
{
    const auto rows = static_cast<std::size_t>(spectra.rows());
    // Checked before any work, so a short span leaves every output untouched. An empty span means
    // the output is not wanted; a longer one keeps its tail as it was.
    if ((!lab.empty() && lab.size() < rows) || (!xyz.empty() && xyz.size() < rows)) {
        return 0;
    }
    Conditions conditions;
    if (!conditions.load(illuminant, observer, spectra.samples(), spectra.first(), spectra.step())) {
        return zazo_vmgeterr;
    }
    if (!conditions.normalisable()) {
        return 0;
    }
    const Float3 white_point = conditions.white();
    const std::int32_t samples = spectra.samples();
    const float s1 = conditions.white_sums[1];
    const float* const lit = conditions.illuminant.row_data(0);
    std::array<const float*, 3> channel{};
    for (std::size_t k = 0; k < channel.size(); ++k) {
        channel[k] = conditions.channels[k].row_data(0);
    }
    // With no rows the loop is skipped, yet the white is still stored and the answer is 1.
    for (std::int32_t r = 0; r < spectra.rows(); ++r) {
        const float* const values = spectra.row_data(r);
        std::array<float, 3> sums{};
        for (std::int32_t j = 0; j < samples; ++j) {
            const float reflected = values[j] * lit[j];
            for (std::size_t k = 0; k < sums.size(); ++k) {
                sums[k] += reflected * channel[k][j];
            }
        }
        const auto n = static_cast<float>(samples);
        // The sums are divided by the sample count because white_sums holds means. With two
        // samples, light 100 and 100, y-bar 0.5 and 1 and a value of 0.5 throughout, the sum is
        // 75, its mean 37.5 and the white's mean 75, so Y = 50.
        const Float3 colour{100.0F * (sums[0] / n) / s1, 100.0F * (sums[1] / n) / s1, 100.0F * (sums[2] / n) / s1};
        const auto at = static_cast<std::size_t>(r);
        if (!xyz.empty()) {
            xyz[at] = colour;
        }
        // Lab is computed only when the span or the records need it; records get both colours even
        // if both spans are empty.
        if (!lab.empty() || records != nullptr) {
            Float3 colour_lab;
            cie_xyz_to_lab(colour, &colour_lab, white_point);
            if (!lab.empty()) {
                lab[at] = colour_lab;
            }
            if (records != nullptr) {
                records->put(r, colour, colour_lab);
            }
        }
    }
    if (white != nullptr) {
        *white = white_point;
    }
    return 1;
}

// The result tells which pair was chosen, not success or failure; both outputs are set either way.
int spec_default_cxf_conditions(std::int32_t* illuminant, std::int32_t* observer)
{
    String_desc subkey(dsc_type_w);
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&subkey, u"Test");
    dsc_view_cstr_w(&name, u"CxfDefaultU30Deg10");
    if (reg_get_dword(&subkey, &name, 0) != 0) {
        *illuminant = spec_illuminant_u30;
        *observer = spec_observer_10deg;
        return 1;
    }
    *illuminant = spec_default_illuminant;
    *observer = spec_default_observer;
    return 0;
}

// The clean-up of spectra read from measurement files: writers give reflectance as a fraction, in
// percent or scaled by another power of ten, and instruments report small negative readings.
#include <algorithm>

#include "color/measurement/meas_file.h"

namespace {

// A largest sample above this is not a fraction; up to percent_ceiling it is percent.
constexpr float fraction_ceiling = 10.0F;
constexpr float percent_ceiling = 200.0F;
constexpr float first_guessed_divisor = 1000.0F;
// Negative samples from here on are reported as a failure; smaller ones are noise and are cleared.
constexpr float negative_noise = -0.005F;

}  // namespace

Cond_value Meas_file::normalize_spectra(Spectral_report report)
{
    if (spectra.rows() == 0) {
        return prlm_spectral_not_found;
    }
    // The rows that belong to entries: the value records (a spectral file need not give device
    // values, so its chart may hold no patches), else the chart's patches. Rows past them are left.
    const std::int32_t entries = values != nullptr ? values->count() : chart != nullptr ? chart->patch_count() : 0;
    const std::int32_t rows = std::min(entries, spectra.rows());
    const std::int32_t samples = spectra.samples();
    float largest = 0.0F;
    for (std::int32_t r = 0; r < rows; ++r) {
        const float* row = spectra.row_data(r);
        for (std::int32_t s = 0; s < samples; ++s) {
            largest = std::max(largest, row[s]);
        }
    }
    Cond_value status = 1;
    if (largest > fraction_ceiling) {
        float divisor = 100.0F;
        if (largest > percent_ceiling) {
            divisor = first_guessed_divisor;
            while (largest > 2.0F * divisor) {
                divisor *= 10.0F;
            }
            status = prlm_spectral_guess_range;
        }
        for (std::int32_t r = 0; r < rows; ++r) {
            float* row = spectra.row_data(r);
            for (std::int32_t s = 0; s < samples; ++s) {
                row[s] /= divisor;
            }
        }
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        float* row = spectra.row_data(r);
        for (std::int32_t s = 0; s < samples; ++s) {
            if (row[s] >= 0.0F) {
                continue;
            }
            if (report != nullptr) {
                report(prlm_spectral_negative, &value_file_name, r, spectra.wavelength(s), row[s]);
            }
            if (row[s] <= negative_noise) {
                status = prlm_spectral_negative;
            }
            row[s] = 0.0F;
        }
    }
    const Cond_value colorimetry = compute_colorimetry(0, 0);
    // Values not computed for want of storage are no warning about the spectra: the caller must learn it.
    if (colorimetry == zazo_vmgeterr) {
        return colorimetry;
    }
    return cond_ok(status) ? colorimetry : status;
}

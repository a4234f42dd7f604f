// Spectra of colour objects as spectral tables: the check that their wavelengths make sense, and the
// resampling of long spectra onto the samples the import hands on.
#include "color/cxf/cxf_queries.h"

#include <cmath>
#include <cstdint>

#include "color/measurement/spectral_table.h"

namespace {

// How far past the visible core a spectrum may stop short and still count as reaching it, nm: a
// sampling computed in floats lands a little beside the wavelength it means.
constexpr float visible_core_slack_nm = 0.01F;

// The step factor and sample count that resample `count` samples (more than cxf_spectrum_capacity)
// onto at most cxf_spectrum_capacity over the whole range: the smallest factor that fits, or one
// up to twice that which divides the range exactly, so that the last sample is the last wavelength
// (400 intervals of 1 nm: every 5th sample, 81 in all). Every sample kept is then a measured one.
// Without such a divisor (a prime number of intervals) the last sample falls short of the end by
// less than the new step, rather than past it, where the values would be invented.
struct Resampling {
    std::int32_t factor = 1;
    std::int32_t samples = 0;
};

Resampling spectrum_resampling(std::int32_t count) noexcept
{
    const std::int32_t intervals = count - 1;
    const std::int32_t most_intervals = cxf_spectrum_capacity - 1;
    const std::int32_t smallest = (intervals + most_intervals - 1) / most_intervals;
    for (std::int32_t factor = smallest; factor < 2 * smallest; ++factor) {
        if (intervals % factor == 0) {
            return {factor, intervals / factor + 1};
        }
    }
    return {smallest, intervals / smallest + 1};
}

}  // namespace

bool cxf_sampling_usable(std::int32_t count, float first, float step) noexcept
{
    if (count < 1 || !std::isfinite(first) || !std::isfinite(step) || !(step > 0.0F) || step > cxf_increment_max_nm) {
        return false;
    }
    const double low = first;
    const double high = static_cast<double>(first) + static_cast<double>(count - 1) * static_cast<double>(step);
    return low >= cxf_wavelength_min_nm && high <= cxf_wavelength_max_nm &&
           low <= cxf_visible_core_first_nm + visible_core_slack_nm &&
           high >= cxf_visible_core_last_nm - visible_core_slack_nm;
}

int cxf_spectrum_to_table(const Cxf_spectrum& spectrum, float first, float step, Spectral_table* table)
{
    const std::int32_t count = spectrum.values.size();
    Spectral_table local;
    if (local.init(count, first, step, 1) == 0) {
        return 0;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        local.set_value(0, k, spectrum.values[k]);
    }
    if (count > cxf_spectrum_capacity) {
        const Resampling resampling = spectrum_resampling(count);
        if (local.resample(resampling.samples, first, step * static_cast<float>(resampling.factor)) == 0) {
            return 0;
        }
    }
    return table->assign(local);
}

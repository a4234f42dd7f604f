// Placing the measurements of a strip into a chart's patches, and putting a measured chart into the
// order of another.
#include "color/measurement/meas_file.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "color/colorimetry/cie_convert.h"
#include "color/measurement/meas_file_internal.h"
#include "color/colorimetry/delta_e.h"

namespace {

// Whether the strip's Lab values follow the patches forward: the summed colour differences between
// the CMYK model's estimate of each patch and the values taken forward, and taken backward; a tie keeps
// the forward order. Positions outside the chart's patches take no part.
bool measured_forward(const Meas_chart& chart, const Meas_strip& strip, std::int64_t first, std::int64_t step)
{
    float forward_sum = 0.0F;
    float reverse_sum = 0.0F;
    for (std::int32_t i = 0; i < strip.count; ++i) {
        const std::int64_t p = first + i * step;
        if (p < 0 || p >= chart.patch_count()) {
            continue;
        }
        const auto& v = chart.patch_at(static_cast<std::int32_t>(p))->values;
        Float3 expected;
        cie_cmyk_to_lab_model(v[0], v[1], v[2], v[3], &expected);
        forward_sum += cie_delta_e76(expected, strip.labs[static_cast<std::size_t>(i)]);
        reverse_sum += cie_delta_e76(expected, strip.labs[static_cast<std::size_t>(strip.count - 1 - i)]);
    }
    return reverse_sum >= forward_sum;
}

// The strip's spans hold what its count says.
bool strip_complete(const Meas_strip& strip)
{
    const auto n = static_cast<std::size_t>(strip.count);
    const bool labs = strip.labs.empty() || strip.labs.size() >= n;
    const bool aux = strip.aux.empty() || strip.aux.size() >= n;
    const bool spectra = strip.spectra.empty() ||
                         (strip.samples > 0 && strip.spectra.size() / static_cast<std::size_t>(strip.samples) >= n);
    return strip.count >= 0 && labs && aux && spectra;
}

}  // namespace

int Meas_file::store_strip(const Meas_strip& strip, bool* forward)
{
    if (chart == nullptr || chart->patch_count() == 0 || !strip_complete(strip)) {
        return 0;
    }
    const std::int32_t patches = chart->patch_count();
    if (values == nullptr) {
        values = std::make_unique<Meas_value_table>();
    }
    if (values->reserve(patches) == 0) {
        return 0;
    }
    if (spectra.rows() == 0 && !strip.spectra.empty() &&
        spectra.init(strip.samples, strip.first_nm, strip.step_nm, patches) == 0) {
        return 0;
    }
    if (aux_values.size() < static_cast<std::size_t>(patches) &&
        !meas_resize_array(aux_values, static_cast<std::size_t>(patches))) {
        return 0;
    }

    std::int64_t first = strip.start;
    std::int64_t step = chart->row_length;
    if (strip.one_apart || chart->sequential > 0) {
        first = std::int64_t{strip.start} * strip.scale;
    } else if (strip.reverse) {
        first = (std::int64_t{strip.total} - strip.start) * strip.scale - strip.count;
    }
    if (strip.one_apart || strip.reverse) {
        step = 1;
    }

    bool in_order = true;
    if (!strip.labs.empty() && chart->color_type == meas_color_cmyk) {
        in_order = measured_forward(*chart, strip, first, step);
    }
    if (forward != nullptr) {
        *forward = in_order;
    }
    if (strip.labs.empty()) {
        return 1;
    }

    // Only patches the chart has, and the table has room for, take a measurement; storing one twice
    // counts it once.
    const std::int32_t limit = std::min(values->capacity(), patches);
    for (std::int32_t i = 0; i < strip.count; ++i) {
        const std::int32_t o = in_order ? i : strip.count - 1 - i;
        const std::int64_t p = first + i * step;
        if (p < 0 || p >= limit) {
            continue;
        }
        const auto patch = static_cast<std::int32_t>(p);
        values->record_at(patch)->lab = strip.labs[static_cast<std::size_t>(o)];
        values->set_count(std::max(values->count(), patch + 1));
        if (!strip.spectra.empty()) {
            const auto samples = static_cast<std::size_t>(strip.samples);
            for (std::int32_t s = 0; s < strip.samples; ++s) {
                spectra.set_value(patch, s,
                                  strip.spectra[static_cast<std::size_t>(o) * samples + static_cast<std::size_t>(s)]);
            }
        }
        if (!strip.aux.empty()) {
            aux_values[static_cast<std::size_t>(patch)] = strip.aux[static_cast<std::size_t>(o)];
        }
    }
    return 1;
}

int Meas_file::reorder_like(const Meas_chart& other)
{
    if (chart == nullptr || chart->patch_count() != other.patch_count() || values == nullptr || values->count() == 0) {
        return 0;
    }
    // source[j]: the patch of this chart that patch j of the other chart is, found by its first four
    // device values.
    const std::int32_t count = other.patch_count();
    std::vector<std::int32_t> source(static_cast<std::size_t>(count));
    for (std::int32_t j = 0; j < count; ++j) {
        const auto& wanted = other.patch_at(j)->values;
        std::int32_t found = -1;
        for (std::int32_t i = 0; i < count && found < 0; ++i) {
            const auto& mine = chart->patch_at(i)->values;
            if (std::equal(mine.begin(), mine.begin() + 4, wanted.begin())) {
                found = i;
            }
        }
        if (found < 0 || found >= values->capacity()) {
            return 0;
        }
        source[static_cast<std::size_t>(j)] = found;
    }

    Meas_value_table reordered;
    if (reordered.reserve(count) == 0 || values->reserve(count) == 0) {
        return 0;
    }
    for (std::int32_t j = 0; j < count; ++j) {
        reordered.record_at(j)->assign(*values->record_at(source[static_cast<std::size_t>(j)]));
    }
    reordered.set_count(count);
    // The spectra and the per-record arrays belong to the patches too and follow them.
    Spectral_table reordered_spectra;
    const bool move_spectra = spectra.rows() >= count;
    if (move_spectra) {
        if (reordered_spectra.init_like(spectra) == 0) {
            return 0;
        }
        for (std::int32_t j = 0; j < count; ++j) {
            if (reordered_spectra.copy_row_from(j, spectra, source[static_cast<std::size_t>(j)]) == 0) {
                return 0;
            }
        }
    }

    // Both have room for the other's patches by now, so neither copy can fail.
    (void)chart->assign(other);
    (void)values->assign(reordered);
    if (move_spectra) {
        (void)spectra.assign(reordered_spectra);
    }
    auto permute = [&source](auto& array) {
        if (array.size() < source.size()) {
            return;
        }
        auto copy = array;
        for (std::size_t j = 0; j < source.size(); ++j) {
            copy[j] = array[static_cast<std::size_t>(source[j])];
        }
        array = std::move(copy);
    };
    permute(density);
    permute(gray);
    permute(aux_values);
    return 1;
}

// Queries and clean-ups of a measured set as a whole: finding patches by device values or Lab,
// averages, paper white and darkest patch, coverage, blending and merging measured sets, and the check
// that a chart holds every solid and overprint combination.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"
#include "rtl/text/fao_format.h"

namespace {

// The lightest and darkest search start outside the L* range.
constexpr float lightness_floor = -1.0F;
constexpr float lightness_ceiling = 101.0F;

// Patches that have a value record: patch i and record i belong together while both exist.
std::int32_t paired_count(const Meas_file& file) noexcept
{
    // With no chart or no value table there are no pairs, and callers rely on that: they touch the
    // two pointers only for an index below this count.
    if (file.chart == nullptr || file.values == nullptr) {
        return 0;
    }
    return std::min(file.chart->patch_count(), file.values->count());
}

// Compares exactly and only over the channels in use. merge_duplicates needs this to agree with
// the order it sorts by; both treat 0 and -0 as equal.
bool values_equal(const Meas_patch& a, const Meas_patch& b, std::int32_t channels) noexcept
{
    return std::equal(a.values.begin(), a.values.begin() + channels, b.values.begin());
}

// Offsets of 3 and 4 in two channels give 25; the caller takes the root before it compares with
// paper_distance.
float squared_distance(const Meas_patch& a, const Meas_patch& b, std::int32_t channels) noexcept
{
    float sum = 0.0F;
    for (std::int32_t c = 0; c < channels; ++c) {
        const float d = a.values[static_cast<std::size_t>(c)] - b.values[static_cast<std::size_t>(c)];
        sum += d * d;
    }
    return sum;
}

// The mean Lab of the records whose patches lie within Meas_file::paper_distance of `centre`'s patch.
Float3 mean_lab_around(const Meas_file& file, std::int32_t centre, std::int32_t pairs) noexcept
{
    const Meas_chart& chart = *file.chart;
    const std::int32_t channels = chart.channel_count();
    const Meas_patch& reference = *chart.patch_at(centre);
    Float3 sum{0.0F, 0.0F, 0.0F};
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < pairs; ++i) {
        // Nearness is judged by device values, not by Lab, so repeats of a patch are averaged even
        // when their readings differ. A NaN in either patch fails the comparison.
        if (std::sqrt(squared_distance(*chart.patch_at(i), reference, channels)) < Meas_file::paper_distance) {
            const Float3& lab = file.values->record_at(i)->lab;
            sum.x += lab.x;
            sum.y += lab.y;
            sum.z += lab.z;
            ++n;
        }
    }
    // If the centre's own device values hold a NaN, no patch is near it, not even itself, and the
    // division below would be by zero.
    if (n == 0) {
        return {0.0F, 0.0F, 0.0F};
    }
    const auto count = static_cast<float>(n);
    return {sum.x / count, sum.y / count, sum.z / count};
}

// The letters of the channels in the order the combination check takes them; null for a count it
// has none for.
const char16_t* combination_letters(std::int32_t channels) noexcept
{
    // Position k in these letters is bit k of the number in meas_check_combinations. Four channels
    // run Y, M, C, K, whereas six begin with C, M, Y.
    switch (channels) {
    case 3:
        return u"RGB";
    case 4:
        return u"YMCK";
    case 6:
        return u"CMYKOG";
    default:
        return nullptr;
    }
}

}  // namespace

// Returns the first patch at or after `from` with each channel closer than match_tolerance to the
// wanted value, or -1. Passing the last hit plus one continues through repeated patches, and a
// negative `from` starts at 0. Surplus device values are ignored.
std::int32_t Meas_file::find_patch(std::span<const float> device_values, std::int32_t from) const noexcept
{
    if (chart == nullptr) {
        return -1;
    }
    const std::int32_t channels = chart->channel_count();
    if (device_values.size() < static_cast<std::size_t>(channels)) {
        return -1;
    }
    for (std::int32_t i = std::max(from, 0); i < chart->patch_count(); ++i) {
        const Meas_patch& patch = *chart->patch_at(i);
        bool same = true;
        for (std::int32_t c = 0; c < channels && same; ++c) {
            same = std::fabs(patch.values[static_cast<std::size_t>(c)] - device_values[static_cast<std::size_t>(c)]) <
                   match_tolerance;
        }
        if (same) {
            return i;
        }
    }
    return -1;
}

// Searches the value table alone, so it needs no chart, and the index may lie past the last patch
// when the table is longer. Each Lab component is tested on its own, not as a colour distance.
std::int32_t Meas_file::find_lab(const Float3& lab) const noexcept
{
    if (values == nullptr) {
        return -1;
    }
    for (std::int32_t i = 0; i < values->count(); ++i) {
        const Float3& other = values->record_at(i)->lab;
        if (std::fabs(other.x - lab.x) < match_tolerance && std::fabs(other.y - lab.y) < match_tolerance &&
            std::fabs(other.z - lab.z) < match_tolerance) {
            return i;
        }
    }
    return -1;
}

// Takes only exactly equal device values, where find_patch allows a tolerance. Two hits with L* 50
// and 54 average to 52. On prlm_tc_not_suitable `lab` is left untouched; a null `lab` merely asks
// whether such a patch exists.
Cond_value Meas_file::average_lab_of(std::span<const float> device_values, Float3* lab) const noexcept
{
    const std::int32_t pairs = paired_count(*this);
    const std::int32_t channels = pairs > 0 ? chart->channel_count() : 0;
    if (pairs == 0 || device_values.size() < static_cast<std::size_t>(channels)) {
        return prlm_tc_not_suitable;
    }
    Float3 sum{0.0F, 0.0F, 0.0F};
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < pairs; ++i) {
        if (std::equal(device_values.begin(), device_values.begin() + channels, chart->patch_at(i)->values.begin())) {
            const Float3& record = values->record_at(i)->lab;
            sum.x += record.x;
            sum.y += record.y;
            sum.z += record.z;
            ++n;
        }
    }
    if (n == 0) {
        return prlm_tc_not_suitable;
    }
    if (lab != nullptr) {
        const auto count = static_cast<float>(n);
        *lab = {sum.x / count, sum.y / count, sum.z / count};
    }
    return 1;
}

Cond_value Meas_file::average_lab_of_cmyk(const Meas_ymck& ymck, Float3* lab) const noexcept
{
    // Swaps yellow and cyan into the chart's channel order: {10, 20, 30, 40} becomes {30, 20, 10,
    // 40}.
    const std::array<float, 4> cmyk{ymck[2], ymck[1], ymck[0], ymck[3]};
    return average_lab_of(cmyk, lab);
}

// Finds the records of highest and lowest L*, then gives the mean around each one's patch instead
// of the single reading. Without a pair both results are zero; a null output is skipped.
void Meas_file::paper_and_darkest(Float3* paper, Float3* dark) const noexcept
{
    // Patches and records pair only while both exist: a value table longer than the chart (or the
    // reverse) has records without a patch to compare.
    const std::int32_t pairs = paired_count(*this);
    float lightest = lightness_floor;
    float darkest = lightness_ceiling;
    std::int32_t light_index = -1;
    std::int32_t dark_index = -1;
    for (std::int32_t i = 0; i < pairs; ++i) {
        const float l = values->record_at(i)->lab.x;
        // Strict comparisons keep the first of equal records and pass over a NaN. The two tests
        // are independent, so a lone record can be both lightest and darkest.
        if (l > lightest) {
            lightest = l;
            light_index = i;
        }
        if (l < darkest) {
            darkest = l;
            dark_index = i;
        }
    }
    if (paper != nullptr) {
        *paper = light_index < 0 ? Float3{0.0F, 0.0F, 0.0F} : mean_lab_around(*this, light_index, pairs);
    }
    if (dark != nullptr) {
        *dark = dark_index < 0 ? Float3{0.0F, 0.0F, 0.0F} : mean_lab_around(*this, dark_index, pairs);
    }
}

float Meas_file::max_coverage() const noexcept
{
    if (chart == nullptr) {
        return 0.0F;
    }
    const std::int32_t channels = chart->channel_count();
    float largest = 0.0F;
    for (std::int32_t i = 0; i < chart->patch_count(); ++i) {
        const Meas_patch& patch = *chart->patch_at(i);
        float sum = 0.0F;
        for (std::int32_t c = 0; c < channels; ++c) {
            sum += patch.values[static_cast<std::size_t>(c)];
        }
        // The first sum is taken as it is, so the result is a patch's own sum even when the sums
        // are negative.
        largest = i == 0 ? sum : std::max(largest, sum);
    }
    return largest;
}

int Meas_file::blend_spectra(const Meas_file& other)
{
    if (spectra.rows() == 0 || other.spectra.rows() == 0) {
        return 0;
    }
    if (spectra.blend_all(other.spectra, set_count, other.set_count) == 0) {
        return 0;
    }
    // Added only after blend_all has been given the old count, and only on success, so a failed
    // blend leaves the count as it was.
    set_count += other.set_count;
    return 1;
}

// Folds patches of exactly equal device values into the one with the lowest index, which receives
// the group's mean Lab and spectrum; the others are then removed.
void Meas_file::merge_duplicates()
{
    if (chart == nullptr) {
        return;
    }
    const Meas_chart& patches = *chart;
    const std::int32_t count = patches.patch_count();
    bool average_labs = values != nullptr;
    // Averaging needs record i to belong to patch i, so tables of unequal length lose their
    // readings and spectra. Duplicate patches are still removed.
    if (values != nullptr && values->count() != count) {
        values->set_count(0);
        reset_spectra();
        average_labs = false;
    }
    if (spectra.rows() != count) {
        reset_spectra();
    }
    const bool average_spectra = spectra.rows() > 0 && spectra.rows() == count;
    const std::int32_t channels = patches.channel_count();
    const std::int32_t samples = spectra.samples();
    // Patches of equal device values come together when sorted by them, each group in index order, so
    // every group is found in n log n rather than by comparing each patch with every later one. A value
    // that is not a number equals nothing, not even itself: such a patch has no duplicates.
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto& v = patches.patch_at(i)->values;
        // std::stable_sort needs a strict weak ordering, which a NaN would break.
        if (std::none_of(v.begin(), v.begin() + channels, [](float x) { return std::isnan(x); })) {
            order.push_back(i);
        }
    }
    // Orders by the same channels that values_equal compares; further values could separate equal
    // patches, and the scan of neighbours would miss them.
    auto values_before = [&patches, channels](std::int32_t a, std::int32_t b) {
        const auto& va = patches.patch_at(a)->values;
        const auto& vb = patches.patch_at(b)->values;
        return std::lexicographical_compare(va.begin(), va.begin() + channels, vb.begin(), vb.begin() + channels);
    };
    // Stability keeps ties in index order, so order[g] is the lowest index of its group and the
    // patch that survives.
    std::stable_sort(order.begin(), order.end(), values_before);
    std::vector<std::int32_t> duplicates;
    for (std::size_t g = 0; g < order.size();) {
        // The group's first patch keeps the running mean of the others in index order: after b - 1
        // duplicates it holds the plain mean of b measurements.
        const std::int32_t j = order[g];
        std::size_t k = g + 1;
        for (; k < order.size() && values_equal(*patches.patch_at(j), *patches.patch_at(order[k]), channels); ++k) {
            const std::int32_t duplicate = order[k];
            // b counts the measurements including this one, so the first duplicate has b = 2. L*
            // 50, 53 and 56 go to 50 + 3/2 = 51.5, then 51.5 + 4.5/3 = 53.
            const auto b = static_cast<float>(1 + (k - g));
            if (average_labs) {
                Float3& target = values->record_at(j)->lab;
                const Float3& other = values->record_at(duplicate)->lab;
                target = {target.x + (other.x - target.x) / b, target.y + (other.y - target.y) / b,
                          target.z + (other.z - target.z) / b};
            }
            if (average_spectra) {
                float* target = spectra.row_data(j);
                const float* other = spectra.row_data(duplicate);
                for (std::int32_t s = 0; s < samples; ++s) {
                    target[s] += (other[s] - target[s]) / b;
                }
            }
            duplicates.push_back(duplicate);
        }
        g = k;
    }
    // Groups were visited by device values, so the indexes are out of order. Removal waits for the
    // end because it would shift the indexes still held in `order`.
    std::sort(duplicates.begin(), duplicates.end());
    remove_patches(std::span<const std::int32_t>(duplicates));
}

Cond_value Meas_file::check_combinations(Desc_array* missing) const
{
    // Without a chart the count is 0, for which there are no letters, so the return below also
    // guards the later uses of `chart`.
    const std::int32_t channels = chart != nullptr ? chart->channel_count() : 0;
    if (combination_letters(channels) == nullptr) {
        return prlm_nclr_mismatch;
    }
    const std::int32_t count = chart->patch_count();
    std::vector<float> collected(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
    for (std::int32_t i = 0; i < count; ++i) {
        const Meas_patch& patch = *chart->patch_at(i);
        float* out = collected.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
        // Four channels must be laid out as Y, M, C, K to fit their letters; the other counts are
        // copied as the patch holds them.
        if (channels == 4) {
            const Meas_ymck ymck = patch.cmyk_record();
            std::copy(ymck.begin(), ymck.end(), out);
        } else {
            std::copy_n(patch.values.begin(), channels, out);
        }
    }
    return meas_check_combinations(collected, count, channels, missing);
}

Cond_value meas_check_combinations(std::span<const float> values, std::int32_t count, std::int32_t channels,
                                   Desc_array* missing)
{
    const char16_t* letters = combination_letters(channels);
    // The letters are tested first, so `channels` is 3, 4 or 6 before the division. Dividing the
    // size avoids an overflowing product: 10 values of 3 channels hold 3 patches.
    if (letters == nullptr || count < 0 ||
        values.size() / static_cast<std::size_t>(channels) < static_cast<std::size_t>(count)) {
        return prlm_nclr_mismatch;
    }
    const std::uint32_t combinations = 1U << static_cast<std::uint32_t>(channels);
    std::vector<bool> seen(combinations, false);
    for (std::int32_t i = 0; i < count; ++i) {
        const float* patch = values.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
        std::uint32_t number = 0;
        bool combination = true;
        for (std::int32_t k = 0; k < channels && combination; ++k) {
            // A solid channel k sets bit k: Y 100, M 0, C 100, K 0 gives 1 + 4 = 5. Values from
            // 0.05 to 99.95 rule the patch out, and so does a NaN, because the clear test is
            // negated.
            if (patch[k] > meas_combination_solid) {
                number |= 1U << static_cast<std::uint32_t>(k);
            } else if (!(patch[k] < meas_combination_clear)) {
                combination = false;
            }
        }
        if (combination) {
            seen[number] = true;
        }
    }
    Cond_value status = 1;
    for (std::uint32_t number = 0; number < combinations; ++number) {
        if (seen[number]) {
            continue;
        }
        status = prlm_tc_not_suitable;
        if (missing == nullptr) {
            continue;
        }
        String_desc name(dsc_type_w);
        // Turns the number back into a name: 5 in RGB has bits 0 and 2 set and gives "R100G0B100".
        for (std::int32_t k = 0; k < channels; ++k) {
            const char16_t letter[2] = {letters[k], u'\0'};
            dsc_append_cstr_w(&name, letter);
            dsc_append_cstr_w(&name, (number & (1U << static_cast<std::uint32_t>(k))) != 0 ? u"100" : u"0");
        }
        String_desc text(dsc_type_w);
        fao_format_msg_w(&text, prlm_prof_mis_patch, &name);
        missing->add(text);
    }
    return status;
}

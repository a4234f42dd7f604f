// Thinning out a measured set: of every pair of patches that lie closer together in device space than
// a given distance, the one whose tint values carry less weight is removed. Tints on the halving
// points (50, 25, 75, ...) and on the 10 % and 5 % grids weigh more than odd ones, so a regular
// chart keeps its regular steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"
#include "color/measurement/meas_thinning_internal.h"

namespace {

// The tint scale and the weights of its marks.
constexpr float full_tint = 100.0F;
constexpr float end_weight = 1.0F;
constexpr float first_halving_weight = 0.9F;
constexpr float halving_factor = 0.9F;
constexpr float smallest_halving_weight = 0.2F;
constexpr float ten_grid_step = 10.0F;
constexpr float ten_grid_weight = 0.8F;
constexpr float five_grid_step = 5.0F;
constexpr float five_grid_weight = 0.7F;

// Larger than any distance that counts: a pair at least this far apart is never close.
constexpr float removed_distance = 1e32F;

// The working state of the removals. Rather than a matrix of every pair's distance, rescanned after
// each removal (time growing with the cube of the patches, memory with the square), each patch keeps
// its nearest later patch; a removal rescans only the patches whose nearest it was. The closest pair
// in index order is then the first patch of the smallest nearest distance with that nearest patch.
struct Meas_thinning {
    std::span<const float> values;
    std::int32_t channels = 0;
    std::int32_t patches = 0;
    std::vector<unsigned char> live;    // 0 once removed
    std::vector<float> nearest;         // patch i: the smallest distance to a live patch j > i
    std::vector<std::int32_t> partner;  // that j, the first of equal ones; -1 when none counts
    std::vector<std::int32_t> removed;  // in the order of removal
    float smallest = removed_distance;
    std::int32_t first = -1;
    std::int32_t second = -1;

    Meas_thinning(std::span<const float> device_values, std::int32_t channel_count, std::int32_t patch_count)
        : values(device_values),
          channels(channel_count),
          patches(patch_count),
          live(static_cast<std::size_t>(patch_count), 1),
          nearest(static_cast<std::size_t>(patch_count), removed_distance),
          partner(static_cast<std::size_t>(patch_count), -1)
    {
        for (std::int32_t i = 0; i < patches; ++i) {
            scan(i);
        }
    }

    // The squared distance of patches a < b, summed over the channels in order.
    float distance(std::int32_t a, std::int32_t b) const noexcept
    {
        const float* const p = values.data() + static_cast<std::size_t>(a) * static_cast<std::size_t>(channels);
        const float* const q = values.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(channels);
        float sum = 0.0F;
        for (std::int32_t c = 0; c < channels; ++c) {
            const float d = p[c] - q[c];
            sum += d * d;
        }
        return sum;
    }

    bool is_live(std::int32_t i) const noexcept { return live[static_cast<std::size_t>(i)] != 0; }

    void scan(std::int32_t i) noexcept
    {
        float best = removed_distance;
        std::int32_t best_j = -1;
        for (std::int32_t j = i + 1; j < patches; ++j) {
            if (is_live(j)) {
                const float d = distance(i, j);
                if (d < best) {
                    best = d;
                    best_j = j;
                }
            }
        }
        nearest[static_cast<std::size_t>(i)] = best;
        partner[static_cast<std::size_t>(i)] = best_j;
    }

    // The smallest distance over the live pairs, the first of equal ones in index order.
    void find_smallest() noexcept
    {
        smallest = removed_distance;
        first = second = -1;
        for (std::int32_t i = 0; i < patches; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (is_live(i) && nearest[at] < smallest) {
                smallest = nearest[at];
                first = i;
                second = partner[at];
            }
        }
    }

    // The smallest distance of patch p to a live patch that is greater than the current smallest.
    float next_nearest(std::int32_t p) const noexcept
    {
        float best = removed_distance;
        for (std::int32_t q = 0; q < patches; ++q) {
            if (q == p || !is_live(q)) {
                continue;
            }
            const float d = q < p ? distance(q, p) : distance(p, q);
            if (d > smallest && d < best) {
                best = d;
            }
        }
        return best;
    }

    // Only earlier patches can have had p as their nearest later one.
    void remove(std::int32_t p)
    {
        removed.push_back(p);
        live[static_cast<std::size_t>(p)] = 0;
        for (std::int32_t i = 0; i < p; ++i) {
            if (is_live(i) && partner[static_cast<std::size_t>(i)] == p) {
                scan(i);
            }
        }
    }
};

}  // namespace

float meas_halving_weight(float tint, float weight, float start, float width) noexcept
{
    // The halving ends when the weight falls below its floor or the width reaches 0; neither happens
    // for infinite arguments.
    if (!std::isfinite(weight) || !std::isfinite(width)) {
        return 0.0F;
    }
    width /= 2.0F;
    const float mid = start + width;
    if (tint == mid) {
        return weight;
    }
    weight *= halving_factor;
    if (weight < smallest_halving_weight) {
        return 0.0F;
    }
    // Every point below a half lies inside it, so a half that does not hold the tint gives 0.
    float best = 0.0F;
    if (tint >= start && tint <= mid) {
        best = meas_halving_weight(tint, weight, start, width);
    }
    if (tint >= mid && tint <= mid + width) {
        best = std::max(best, meas_halving_weight(tint, weight, mid, width));
    }
    return best;
}

float meas_grid_weight(float tint, float step, float weight) noexcept
{
    if (!(step > 0.0F)) {
        return 0.0F;
    }
    for (float mark = 0.0F; mark < full_tint; mark += step) {
        if (tint == mark) {
            return weight;
        }
    }
    return 0.0F;
}

float meas_tint_weight(float tint) noexcept
{
    if (tint == 0.0F || tint == full_tint) {
        return end_weight;
    }
    return std::max({meas_halving_weight(tint, first_halving_weight, 0.0F, full_tint),
                     meas_grid_weight(tint, ten_grid_step, ten_grid_weight),
                     meas_grid_weight(tint, five_grid_step, five_grid_weight)});
}

float meas_tint_weight_sum(std::int32_t channels, std::span<const float> values) noexcept
{
    const auto n = std::min(static_cast<std::size_t>(std::max(channels, 0)), values.size());
    float sum = 0.0F;
    for (std::size_t c = 0; c < n; ++c) {
        sum += meas_tint_weight(values[c]);
    }
    return sum;
}

std::vector<std::int32_t> meas_thinning_removals(std::span<const float> values, std::int32_t channels,
                                                 std::span<const float> weights, float distance)
{
    const auto patches = static_cast<std::int32_t>(weights.size());
    if (patches < 2 || channels < 0 ||
        static_cast<std::size_t>(patches) * static_cast<std::size_t>(channels) > values.size()) {
        return {};
    }
    Meas_thinning t(values, channels, patches);
    const float limit = distance * distance;
    t.find_smallest();
    while (t.first >= 0 && t.smallest < limit) {
        const std::int32_t i = t.first;
        const std::int32_t j = t.second;
        const float weight_i = weights[static_cast<std::size_t>(i)];
        const float weight_j = weights[static_cast<std::size_t>(j)];
        if (weight_j > weight_i) {
            t.remove(i);
        } else if (weight_i > weight_j) {
            t.remove(j);
        } else {
            t.remove(t.next_nearest(j) < t.next_nearest(i) ? j : i);
        }
        if (static_cast<std::int32_t>(t.removed.size()) + 1 >= patches) {
            break;
        }
        t.find_smallest();
    }
    return std::move(t.removed);
}

void Meas_file::thin_out(float distance)
{
    if (chart == nullptr || values == nullptr) {
        return;
    }
    const Meas_chart& patches = *chart;
    const std::int32_t channels = patches.channel_count();
    // Record i is compared through patch i: only indexes both have.
    const std::int32_t count = std::min(values->count(), patches.patch_count());
    std::vector<std::int32_t> removed;
    try {
        std::vector<float> device_values(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
        std::vector<float> weights(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            const Meas_patch& patch = *patches.patch_at(i);
            const auto at = static_cast<std::size_t>(i);
            std::copy_n(patch.values.begin(), channels, device_values.data() + at * static_cast<std::size_t>(channels));
            weights[at] = meas_tint_weight_sum(channels, patch.values);
        }
        removed = meas_thinning_removals(device_values, channels, weights, distance);
    } catch (const std::bad_alloc&) {
        return;  // the working arrays cannot be had: nothing is removed
    }
    std::sort(removed.begin(), removed.end());
    remove_patches(std::span<const std::int32_t>(removed));
}

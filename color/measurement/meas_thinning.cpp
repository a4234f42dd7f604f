// Thinning out a measured set: of every pair of patches that lie closer together in device space than
// a given distance, the one whose tint values carry less weight is removed. Tints on the halving
// points (50, 25, 75, ...) and on the 10 % and 5 % grids weigh more than odd ones, so a regular
// chart keeps its regular steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"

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

// What a removed patch's row and column of the distance matrix hold: larger than any distance.
constexpr float removed_distance = 1e32F;

// The working state of Meas_file::thin_out: the squared distances of every pair i < j at i x m + j.
struct Meas_thinning {
    std::int32_t channels = 0;
    std::int32_t patches = 0;  // m
    Float_array weights;
    Float_array distances;
    Dyn_array<std::int32_t> order;    // 0 .. m - 1
    Dyn_array<std::int32_t> removed;  // indexes in the order they were removed
    float smallest = removed_distance;
    std::int32_t first = -1;
    std::int32_t second = -1;

    float& at(std::int32_t i, std::int32_t j) noexcept { return distances[static_cast<std::int32_t>(i * patches + j)]; }

    // The smallest distance over the pairs not removed, the first of equal ones in scan order.
    void find_smallest() noexcept
    {
        smallest = removed_distance;
        first = second = -1;
        for (std::int32_t i = 0; i < patches; ++i) {
            for (std::int32_t j = i + 1; j < patches; ++j) {
                if (at(i, j) < smallest) {
                    smallest = at(i, j);
                    first = i;
                    second = j;
                }
            }
        }
    }

    // The smallest distance of patch p's pairs that is greater than the current smallest.
    float next_nearest(std::int32_t p) noexcept
    {
        float best = removed_distance;
        for (std::int32_t q = 0; q < patches; ++q) {
            if (q == p) {
                continue;
            }
            const float d = q < p ? at(q, p) : at(p, q);
            if (d > smallest && d < best) {
                best = d;
            }
        }
        return best;
    }

    void remove(std::int32_t p)
    {
        removed.add(p);
        for (std::int32_t q = 0; q < patches; ++q) {
            at(p, q) = removed_distance;
            at(q, p) = removed_distance;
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

void Meas_file::thin_out(float distance)
{
    if (chart == nullptr || values == nullptr) {
        return;
    }
    Meas_thinning t;
    t.channels = chart->channel_count();
    // Record i is compared through patch i: only indexes both have.
    t.patches = std::min(values->count(), chart->patch_count());
    const std::int64_t cells = std::int64_t{t.patches} * t.patches;
    if (t.patches < 2 || cells > Float_array::max_size) {
        return;
    }
    try {
        t.weights.set_size(t.patches);
        t.distances.set_size(static_cast<std::int32_t>(cells));
        t.order.set_size(t.patches);
    } catch (const std::bad_alloc&) {
        return;  // the matrix cannot be had: nothing is removed
    }
    for (std::int32_t i = 0; i < t.patches; ++i) {
        const Meas_patch& patch = *chart->patch_at(i);
        t.weights[i] = meas_tint_weight_sum(t.channels, patch.values);
        t.order[i] = i;
        for (std::int32_t j = 0; j < t.patches; ++j) {
            float sum = 0.0F;
            if (j > i) {
                const Meas_patch& other = *chart->patch_at(j);
                for (std::int32_t c = 0; c < t.channels; ++c) {
                    const float d =
                        patch.values[static_cast<std::size_t>(c)] - other.values[static_cast<std::size_t>(c)];
                    sum += d * d;
                }
            }
            t.at(i, j) = sum;
        }
    }
    const float limit = distance * distance;
    t.find_smallest();
    while (t.first >= 0 && t.smallest < limit) {
        const std::int32_t i = t.first;
        const std::int32_t j = t.second;
        if (t.weights[j] > t.weights[i]) {
            t.remove(i);
        } else if (t.weights[i] > t.weights[j]) {
            t.remove(j);
        } else {
            t.remove(t.next_nearest(j) < t.next_nearest(i) ? j : i);
        }
        if (t.removed.size() + 1 >= t.patches) {
            break;
        }
        t.find_smallest();
    }
    std::sort(t.removed.begin(), t.removed.end());
    for (std::int32_t r = t.removed.size() - 1; r >= 0; --r) {
        static_cast<void>(remove_patches(t.removed[r], 1));
    }
}

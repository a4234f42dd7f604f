#include "color/spotlib/cmyk_merge_action.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "color/spotlib/spot_curve_internal.h"
#include "color/spotlib/spot_library.h"

namespace {

constexpr int corner_count = 16;  // corners of one 4-D grid cell
constexpr float full_scale = 100.0F;

// Grid indices and the two weights of one coordinate: the cell i..i + 1 holding the value, w[0] = 1 − f
// on i and w[1] = f on i + 1. The top value 65535 falls into the top cell with f = 1.
struct Axis {
    int i;
    float w[2];
};

Axis locate(std::uint16_t v) noexcept
{
    constexpr int g = cmyk_merge_grid;
    const float d = static_cast<float>((g - 1) * static_cast<int>(v)) * (1.0F / 65535.0F);
    int i = static_cast<int>(d);
    float f = d - static_cast<float>(i);
    if (i >= g - 1) {
        i = g - 2;
        f = 1.0F;
    }
    return Axis{i, {1.0F - f, f}};
}

// Index parts and weights of the 16 corners of one side (spot or background), corner bit k choosing
// i_k + 1 on axis k. stride is 625 for the spot side (its part of the index is scaled by g^4), 1 for the
// background.
void corners(const std::uint16_t* v, int stride, int index[corner_count], float weight[corner_count]) noexcept
{
    constexpr int g = cmyk_merge_grid;
    Axis axes[4];
    for (int k = 0; k < 4; ++k) {
        axes[k] = locate(v[k]);
    }
    for (int c = 0; c < corner_count; ++c) {
        int j[4];
        float w = 1.0F;
        for (int k = 0; k < 4; ++k) {
            const int bit = (c >> k) & 1;
            j[k] = axes[k].i + bit;
            w *= axes[k].w[bit];
        }
        index[c] = (((j[0] * g + j[1]) * g + j[2]) * g + j[3]) * stride;
        weight[c] = w;
    }
}

std::uint16_t percent_word(float sum) noexcept
{
    const float clamped = std::clamp(sum, 0.0F, full_scale);
    // Ties to even, as the default rounding mode rounds.
    return static_cast<std::uint16_t>(std::nearbyint(clamped * slib_percent_to_16));
}

bool all_zero(const std::uint16_t* v) noexcept
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0;
}

// The early outs of a merge: true when the result is already in background.
bool trivial_merge(const std::uint16_t spot[4], std::uint16_t* background) noexcept
{
    if (all_zero(spot)) {
        return true;
    }
    if (all_zero(background)) {
        std::copy(spot, spot + 4, background);
        return true;
    }
    return false;
}

using Lanes = float __attribute__((vector_size(16)));

}  // namespace

namespace {

// A table the action may read: laid out for its grid, at an address the four-lane loads may use.
const float* usable_table(std::uint16_t grid, const float* table) noexcept
{
    const bool aligned = reinterpret_cast<std::uintptr_t>(table) % cmyk_merge_table_alignment == 0;
    return grid == cmyk_merge_grid && aligned ? table : nullptr;
}

}  // namespace

Cmyk_merge_action::Cmyk_merge_action(std::uint16_t grid, const float* table) noexcept
    : table_(usable_table(grid, table)), grid_(grid)
{
}

Cmyk_merge_action::~Cmyk_merge_action() = default;

namespace {

// The 256 corner pairs of one merge: index parts and weights of the spot's and the background's 16
// corners.
struct Corner_pairs {
    int spot_index[corner_count];
    float spot_weight[corner_count];
    int back_index[corner_count];
    float back_weight[corner_count];
};

// The corners of a merge of the spot (copied first, so that it may be the background's buffer) over
// the background; false when the merge is trivial and its result already in the background.
bool merge_corners(const std::uint16_t* spot_in, std::uint16_t* background, Corner_pairs* pairs) noexcept
{
    std::uint16_t spot[4];
    std::copy(spot_in, spot_in + 4, spot);
    if (trivial_merge(spot, background)) {
        return false;
    }
    constexpr int g = cmyk_merge_grid;
    corners(spot, g * g * g * g, pairs->spot_index, pairs->spot_weight);
    corners(background, 1, pairs->back_index, pairs->back_weight);
    return true;
}

}  // namespace

// Four lanes per table entry: the four channels of the 256 corner pairs are summed together. The table is
// 16-byte aligned, and every entry starts at a multiple of 16 bytes.
void Cmyk_merge_action::convert16(const std::uint16_t* spot, std::uint16_t* background)
{
    Corner_pairs pairs;
    if (table_ == nullptr || !merge_corners(spot, background, &pairs)) {
        return;
    }
    const auto* entries = static_cast<const Lanes*>(__builtin_assume_aligned(table_, cmyk_merge_table_alignment));
    Lanes sum = {0.0F, 0.0F, 0.0F, 0.0F};
    for (int s = 0; s < corner_count; ++s) {
        for (int b = 0; b < corner_count; ++b) {
            const float w = pairs.spot_weight[s] * pairs.back_weight[b];
            sum += w * entries[pairs.spot_index[s] + pairs.back_index[b]];
        }
    }
    for (int k = 0; k < 4; ++k) {
        background[k] = percent_word(sum[k]);
    }
}

void Cmyk_merge_action::convert16_scalar(const std::uint16_t* spot, std::uint16_t* background) const noexcept
{
    Corner_pairs pairs;
    if (table_ == nullptr || !merge_corners(spot, background, &pairs)) {
        return;
    }
    float sum[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    for (int s = 0; s < corner_count; ++s) {
        for (int b = 0; b < corner_count; ++b) {
            const float w = pairs.spot_weight[s] * pairs.back_weight[b];
            const float* entry = table_ + static_cast<std::ptrdiff_t>(pairs.spot_index[s] + pairs.back_index[b]) * 4;
            for (int k = 0; k < 4; ++k) {
                sum[k] += w * entry[k];
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        background[k] = percent_word(sum[k]);
    }
}

Cmyk_merge_action* CSpotcolorGradFileBase::NewCmykMergeAction() const
{
    return new (std::nothrow) Cmyk_merge_action(cmyk_merge_grid, overprint_table_);
}

void slib_unmerge_background(float* out, Pixel_action* action, const std::uint16_t* background, const float* target,
                             int n)
{
    if (n <= 0) {
        return;
    }
    n = std::min(n, slib_unmerge_max_channels);
    std::array<std::uint16_t, slib_unmerge_max_channels> wanted{};
    std::array<std::uint16_t, slib_unmerge_max_channels> guess{};
    for (int k = 0; k < n; ++k) {
        wanted[k] = pixel_unit_to16(target[k] * 0.01F);
    }
    guess = wanted;
    std::array<std::uint16_t, slib_unmerge_max_channels> best_guess = guess;
    if (action != nullptr) {
        std::array<std::uint16_t, pixel_max_channels> spot{};
        std::copy(background, background + n, spot.begin());
        // Above any squared error of the n channels, so the first guess is always kept.
        std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
        for (int iteration = 0; iteration < slib_unmerge_iterations; ++iteration) {
            std::array<std::uint16_t, pixel_max_channels> merged{};
            std::copy(guess.begin(), guess.begin() + n, merged.begin());
            std::array<std::uint16_t, pixel_max_channels> spot_copy = spot;
            action->convert16(spot_copy.data(), merged.data());
            const std::array<std::uint16_t, slib_unmerge_max_channels> tried = guess;
            std::uint64_t err = 0;
            for (int k = 0; k < n; ++k) {
                const std::int64_t diff = static_cast<std::int64_t>(merged[k]) - wanted[k];
                err += static_cast<std::uint64_t>(diff * diff);
                const float step = (static_cast<float>(guess[k]) - 0.75F * static_cast<float>(diff)) / 65535.0F;
                guess[k] = pixel_trunc16(static_cast<double>(step * 65535.0F + 0.5F));
            }
            if (err < best) {
                best = err;
                best_guess = tried;
                if (err == 0) {
                    break;
                }
            }
        }
    }
    for (int k = 0; k < n; ++k) {
        out[k] = static_cast<float>(best_guess[k]) / slib_percent_to_16;
    }
}

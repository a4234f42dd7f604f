#include "plugin/proof_gamut.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "color/icc/icc_read.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_load.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "plugin/proof_info.h"
#include "plugin/proof_status.h"

namespace {

// Releases a transform on every way out.
struct Transform_deleter {
    void operator()(H_icc_s* handle) const noexcept { icc_release_transform(handle); }
};
using Transform = std::unique_ptr<H_icc_s, Transform_deleter>;

// The three transforms of a walk: device to Lab through the first profile, Lab to device and device
// to Lab through the second; each with 16-bit samples, no proof profile and the absolute proof intent.
struct Walk_transforms {
    Transform to_lab;
    Transform from_lab;
    Transform back_to_lab;
};

constexpr std::int32_t unused_proof_intent = 3;
constexpr std::int32_t unused_argument = 1;
constexpr std::int16_t sixteen_bit = 2;
constexpr int lab_channels = 3;

Transform transform(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent)
{
    return Transform(icc_get_transform(source, destination, intent, nullptr, unused_proof_intent, unused_argument,
                                       sixteen_bit, nullptr, nullptr));
}

bool has_channels(const Transform& handle, int in, int out)
{
    return handle != nullptr && handle->input_channels() == in && handle->output_channels() == out;
}

// Makes the three transforms; zazo_transform_failed unless each exists and takes and gives the
// channels of its profiles (the walk's buffers are sized by them).
Cond_value make_walk_transforms(const Profile_block_ptr& first, int first_channels, const Profile_block_ptr& second,
                                int second_channels, std::int32_t intent, Walk_transforms* out)
{
    Profile_ref first_ref;
    first_ref.set_block(first);
    Profile_ref second_ref;
    second_ref.set_block(second);
    out->to_lab = transform(&first_ref, nullptr, intent);
    out->from_lab = transform(nullptr, &second_ref, intent);
    out->back_to_lab = transform(&second_ref, nullptr, intent);
    if (!has_channels(out->to_lab, first_channels, lab_channels) ||
        !has_channels(out->from_lab, lab_channels, second_channels) ||
        !has_channels(out->back_to_lab, second_channels, lab_channels)) {
        return zazo_transform_failed;
    }
    return cond_normal;
}

std::int32_t clamped_intent(std::int32_t intent) noexcept
{
    return intent < 0 ? 0 : intent > 3 ? 3 : intent;
}

// Walks g^n device points: each through T1 to Lab, T2 to the second device and T3 back to Lab;
// `visit` sees the two Lab colours of each point. The number of points visited.
template <typename Visit>
std::uint32_t walk_grid(H_icc_s* t1, H_icc_s* t2, H_icc_s* t3, int g, int n, Visit&& visit)
{
    Proof_grid_position position;
    const float step = 65535.0F / static_cast<float>(g - 1);
    std::array<std::uint16_t, lab_channels> lab1{};
    std::array<std::uint16_t, lab_channels> lab2{};
    std::array<std::uint16_t, proof_max_channels> device{};
    std::uint32_t points = 0;
    do {
        ++points;
        t1->translate(position.values.data(), lab1.data(), 0, 0, 1);
        t2->translate(lab1.data(), device.data(), 0, 0, 1);
        t3->translate(device.data(), lab2.data(), 0, 0, 1);
        std::array<float, lab_channels> first{};
        std::array<float, lab_channels> second{};
        icc_lab16_to_lab(lab1, first);
        icc_lab16_to_lab(lab2, second);
        visit(first, second);
        proof_grid_step(&position, g, step);
    } while (position.counters[static_cast<std::size_t>(n)] == 0);
    return points;
}

}  // namespace

std::uint32_t proof_grid_tag(std::int32_t intent) noexcept
{
    switch (clamped_intent(intent)) {
    case 0: return icc_sig_a2b0;
    case 2: return icc_sig_a2b2;
    default: return icc_sig_a2b1;   // relative and absolute colorimetric
    }
}

int proof_grid_size(const Profile_block& print, std::int32_t intent, int channels) noexcept
{
    int g = 0;
    if (!print.lut_grid_points(proof_grid_tag(intent), &g) || g < 2 || g > 255) {
        g = proof_default_grid;
    }
    // The largest g whose g^n points stay within the limit (2^16 always does).
    auto points_fit = [channels](int size) {
        std::uint64_t points = 1;
        for (int i = 0; i < channels; ++i) {
            points *= static_cast<std::uint64_t>(size);
            if (points > proof_max_grid_points) {
                return false;
            }
        }
        return true;
    };
    while (g > 2 && !points_fit(g)) {
        --g;
    }
    return g;
}

void proof_grid_step(Proof_grid_position* position, int g, float step) noexcept
{
    for (std::size_t k = 0; k < position->counters.size(); ++k) {
        std::int32_t& counter = position->counters[k];
        ++counter;
        const bool carry = counter >= g;
        if (carry) {
            counter = 0;
        }
        if (k < position->values.size()) {
            // A product just above 65535 (rounding at the last point) must not wrap.
            const float value = std::min(static_cast<float>(counter) * step, 65535.0F);
            position->values[k] = static_cast<std::uint16_t>(value);
        }
        if (!carry) {
            return;
        }
    }
}

double proof_gamut_match_ratio(H_icc_s* t1, H_icc_s* t2, H_icc_s* t3, float bound, int g, int n, float* largest)
{
    const float bound_squared = bound * bound;
    float largest_squared = 0.0F;
    std::uint32_t count = 0;
    const std::uint32_t points =
        walk_grid(t1, t2, t3, g, n, [&](const std::array<float, 3>& first, const std::array<float, 3>& second) {
            const float dl = first[0] - second[0];
            const float da = first[1] - second[1];
            const float db = first[2] - second[2];
            const float squared = dl * dl + da * da + db * db;
            if (bound_squared > squared) {
                ++count;
            }
            if (squared > largest_squared) {
                largest_squared = squared;
            }
        });
    *largest = std::sqrt(largest_squared);
    return points == 0 ? 1.0 : static_cast<double>(count) / static_cast<double>(points);
}

Cond_value proof_compare_profiles(const Profile_block_ptr& print, const Profile_block_ptr& monitor, double* ratio,
                                  float bound, std::int32_t intent, float* largest, int* grid)
{
    const int n = print->channel_count();
    const int m = monitor->channel_count();
    if (n <= 0 || m <= 0 || n > proof_max_channels || m > proof_max_channels) {
        return zazo_noymckrgb;
    }
    intent = clamped_intent(intent);
    const int g = proof_grid_size(*print, intent, n);
    Walk_transforms transforms;
    if (const Cond_value made = make_walk_transforms(print, n, monitor, m, intent, &transforms); !cond_ok(made)) {
        return made;
    }
    *ratio = proof_gamut_match_ratio(transforms.to_lab.get(), transforms.from_lab.get(),
                                     transforms.back_to_lab.get(), bound, g, n, largest);
    *grid = g;
    return cond_normal;
}

Cond_value proof_match_profiles(std::span<const std::uint8_t> print, const String_desc* monitor_path, double* ratio,
                                float bound, int* grid, std::int32_t intent, float* largest)
{
    const Profile_block_ptr print_block = Profile_block::from_memory(print, nullptr);
    const Profile_block_ptr monitor_block = prof_load_by_name(monitor_path);
    if (!print_block || !monitor_block) {
        return zazo_noymckrgb;
    }
    return proof_compare_profiles(print_block, monitor_block, ratio, bound, intent, largest, grid);
}

void proof_measure_profile_match(Proof_status* status, host_abi::Doc doc)
{
    status->gamut_match = 0;
    status->max_difference = 0.0F;
    String_desc print_name(dsc_type_w);
    if (dsc_is_empty_w(&status->monitor_path) ||
        !proof_info_text(doc, "Vrk_Lumora_PrintProfile", &print_name, true) || dsc_is_empty_w(&print_name)) {
        return;
    }
    double ratio = 0.0;
    float largest = 0.0F;
    int grid = proof_grid_request;
    if (!cond_ok(proof_match_profiles(status->profile, &status->monitor_path, &ratio, proof_match_bound, &grid,
                                      proof_match_intent, &largest))) {
        return;
    }
    status->max_difference = largest;
    status->gamut_match = static_cast<std::int32_t>(static_cast<float>(ratio * 100.0));
    proof_store_measurement(status, doc);
}

Cond_value proof_walk_profile(const String_desc* path, std::int32_t intent, const Proof_lab_pair_visit& visit,
                              int* grid, std::uint32_t* points)
{
    const Profile_block_ptr block = prof_load_by_name(path);
    if (!block) {
        return zazo_noymckrgb;
    }
    const int n = block->channel_count();
    if (n <= 0 || n > proof_max_channels) {
        return zazo_noymckrgb;
    }
    intent = clamped_intent(intent);
    const int g = proof_grid_size(*block, intent, n);
    Walk_transforms transforms;
    if (const Cond_value made = make_walk_transforms(block, n, block, n, intent, &transforms); !cond_ok(made)) {
        return made;
    }
    *points = walk_grid(transforms.to_lab.get(), transforms.from_lab.get(), transforms.back_to_lab.get(), g, n, visit);
    *grid = g;
    return cond_normal;
}

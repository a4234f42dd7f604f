#include "plugin/proof_gamut.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_load.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "plugin/proof_info.h"
#include "plugin/proof_status.h"
#include "plugin/storage_watch.h"

namespace {

// Every transform of a walk has 16-bit samples, no proof profile and the absolute proof intent.
constexpr std::int32_t unused_proof_intent = 3;
constexpr std::int32_t unused_argument = 1;
constexpr std::int16_t sixteen_bit = 2;
constexpr int lab_channels = 3;

Proof_transform transform(const Profile_block_ptr* source, const Profile_block_ptr* destination, std::int32_t intent)
{
    Profile_ref source_ref;
    Profile_ref destination_ref;
    if (source != nullptr) {
        source_ref.set_block(*source);
    }
    if (destination != nullptr) {
        destination_ref.set_block(*destination);
    }
    return Proof_transform::adopt(icc_get_transform(
        source != nullptr ? &source_ref : nullptr, destination != nullptr ? &destination_ref : nullptr, intent, nullptr,
        unused_proof_intent, unused_argument, sixteen_bit, nullptr, nullptr));
}

bool has_channels(const Proof_transform& handle, int in, int out)
{
    return handle != nullptr && handle->input_channels() == in && handle->output_channels() == out;
}

// Makes the second profile's two transforms into `kept`, unless it holds them already for the same
// bytes and intent. zazo_transform_failed (and `kept` empty) unless each exists and takes and gives
// the profile's channels (the walk's buffers are sized by them).
Cond_value keep_second_side(const Profile_block_ptr& second, int second_channels, std::int32_t intent,
                            Proof_monitor_transforms* kept)
{
    if (kept->profile && kept->intent == intent && kept->profile->equals(*second)) {
        return cond_normal;
    }
    // The old handles go first: a new request for an equal profile would otherwise find them in the
    // transform cache, which matches in-memory profiles by description, not by bytes.
    kept->clear();
    Proof_transform from_lab = transform(nullptr, &second, intent);
    Proof_transform to_lab = transform(&second, nullptr, intent);
    if (!has_channels(from_lab, lab_channels, second_channels) ||
        !has_channels(to_lab, second_channels, lab_channels)) {
        return zazo_transform_failed;
    }
    kept->profile = second;
    kept->intent = intent;
    kept->from_lab = std::move(from_lab);
    kept->to_lab = std::move(to_lab);
    return cond_normal;
}

// The first profile's transform to Lab; zazo_transform_failed unless it takes the profile's channels
// and gives Lab.
Cond_value make_first_side(const Profile_block_ptr& first, int first_channels, std::int32_t intent,
                           Proof_transform* out)
{
    *out = transform(&first, nullptr, intent);
    return has_channels(*out, first_channels, lab_channels) ? cond_normal : zazo_transform_failed;
}

std::int32_t clamped_intent(std::int32_t intent) noexcept
{
    return intent < 0 ? 0 : intent > 3 ? 3 : intent;
}

// Walks g^n device points: each through T1 to Lab, T2 to the second device and T3 back to Lab;
// `visit` sees the two Lab colours of each point. Answers the number of points visited, or nothing
// when a transform did not convert a row: the colours of that row are no result, and neither is a
// walk without them.
//
// The points go through the transforms a grid row at a time (the first channel running through its
// g values, the others fixed): one call per transform and row rather than per point, the same
// points in the same order. Each point is converted on its own inside the call, so the colours are
// those of single-point calls.
template <typename Visit>
std::optional<std::uint32_t> walk_grid(H_icc_s* t1, H_icc_s* t2, H_icc_s* t3, int g, int n, Visit&& visit)
{
    constexpr std::int32_t lab_stride = lab_channels * sizeof(std::uint16_t);
    constexpr std::int32_t device_stride = proof_max_channels * sizeof(std::uint16_t);
    const auto row = static_cast<std::size_t>(g);
    std::vector<std::uint16_t> device(row * proof_max_channels);
    std::vector<std::uint16_t> second_device(row * proof_max_channels);
    std::vector<std::uint16_t> lab1(row * lab_channels);
    std::vector<std::uint16_t> lab2(row * lab_channels);
    Proof_grid_position position;
    const float step = 65535.0F / static_cast<float>(g - 1);
    std::uint32_t points = 0;
    do {
        // A row takes g steps of the odometer, after which the first channel is back at 0 and the
        // carry has moved the others on (or ended the walk).
        for (std::size_t k = 0; k < row; ++k) {
            std::copy(position.values.begin(), position.values.end(), device.begin() + k * proof_max_channels);
            proof_grid_step(&position, g, step);
        }
        if (!t1->translate(device.data(), lab1.data(), device_stride, lab_stride, g) ||
            !t2->translate(lab1.data(), second_device.data(), lab_stride, device_stride, g) ||
            !t3->translate(second_device.data(), lab2.data(), device_stride, lab_stride, g)) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < row; ++k) {
            std::array<float, lab_channels> first{};
            std::array<float, lab_channels> second{};
            icc_lab16_to_lab(std::span<const std::uint16_t, lab_channels>(lab1.data() + k * lab_channels, lab_channels),
                             first);
            icc_lab16_to_lab(std::span<const std::uint16_t, lab_channels>(lab2.data() + k * lab_channels, lab_channels),
                             second);
            visit(first, second);
        }
        points += static_cast<std::uint32_t>(g);
    } while (position.counters[static_cast<std::size_t>(n)] == 0);
    return points;
}

}  // namespace

std::uint32_t proof_grid_tag(std::int32_t intent) noexcept
{
    switch (clamped_intent(intent)) {
    case 0:
        return icc_sig_a2b0;
    case 2:
        return icc_sig_a2b2;
    default:
        return icc_sig_a2b1;  // relative and absolute colorimetric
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

Cond_value proof_gamut_match_ratio(H_icc_s* t1, H_icc_s* t2, H_icc_s* t3, float bound, int g, int n, double* ratio,
                                   float* largest)
{
    const float bound_squared = bound * bound;
    float largest_squared = 0.0F;
    std::uint32_t count = 0;
    const std::optional<std::uint32_t> points =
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
    if (!points) {
        return zazo_transform_failed;
    }
    *largest = std::sqrt(largest_squared);
    *ratio = *points == 0 ? 1.0 : static_cast<double>(count) / static_cast<double>(*points);
    return cond_normal;
}

namespace {

// proof_compare_profiles with the monitor side kept in `kept`.
Cond_value compare_kept(const Profile_block_ptr& print, const Profile_block_ptr& monitor,
                        Proof_monitor_transforms* kept, double* ratio, float bound, std::int32_t intent, float* largest,
                        int* grid)
{
    const int n = print->channel_count();
    const int m = monitor->channel_count();
    if (n <= 0 || m <= 0 || n > proof_max_channels || m > proof_max_channels) {
        return zazo_noymckrgb;
    }
    intent = clamped_intent(intent);
    const int g = proof_grid_size(*print, intent, n);
    Proof_transform to_lab;
    if (const Cond_value made = make_first_side(print, n, intent, &to_lab); !cond_ok(made)) {
        return made;
    }
    if (const Cond_value made = keep_second_side(monitor, m, intent, kept); !cond_ok(made)) {
        return made;
    }
    const Cond_value walked =
        proof_gamut_match_ratio(to_lab.get(), kept->from_lab.get(), kept->to_lab.get(), bound, g, n, ratio, largest);
    if (cond_ok(walked)) {
        *grid = g;
    }
    return walked;
}

}  // namespace

void Proof_monitor_transforms::clear() noexcept
{
    from_lab.reset();
    to_lab.reset();
    profile.reset();
    intent = -1;
}

Cond_value proof_compare_profiles(const Profile_block_ptr& print, const Profile_block_ptr& monitor, double* ratio,
                                  float bound, std::int32_t intent, float* largest, int* grid)
{
    Proof_monitor_transforms once;
    return compare_kept(print, monitor, &once, ratio, bound, intent, largest, grid);
}

Cond_value proof_match_profiles(std::span<const std::uint8_t> print, const String_desc* monitor_path, double* ratio,
                                float bound, int* grid, std::int32_t intent, float* largest)
{
    Proof_monitor_transforms once;
    return proof_match_profiles_kept(Profile_block::from_memory(print, nullptr), monitor_path, &once, ratio, bound,
                                     grid, intent, largest);
}

Cond_value proof_match_profiles_kept(const Profile_block_ptr& print_block, const String_desc* monitor_path,
                                     Proof_monitor_transforms* kept, double* ratio, float bound, int* grid,
                                     std::int32_t intent, float* largest)
{
    const Profile_block_ptr monitor_block = prof_load_by_name(monitor_path);
    if (!print_block || !monitor_block) {
        kept->clear();
        return zazo_noymckrgb;
    }
    const Cond_value compared = compare_kept(print_block, monitor_block, kept, ratio, bound, intent, largest, grid);
    if (!cond_ok(compared)) {
        kept->clear();
    }
    return compared;
}

namespace {

// The comparison of the print profile with the monitor profile, believed only when every step of it
// had the storage it asked for. Storage refused anywhere along it (reading the monitor profile, making
// the transforms, walking the grid), raised or swallowed where it happened, leaves nothing measured,
// and the kept monitor side goes with it; the refusal is settled here, as what the measurement says.
// Nothing of the document is read here: a refusal while the document is read is the read's.
bool measured_match(Proof_status* status, double* ratio, float* largest)
{
    Storage_watch storage;
    bool compared = false;
    bool raised = false;
    try {
        int grid = proof_grid_request;
        // The profile as read, in place: the block took over the buffer the stream was read into.
        const Profile_block_ptr none;
        const Profile_block_ptr& print = status->profile != nullptr ? status->profile->block() : none;
        compared = cond_ok(proof_match_profiles_kept(print, &status->monitor_path, &status->monitor_transforms, ratio,
                                                     proof_match_bound, &grid, proof_match_intent, largest));
    } catch (const std::bad_alloc&) {
        raised = true;
    }
    if (storage.take_refusals() || raised) {
        status->monitor_transforms.clear();
        return false;
    }
    return compared;
}

}  // namespace

void proof_measure_profile_match(Proof_status* status, host_abi::Doc doc)
{
    status->gamut_match = 0;
    status->max_difference = 0.0F;
    // Until the comparison below succeeds, nothing was measured.
    status->difference_unmeasured = true;
    String_desc print_name(dsc_type_w);
    if (dsc_is_empty_w(&status->monitor_path) || !proof_info_text(doc, "Vrk_Lumora_PrintProfile", &print_name, true) ||
        dsc_is_empty_w(&print_name)) {
        return;
    }
    double ratio = 0.0;
    float largest = 0.0F;
    if (!measured_match(status, &ratio, &largest)) {
        return;
    }
    status->max_difference = largest;
    status->difference_unmeasured = false;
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
    Proof_transform to_lab;
    Proof_monitor_transforms back;
    if (const Cond_value made = make_first_side(block, n, intent, &to_lab); !cond_ok(made)) {
        return made;
    }
    if (const Cond_value made = keep_second_side(block, n, intent, &back); !cond_ok(made)) {
        return made;
    }
    const std::optional<std::uint32_t> walked =
        walk_grid(to_lab.get(), back.from_lab.get(), back.to_lab.get(), g, n, visit);
    if (!walked) {
        return zazo_transform_failed;
    }
    *points = *walked;
    *grid = g;
    return cond_normal;
}

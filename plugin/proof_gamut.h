// The gamut match: how much of the print profile's colour the monitor reproduces.
//
// A grid over the print profile's device space is walked; each point goes to Lab through the print
// profile (T1), from there into the monitor's device space (T2) and back to Lab (T3). The share of
// points whose two Lab colours lie closer than a bound is the gamut match ratio; the largest distance
// over all points is the largest colour difference. Distances are CIE 1976 colour differences in
// single precision.
//
// The grid has g points per device channel, g the grid-point count of the print profile's A2B table
// for the rendering intent ('A2B0', 'A2B1', 'A2B2', and 'A2B1' for the absolute intent 3), or 33
// without such a table. A profile is outside input: a table claiming fewer than 2 points gets 33, and
// g is lowered until g^n stays within proof_max_grid_points, so no profile makes the walk run for
// long. Ordinary profiles (up to 33 points and 4 channels) are walked as they say.
//
// Transforms come from the transform cache (color/icc/transform_handle.h). The print side is released
// after the walk; the monitor side (Lab to monitor, monitor to Lab) can be kept for the next document
// in a Proof_monitor_transforms, and is used again while the monitor profile file holds the same
// bytes. One thread at a time.
#ifndef LUMORA_PLUGIN_PROOF_GAMUT_H
#define LUMORA_PLUGIN_PROOF_GAMUT_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "color/icc/profile_block.h"
#include "color/icc/transform_handle.h"
#include "host/host_abi.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/ref_ptr.h"
#include "rtl/text/string_desc.h"

class Proof_status;

// The grid size without an A2B table.
inline constexpr int proof_default_grid = 33;
// The most grid points one walk visits.
inline constexpr std::uint32_t proof_max_grid_points = 2000000;
// Device channels a walk handles (ICC colour spaces have at most 16).
inline constexpr int proof_max_channels = 16;
// The colour difference under which a point counts as reproduced.
inline constexpr float proof_match_bound = 1.0F;
// What the document check asks for: 17 (not read; the profile's grid is used) and the absolute intent.
inline constexpr int proof_grid_request = 17;
inline constexpr int proof_match_intent = 3;

// A transform's reference, given back when its holder goes.
using Proof_transform = Ref_ptr<H_icc_s>;

// The monitor side of the gamut match kept from one measurement to the next: the monitor profile as
// last read from its file and the two transforms made from it for an intent. Making those transforms
// costs far more than reading the file, and the monitor profile rarely changes while the viewer runs:
// a measurement reads the file again and uses the kept transforms while its bytes are those kept.
// Holds one reference of each transform until cleared or destroyed.
struct Proof_monitor_transforms {
    Profile_block_ptr profile;
    std::int32_t intent = -1;
    Proof_transform from_lab;  // Lab to the monitor's device space
    Proof_transform to_lab;    // the monitor's device space to Lab

    void clear() noexcept;
};

// The odometer of the walk: counters[0 .. n] and the device values of the channels.
struct Proof_grid_position {
    std::array<std::int32_t, proof_max_channels + 1> counters{};
    std::array<std::uint16_t, proof_max_channels> values{};
};

// The A2B tag whose table gives the grid size for a rendering intent (clamped to 0..3 first).
std::uint32_t proof_grid_tag(std::int32_t intent) noexcept;
// The grid size for the print profile, intent and channel count, as described above.
int proof_grid_size(const Profile_block& print, std::int32_t intent, int channels) noexcept;

// One step: counter 0 goes up by one; when it reaches g it becomes 0 and the next counter steps
// (a carry), and so on. The device value of each channel that changed is its counter x step,
// truncated. The walk is over once counter n is non-zero.
void proof_grid_step(Proof_grid_position* position, int g, float step) noexcept;

// The walk over g^n points with T1, T2, T3 (16-bit samples, one pixel at a time): the ratio (1.0 when
// no point was visited) and the largest difference. zazo_transform_failed, both untouched, when a
// transform does not convert (its pixels are then no colours to compare).
[[nodiscard]] Cond_value proof_gamut_match_ratio(H_icc_s* t1, H_icc_s* t2, H_icc_s* t3, float bound, int g, int n,
                                                 double* ratio, float* largest);

// The three transforms for the two profiles, the grid and the walk. zazo_noymckrgb when a profile
// has no channels (or more than proof_max_channels), zazo_transform_failed when a transform cannot
// be made, does not fit the profiles' channels or does not convert. `grid` receives the grid size used.
[[nodiscard]] Cond_value proof_compare_profiles(const Profile_block_ptr& print, const Profile_block_ptr& monitor,
                                                double* ratio, float bound, std::int32_t intent, float* largest,
                                                int* grid);
// The print profile from a copy of its bytes and the monitor profile from its file, then
// proof_compare_profiles. zazo_noymckrgb when either profile cannot be had. The grid-size request is
// not read; the size used is written into it.
[[nodiscard]] Cond_value proof_match_profiles(std::span<const std::uint8_t> print, const String_desc* monitor_path,
                                              double* ratio, float bound, int* grid, std::int32_t intent,
                                              float* largest);

// proof_match_profiles for a print profile already in a block (null: no profile), with the monitor
// side taken from `kept` when its profile has the bytes the monitor file has now (and the clamped
// intent is the same), else made anew and left in `kept` for the next call. A failure leaves `kept`
// empty.
[[nodiscard]] Cond_value proof_match_profiles_kept(const Profile_block_ptr& print, const String_desc* monitor_path,
                                                   Proof_monitor_transforms* kept, double* ratio, float bound,
                                                   int* grid, std::int32_t intent, float* largest);

// Measures the status's print profile against its monitor profile for the document being read:
// the gamut match in percent (truncated) and the largest difference, copied into the document's
// record. Both stay 0, and the difference is marked as not measured, when there is no monitor profile,
// the document names no print profile, or the comparison fails: storage refused anywhere along it
// included (storage_watch.h), which the measurement then settles as its own. (Storage refused while
// the print profile's name is read from the document is not settled here: it is the read's.) The monitor side is kept in the status between documents.
void proof_measure_profile_match(Proof_status* status, host_abi::Doc doc);

// Walks the device grid of one profile file (the same grid as above) through profile, Lab, profile,
// Lab, handing each point's two Lab colours (L, a, b) to `visit`; the self-check of a profile builds
// on it. zazo_noymckrgb when the file is no profile with channels, zazo_transform_failed as above.
// `grid` receives the grid size used, `points` the number of points visited.
using Proof_lab_pair_visit = std::function<void(const std::array<float, 3>&, const std::array<float, 3>&)>;
[[nodiscard]] Cond_value proof_walk_profile(const String_desc* path, std::int32_t intent,
                                            const Proof_lab_pair_visit& visit, int* grid, std::uint32_t* points);

#endif  // LUMORA_PLUGIN_PROOF_GAMUT_H

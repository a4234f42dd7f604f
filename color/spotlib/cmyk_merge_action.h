// Cmyk_merge_action: the pixel action that interpolates a library's measured CMYK overprint table: a spot
// colour's process values printed over a background's process values give the CMYK the overprint looks
// like. And slib_unmerge_background, the solver that takes a background back out of measured values.
//
// The table: 5 grid points (0, 25, 50, 75, 100 %) on each of eight axes, the spot's four process
// channels then the background's, each in pixel order (C, M, Y, K). Every grid point holds four floats,
// the overprint's C, M, Y, K in percent. Entry index for spot grid indices s0..s3 and background grid
// indices b0..b3: ((((s0·5 + s1)·5 + s2)·5 + s3)·625) + (((b0·5 + b1)·5 + b2)·5 + b3); 5^8 entries,
// 1,562,500 floats, starting at a 16-byte-aligned address.
#ifndef LUMORA_COLOR_SPOTLIB_CMYK_MERGE_ACTION_H
#define LUMORA_COLOR_SPOTLIB_CMYK_MERGE_ACTION_H

#include <cstddef>
#include <cstdint>

#include "color/actions/pixel_action.h"

// Grid points per axis of the overprint table, and its sizes.
inline constexpr int cmyk_merge_grid = 5;
inline constexpr int cmyk_merge_axes = 8;
inline constexpr std::size_t cmyk_merge_entries = 390'625;  // 5^8
inline constexpr std::size_t cmyk_merge_floats = cmyk_merge_entries * 4;
inline constexpr std::size_t cmyk_merge_table_alignment = 16;

// The table index of spot grid indices s[0..3] over background grid indices b[0..3] (each 0..4).
[[nodiscard]] constexpr std::size_t cmyk_merge_index(const int s[4], const int b[4]) noexcept
{
    const int g = cmyk_merge_grid;
    return static_cast<std::size_t>((((s[0] * g + s[1]) * g + s[2]) * g + s[3]) * (g * g * g * g)) +
           static_cast<std::size_t>(((b[0] * g + b[1]) * g + b[2]) * g + b[3]);
}

class Cmyk_merge_action : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    // Over a table laid out as above (not owned: it must outlive the action). Only grid 5 is the
    // layout of the table; any other grid, no table or one not 16-byte aligned makes an action that
    // leaves every background as it is (valid() false), since it would read outside the table or
    // misaligned.
    Cmyk_merge_action(std::uint16_t grid, const float* table) noexcept;
    ~Cmyk_merge_action() override;

    // Merges the spot (four words, C M Y K) over the background (four words, also the result): a zero
    // spot leaves the background, a zero background becomes the spot; otherwise the multilinear
    // interpolation of the table at the eight coordinates, clamped to 0..100 %, × 655.35 rounded to
    // nearest (ties to even). out may be in.
    void convert16(const std::uint16_t* spot, std::uint16_t* background) override;

    // The same merge accumulated one channel at a time; gives the same words as convert16 (tests and
    // benchmarks compare the two).
    void convert16_scalar(const std::uint16_t* spot, std::uint16_t* background) const noexcept;

    [[nodiscard]] bool valid() const noexcept { return table_ != nullptr; }
    [[nodiscard]] const float* table() const noexcept { return table_; }

private:
    const float* table_;
    std::int32_t grid_;
};

// The most channels slib_unmerge_background solves for, and its iterations.
inline constexpr int slib_unmerge_max_channels = 16;
inline constexpr int slib_unmerge_iterations = 32;

// Finds n channel values in percent (at most 16; nothing written for n <= 0) such that the action's convert16 of the
// background as spot over them as background gives the target (percent): a damped fixed-point iteration
// from the target itself, at most 32 steps, the guess of least squared error kept. The action runs on
// pixel_max_channels buffers (zero beyond n), so actions with more outputs than n are safe. Without an
// action, out := target as 16-bit words in percent.
void slib_unmerge_background(float* out, Pixel_action* action, const std::uint16_t* background, const float* target,
                             int n);

#endif  // LUMORA_COLOR_SPOTLIB_CMYK_MERGE_ACTION_H

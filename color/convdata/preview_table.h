// Fast screen previews of printed CMYK. Evaluating a Device_model per pixel is too slow for images,
// so these tables precompute a model's preview in 12-bit fixed point (4096 stands for 1.0):
//
//   Preview_table   CMYK pixels: per output channel R, G, B a plane over the high bytes of M and C
//                   whose entries hold the colour's linear value at zero yellow (t) and its slope
//                   along yellow (A), a yellow factor table, a black factor table and an output table.
//                   preview_lookup reads it with three table reads and no floating point; only the
//                   high bytes of the inputs count, and the result has 8-bit precision.
//   Ncolor_preview  pixels of up to 32 colorants (ncolor_preview.h).
//
// The corner colours (eight RGB triples in the order CMY, CM, CY, C, MY, M, Y, paper, device_model.h)
// come from the model, or from a process-wide override that preview_corners_set installs.
//
// A table is built on the caller's thread and then only read: several actions may share it. The
// override is one process-wide value without a lock; set it before previews run on other threads.
#ifndef LUMORA_COLOR_CONVDATA_PREVIEW_TABLE_H
#define LUMORA_COLOR_CONVDATA_PREVIEW_TABLE_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/convdata/device_model.h"
#include "rtl/text/cond_value.h"

// 1.0 in the previews' fixed point.
inline constexpr std::int32_t preview_unit = 4096;
inline constexpr std::size_t preview_plane_entries = 256 * 256;
// The overlay weight of a table without overlay, and of one with.
inline constexpr std::int32_t preview_weight_plain = 256;
inline constexpr std::int32_t preview_weight_overlay = 192;

struct Preview_table {
    using Table32 = std::array<std::int32_t, 256>;

    // Input tables of Y, M and C (0..preview_unit), indexed by the high byte of the channel; all three
    // follow the model's Y input curve.
    Dm_curve_table y{};
    Dm_curve_table m{};
    Dm_curve_table c{};
    // The black factor (0..4095) by the high byte of K.
    Dm_curve_table k{};
    // Per output channel R, G, B: entry (high byte of M) x 256 + (high byte of C) holds t in its high
    // 16 bits and A in its low 16 bits, both signed; the linear value for a yellow factor y is
    // t + A x y / 4096.
    std::array<std::array<std::uint32_t, preview_plane_entries>, 3> planes{};
    // Per output channel: the device value 0..255 of an 8-bit linear value.
    std::array<Table32, 3> out{};

    // The overlay part: tinted output tables, level tables and planes that blend the overlay colour
    // in with the weight (256 - overlay_weight) / 256 for the preview; built, not read by the lookup.
    std::array<Table32, 3> tinted{};
    std::array<Table32, 3> level{};
    std::array<std::array<std::uint8_t, preview_plane_entries>, 3> overlay_planes{};
    std::array<std::int32_t, 3> overlay_colour{};
    std::int32_t overlay_active = 0;
    std::int32_t overlay_weight = 0;

    // Zero-fills the whole table.
    void clear() noexcept;
    // Fills every part from the model with the corners (24 floats 0..1), the overlay colour (three ints
    // 0..255, or null for none) and the weight (held to 0..256). The model's status
    // (Device_model::preview_curve_tables) on failure, else 1.
    [[nodiscard]] Cond_value fill(const Device_model& model, std::span<const float, device_model_corner_reals> corners,
                                  const std::int32_t* overlay, std::int32_t weight) noexcept;
};

// The trilinear coefficients of the corners per channel k (R, G, B), in 12-bit fixed point: the colour
// at coverages y, m, c is q0 + q1 y + q2 m + q3 c + q4 y m + q5 y c + q6 m c + q7 y m c.
using Dm_corner_coefficients = std::array<std::array<std::int16_t, device_model_corners>, 3>;
void dm_corner_coefficients(std::span<const float, device_model_corner_reals> corners,
                            Dm_corner_coefficients* out) noexcept;
// One plane row: the 256 packed entries of M table value m over the C table for coefficients q.
void dm_plane_row(const std::array<std::int16_t, device_model_corners>& q, std::int32_t m, const Dm_curve_table& c,
                  std::span<std::uint32_t, 256> row) noexcept;

// Builds the preview table of the model into the owner's slot. With a null slot only the model is
// checked. An empty slot gets a new zero-filled table; a filled one is rebuilt in place. The corners
// are the override when one is set, else the model's. The overlay colour (three ints, may be null)
// is blended with weight preview_weight_overlay when the flag is set, else preview_weight_plain.
// 1; zazo_noymckrgb for a model that is not loaded, zazo_invymckrgb for a type other than 0 and 5,
// zazo_vmgeterr without memory: on every failure the table is freed and the slot emptied.
[[nodiscard]] Cond_value preview_table_build(const Device_model& model, std::unique_ptr<Preview_table>* slot,
                                             const std::int32_t* overlay, bool overlay_flag);

// The preview of one 16-bit CMYK pixel (C, M, Y, K) as 16-bit R, G, B: each channel's 8-bit result
// o in both bytes (o x 257).
void preview_lookup(const Preview_table& table, const std::uint16_t* cmyk, std::uint16_t* rgb) noexcept;

// ---- The process-wide corner override: eight RGB triples of ints 0..255 in corner order.
using Preview_corners = std::array<std::int32_t, device_model_corner_reals>;
// Compares with the current corners (the override when set, else cc_preview_model's corners x 255
// rounded) and stores the new ones as the override: 1 when any differed, 0 when none did. 0 with
// nothing stored when no override is set and the preview model gives no corners.
int preview_corners_set(const Preview_corners& corners) noexcept;
// 1 and the override when one is set, else 0 with out untouched.
int preview_corners_get(Preview_corners* out) noexcept;
// Floats 0..1 to ints 0..255 (x 255 rounded half away from zero) and back (/ 255).
void corners_to_int(std::span<const float, device_model_corner_reals> in, Preview_corners* out) noexcept;
void corners_to_float(const Preview_corners& in, std::span<float, device_model_corner_reals> out) noexcept;

#endif  // LUMORA_COLOR_CONVDATA_PREVIEW_TABLE_H

// The tables of the one lut8Type or lut16Type tag ('A2B0') a profile builder writes (icc_profile_build.h):
// input tables, the colour table (CLUT) and output tables, sampled from the library's curves, grids,
// converters and pixel actions.
//
// Channel orders: ICC tables, converters and the 16-bit pixels of actions are in profile order
// (C, M, Y, K, ...); Grid_4d, Grid_6d and the 8-bit curve sets (4 x 256 bytes, curve k for table
// channel k) are in table order, the first three channels reversed. A missing curve set stands for
// the identity. CLUT node (A, B, C, D, ...) is in profile order with A the slowest.
#ifndef LUMORA_COLOR_PROFILES_ICC_LINK_TABLES_H
#define LUMORA_COLOR_PROFILES_ICC_LINK_TABLES_H

#include <cstdint>
#include <memory>

#include "color/calib/grid_4d.h"
#include "color/calib/grid_6d.h"
#include "color/actions/color_converter.h"
#include "color/actions/pixel_action.h"
#include "color/convdata/kelm_dat_converter.h"
#include "color/profiles/cmyk_corner_model.h"
#include "rtl/text/cond_value.h"

// The three tables of a lut16Type tag, owned; words in host order.
struct Icc_lut16_tables {
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    std::int32_t grid_points = 0;
    std::int32_t input_entries = 0;
    std::int32_t output_entries = 0;
    std::unique_ptr<std::uint16_t[]> input_tables;   // inputs x input_entries
    std::unique_ptr<std::uint16_t[]> clut;           // grid_points^inputs x outputs
    std::unique_ptr<std::uint16_t[]> output_tables;  // outputs x output_entries

    // Sizes and allocates the three tables (contents undefined). False, nothing allocated, for
    // channels outside 1..15, grid points outside 2..255, entries outside icc_lut16_min_entries ..
    // icc_lut16_max_entries (2..4096), tables whose tag would not fit a 32-bit size word, or without
    // memory.
    [[nodiscard]] bool allocate(std::int32_t input_count, std::int32_t output_count, std::int32_t points,
                                std::int32_t in_entries, std::int32_t out_entries);
    // grid_points^inputs.
    std::uint64_t nodes() const noexcept;
};

// Entry i of an identity table of m entries: i x (65535 / (m - 1), in single precision) + 0.5, truncated.
void icc_fill_identity_table16(std::int32_t entries, std::uint16_t* table) noexcept;

// Four lut16 tables (profile order) of `entries` each from an 8-bit curve set: profile table 0 from
// curve 2, 1 from 1, 2 from 0, 3 from 3, each read linearly between its 256 entries and x 257
// (truncated); the identity without curves.
void icc_fill_tables16_from_curves(std::int32_t entries, std::uint16_t* tables, const std::uint8_t* curves) noexcept;
// Three lut16 tables from three curves, curve k for table k; the identity without curves.
void icc_fill_tables16_rgb(std::int32_t entries, std::uint16_t* tables, const std::uint8_t* curves) noexcept;
// The `channels` tables of a lut16 side: the first four from the curve set (icc_fill_tables16_from_curves),
// those beyond the fourth the identity; with fewer than four channels the identity throughout.
void icc_fill_side_tables16(std::int32_t channels, std::int32_t entries, std::uint16_t* tables,
                            const std::uint8_t* curves) noexcept;

// CLUT of a CMYK-to-CMYK lut16 of g points: with a grid the grid interpolated at the node (table
// order) as words; without one the node's own coordinates.
void icc_fill_clut16_from_grid4(std::uint16_t* clut, const Grid_4d* grid4, std::int32_t grid_points) noexcept;
// CLUT of an RGB-to-CMYK lut16 of g points: node (R, G, B) through the converter, then the conversion
// data file's CMYK correction (its 4-D interpolator, else its CMY-64 lookup; none when it has
// neither), then the action.
void icc_fill_clut16_rgb_cmyk(Color_converter* converter, Pixel_action* action, Kelm_dat_converter* dat,
                              std::uint16_t* clut, std::int32_t grid_points);
// The three tables of a CMYK-to-CMYK lut8 of 16 points: input and output tables from the curve sets
// (profile table 0 from curve 2, ...; bytes i without curves); CLUT from the grid at the node, or
// bytes (17A, 17B, 17C, 17D) without one.
void icc_fill_lut8_cmyk(std::uint8_t* clut, const std::uint8_t* input_curves, const Grid_4d* grid4,
                        const std::uint8_t* output_curves, std::uint8_t* input_tables,
                        std::uint8_t* output_tables) noexcept;
// The tables of a CMYK-to-n lut16 (lut sized 4 in, model's channels out): side tables from the
// curve sets, CLUT nodes through the grid (when given) and the corner model.
void icc_fill_cmyk_ncolor_tables(Icc_lut16_tables& lut, const Grid_4d* grid4, const std::uint8_t* input_curves,
                                 const std::uint8_t* output_curves, Cmyk_corner_model& corner_model) noexcept;
// The tables of an n-to-n lut16: side tables from the curve sets; CLUT through a 5- or 6-channel
// grid (lut.inputs 5 or 6), or the identity without one (any channel count).
void icc_fill_ncolor_tables(Icc_lut16_tables& lut, const Grid_6d* grid6, const std::uint8_t* input_curves,
                            const std::uint8_t* output_curves) noexcept;
// Every node of a 5- or 6-channel grid as a 16-bit pixel in profile order, through the optional
// curves (4 x 256 bytes, the first four channels), the action and the optional second action, and
// back. zazo_floleqzero without an action, zazo_paramerr for other channel counts; else 1.
[[nodiscard]] Cond_value icc_grid6_apply_actions(Pixel_action* second_action, const std::uint8_t* curves,
                                                 Grid_6d* grid6, Pixel_action* action, std::int32_t channels);

#endif  // LUMORA_COLOR_PROFILES_ICC_LINK_TABLES_H

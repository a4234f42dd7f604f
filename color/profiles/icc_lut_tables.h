// The library's CMYK tables taken out of ICC colour tables: four-dimensional interpolation over 8-bit
// and 16-bit CLUTs, ICC curves as 256-byte and 16-bit curve tables, and the filling of a
// Cmyk_lut_block (16 points) or a Grid_4d from the tables of a 4-in, 4-out lut8, lut16 or lutAtoB tag.
//
// Channel orders: the tag's tables, CLUT nodes and curves handed in here are in profile order
// (C, M, Y, K) and already in machine byte order; every block, grid and 8-bit curve set filled here
// is in the library's table order (Y, M, C, K: profile channels 2, 1, 0, 3).
//
// Scales: the interpolation routines take and give percent (0..100); byte CLUTs work on 0..255,
// 16-bit ones on 0..65535. A CLUT of n points per axis holds n^4 nodes of four values, first axis
// slowest. On one axis of full value S and n points the cell is the integer part of x f with
// f = (n - 1) / S in single precision ((n - 1) x 0.01 for S = 100), the fraction (x - cell S / (n - 1)) f;
// an axis with fraction 0 is not interpolated, and no node past the last is read.
//
// Callers keep the sizes: input tables hold 4 x i values, output tables 4 x o (256 for bytes). A CLUT
// span shorter than n^4 x 4 values, or n below 2, gives zero outputs.
#ifndef LUMORA_COLOR_PROFILES_ICC_LUT_TABLES_H
#define LUMORA_COLOR_PROFILES_ICC_LUT_TABLES_H

#include <cstdint>
#include <memory>
#include <span>

#include "color/calib/cmyk_lut_block.h"
#include "color/calib/grad_sampling.h"
#include "color/calib/grid_4d.h"
#include "rtl/text/cond_value.h"

// Points per axis of the Cmyk_lut_block the link tables are filled into.
inline constexpr int icc_block_points = 16;
// Most points icc_curve16_to_points keeps.
inline constexpr int icc_curve_points = 21;

// ---- Interpolation (four inputs, four outputs).

void icc_interp4_u8(const float* in, int n, std::span<const std::uint8_t> clut8, float* out) noexcept;
// Inputs and outputs as bytes: byte / 2.55 in, percent x 2.55 + 0.5 truncated out.
void icc_interp4_u8_bytes(int n, std::span<const std::uint8_t> clut8, const std::uint8_t* in_bytes,
                          std::uint8_t* out_bytes) noexcept;
// With optional 8-bit curve sets (4 x 256 bytes, tag order) before and after the CLUT.
void icc_interp4_u8_curves(int n, const float* in, const std::uint8_t* input_curves8,
                           std::span<const std::uint8_t> clut8, const std::uint8_t* output_curves8,
                           float* out) noexcept;
void icc_interp4_u16(const float* in, int n, std::span<const std::uint16_t> clut16, float* out) noexcept;
// With optional 16-bit input tables of i entries and output tables of o entries (used when given and
// the count is at least 2).
void icc_interp4_u16_curves(const float* in, int n, const std::uint16_t* input_tables16, int i,
                            std::span<const std::uint16_t> clut16, const std::uint16_t* output_tables16, int o,
                            float* out) noexcept;
// Byte offset of node (a, b, c, d) in a grid of n points and four byte outputs.
constexpr std::uint64_t icc_lut4_node_offset(int n, int a, int b, int c, int d) noexcept
{
    const auto un = static_cast<std::uint64_t>(n);
    return 4 * (((static_cast<std::uint64_t>(a) * un + static_cast<std::uint64_t>(b)) * un +
                 static_cast<std::uint64_t>(c)) *
                    un +
                static_cast<std::uint64_t>(d));
}

// ---- Curves.

// At most 21 points (x = j / (m - 1), m the smaller of count and 21) read linearly from the table.
// 1, or 0 for fewer than 2 entries or without memory (the list then as it was).
[[nodiscard]] int icc_curve16_to_points(Point_list& points, const std::uint16_t* words, int count);
// 256 entries: the high bytes; otherwise the points of icc_curve16_to_points sampled linearly
// (grad_sample_points_8bit, factor 255). 1, or 0 with the curve untouched (callers store the identity).
[[nodiscard]] Cond_value icc_curve16_to_bytes(int count, const std::uint16_t* words, std::uint8_t* out256);
// `channels` consecutive 'curv' elements from the start of `first_curve` (which runs to the tag's
// end) as channels x 256 bytes: 0 entries the identity, 1 the u8Fixed8 gamma ((j/255)^g x 255
// truncated), 256 the high bytes, any other count through icc_curve16_to_bytes. Null for an element
// that is not 'curv' or does not fit, or without memory.
std::unique_ptr<std::uint8_t[]> icc_curv_tags_to_bytes(std::span<const std::uint8_t> first_curve, int channels);
// The same as channels x m words: m is the first curve's count when it is 2 or more, else *entries (256
// for 0); 0 entries give the identity ramp, 1 the gamma ramp, a table its m words. *entries receives
// m. Null (*entries 0) for an element that is not 'curv', does not fit, or holds a table of another
// count than m, for m below 2, or without memory.
std::unique_ptr<std::uint16_t[]> icc_curv_tags_to_words(std::span<const std::uint8_t> first_curve, int channels,
                                                        int* entries);

// ---- Tables into the library's forms. Each answers 1, or 0 (nothing useful written) when the block
// or grid cannot be sized, or the CLUT span is too short.

// A 4-in, 4-out lut8 into a 16-point block: curves copied in the order 2, 1, 0, 3; nodes copied from
// a 16-point CLUT (node (a, b, c, d) from tag node (c, b, a, d), outputs 2, 1, 0, 3), else sampled by
// icc_interp4_u8_bytes at inputs (17c, 17b, 17a, 17d). The curves are not applied to the nodes.
[[nodiscard]] int icc_lut8_to_block(const std::uint8_t* input_tables8, Cmyk_lut_block& block, int n,
                                    std::span<const std::uint8_t> clut8, const std::uint8_t* output_tables8);
// A 4-in, 4-out lut16 into a 16-point block. keep_curves: the tables become the block's curves
// (icc_curve16_to_bytes, identity where that fails) and the nodes hold the CLUT alone (high bytes of
// a 16-point CLUT, else icc_interp4_u16); otherwise the curves are the identity and the nodes hold
// tables and CLUT together (icc_interp4_u16_curves).
[[nodiscard]] int icc_lut16_to_block(const std::uint16_t* output_tables16, const std::uint16_t* input_tables16, int i,
                                     int n, std::span<const std::uint16_t> clut16, int o, Cmyk_lut_block& block,
                                     bool keep_curves);
// Curve sets copied out (order 2, 1, 0, 3) where destinations are given, and no longer applied; the
// grid (when given) sized to n (at most icc_lut_grid_max_points) and node (a, b, c, d) the tag's
// mapping at inputs (c, b, a, d) x 100 / (n - 1) with the remaining curves, outputs 2, 1, 0, 3 / 100.
[[nodiscard]] int icc_lut8_to_grid(std::span<const std::uint8_t> clut8, const std::uint8_t* input_tables8,
                                   std::uint8_t* input_curves_out, Grid_4d* grid, int n,
                                   std::uint8_t* output_curves_out, const std::uint8_t* output_tables8);
[[nodiscard]] int icc_lut16_to_grid(int o, std::span<const std::uint16_t> clut16, Grid_4d* grid,
                                    std::uint8_t* input_curves_out, std::uint8_t* output_curves_out, int i, int n,
                                    const std::uint16_t* input_tables16, const std::uint16_t* output_tables16);

#endif  // LUMORA_COLOR_PROFILES_ICC_LUT_TABLES_H

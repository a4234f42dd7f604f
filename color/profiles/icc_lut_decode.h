// Decoding the colour tables of ICC profiles ('A2B0' ... 'B2A2' and their kin) into the library's own
// stages: gradation curves as Knot_curve objects and the colour table as a Grid_4d of the library's
// table order (Y, M, C, K: the first three profile channels reversed) or as plain floats in the tag's
// order. The tag types are lut8 ('mft1'), lut16 ('mft2'), lutAtoB ('mAB ') and lutBtoA ('mBA ')
// (ICC.1 clauses 10.8-10.12); curve elements are 'curv' and 'para' (clauses 10.6, 10.18).
//
// The table queries of a profile block (color/icc/profile_block.h), functions of this library since
// they fill its curves and grids:
//
// lut_layout(block, signature, ...): the counts and parts of the tag. 'mAB '/'mBA ': channels from bytes 8
//   and 9, precision and grid points (first dimension) from the colour table when it has one (else 1
//   and 0), input tables = the B curves, output tables = the A curves, entry counts 0. 'mft1':
//   precision 1, entries 256 and 256, matrix at byte 12, tables from byte 48. 'mft2': precision 2,
//   entries from bytes 48 and 50, tables from byte 52. M curves are empty for 'mft1'/'mft2'.
// read_lut(block, signature, in, out, in_curves, grid, out_curves, capacity, values): 1 decoded, 0 refused (a
//   missing tag, another type, a colour table whose dimensions differ, a table that does not fit its
//   tag, fewer than 2 grid points, capacity below icc_lut_min_capacity, or in grid mode a grid above
//   icc_lut_grid_max_points or one that would hold more nodes than both the tag and
//   icc_lut_grid_max_repeated_nodes; the grid is then left as it was). Both curve arrays hold `capacity` curves. Grid mode (values null)
//   fills the grid with output percent in table order; values mode appends output channels x
//   nodes floats 0..1 in the tag's order. Curves beyond the capacity are stepped over.
// permute_lut_outputs(block, order): a copy (empty name; null without memory) whose colour-table output j is
//   the source's output (order >> 4j) & 15 (modulo the output count) for j = 0..7, in 'A2B0' of a
//   device link or 'B2A0', 'B2A1', 'B2A2' of any other profile. A tag that is absent, of another
//   type, without colour table, or whose tables do not fit it is passed over.
#ifndef LUMORA_COLOR_PROFILES_ICC_LUT_DECODE_H
#define LUMORA_COLOR_PROFILES_ICC_LUT_DECODE_H

#include <cstdint>
#include <span>

#include "color/calib/knot_curve.h"
#include "color/icc/profile_block.h"
#include "rtl/text/dyn_array.h"

class Grid_4d;

// Fewest curve slots read_lut takes (a CMYK grid has four curves each way).
inline constexpr int icc_lut_min_capacity = 4;
// Most grid points per axis read_lut fills a Grid_4d with (n^4 nodes of 16 bytes each).
inline constexpr int icc_lut_grid_max_points = 64;
// Grid mode repeats the nodes of a table with fewer than four inputs along the missing axes, so the
// grid holds more nodes than the tag: a one-input table of 64 points in a profile of a few hundred
// bytes would fill 64^4 nodes (268 MB). Such a table is read into a grid of at most this many nodes,
// 33 points on four axes (19 MB), which the largest three-input tables of real profiles need; a table
// whose grid holds no more nodes than the tag itself is bounded by its own size instead.
inline constexpr std::uint64_t icc_lut_grid_max_repeated_nodes = 33ULL * 33 * 33 * 33;
// Knots of a curve made from a gamma or a parametric function: x = i / 20.
inline constexpr int icc_function_knots = 21;

// The parts of a lut8, lut16, lutAtoB or lutBtoA tag of the block. Every output is optional. The spans
// start at the part and end where it ends (curve sets of lutAtoB/lutBtoA: at the tag's end); an absent
// part is an empty span. False for a missing tag, another type, or a tag whose tables do not lie whole
// inside it.
bool lut_layout(const Profile_block& block, std::uint32_t signature, int* in_channels, int* out_channels,
                int* precision, int* grid_points, int* in_entries, int* out_entries,
                std::span<const std::uint8_t>* in_tables, std::span<const std::uint8_t>* matrix,
                std::span<const std::uint8_t>* m_curves, std::span<const std::uint8_t>* clut,
                std::span<const std::uint8_t>* out_tables) noexcept;
// lut_layout of the 'B2A1' tag.
bool lut_layout_b2a1(const Profile_block& block, int* in_channels, int* out_channels, int* precision, int* grid_points,
                     int* in_entries, int* out_entries, std::span<const std::uint8_t>* in_tables,
                     std::span<const std::uint8_t>* matrix, std::span<const std::uint8_t>* m_curves,
                     std::span<const std::uint8_t>* clut, std::span<const std::uint8_t>* out_tables) noexcept;
// Decodes a LUT tag of the block into curves and a grid (values null) or a float array (values given).
[[nodiscard]] int read_lut(const Profile_block& block, std::uint32_t signature, int* in_channels, int* out_channels,
                           Knot_curve* in_curves, Grid_4d* grid, Knot_curve* out_curves, int capacity,
                           Float_array* values);
// A copy of the block whose colour-table outputs are reordered by the nibbles of `order`.
Profile_block_ptr permute_lut_outputs(const Profile_block& block, std::uint32_t order);

// Decodes `count` consecutive curve elements of `tag` starting at `offset` into curves[0 .. count-1]
// (each emptied first). 'curv' with 0 entries: (0, 0), (1, 1); with 1 entry: 21 knots of the
// u8Fixed8 gamma; with n entries: (i / (n - 1), entry / 65535). 'para': 21 knots of its function.
// Every knot goes through Knot_curve::add_knot. Each element starts behind the previous one padded to
// a multiple of 4. 1, or 0 at an element of another type or one that does not fit the tag (the
// curves before it stay decoded).
[[nodiscard]] int icc_read_curve_set(Knot_curve* curves, int count, std::span<const std::uint8_t> tag,
                                     std::uint64_t offset);
// icc_read_curve_set at a non-zero offset, else each curve reset to the identity.
[[nodiscard]] int icc_read_curve_set_or_identity(std::uint64_t offset, std::span<const std::uint8_t> tag, int count,
                                                 Knot_curve* curves);
// The 21 knots of a parametric function of type 0..4 (params g, a, b, c, d, e, f in file order); false
// for a type above 4, with the curve untouched.
bool icc_read_parametric(const float* params, int type, Knot_curve* curve);

// Up to 12 s15Fixed16 values at `offset` into floats; false, out untouched, when they do not fit.
bool icc_read_s15f16_array(float* out, std::span<const std::uint8_t> tag, std::uint64_t offset, int count) noexcept;
// The 12 matrix values (3 x 3, then three offsets) at the offset, or the identity for offset 0.
bool icc_read_matrix_or_identity(float* matrix, std::uint64_t offset, std::span<const std::uint8_t> tag) noexcept;
void icc_matrix_identity(float* matrix) noexcept;
// out_r = m[3r] x + m[3r+1] y + m[3r+2] z + m[9+r].
void icc_matrix_apply(const float* matrix, const float* in, float* out) noexcept;
void icc_copy_float3(const float* in, float* out) noexcept;

// Advances the index vector like an odometer (last position fastest, digits 0 .. points - 1); false
// when it wraps past the last node (the vector is then all zeros).
bool icc_next_grid_index(int* index, int count, int points) noexcept;

#endif  // LUMORA_COLOR_PROFILES_ICC_LUT_DECODE_H

// Grid_4d: the library's four-dimensional colour table in floating point, n points on each axis and
// four floats per node. It holds CMYK-to-CMYK corrections while they are built and edited: the
// profile builder fills and evaluates it, the calibration file loads its byte grid into one, and the
// node passes of grid_ink_total.h walk it. When it maps CMYK to CMYK its axes and node channels are in
// the record order Y, M, C, K (16-bit pixels are C, M, Y, K).
//
// Node (a, b, c, d) sits at node index ((a·n + b)·n + c)·n + d: the first index is the slowest in
// memory. Node values are fractions 0..1 in most uses (some passes work on the grid scaled to
// percent); axis positions are percent, shared by all four axes, and uniform (i·100/(n - 1)) unless
// stored. The grid owns its nodes and axes; it serves one thread at a time.
#ifndef LUMORA_COLOR_CALIB_GRID_4D_H
#define LUMORA_COLOR_CALIB_GRID_4D_H

#include <cstdint>
#include <span>

#include "color/calib/cmyk_lut_block.h"
#include "color/calib/grid_storage.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Grid_4d;

// A node callback of the walks: the node's four indices, the axis positions of those indices
// (percent), the node's four floats (which it may change) and the caller's data. A result with bit 0
// clear ends the walk and is its result.
using Grid_node_fn = Cond_value (*)(const std::int32_t* indices, const float* positions, float* node, void* data);
using Grid_node_value_fn = Cond_value (*)(const std::int32_t* indices, const float* positions, float* node,
                                          std::uint32_t value);

class Grid_4d {
public:
    static constexpr std::int32_t channels = 4;
    // The most points per axis whose positions the node walk and set_identity hold.
    static constexpr std::int32_t walk_max_points = 100;
    // alters_k: how far a passed-through black may stray from its axis position.
    static constexpr float k_tolerance = 0.0001F;

    Grid_4d() = default;
    Grid_4d(const Grid_4d&) = delete;
    Grid_4d& operator=(const Grid_4d&) = delete;

    std::int32_t n() const noexcept { return storage_.n; }
    // n⁴ × 4 floats, null for an empty grid. Borrowed until the next set_size.
    float* nodes() noexcept { return storage_.nodes.get(); }
    const float* nodes() const noexcept { return storage_.nodes.get(); }
    // n stored positions, or null for uniform axes.
    const float* axes() const noexcept { return storage_.axes.get(); }

    // n equal to the current size: 1 and nothing changes. Otherwise n must be at least 2 (a grid of
    // one point has no cell to interpolate in) and its n⁴ × 4 floats must be countable: else 0 and
    // nothing changes. Then nodes and axes are freed (axes become uniform), n is stored and n⁴ × 4
    // floats of undefined content are allocated: 1, or 0 without memory (the grid is then empty).
    [[nodiscard]] int set_size(std::int32_t n);
    // Copies n positions (percent) into the axis array, allocating it when there is none. 1, or 0
    // without memory or for an empty grid.
    [[nodiscard]] int set_axis(const float* values);
    // Writes the n stored positions, or i·100/(n - 1) for uniform axes.
    void get_axis(float* out) const;
    // Becomes a copy of the other grid (nodes and axes). Nothing for itself or an empty other.
    // 1, or 0 when memory runs out (the grid is then empty).
    [[nodiscard]] int assign(const Grid_4d& other);

    // Borrowed addresses of a node and of its channel e; indices are the caller's to keep below n.
    float* node_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept;
    const float* node_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) const noexcept;
    float* value_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e) noexcept;

    // Four inputs in 0..1 (held there; NaN counts as 0) to four outputs over uniform axes: the node
    // itself when every fraction is 0, else the multilinear blend of the cell's 16 corners, along
    // input 0 first. An input of 1 uses the last cell with fraction 1. An empty grid writes nothing.
    void interpolate(const float* in, float* out) const;
    // The segment index and the fraction of a percent value on the axes: at or below 0 index 0 and
    // fraction 0, at or above 100 index n - 2 and fraction 1. Over stored axes the search never leaves
    // 0..n - 2, and a segment of zero width gives fraction 0. Needs n ≥ 2.
    float locate_axis(float value, std::int32_t* index) const;
    // Four percent inputs over the axis positions, quadrilinear. 1; 0 for an empty grid.
    int interpolate_percent(const float* in, float* out) const;
    // The same over the first three inputs only, in the slice of fourth index 0. 1; 0 for an empty grid.
    int interpolate_percent_k0(const float* in, float* out) const;
    // Four bytes converted in place through interpolate: byte/255 in, trunc(v·255 + 0.5) out.
    void convert8(std::uint8_t* pixel) const;

    void scale_to_percent() noexcept;
    void scale_from_percent() noexcept;
    // Node (a, b, c, d) becomes (p[a], p[b], p[c], p[d]) / 100 for the axis positions p; grids above
    // walk_max_points stay as they are.
    void set_identity();
    // 0 when the grid passes its fourth channel through unchanged (no black where the fourth input is
    // 0, no C, M or Y on the black axis, black equal to d/(n - 1) within k_tolerance), else 1.
    int alters_k() const;

    // grid_for_each_node on this grid.
    [[nodiscard]] Cond_value for_each_node(Grid_node_fn fn, void* data);
    [[nodiscard]] Cond_value for_each_node_by_value(Grid_node_value_fn fn, std::uint32_t value);

    // Samples the grid into a block of `points` per axis: input curves (4 × 256 bytes, record order)
    // copied or the identity, nodes interpolated at (i, j, k, l)/(points - 1) as bytes, output curves
    // copied or the identity. 1, or 0 for an empty grid, fewer than 2 points or a block that cannot be
    // sized (the block then stays as it was).
    [[nodiscard]] int to_lut_block(Cmyk_lut_block& block, const std::uint8_t* input_curves,
                                   const std::uint8_t* output_curves, std::int32_t points) const;
    // Samples the grid into the 64 × 64 × 64 CMY table (cmy_table_bytes, entry b·4096 + d·64 + e) and
    // the 64-entry K table (k_table_bytes) that grid_lookup_cmy64_k reads, through the optional input
    // and output curves. 1, or 0 for an empty grid or tables too small (nothing written).
    [[nodiscard]] int to_cmy64_k(std::span<std::uint8_t> cmy_table, std::span<std::uint8_t> k_table,
                                 const std::uint8_t* input_curves, const std::uint8_t* output_curves) const;

    // Node-total pass of grid_ink_total.h: grid_cb_limit_total over the grid with the limit (percent).
    [[nodiscard]] Cond_value limit_ink_total(float limit);

private:
    Grid_storage storage_;
};

// Calls fn for every node, the first index changing fastest and the fourth slowest, with the node's
// indices, its axis positions (get_axis) and its floats. zazo_floleqzero without a function, 1 for an
// empty grid, zazo_dtblimout for a grid above Grid_4d::walk_max_points (nothing visited); else the
// first result with bit 0 clear, or 1.
[[nodiscard]] Cond_value grid_for_each_node(Grid_4d* grid, Grid_node_fn fn, void* data);
[[nodiscard]] Cond_value grid_for_each_node_by_value(Grid_4d* grid, Grid_node_value_fn fn, std::uint32_t value);

// Reads the text form of a grid: optional header lines (starting with '!', '#' or ';'; a line
// "## FLAGS\t: 0x<hex>" sets the size from the value's top byte, 0 keeping 11, and hands the low 24
// bits back through flags when it is not null), then one line per node, the first index fastest and
// the fourth slowest, each "<label> <char> <v0> <v1> <v2> <v3>" in percent (decimal commas
// accepted). The grid changes only when every node was read. 1; the open or read status of the file
// (rms_eof when the file ends before the last node); prlm_failed_load_cc for a data line without its
// six fields or with a value that is not a finite number; zazo_vmgeterr without memory.
[[nodiscard]] Cond_value grid_read_text(const String_desc* file_name, Grid_4d* grid, std::uint32_t* flags);

#endif  // LUMORA_COLOR_CALIB_GRID_4D_H

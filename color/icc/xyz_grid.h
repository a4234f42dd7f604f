// A regular grid over XYZ 0..100 sampled once from a colour conversion and read back by trilinear
// interpolation. The transform handle answers XYZ requests through one, so that the colour-management
// module converts nodes^3 colours once instead of one colour per request.
//
// Node (ix, iy, iz) starts at iz * stride_z + iy * stride_y + ix * stride_x of the table: X varies
// fastest. A grid holds either floats (values 0..100) or 16-bit words (values x 655.35), never both;
// each lookup form reads either layout.
#ifndef LUMORA_COLOR_ICC_XYZ_GRID_H
#define LUMORA_COLOR_ICC_XYZ_GRID_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "rtl/text/cond_value.h"

// Fills the values of one node (as many as the grid has outputs) for the XYZ given; false when the
// colour could not be converted (the node then holds zeros).
using Icc_grid_sample_fn = bool (*)(void* context, std::span<const float, 3> xyz, std::span<float> values);

// The most values a node holds.
inline constexpr std::int32_t icc_grid_max_outputs = 16;

class Icc_xyz_grid {
public:
    Icc_xyz_grid() noexcept = default;
    ~Icc_xyz_grid() = default;
    Icc_xyz_grid(const Icc_xyz_grid&) = delete;
    Icc_xyz_grid& operator=(const Icc_xyz_grid&) = delete;

    // Samples nodes^3 colours through `sample` (Z slowest, X fastest; each coordinate by repeated
    // single-precision addition of the step) into the float layout, or into the 16-bit layout when
    // `word_layout` is set. 1; zazo_vmgeterr without memory for the table; 0 for 0 or more than
    // icc_grid_max_outputs outputs or fewer than 2 nodes (nothing built). Meant to be called once.
    [[nodiscard]] Cond_value build(Icc_grid_sample_fn sample, void* context, std::int32_t outputs, std::int32_t nodes,
                                   std::int32_t tag, bool word_layout);

    // The interpolated values 0..100 for the XYZ (each coordinate clamped to 0..input_max) into the
    // first `outputs` places. False without a table or for fewer places than outputs.
    bool lookup(std::span<const float, 3> xyz, std::span<float> out) const noexcept;
    // The same as 16-bit words (value x 655.35).
    bool lookup16(std::span<const float, 3> xyz, std::span<std::uint16_t> out) const noexcept;

    std::int32_t outputs = 0;
    std::int32_t nodes = 0;
    std::int32_t tag = 0;  // kept for the caller, not used
    float input_max = 100.0F;
    float output_max = 100.0F;
    float step = 0.0F;
    std::int32_t stride_x = 0;
    std::int32_t stride_y = 0;
    std::int32_t stride_z = 0;

    bool has_table() const noexcept { return float_table != nullptr || word_table != nullptr; }
    bool word_layout() const noexcept { return word_table != nullptr; }

private:
    bool lookup_floats(std::span<const float, 3> xyz, std::span<float> out) const noexcept;
    bool lookup_words(std::span<const float, 3> xyz, std::span<std::uint16_t> out) const noexcept;
    // Where a lookup's cell starts in the table, the strides in table entries, and the table's size.
    struct Cell {
        std::size_t base;
        std::size_t x;
        std::size_t y;
        std::size_t z;
        std::size_t size;
    };
    float clamp_input(float v) const noexcept;
    Cell cell_of(std::int32_t ix, std::int32_t iy, std::int32_t iz) const noexcept;

    std::unique_ptr<float[]> float_table;
    std::unique_ptr<std::uint16_t[]> word_table;
};

#endif  // LUMORA_COLOR_ICC_XYZ_GRID_H

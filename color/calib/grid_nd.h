// Grid_nd: a float grid of up to 16 axes with the same number of points on each, any number of
// floats per node, and simplex interpolation. Its first axis is the fastest in memory (strides
// channels·points^i). The grid owns its data.
#ifndef LUMORA_COLOR_CALIB_GRID_ND_H
#define LUMORA_COLOR_CALIB_GRID_ND_H

#include <array>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"

// A node callback of Grid_nd::for_each_node: indices, positions (axis units), the node's floats and
// the caller's value. A result with bit 0 clear ends the walk.
using Grid_nd_node_fn = Cond_value (*)(const std::int32_t* indices, const float* positions, float* node,
                                       std::uint32_t value);

class Grid_nd {
public:
    static constexpr std::int32_t max_dimensions = 16;

    // Empty, axis maximum 100.
    Grid_nd() = default;
    Grid_nd(const Grid_nd&) = delete;
    Grid_nd& operator=(const Grid_nd&) = delete;

    // Stores the shape, computes the strides and resizes the data to channels·points^dimensions
    // floats by the Dyn_array rule (new values 0; size 0 frees). 1, or 0 with nothing changed for
    // dimensions outside 1..max_dimensions, fewer than 2 points, negative channels, a value count
    // that does not fit the array, or an axis maximum that is not finite and positive (nor one whose
    // (points - 1) multiple overflows a float).
    [[nodiscard]] int set_up(std::int32_t dimensions, std::int32_t channels, std::int32_t points, float axis_maximum);

    std::int32_t dimensions() const noexcept { return dimensions_; }
    std::int32_t channels() const noexcept { return channels_; }
    std::int32_t points() const noexcept { return points_; }
    float axis_maximum() const noexcept { return axis_maximum_; }
    const std::array<std::int32_t, max_dimensions>& strides() const noexcept { return strides_; }
    Float_array& data() noexcept { return data_; }
    const Float_array& data() const noexcept { return data_; }

    // axis maximum·i/(points - 1).
    float axis_value(std::int32_t i) const noexcept;
    // All points positions.
    void get_axis(float* out) const;
    // data + Σ indices[i]·strides[i]; the indices are the caller's to keep in range.
    float* node_ptr(const std::int32_t* indices) noexcept;
    const float* node_ptr(const std::int32_t* indices) const noexcept;

    // Calls fn for every node, the last axis changing fastest. zazo_floleqzero without a function,
    // 1 for an empty grid; else the first result with bit 0 clear, or 1.
    [[nodiscard]] Cond_value for_each_node(Grid_nd_node_fn fn, std::uint32_t value);
    // Inputs in axis units (0..axis maximum) to channels outputs by simplex interpolation: from the
    // cell's base node one step along each axis in order of falling fraction. Returns the channel
    // count (0 for an empty grid, nothing written).
    std::int32_t interpolate(const float* in, float* out) const;

private:
    std::int32_t dimensions_ = 0;
    std::int32_t channels_ = 0;
    std::int32_t points_ = 0;
    std::array<std::int32_t, max_dimensions> strides_{};
    Float_array data_;
    float axis_maximum_ = 100.0F;
};

#endif  // LUMORA_COLOR_CALIB_GRID_ND_H

// Grid_nd: shape and strides, the node walk with the last axis fastest, and simplex interpolation.
#include "color/calib/grid_nd.h"

#include <algorithm>
#include <cmath>

#include "color/calib/grid_internal.h"
#include "rtl/text/sort_util.h"

int Grid_nd::set_up(std::int32_t dimensions, std::int32_t channels, std::int32_t points, float axis_maximum)
{
    // The strides, indices and positions are fixed tables of max_dimensions entries.
    if (dimensions < 1 || dimensions > max_dimensions || points < 2 || channels < 0) {
        return 0;
    }
    // interpolate turns (points - 1)·input/maximum into a cell index: a maximum that is not a positive
    // number, or so large that this product overflows, would make that index undefined.
    if (!(axis_maximum > 0.0F) || !std::isfinite(static_cast<float>(points - 1) * axis_maximum)) {
        return 0;
    }
    std::size_t count = 0;
    if (channels > 0) {
        count = grid_value_count(points, dimensions, channels);
        if (count == 0 || count > static_cast<std::size_t>(Float_array::max_size)) {
            return 0;
        }
    }
    // Running out of memory raises std::bad_alloc here, before anything changed.
    data_.set_size(static_cast<std::int32_t>(count));
    dimensions_ = dimensions;
    channels_ = channels;
    points_ = points;
    axis_maximum_ = axis_maximum;
    strides_.fill(0);
    std::int32_t stride = channels;
    for (std::int32_t i = 0; i < dimensions; ++i) {
        strides_[static_cast<std::size_t>(i)] = stride;
        // The last stride is never multiplied on; the others stay below count.
        if (i + 1 < dimensions) {
            stride *= points;
        }
    }
    return 1;
}

float Grid_nd::axis_value(std::int32_t i) const noexcept
{
    return axis_maximum_ * static_cast<float>(i) / static_cast<float>(points_ - 1);
}

void Grid_nd::get_axis(float* out) const
{
    for (std::int32_t i = 0; i < points_; ++i) {
        out[i] = axis_value(i);
    }
}

float* Grid_nd::node_ptr(const std::int32_t* indices) noexcept
{
    std::size_t at = 0;
    for (std::int32_t i = 0; i < dimensions_; ++i) {
        at += static_cast<std::size_t>(indices[i]) * static_cast<std::size_t>(strides_[static_cast<std::size_t>(i)]);
    }
    return data_.data() + at;
}

const float* Grid_nd::node_ptr(const std::int32_t* indices) const noexcept
{
    return const_cast<Grid_nd*>(this)->node_ptr(indices);
}

Cond_value Grid_nd::for_each_node(Grid_nd_node_fn fn, std::uint32_t value)
{
    if (fn == nullptr) {
        return zazo_floleqzero;
    }
    if (data_.empty()) {
        return 1;
    }
    std::array<std::int32_t, max_dimensions> index{};
    std::array<float, max_dimensions> position{};
    for (;;) {
        const Cond_value status = fn(index.data(), position.data(), node_ptr(index.data()), value);
        if (!cond_ok(status)) {
            return status;
        }
        // The last axis that can still advance does; every later axis starts again at 0.
        std::int32_t axis = dimensions_ - 1;
        while (axis >= 0 && index[static_cast<std::size_t>(axis)] == points_ - 1) {
            --axis;
        }
        if (axis < 0) {
            return 1;
        }
        const auto at = static_cast<std::size_t>(axis);
        ++index[at];
        position[at] = axis_value(index[at]);
        for (auto later = at + 1; later < static_cast<std::size_t>(dimensions_); ++later) {
            index[later] = 0;
            position[later] = 0.0F;
        }
    }
}

std::int32_t Grid_nd::interpolate(const float* in, float* out) const
{
    if (data_.empty()) {
        return 0;
    }
    std::array<float, max_dimensions> negated_fraction{};
    std::array<std::int32_t, max_dimensions> axis{};
    std::size_t at = 0;
    for (std::int32_t i = 0; i < dimensions_; ++i) {
        const auto k = static_cast<std::size_t>(i);
        std::int32_t index = 0;
        float fraction = 0.0F;
        if (!(in[i] >= 0.0F)) {
            // below the axis, or not a number
        } else if (in[i] >= axis_maximum_) {
            index = points_ - 2;
            fraction = 1.0F;
        } else {
            const float p = static_cast<float>(points_ - 1) * in[i] / axis_maximum_;
            index = std::min(static_cast<std::int32_t>(p), points_ - 2);
            fraction = p - static_cast<float>(index);
        }
        at += static_cast<std::size_t>(index) * static_cast<std::size_t>(strides_[k]);
        negated_fraction[k] = -fraction;
        axis[k] = i;
    }
    util_shell_sort_float_records(dimensions_, negated_fraction.data(), axis.data(), sizeof(std::int32_t));

    const float* data = data_.data();
    const auto channels = static_cast<std::size_t>(channels_);
    for (std::size_t c = 0; c < channels; ++c) {
        out[c] = data[at + c];
    }
    std::size_t current = at;
    for (std::int32_t j = 0; j < dimensions_; ++j) {
        const float fraction = -negated_fraction[static_cast<std::size_t>(j)];
        const std::size_t next =
            current + static_cast<std::size_t>(strides_[static_cast<std::size_t>(axis[static_cast<std::size_t>(j)])]);
        for (std::size_t c = 0; c < channels; ++c) {
            out[c] += (data[next + c] - data[current + c]) * fraction;
        }
        current = next;
    }
    return channels_;
}

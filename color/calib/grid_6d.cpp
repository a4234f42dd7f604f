// Grid_6d: sizing, axes and the 6-D and 5-D multilinear interpolations over one storage.
#include "color/calib/grid_6d.h"

#include <algorithm>
#include <new>

#include "color/calib/grid_internal.h"

namespace {

constexpr int grid_dimensions = 6;

std::size_t index_of(std::int32_t n, std::initializer_list<std::int32_t> indices) noexcept
{
    std::size_t at = 0;
    for (const std::int32_t i : indices) {
        at = at * static_cast<std::size_t>(n) + static_cast<std::size_t>(i);
    }
    return at;
}

}  // namespace

Grid_6d::Grid_6d(std::int32_t n)
{
    // A size that cannot be had leaves the grid empty, as set_size says.
    static_cast<void>(set_size(n));
}

int Grid_6d::set_size(std::int32_t n)
{
    if (n == n_ && n != 0) {
        return 1;
    }
    const std::size_t count = n >= 2 ? grid_value_count(n, grid_dimensions, channels) : 0;
    if (count == 0) {
        return 0;
    }
    nodes_.reset();
    axes_.reset();
    n_ = 0;
    nodes_.reset(new (std::nothrow) float[count]);
    if (!nodes_) {
        return 0;
    }
    n_ = n;
    return 1;
}

int Grid_6d::set_axis(const float* values)
{
    if (n_ == 0) {
        return 0;
    }
    if (!axes_) {
        axes_.reset(new (std::nothrow) float[static_cast<std::size_t>(n_)]);
        if (!axes_) {
            return 0;
        }
    }
    std::copy_n(values, n_, axes_.get());
    return 1;
}

int Grid_6d::assign(const Grid_6d& other)
{
    if (&other == this || other.n_ == 0) {
        return 1;
    }
    if (set_size(other.n_) != 1) {
        return 0;
    }
    std::copy_n(other.nodes_.get(), grid_value_count(n_, grid_dimensions, channels), nodes_.get());
    if (!other.axes_) {
        axes_.reset();
        return 1;
    }
    return set_axis(other.axes_.get());
}

float* Grid_6d::node6_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                          std::int32_t f, std::int32_t g) noexcept
{
    return nodes_.get() + index_of(n_, {a, b, c, d, e, f}) * 6 + static_cast<std::size_t>(g);
}

float* Grid_6d::node5_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                          std::int32_t f) noexcept
{
    return nodes_.get() + index_of(n_, {a, b, c, d, e}) * 5 + static_cast<std::size_t>(f);
}

void Grid_6d::interpolate_6d(const float* in, float* out) const
{
    if (n_ != 0) {
        grid_multilinear<6>(nodes_.get(), n_, 6, in, out);
    }
}

void Grid_6d::interpolate_5d(const float* in, float* out) const
{
    if (n_ != 0) {
        grid_multilinear<5>(nodes_.get(), n_, 5, in, out);
    }
}

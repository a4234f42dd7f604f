// Grid_6d: sizing, axes and the 6-D and 5-D multilinear interpolations over one storage.
#include "color/calib/grid_6d.h"

#include "color/calib/grid_internal.h"

namespace {

// Holds one block of nodes that can be read as a six-input table with six floats per node or as a
// five-input table with five. Both views start at the same address, so filling one overwrites the
// other, and a grid must be read with the interpolation that matches how it was filled.
constexpr int grid_6d_dimensions = 6;

// The first index is the slowest, for five or six indices alike: n = 3 with {1, 0, 2} gives (1·3 +
// 0)·3 + 2 = 11.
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
    return storage_.resize(n, grid_6d_dimensions, channels);
}

int Grid_6d::set_axis(const float* values)
{
    return storage_.set_axis(values);
}

int Grid_6d::assign(const Grid_6d& other)
{
    return storage_.assign(other.storage_, grid_6d_dimensions, channels);
}

float* Grid_6d::node6_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                          std::int32_t f, std::int32_t g) noexcept
{
    return storage_.nodes.get() + index_of(storage_.n, {a, b, c, d, e, f}) * 6 + static_cast<std::size_t>(g);
}

float* Grid_6d::node5_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                          std::int32_t f) noexcept
{
    // The stride is 5 here, not 6: for n = 2, node (0, 0, 0, 1, 0) has index 2 and starts at float
    // 10.
    return storage_.nodes.get() + index_of(storage_.n, {a, b, c, d, e}) * 5 + static_cast<std::size_t>(f);
}

void Grid_6d::interpolate_6d(const float* in, float* out) const
{
    if (storage_.n != 0) {
        grid_multilinear<6>(storage_.nodes.get(), storage_.n, 6, in, out);
    }
}

void Grid_6d::interpolate_5d(const float* in, float* out) const
{
    if (storage_.n != 0) {
        grid_multilinear<5>(storage_.nodes.get(), storage_.n, 5, in, out);
    }
}

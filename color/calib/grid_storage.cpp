// Grid_storage: sizing, axes and copies of the float grids' nodes.
#include "color/calib/grid_storage.h"

#include <algorithm>
#include <new>

#include "color/calib/grid_internal.h"

// The old arrays are freed before the new nodes are allocated, so both never occupy memory
// together; a failed allocation therefore loses the old contents.
int Grid_storage::resize(std::int32_t points, int dimensions, std::int32_t channels)
{
    // Only the points are compared, so one storage must keep the same dimensions and channels
    // throughout.
    if (points == n && points != 0) {
        return 1;
    }
    const std::size_t count = points >= 2 ? grid_value_count(points, dimensions, channels) : 0;
    if (count == 0) {
        return 0;
    }
    nodes.reset();
    axes.reset();
    n = 0;
    nodes.reset(new (std::nothrow) float[count]);
    if (!nodes) {
        return 0;
    }
    n = points;
    return 1;
}

int Grid_storage::set_axis(const float* values)
{
    if (n == 0) {
        return 0;
    }
    if (!axes) {
        axes.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
        if (!axes) {
            return 0;
        }
    }
    std::copy_n(values, n, axes.get());
    return 1;
}

int Grid_storage::assign(const Grid_storage& other, int dimensions, std::int32_t channels)
{
    if (&other == this || other.n == 0) {
        return 1;
    }
    if (resize(other.n, dimensions, channels) != 1) {
        return 0;
    }
    std::copy_n(other.nodes.get(), grid_value_count(n, dimensions, channels), nodes.get());
    // For an equal n, resize kept the old axes; without this reset they would stay beside the
    // copied nodes.
    if (!other.axes) {
        axes.reset();
        return 1;
    }
    return set_axis(other.axes.get());
}

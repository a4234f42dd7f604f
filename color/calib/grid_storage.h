// Grid_storage: what every float grid of the calibration library owns. n points per axis, the nodes
// (points^dimensions × channels floats, the first index slowest) and the optional axis positions
// (percent, one array shared by all axes). The grids hold one and lay their nodes out over it.
#ifndef LUMORA_COLOR_CALIB_GRID_STORAGE_H
#define LUMORA_COLOR_CALIB_GRID_STORAGE_H

#include <cstdint>
#include <memory>

struct Grid_storage {
    std::int32_t n = 0;
    std::unique_ptr<float[]> nodes;
    std::unique_ptr<float[]> axes;

    // 1 without change for the current n; n below 2 or n^dimensions × channels floats that cannot be
    // counted give 0 and change nothing; else nodes and axes are freed and the new nodes allocated (0
    // without memory, the storage then empty).
    [[nodiscard]] int resize(std::int32_t points, int dimensions, std::int32_t channels);
    // Copies n positions, allocating the axis array when there is none. 1, or 0 without memory or for
    // empty storage.
    [[nodiscard]] int set_axis(const float* values);
    // Becomes a copy of the other (nodes and axes); nothing for itself or empty other storage. 1, or 0
    // without memory.
    [[nodiscard]] int assign(const Grid_storage& other, int dimensions, std::int32_t channels);
};

#endif  // LUMORA_COLOR_CALIB_GRID_STORAGE_H

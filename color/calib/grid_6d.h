// Grid_6d: the float grid for five or six colorants that the profile builder sizes, fills and
// evaluates for six-colour devices. n points per axis and room for n⁶ nodes of 6 floats; the 6-D use
// stores node (a, b, c, d, e, f) at ((((a·n + b)·n + c)·n + d)·n + e)·n + f with 6 floats per node,
// the 5-D use node (a, b, c, d, e) at (((a·n + b)·n + c)·n + d)·n + e with 5 floats per node, in the
// same storage. The first index is the slowest. The grid owns its nodes and axes.
#ifndef LUMORA_COLOR_CALIB_GRID_6D_H
#define LUMORA_COLOR_CALIB_GRID_6D_H

#include <cstdint>

#include "color/calib/grid_storage.h"

class Grid_6d {
public:
    static constexpr std::int32_t channels = 6;

    // All fields zero, then set_size(n).
    explicit Grid_6d(std::int32_t n = 0);
    Grid_6d(const Grid_6d&) = delete;
    Grid_6d& operator=(const Grid_6d&) = delete;

    std::int32_t n() const noexcept { return storage_.n; }
    float* nodes() noexcept { return storage_.nodes.get(); }
    const float* nodes() const noexcept { return storage_.nodes.get(); }
    const float* axes() const noexcept { return storage_.axes.get(); }

    // As Grid_4d::set_size with n⁶ × 6 floats: 1 without change for the current n; n below 2 or a
    // count that does not fit gives 0 and changes nothing; else nodes and axes are freed and the new
    // nodes allocated (0 without memory, the grid then empty).
    [[nodiscard]] int set_size(std::int32_t n);
    // Copies n positions (percent), allocating the axis array when there is none. 1, or 0 without
    // memory or for an empty grid.
    [[nodiscard]] int set_axis(const float* values);
    // Becomes a copy of the other (nodes and axes); nothing for itself or an empty other. 1, or 0
    // without memory.
    [[nodiscard]] int assign(const Grid_6d& other);

    // Borrowed addresses of channel g (f) of a 6-D (5-D) node; indices are the caller's to keep in range.
    float* node6_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f,
                     std::int32_t g) noexcept;
    float* node5_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                     std::int32_t f) noexcept;

    // Six (five) inputs in 0..1 to six (five) outputs over the 6-D (5-D) layout, multilinear as
    // Grid_4d::interpolate. An empty grid writes nothing.
    void interpolate_6d(const float* in, float* out) const;
    void interpolate_5d(const float* in, float* out) const;

private:
    Grid_storage storage_;
};

#endif  // LUMORA_COLOR_CALIB_GRID_6D_H

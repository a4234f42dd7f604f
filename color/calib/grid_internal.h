// Internal to the calibration library: what the float grids of every dimension share. Node counts
// checked for overflow, the location of a uniform input, the multilinear blend of a cell, and the
// float-to-byte rule of the samplers.
#ifndef LUMORA_COLOR_CALIB_GRID_INTERNAL_H
#define LUMORA_COLOR_CALIB_GRID_INTERNAL_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// points^dimensions × channels, or 0 when it does not fit in size_t or allocating that many floats
// could not be expressed in bytes. Every factor is checked in division form before it multiplies.
inline std::size_t grid_value_count(std::int64_t points, int dimensions, std::int64_t channels) noexcept
{
    if (points <= 0 || channels <= 0 || dimensions < 0) {
        return 0;
    }
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(float);
    std::size_t count = static_cast<std::size_t>(channels);
    for (int i = 0; i < dimensions; ++i) {
        if (count > limit / static_cast<std::size_t>(points)) {
            return 0;
        }
        count *= static_cast<std::size_t>(points);
    }
    return count;
}

// A float as a byte: trunc(v·255 + 0.5), held within 0..255 (NaN gives 0).
inline std::uint8_t grid_unit_to_byte(double v) noexcept
{
    const double scaled = v * 255.0 + 0.5;
    if (!(scaled > 0.0)) {
        return 0;
    }
    return scaled >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(scaled);
}

// The cell of an input of the uniform interpolations: p = in·(n - 1) in double precision, index
// trunc(p), an index of n - 1 stepping back to n - 2 (so 1 uses the last cell with fraction 1), and
// the fraction p - index rounded to float. Inputs are held within 0..1 (NaN counts as 0) so every
// read stays inside the grid.
inline float grid_locate_uniform(float in, std::int32_t n, std::int32_t* index) noexcept
{
    const double x = in > 0.0F ? (in < 1.0F ? static_cast<double>(in) : 1.0) : 0.0;
    const double p = x * static_cast<double>(n - 1);
    auto i = static_cast<std::int32_t>(p);
    if (i + 1 >= n) {
        i = n - 2;
    }
    *index = i;
    return static_cast<float>(p - static_cast<double>(i));
}

// The multilinear interpolation of a D-dimensional grid of n points per axis with `channels` floats
// per node (node index with the first axis slowest): the node itself when every fraction is 0, else
// the cell's 2^D corners blended along input 0, then input 1 and so on, each step only when its
// fraction is above 0 and computed as v_low + (v_high - v_low)·f in double precision, stored as float.
template <int D>
void grid_multilinear(const float* nodes, std::int32_t n, std::int32_t channels, const float* in, float* out) noexcept
{
    std::array<std::int32_t, D> index{};
    std::array<float, D> fraction{};
    bool on_node = true;
    for (int i = 0; i < D; ++i) {
        fraction[static_cast<std::size_t>(i)] = grid_locate_uniform(in[i], n, &index[static_cast<std::size_t>(i)]);
        on_node = on_node && fraction[static_cast<std::size_t>(i)] == 0.0F;
    }
    const auto un = static_cast<std::size_t>(n);
    const auto uc = static_cast<std::size_t>(channels);
    std::array<std::size_t, D> stride{};
    std::size_t base = 0;
    std::size_t step = uc;
    for (int i = D - 1; i >= 0; --i) {
        stride[static_cast<std::size_t>(i)] = step;
        base += static_cast<std::size_t>(index[static_cast<std::size_t>(i)]) * step;
        step *= un;
    }
    if (on_node) {
        for (std::size_t c = 0; c < uc; ++c) {
            out[c] = nodes[base + c];
        }
        return;
    }
    constexpr std::size_t corners = std::size_t{1} << D;
    for (std::size_t c = 0; c < uc; ++c) {
        // Corner m has bit i set when it lies one step along input i. Each round folds input i away,
        // halving the corners.
        std::array<float, corners> value{};
        for (std::size_t m = 0; m < corners; ++m) {
            std::size_t at = base + c;
            for (std::size_t i = 0; i < D; ++i) {
                if ((m >> i) & 1U) {
                    at += stride[i];
                }
            }
            value[m] = nodes[at];
        }
        std::size_t live = corners;
        for (std::size_t i = 0; i < D; ++i) {
            const float f = fraction[i];
            live /= 2;
            for (std::size_t m = 0; m < live; ++m) {
                const float low = value[2 * m];
                const float high = value[2 * m + 1];
                value[m] = f > 0.0F ? static_cast<float>(static_cast<double>(low) +
                                                         (static_cast<double>(high) - static_cast<double>(low)) * f)
                                    : low;
            }
        }
        out[c] = value[0];
    }
}

#endif  // LUMORA_COLOR_CALIB_GRID_INTERNAL_H

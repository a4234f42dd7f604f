// Grid_4d: sizing, axes, the uniform and percent interpolations, the identity and the black test,
// and the node walks.
#include "color/calib/grid_4d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "color/calib/grid_internal.h"

namespace {

// Evaluates, edits and walks an n⁴ table that needs a successful set_size or assign before it
// holds nodes. Evaluation takes two paths: interpolate and convert8 work on fractions over evenly
// spaced nodes, while the percent forms find each input's segment with locate_axis and blend the
// corners with blend_located. Both callback walks end in walk_nodes, which hands out pointers into
// the live nodes, so a callback edits the grid in place. The grid does not record whether its
// nodes hold fractions or percent; the caller must keep track.
constexpr int grid_4d_dimensions = 4;

// Each index is widened before the products, so large grids do not overflow 32 bits. For n = 3,
// node (1, 2, 0, 1) gives ((1·3 + 2)·3 + 0)·3 + 1 = 46.
std::size_t node_index(std::int32_t n, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept
{
    const auto un = static_cast<std::size_t>(n);
    return ((static_cast<std::size_t>(a) * un + static_cast<std::size_t>(b)) * un + static_cast<std::size_t>(c)) * un +
           static_cast<std::size_t>(d);
}

// The 2^3 or 2^4 corner blend with weights f and 1 - f, reduced along input 0 first, in double
// precision: the percent interpolations over located axes.
template <int D>
void blend_located(const Grid_4d& grid, const std::array<std::int32_t, 4>& index, const std::array<float, 4>& fraction,
                   float* out) noexcept
{
    constexpr std::size_t corners = std::size_t{1} << D;
    for (std::int32_t ch = 0; ch < Grid_4d::channels; ++ch) {
        std::array<double, corners> value{};
        for (std::size_t m = 0; m < corners; ++m) {
            std::array<std::int32_t, 4> at = {index[0], index[1], index[2], 0};
            if (D == 4) {
                at[3] = index[3];
            }
            for (std::size_t i = 0; i < D; ++i) {
                // Bit i of m picks the lower or upper neighbour along input i: m = 5 takes the
                // upper node on inputs 0 and 2. The upper node is read even when its fraction is
                // 0, so each index must be at most n - 2, which locate_axis ensures.
                at[i] += static_cast<std::int32_t>((m >> i) & 1U);
            }
            value[m] = grid.node_ptr(at[0], at[1], at[2], at[3])[ch];
        }
        std::size_t live = corners;
        for (std::size_t i = 0; i < D; ++i) {
            const double f = fraction[i];
            live /= 2;
            for (std::size_t m = 0; m < live; ++m) {
                // Entries 2m and 2m + 1 differ only in the input being reduced, and each halving
                // brings the next input's bit to the front. The in-place write is sound because
                // later steps of the loop read only entries above m.
                value[m] = value[2 * m] * (1.0 - f) + value[2 * m + 1] * f;
            }
        }
        out[ch] = static_cast<float>(value[0]);
    }
}

// The walk behind both callback forms: the first index fastest, the fourth slowest.
template <class Visit>
Cond_value walk_nodes(Grid_4d* grid, Visit&& visit)
{
    const std::int32_t n = grid->n();
    if (n == 0 || grid->nodes() == nullptr) {
        return 1;
    }
    // The positions are held in a fixed table; a larger grid would not fit it.
    if (n > Grid_4d::walk_max_points) {
        return zazo_dtblimout;
    }
    std::array<float, Grid_4d::walk_max_points> axis{};
    // get_axis writes n floats without knowing the array's size, so the limit test has to come
    // first.
    grid->get_axis(axis.data());
    std::array<std::int32_t, 4> idx{};
    std::array<float, 4> pos{};
    // The fastest index here is the slowest in memory, so successive visits normally lie n³ nodes
    // apart; a callback cannot reach the next visited node by stepping its pointer.
    for (idx[3] = 0; idx[3] < n; ++idx[3]) {
        for (idx[2] = 0; idx[2] < n; ++idx[2]) {
            for (idx[1] = 0; idx[1] < n; ++idx[1]) {
                for (idx[0] = 0; idx[0] < n; ++idx[0]) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        pos[k] = axis[static_cast<std::size_t>(idx[k])];
                    }
                    const Cond_value status =
                        visit(idx.data(), pos.data(), grid->node_ptr(idx[0], idx[1], idx[2], idx[3]));
                    // Changes made to nodes before the stop stay in the grid; nothing is rolled
                    // back.
                    if (!cond_ok(status)) {
                        return status;
                    }
                }
            }
        }
    }
    return 1;
}

}  // namespace

int Grid_4d::set_size(std::int32_t n)
{
    return storage_.resize(n, grid_4d_dimensions, channels);
}

int Grid_4d::set_axis(const float* values)
{
    return storage_.set_axis(values);
}

void Grid_4d::get_axis(float* out) const
{
    if (storage_.axes) {
        std::copy_n(storage_.axes.get(), storage_.n, out);
        return;
    }
    for (std::int32_t i = 0; i < storage_.n; ++i) {
        // Multiplying before dividing makes the last position exactly 100: n = 5 gives 0, 25, 50,
        // 75, 100.
        out[i] = static_cast<float>(i) * 100.0F / static_cast<float>(storage_.n - 1);
    }
}

int Grid_4d::assign(const Grid_4d& other)
{
    return storage_.assign(other.storage_, grid_4d_dimensions, channels);
}

float* Grid_4d::node_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept
{
    return storage_.nodes.get() + node_index(storage_.n, a, b, c, d) * channels;
}

const float* Grid_4d::node_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) const noexcept
{
    return storage_.nodes.get() + node_index(storage_.n, a, b, c, d) * channels;
}

float* Grid_4d::value_ptr(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e) noexcept
{
    return node_ptr(a, b, c, d) + e;
}

void Grid_4d::interpolate(const float* in, float* out) const
{
    if (storage_.n == 0) {
        return;
    }
    // Stored axes are not passed on, so set_axis has no effect on this path; interpolate_percent
    // is the one that follows them.
    grid_multilinear<grid_4d_dimensions>(storage_.nodes.get(), storage_.n, channels, in, out);
}

float Grid_4d::locate_axis(float value, std::int32_t* index) const
{
    // The negated test also catches NaN, which compares false, and keeps it away from the integer
    // cast below.
    if (!(value > 0.0F)) {
        *index = 0;
        return 0.0F;
    }
    if (value >= 100.0F) {
        *index = storage_.n - 2;
        return 1.0F;
    }
    const float p = static_cast<float>(storage_.n - 1) * value / 100.0F;
    auto i = static_cast<std::int32_t>(p);
    // Rounding can lift p to n - 1 for a value just under 100, and axis[i + 1] would then lie past
    // the end.
    if (i >= storage_.n - 1) {
        *index = storage_.n - 2;
        return 1.0F;
    }
    if (!storage_.axes) {
        *index = i;
        return p - static_cast<float>(i);
    }
    // The uniform position is only a first guess on stored axes; the search stays inside the
    // segments even when the axes do not start at 0.
    const float* axis = storage_.axes.get();
    while (i > 0 && value < axis[i]) {
        --i;
    }
    // With axes 0, 10, 20, 50, 100 and value 30, p is 1.2, so the guess is segment 1; 30 >= 20
    // moves it to 2 and 30 < 50 stops it. The fraction is (30 - 20) / 30 = 0.33. A value equal to
    // an inner position starts the segment to its right.
    while (i < storage_.n - 2 && value >= axis[i + 1]) {
        ++i;
    }
    *index = i;
    const float width = axis[i + 1] - axis[i];
    return width != 0.0F ? (value - axis[i]) / width : 0.0F;
}

int Grid_4d::interpolate_percent(const float* in, float* out) const
{
    if (storage_.n == 0) {
        return 0;
    }
    std::array<std::int32_t, 4> index{};
    std::array<float, 4> fraction{};
    for (std::size_t i = 0; i < 4; ++i) {
        fraction[i] = locate_axis(in[i], &index[i]);
    }
    // All inputs are located before the first output is written, so in and out may be the same
    // array.
    blend_located<4>(*this, index, fraction, out);
    return 1;
}

int Grid_4d::interpolate_percent_k0(const float* in, float* out) const
{
    if (storage_.n == 0) {
        return 0;
    }
    std::array<std::int32_t, 4> index{};
    std::array<float, 4> fraction{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The fourth input is read here too, so in must hold four floats, although the three-input
        // blend ignores its position.
        fraction[i] = locate_axis(in[i], &index[i]);
    }
    blend_located<3>(*this, index, fraction, out);
    return 1;
}

void Grid_4d::convert8(std::uint8_t* pixel) const
{
    if (storage_.n == 0) {
        // Without this return the pixel would be overwritten with the zeros that out starts with,
        // as interpolate writes nothing for an empty grid.
        return;
    }
    std::array<float, 4> in{};
    for (std::size_t i = 0; i < 4; ++i) {
        in[i] = static_cast<float>(pixel[i]) / 255.0F;
    }
    std::array<float, 4> out{};
    interpolate(in.data(), out.data());
    for (std::size_t i = 0; i < 4; ++i) {
        pixel[i] = grid_unit_to_byte(out[i]);
    }
}

void Grid_4d::scale_to_percent() noexcept
{
    // Only node values are scaled, not the axes, which are percent already. A second call would
    // multiply again.
    const std::size_t count = storage_.n == 0 ? 0 : grid_value_count(storage_.n, grid_4d_dimensions, channels);
    for (std::size_t i = 0; i < count; ++i) {
        storage_.nodes[i] *= 100.0F;
    }
}

void Grid_4d::scale_from_percent() noexcept
{
    const std::size_t count = storage_.n == 0 ? 0 : grid_value_count(storage_.n, grid_4d_dimensions, channels);
    for (std::size_t i = 0; i < count; ++i) {
        storage_.nodes[i] /= 100.0F;
    }
}

void Grid_4d::set_identity()
{
    if (storage_.n == 0 || storage_.n > walk_max_points) {
        return;
    }
    std::array<float, walk_max_points> p{};
    get_axis(p.data());
    for (std::int32_t a = 0; a < storage_.n; ++a) {
        for (std::int32_t b = 0; b < storage_.n; ++b) {
            for (std::int32_t c = 0; c < storage_.n; ++c) {
                for (std::int32_t d = 0; d < storage_.n; ++d) {
                    float* node = node_ptr(a, b, c, d);
                    // With stored axes the result is an identity for interpolate_percent, not for
                    // interpolate. With axes 0, 30, 100, an input of 50 lies 2/7 into the second
                    // segment and gives 0.3 + 0.7·2/7 = 0.5, while interpolate at 0.5 returns the
                    // middle node, 0.3.
                    node[0] = p[static_cast<std::size_t>(a)] / 100.0F;
                    node[1] = p[static_cast<std::size_t>(b)] / 100.0F;
                    node[2] = p[static_cast<std::size_t>(c)] / 100.0F;
                    node[3] = p[static_cast<std::size_t>(d)] / 100.0F;
                }
            }
        }
    }
}

int Grid_4d::alters_k() const
{
    const std::int32_t n = storage_.n;
    if (n == 0) {
        return 0;
    }
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = 0; b < n; ++b) {
            for (std::int32_t c = 0; c < n; ++c) {
                if (node_ptr(a, b, c, 0)[3] > 0.0F) {
                    return 1;
                }
            }
        }
    }
    // Starts at 1, so the first three channels of node (0, 0, 0, 0) are not tested.
    for (std::int32_t d = 1; d < n; ++d) {
        const float* node = node_ptr(0, 0, 0, d);
        if (node[0] > 0.0F || node[1] > 0.0F || node[2] > 0.0F) {
            return 1;
        }
    }
    for (std::int32_t d = 0; d < n; ++d) {
        // The target is the uniform position as a fraction, whatever axes are stored: d = 2 of n =
        // 5 expects 0.5. A grid scaled to percent would therefore be reported as altering black.
        const float expected = static_cast<float>(d) / static_cast<float>(n - 1);
        for (std::int32_t a = 0; a < n; ++a) {
            for (std::int32_t b = 0; b < n; ++b) {
                for (std::int32_t c = 0; c < n; ++c) {
                    // Written as a negated <= so that a NaN black counts as altered.
                    if (!(std::fabs(node_ptr(a, b, c, d)[3] - expected) <= k_tolerance)) {
                        return 1;
                    }
                }
            }
        }
    }
    return 0;
}

Cond_value Grid_4d::for_each_node(Grid_node_fn fn, void* data)
{
    return grid_for_each_node(this, fn, data);
}

Cond_value Grid_4d::for_each_node_by_value(Grid_node_value_fn fn, std::uint32_t value)
{
    return grid_for_each_node_by_value(this, fn, value);
}

Cond_value grid_for_each_node(Grid_4d* grid, Grid_node_fn fn, void* data)
{
    if (fn == nullptr) {
        return zazo_floleqzero;
    }
    // The lambda binds the caller's data, so both callback forms share one walk; capturing by
    // reference is enough because the walk ends before this returns.
    return walk_nodes(grid,
                      [&](const std::int32_t* idx, const float* pos, float* node) { return fn(idx, pos, node, data); });
}

Cond_value grid_for_each_node_by_value(Grid_4d* grid, Grid_node_value_fn fn, std::uint32_t value)
{
    if (fn == nullptr) {
        return zazo_floleqzero;
    }
    return walk_nodes(
        grid, [&](const std::int32_t* idx, const float* pos, float* node) { return fn(idx, pos, node, value); });
}

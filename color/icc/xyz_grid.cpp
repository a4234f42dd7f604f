/*
 * Samples a colour conversion at evenly spaced XYZ nodes and answers later requests by trilinear
 * interpolation between those nodes. The build step picks one of two table layouts, fixes the step
 * and strides, and fills the table; until it has allocated a table, lookups return false. Both
 * public lookups look at which table pointer is set, run the interpolator for that layout, and
 * convert the result if the caller wants the other form. The float path works in single precision,
 * the word path in 16.16 fixed point, so the two round differently.
 */
#include "color/icc/xyz_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Widened from the single-precision constant, so it lies slightly below 655.35: 100 scales to
// about 65534.998, and the rounding in value_to_word brings that to 65535.
constexpr double word_scale = static_cast<double>(655.35F);
// 100 / 65535 in single precision: a 16-bit value back to 0..100.
constexpr float word_to_value = 0.0015259022F;

// v x 655.35 rounded half away from zero, kept to 16 bits. Values beyond the 32-bit range (and NaN)
// give 0 rather than an undefined conversion.
std::uint16_t value_to_word(double v) noexcept
{
    // Example: 50 scales to about 32767.499, adding 0.5 gives 32767.999, and truncation leaves
    // 32767.
    const double scaled = v * word_scale;
    // Written as a negated "inside the range" test because comparisons with NaN are false, which
    // sends NaN to the 0 branch as well.
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) {
        return 0;
    }
    const auto rounded = static_cast<std::int32_t>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
    // The unsigned step keeps the low 16 bits in a defined way, for negative numbers too. Nothing
    // saturates here: 101 rounds to 66190 and is stored as 654.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(rounded));
}

// One axis of a lookup: the lower node and the weight of the upper one.
struct Axis_float {
    std::int32_t cell = 0;
    float weight = 0;
};
struct Axis_word {
    std::int32_t cell = 0;
    std::int64_t weight = 0;  // 0..65535
};

}  // namespace

Cond_value Icc_xyz_grid::build(Icc_grid_sample_fn sample, void* context, std::int32_t outputs_wanted,
                               std::int32_t nodes_wanted, std::int32_t tag_value, bool word_layout_wanted)
{
    // Rejected before a member changes, so a refused call leaves the object as it was. At least
    // two nodes are needed because the step divides by nodes - 1.
    if (sample == nullptr || outputs_wanted < 1 || outputs_wanted > icc_grid_max_outputs || nodes_wanted < 2) {
        return 0;
    }
    outputs = outputs_wanted;
    nodes = nodes_wanted;
    tag = tag_value;
    // Both pointers are cleared because the lookups recognise the layout by which one is set; at
    // most one may be non-null.
    float_table.reset();
    word_table.reset();

    // outputs x nodes^3 values; checked in division form before multiplying.
    const auto n = static_cast<std::size_t>(nodes);
    const auto per_node = static_cast<std::size_t>(outputs);
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(float);
    // The order matters: each product is formed only after the test before it has shown that it
    // fits. The limit counts floats, so it covers the smaller words too.
    if (n > limit / n || n * n > limit / n || n * n * n > limit / per_node) {
        return zazo_vmgeterr;
    }
    const std::size_t count = n * n * n * per_node;
    if (word_layout_wanted) {
        input_max = 100.0F;
        output_max = 65535.0F;
        word_table.reset(new (std::nothrow) std::uint16_t[count]());
    } else {
        float_table.reset(new (std::nothrow) float[count]());
    }
    // With 33 nodes over 0..100 the step is 100 / 32 = 3.125.
    step = input_max / static_cast<float>(nodes - 1);
    stride_x = outputs;
    stride_y = outputs * nodes;
    stride_z = outputs * nodes * nodes;
    // The allocations above do not throw, so a failure shows up here as a null pointer, and later
    // lookups then return false.
    if (!has_table()) {
        return zazo_vmgeterr;
    }

    // Running index of the current node's first value. It grows by per_node in the innermost loop
    // and so matches the stride formula only while the loops stay nested Z, Y, X.
    std::size_t at = 0;
    std::array<float, icc_grid_max_outputs> local{};
    float z = 0;
    for (std::int32_t iz = 0; iz < nodes; ++iz, z += step) {
        float y = 0;
        for (std::int32_t iy = 0; iy < nodes; ++iy, y += step) {
            float x = 0;
            for (std::int32_t ix = 0; ix < nodes; ++ix, x += step, at += per_node) {
                const std::array<float, 3> xyz = {x, y, z};
                if (float_table) {
                    const std::span<float> node(&float_table[at], per_node);
                    if (!sample(context, xyz, node)) {
                        // The callback writes straight into the table and may have filled part of
                        // the node before failing, so the whole node is cleared.
                        std::fill(node.begin(), node.end(), 0.0F);
                    }
                } else {
                    // Cleared for each node, so that a place the callback leaves unwritten becomes
                    // 0 and not the previous node's value.
                    local.fill(0.0F);
                    const bool ok = sample(context, xyz, std::span<float>(local).first(per_node));
                    for (std::size_t o = 0; o < per_node; ++o) {
                        word_table[at + o] = ok ? value_to_word(static_cast<double>(local[o])) : 0;
                    }
                }
            }
        }
    }
    return 1;
}

// Keeps coordinates within the grid, so the conversion to a cell number in the interpolators is
// defined and never negative. With input_max 100, 120 becomes 100 and -3 becomes 0.
float Icc_xyz_grid::clamp_input(float v) const noexcept
{
    if (!(v > 0.0F)) {
        return 0.0F;  // NaN too
    }
    return v > input_max ? input_max : v;
}

// Expects indices from 0 to nodes - 1 and does not check them. With 3 outputs and 33 nodes the
// strides are 3, 99 and 3267, so node (1, 2, 0) starts at 201. The size lets callers test a
// neighbour's index before reading it.
Icc_xyz_grid::Cell Icc_xyz_grid::cell_of(std::int32_t ix, std::int32_t iy, std::int32_t iz) const noexcept
{
    const auto n = static_cast<std::size_t>(nodes);
    return {static_cast<std::size_t>(iz * stride_z + iy * stride_y + ix * stride_x), static_cast<std::size_t>(stride_x),
            static_cast<std::size_t>(stride_y), static_cast<std::size_t>(stride_z),
            n * n * n * static_cast<std::size_t>(outputs)};
}

bool Icc_xyz_grid::lookup(std::span<const float, 3> xyz, std::span<float> out) const noexcept
{
    if (!has_table() || out.size() < static_cast<std::size_t>(outputs)) {
        return false;
    }
    if (float_table) {
        return lookup_floats(xyz, out);
    }
    std::array<std::uint16_t, icc_grid_max_outputs> words{};
    if (!lookup_words(xyz, words)) {
        return false;
    }
    // Only the first `outputs` places are written. A word of 32768 comes back as about 50.0008.
    for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o) {
        out[o] = static_cast<float>(words[o]) * word_to_value;
    }
    return true;
}

bool Icc_xyz_grid::lookup16(std::span<const float, 3> xyz, std::span<std::uint16_t> out) const noexcept
{
    if (!has_table() || out.size() < static_cast<std::size_t>(outputs)) {
        return false;
    }
    if (word_table) {
        return lookup_words(xyz, out);
    }
    std::array<float, icc_grid_max_outputs> values{};
    if (!lookup_floats(xyz, values)) {
        return false;
    }
    for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o) {
        out[o] = value_to_word(static_cast<double>(values[o]));
    }
    return true;
}

// Finds the lower node and upper weight on each axis, then blends along X, Y and Z in turn: up to
// four blends, then two, then one. At step 3.125, coordinate 51 falls in cell 16 with weight (51 -
// 50) / 3.125 = 0.32.
bool Icc_xyz_grid::lookup_floats(std::span<const float, 3> xyz, std::span<float> out) const noexcept
{
    const float inverse_step = 1.0F / step;
    std::array<Axis_float, 3> axes{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float c = clamp_input(xyz[i]);
        auto cell = static_cast<std::int32_t>(c * inverse_step);
        // Rounding may put a coordinate at the top onto the last node; it has no upper neighbour.
        if (cell >= nodes - 1) {
            axes[i] = {nodes - 1, 0.0F};
        } else {
            // The cell came from a multiplication by the rounded inverse, so this weight can turn
            // out slightly negative. The "> 0" tests below then take the near node alone.
            axes[i] = {cell, (c - static_cast<float>(cell) * step) / step};
        }
    }
    const float* table = float_table.get();
    // Named copies rather than a structured binding: the lambdas below capture them, which clang 14
    // does not accept for bindings.
    const Cell cell = cell_of(axes[0].cell, axes[1].cell, axes[2].cell);
    const std::size_t base = cell.base;
    const std::size_t sx = cell.x;
    const std::size_t sy = cell.y;
    const std::size_t sz = cell.z;
    const std::size_t size = cell.size;
    const float tx = axes[0].weight;
    const float ty = axes[1].weight;
    const float tz = axes[2].weight;
    for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o) {
        // Along X at one (Y, Z) corner; the far node only when it carries weight.
        const auto along_x = [&](std::size_t at) noexcept {
            const float near = table[at];
            return tx > 0.0F && at + sx < size ? near + tx * (table[at + sx] - near) : near;
        };
        const auto along_xy = [&](std::size_t at) noexcept {
            const float near = along_x(at);
            return ty > 0.0F && at + sy < size ? near + ty * (along_x(at + sy) - near) : near;
        };
        const std::size_t at = base + o;
        const float near = along_xy(at);
        out[o] = tz > 0.0F && at + sz < size ? near + tz * (along_xy(at + sz) - near) : near;
    }
    return true;
}

// Same scheme as lookup_floats with integer weights: 0.32 becomes 20971 of 65535. Callers must
// have checked that `out` holds `outputs` places.
bool Icc_xyz_grid::lookup_words(std::span<const float, 3> xyz, std::span<std::uint16_t> out) const noexcept
{
    const auto step_d = static_cast<double>(step);
    std::array<Axis_word, 3> axes{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto c = static_cast<double>(clamp_input(xyz[i]));
        auto cell = static_cast<std::int32_t>(c / step_d);
        if (cell >= nodes - 1) {
            axes[i] = {nodes - 1, 0};
        } else {
            const double t = (c - step_d * cell) / step_d * 65535.0;
            const double rounded = t >= 0 ? t + 0.5 : t - 0.5;
            // Limited to 0..65535 before narrowing, so a rounding error at a cell edge cannot wrap
            // to the opposite weight.
            axes[i] = {cell, static_cast<std::int64_t>(static_cast<std::uint16_t>(
                                 static_cast<std::int32_t>(rounded < 0 ? 0 : (rounded > 65535 ? 65535 : rounded))))};
        }
    }
    const std::uint16_t* table = word_table.get();
    const Cell cell = cell_of(axes[0].cell, axes[1].cell, axes[2].cell);
    const std::size_t base = cell.base;
    const std::size_t sx = cell.x;
    const std::size_t sy = cell.y;
    const std::size_t sz = cell.z;
    const std::size_t size = cell.size;
    const std::int64_t tx = axes[0].weight;
    const std::int64_t ty = axes[1].weight;
    const std::int64_t tz = axes[2].weight;
    // 16.16 fixed point in 64 bits: a node shifted up by 16 and a 16-bit difference times a 16-bit
    // weight both pass 32 bits.
    const auto node = [&](std::size_t at) noexcept -> std::int64_t { return at < size ? table[at] : 0; };
    // Returns the value times 65536. Nodes 1000 and 2000 with weight 32768 give 65536000 + 1000 *
    // 32768 = 98304000, which is 1500 shifted up by 16.
    const auto along_x = [&](std::size_t at) noexcept {
        std::int64_t v = node(at) << 16;
        if (tx != 0) {
            v += (node(at + sx) - node(at)) * tx;
        }
        return v;
    };
    for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o) {
        const std::size_t at = base + o;
        // a and b are the near and far Y edges at the lower Z, c and d the same at the upper Z. An
        // axis without weight reuses the near edge, so its difference is 0 and no node past the
        // top is read.
        std::int64_t a = along_x(at);
        const std::int64_t b = ty != 0 ? along_x(at + sy) : a;
        std::int64_t c = a;
        std::int64_t d = b;
        if (tz != 0) {
            c = along_x(at + sz);
            d = ty != 0 ? along_x(at + sz + sy) : c;
        }
        // The difference drops to whole words before the multiplication, which leaves the product
        // in 16.16 again. Shifting after multiplying would give different low bits.
        a += ty * ((b - a) >> 16);
        // Needs the Y-blended a from the line above; the far Z edge is blended along Y inside the
        // expression.
        a += tz * ((c + ty * ((d - c) >> 16) - a) >> 16);
        const std::int64_t result = a >> 16;
        // Shifts round negative differences down, so a result near 0 can end at -1; the clamp
        // keeps that from becoming 65535.
        out[o] = static_cast<std::uint16_t>(result < 0 ? 0 : (result > 65535 ? 65535 : result));
    }
    return true;
}

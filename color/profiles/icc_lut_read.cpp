// lut_layout and read_lut: see icc_lut_decode.h.
#include "color/profiles/icc_lut_decode.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color/calib/grid_4d.h"
#include "color/profiles/icc_lut_parts_internal.h"
#include "color/icc/icc_read.h"
#include "rtl/text/sort_util.h"

namespace {

// lut16 output tables of a Lab PCS hold the version 2 encoding, whose L* 100 is 0xFF00: 257/256
// brings it to the full scale.
constexpr float lab_v2_factor = 257.0F / 256.0F;
constexpr int grid_channels = 4;

std::span<const std::uint8_t> part(std::span<const std::uint8_t> tag, std::uint64_t offset, std::uint64_t bytes)
{
    if (offset == 0) {
        return {};
    }
    return Icc_reader(tag).range(offset, bytes).value_or(std::span<const std::uint8_t>{});
}

std::uint64_t table_bytes(const Icc_lut_parts& parts, int channels, int entries)
{
    return static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(entries) *
           static_cast<std::uint64_t>(parts.precision);
}

bool is_b2a(std::uint32_t signature) noexcept
{
    return signature == icc_sig_b2a0 || signature == icc_sig_b2a1 || signature == icc_sig_b2a2;
}

// Grid mode fills n^4 nodes whatever the tag's input count: refused when that passes the grid's
// point limit, or holds more nodes than the tag and more than a repeated table may
// (icc_lut_grid_max_repeated_nodes). Checked before anything is allocated.
bool lut_grid_mode_refused(const Icc_lut_parts& parts) noexcept
{
    const int n = parts.grid_points;
    if (n > icc_lut_grid_max_points) {
        return true;
    }
    const std::uint64_t grid_nodes = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) *
                                     static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    return grid_nodes > parts.nodes && grid_nodes > icc_lut_grid_max_repeated_nodes;
}

void swap_curves(Knot_curve& a, Knot_curve& b)
{
    const Knot_curve held(a);
    a.assign(b);
    b.assign(held);
}

// The colour table of a lutAtoB/lutBtoA tag (ICC.1 clause 10.12.3), read node by node.
class Clut_reader {
public:
    Clut_reader(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts) : tag_(tag), parts_(parts) {}

    // The node of an index vector of `length` positions. The channel sequence is 0 .. k - 1 (k the
    // smaller of the input count and the length) with positions 0 and 2 exchanged for four inputs,
    // so that a vector in the library's table order (Y, M, C, K) finds the tag's node (C, M, Y, K).
    // Forward folds the vector over that sequence, first element most significant; reverse over the
    // sequence reversed. Reads `count` values (/ 255 or / 65535), zeros past the output count.
    void read(const int* index, int length, bool forward, int count, float* out) const noexcept
    {
        const int k = std::min(parts_.in_channels, length);
        std::array<int, icc_lut_max_channels> sequence{};
        for (int j = 0; j < k; ++j) {
            sequence[static_cast<std::size_t>(j)] = j;
        }
        if (parts_.in_channels == 4 && k == 4) {
            std::swap(sequence[0], sequence[2]);
        }
        std::uint64_t node = 0;
        const auto points = static_cast<std::uint64_t>(parts_.grid_points);
        for (int j = 0; j < k; ++j) {
            const int position =
                forward ? sequence[static_cast<std::size_t>(j)] : sequence[static_cast<std::size_t>(k - 1 - j)];
            node = node * points + static_cast<std::uint64_t>(index[position]);
        }
        read_node(node, count, out);
    }

    void read_node(std::uint64_t node, int count, float* out) const noexcept
    {
        const Icc_reader reader(tag_);
        const std::uint64_t start = parts_.clut_values + node * parts_.node_bytes();
        for (int c = 0; c < count; ++c) {
            float value = 0.0F;
            if (c < parts_.out_channels && node < parts_.nodes) {
                const std::uint64_t at =
                    start + static_cast<std::uint64_t>(c) * static_cast<std::uint64_t>(parts_.precision);
                if (parts_.precision == 1) {
                    std::uint8_t byte = 0;
                    (void)reader.u8(at, byte);
                    value = byte / 255.0F;
                } else {
                    std::uint16_t word = 0;
                    (void)reader.u16(at, word);
                    value = word / 65535.0F;
                }
            }
            out[c] = value;
        }
    }

    std::span<const std::uint8_t> tag_;
    const Icc_lut_parts& parts_;
    std::array<Knot_curve, 3>* m_curves = nullptr;
    std::array<float, 12> matrix{};
};

// A cell index and fraction of a value 0..1 on n points: below 0 (or NaN) the first cell with
// fraction 0, 1 or more the last cell with fraction 1.
void cell_of(float u, int n, int& cell, float& fraction) noexcept
{
    if (!(u > 0.0F)) {
        cell = 0;
        fraction = 0.0F;
    } else if (u >= 1.0F) {
        cell = n - 2;
        fraction = 1.0F;
    } else {
        const float position = u * static_cast<float>(n - 1);
        cell = std::min(static_cast<int>(position), n - 2);
        fraction = position - static_cast<float>(cell);
    }
}

// Grid mode of a lutAtoB/lutBtoA table: each node of the Grid_4d (table order) from the tag.
Cond_value clut_node_to_grid(const std::int32_t* idx, const float* /*positions*/, float* node, void* data)
{
    const auto& clut = *static_cast<const Clut_reader*>(data);
    const int n = clut.parts_.grid_points;
    if (clut.m_curves == nullptr) {
        const int index[4] = {idx[0], idx[1], idx[2], idx[3]};
        float d[4];
        // A four-input vector in table order folds forward onto the tag's node; shorter ones reverse.
        clut.read(index, 4, clut.parts_.in_channels == 4, 4, d);
        node[0] = d[2] * 100.0F;
        node[1] = d[1] * 100.0F;
        node[2] = d[0] * 100.0F;
        node[3] = d[3] * 100.0F;
        return 1;
    }
    // The grid position in the tag's input order, through the matrix and the M curves, then
    // tetrahedral interpolation in the colour table.
    const float last = static_cast<float>(n - 1);
    const float v[3] = {static_cast<float>(idx[2]) / last, static_cast<float>(idx[1]) / last,
                        static_cast<float>(idx[0]) / last};
    float w[3];
    icc_matrix_apply(clut.matrix.data(), v, w);
    int cell[3];
    float fractions[3];
    int dimensions[3] = {0, 1, 2};
    for (int r = 0; r < 3; ++r) {
        cell_of((*clut.m_curves)[static_cast<std::size_t>(r)].evaluate(w[r]), n, cell[r], fractions[r]);
    }
    util_shell_sort_float_records(3, fractions, dimensions, sizeof(int));
    float previous[3];
    float result[3];
    // The cell vector is in the tag's input order: read forward.
    clut.read(cell, 3, true, 3, previous);
    icc_copy_float3(previous, result);
    for (int j = 2; j >= 0; --j) {
        ++cell[dimensions[j]];
        float next[3];
        clut.read(cell, 3, true, 3, next);
        for (int c = 0; c < 3; ++c) {
            result[c] += (next[c] - previous[c]) * fractions[j];
        }
        icc_copy_float3(next, previous);
    }
    node[0] = result[2] * 100.0F;
    node[1] = result[1] * 100.0F;
    node[2] = result[0] * 100.0F;
    node[3] = 0.0F;
    return 1;
}

int read_lut_ab(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts, Knot_curve* in_curves, Grid_4d* grid,
                Knot_curve* out_curves, int capacity, Float_array* values)
{
    const bool atob = parts.type == icc_type_lut_atob;
    const std::uint64_t input_side = atob ? parts.out_tables : parts.in_tables;
    const std::uint64_t output_side = atob ? parts.in_tables : parts.out_tables;
    if (parts.has_clut() &&
        (!parts.equal_grid || (values == nullptr && grid != nullptr && lut_grid_mode_refused(parts)))) {
        return 0;
    }
    (void)icc_read_curve_set_or_identity(input_side, tag, std::min(parts.in_channels, capacity), in_curves);

    Clut_reader clut(tag, parts);
    icc_matrix_identity(clut.matrix.data());
    std::array<Knot_curve, 3> m_curves;
    if (parts.matrix != 0 && parts.m_curves != 0 && parts.in_channels == 3) {
        (void)icc_read_matrix_or_identity(clut.matrix.data(), parts.matrix, tag);
        (void)icc_read_curve_set(m_curves.data(), 3, tag, parts.m_curves);
        // The node function evaluates them: an unprepared spline answers 0 everywhere.
        for (Knot_curve& curve : m_curves) {
            (void)curve.prepare(1.0F);
        }
        clut.m_curves = &m_curves;
    }
    if (!parts.has_clut()) {
        return 1;
    }
    if (values != nullptr) {
        const auto count = static_cast<std::int32_t>(parts.nodes * static_cast<std::uint64_t>(parts.out_channels));
        std::int32_t at = values->size();
        if (count > Float_array::max_size - at) {
            return 0;
        }
        values->set_size(at + count);
        std::array<int, icc_lut_max_channels> index{};
        do {
            clut.read(index.data(), parts.in_channels, true, parts.out_channels, values->element(at));
            at += parts.out_channels;
        } while (icc_next_grid_index(index.data(), parts.in_channels, parts.grid_points));
    } else if (grid != nullptr) {
        if (!grid->set_size(parts.grid_points)) {
            return 0;
        }
        (void)grid->for_each_node(clut_node_to_grid, &clut);
    }
    (void)icc_read_curve_set_or_identity(output_side, tag, std::min(parts.out_channels, capacity), out_curves);
    return 1;
}

// The decoding state of a lut8/lut16 tag (ICC.1 clauses 10.8 and 10.9): values are read through a
// cursor that advances over the tables in file order.
class Lut_reader {
public:
    Lut_reader(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts) : reader_(tag), parts_(parts) {}

    void seek(std::uint64_t offset) noexcept { cursor_ = offset; }
    float next() noexcept
    {
        float value = 0.0F;
        if (parts_.precision == 1) {
            std::uint8_t byte = 0;
            (void)reader_.u8(cursor_, byte);
            value = byte / 255.0F;
        } else {
            std::uint16_t word = 0;
            (void)reader_.u16(cursor_, word);
            value = word / 65535.0F;
        }
        cursor_ += static_cast<std::uint64_t>(parts_.precision);
        return value;
    }

    // A table of `entries` values from the cursor into the curve: (k / (entries - 1), value).
    void read_curve(Knot_curve& curve, int entries, float factor)
    {
        curve.remove_all();
        const auto last = static_cast<float>(entries - 1);
        for (int k = 0; k < entries; ++k) {
            curve.add_knot(static_cast<float>(k) / last, next() * factor);
        }
    }

private:
    Icc_reader reader_;
    const Icc_lut_parts& parts_;
    std::uint64_t cursor_ = 0;
};

int read_lut_8_16(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts, std::uint32_t signature,
                  std::uint32_t pcs, Knot_curve* in_curves, Grid_4d* grid, Knot_curve* out_curves, int capacity,
                  Float_array* values)
{
    const int in = parts.in_channels;
    const int out = parts.out_channels;
    const int n = parts.grid_points;
    if (values == nullptr && grid != nullptr && lut_grid_mode_refused(parts)) {
        return 0;
    }
    float matrix[12];
    icc_matrix_identity(matrix);
    (void)icc_read_s15f16_array(matrix, tag, parts.matrix, 9);
    const bool fold_matrix = is_b2a(signature) && pcs == icc_space_xyz && in == 3;
    const bool lab_outputs = !is_b2a(signature) && pcs == icc_space_lab;

    Lut_reader cursor(tag, parts);
    cursor.seek(parts.in_tables);
    if (fold_matrix) {
        // The input tables follow the matrix (ICC.1 clause 10.9): the matrix's diagonal scales each
        // table's position, so the curves take the matrix in with them.
        for (int r = 0; r < 3; ++r) {
            Knot_curve table;
            cursor.read_curve(table, parts.in_entries, 1.0F);
            (void)table.prepare(1.0F);
            if (r >= capacity) {
                continue;
            }
            Knot_curve& curve = in_curves[r];
            curve.remove_all();
            const auto last = static_cast<float>(parts.in_entries - 1);
            for (int k = 0; k < parts.in_entries; ++k) {
                const float w = matrix[4 * r] * (static_cast<float>(k) / last);
                curve.add_knot(w, table.evaluate(w));
            }
        }
    } else {
        for (int k = 0; k < std::min(in, capacity); ++k) {
            cursor.read_curve(in_curves[k], parts.in_entries, 1.0F);
        }
    }
    // Tables past the capacity are stepped over: the colour table starts where the tag says.
    cursor.seek(parts.clut_values);
    if (values != nullptr) {
        const auto count = static_cast<std::int32_t>(parts.nodes * static_cast<std::uint64_t>(out));
        const std::int32_t at = values->size();
        if (count > Float_array::max_size - at) {
            return 0;
        }
        values->set_size(at + count);
        for (std::int32_t i = 0; i < count; ++i) {
            *values->element(at + i) = cursor.next();
        }
    } else if (grid != nullptr) {
        if (!grid->set_size(n)) {
            return 0;
        }
        std::array<int, icc_lut_max_channels> c{};
        do {
            float d[4] = {};
            for (int j = 0; j < out; ++j) {
                const float value = cursor.next();
                if (j < 4) {
                    d[j] = value;
                }
            }
            const float stored[4] = {d[2] * 100.0F, d[1] * 100.0F, d[0] * 100.0F, d[3] * 100.0F};
            if (in >= 4) {
                bool first_four = true;
                for (int j = 4; j < in; ++j) {
                    first_four = first_four && c[static_cast<std::size_t>(j)] == 0;
                }
                if (first_four) {
                    std::copy_n(stored, 4, grid->node_ptr(c[2], c[1], c[0], c[3]));
                }
                continue;
            }
            // Fewer inputs: the node repeats along the missing trailing indices.
            std::array<int, 4> g{};
            std::array<int, 4> rest{};
            const int missing = grid_channels - in;
            do {
                for (int j = 0; j < grid_channels; ++j) {
                    g[static_cast<std::size_t>(j)] =
                        j < in ? c[static_cast<std::size_t>(j)] : rest[static_cast<std::size_t>(j - in)];
                }
                std::copy_n(stored, 4, grid->node_ptr(g[0], g[1], g[2], g[3]));
            } while (icc_next_grid_index(rest.data(), missing, n));
        } while (icc_next_grid_index(c.data(), in, n));
    }
    cursor.seek(parts.out_tables);
    for (int k = 0; k < std::min(out, capacity); ++k) {
        cursor.read_curve(out_curves[k], parts.out_entries, lab_outputs ? lab_v2_factor : 1.0F);
    }
    return 1;
}

}  // namespace

bool lut_layout(const Profile_block& block, std::uint32_t signature, int* in_channels, int* out_channels,
                int* precision, int* grid_points, int* in_entries, int* out_entries,
                std::span<const std::uint8_t>* in_tables, std::span<const std::uint8_t>* matrix,
                std::span<const std::uint8_t>* m_curves, std::span<const std::uint8_t>* clut,
                std::span<const std::uint8_t>* out_tables) noexcept
{
    const Icc_tag tag = icc_find_tag(block, signature);
    Icc_lut_parts parts;
    if (!tag.found() || !icc_lut_parts(tag.data, parts)) {
        return false;
    }
    const std::span<const std::uint8_t> data = tag.data;
    const bool ab = parts.type == icc_type_lut_atob || parts.type == icc_type_lut_btoa;
    const auto to_end = [&](std::uint64_t offset) {
        return offset == 0 ? std::span<const std::uint8_t>{} : data.subspan(static_cast<std::size_t>(offset));
    };
    if (in_channels != nullptr) {
        *in_channels = parts.in_channels;
    }
    if (out_channels != nullptr) {
        *out_channels = parts.out_channels;
    }
    if (precision != nullptr) {
        *precision = parts.precision;
    }
    if (grid_points != nullptr) {
        *grid_points = parts.grid_points;
    }
    if (!ab && in_entries != nullptr) {
        *in_entries = parts.in_entries;
    }
    if (!ab && out_entries != nullptr) {
        *out_entries = parts.out_entries;
    }
    if (in_tables != nullptr) {
        *in_tables = ab ? to_end(parts.in_tables)
                        : part(data, parts.in_tables, table_bytes(parts, parts.in_channels, parts.in_entries));
    }
    if (matrix != nullptr) {
        *matrix = part(data, parts.matrix, ab ? 48 : 36);
    }
    if (m_curves != nullptr) {
        *m_curves = to_end(parts.m_curves);
    }
    if (clut != nullptr) {
        *clut = part(data, parts.clut, parts.clut_bytes + (parts.clut_values - parts.clut));
    }
    if (out_tables != nullptr) {
        *out_tables = ab ? to_end(parts.out_tables)
                         : part(data, parts.out_tables, table_bytes(parts, parts.out_channels, parts.out_entries));
    }
    return true;
}

bool lut_layout_b2a1(const Profile_block& block, int* in_channels, int* out_channels, int* precision, int* grid_points,
                     int* in_entries, int* out_entries, std::span<const std::uint8_t>* in_tables,
                     std::span<const std::uint8_t>* matrix, std::span<const std::uint8_t>* m_curves,
                     std::span<const std::uint8_t>* clut, std::span<const std::uint8_t>* out_tables) noexcept
{
    return lut_layout(block, icc_sig_b2a1, in_channels, out_channels, precision, grid_points, in_entries, out_entries,
                      in_tables, matrix, m_curves, clut, out_tables);
}

int read_lut(const Profile_block& block, std::uint32_t signature, int* in_channels, int* out_channels,
             Knot_curve* in_curves, Grid_4d* grid, Knot_curve* out_curves, int capacity, Float_array* values)
{
    const Icc_tag tag = icc_find_tag(block, signature);
    Icc_lut_parts parts;
    if (!tag.found() || capacity < icc_lut_min_capacity || in_curves == nullptr || out_curves == nullptr ||
        !icc_lut_parts(tag.data, parts)) {
        return 0;
    }
    if (in_channels != nullptr) {
        *in_channels = parts.in_channels;
    }
    if (out_channels != nullptr) {
        *out_channels = parts.out_channels;
    }
    const int decoded =
        (parts.type == icc_type_lut_atob || parts.type == icc_type_lut_btoa)
            ? read_lut_ab(tag.data, parts, in_curves, grid, out_curves, capacity, values)
            : read_lut_8_16(tag.data, parts, signature, block.pcs(), in_curves, grid, out_curves, capacity, values);
    if (decoded == 0) {
        return 0;
    }
    if (values != nullptr) {
        for (int k = 0; k < std::min(parts.in_channels, capacity); ++k) {
            (void)in_curves[k].prepare(1.0F);
        }
        for (int k = 0; k < std::min(parts.out_channels, capacity); ++k) {
            (void)out_curves[k].prepare(1.0F);
        }
        return 1;
    }
    for (int k = parts.in_channels; k < capacity; ++k) {
        in_curves[k].reset();
    }
    // Output curves the tag does not have pass their channel through, like the missing inputs.
    for (int k = parts.out_channels; k < capacity; ++k) {
        out_curves[k].reset();
    }
    swap_curves(out_curves[0], out_curves[2]);
    if (parts.in_channels == 4) {
        swap_curves(in_curves[0], in_curves[2]);
    }
    for (int k = 0; k < grid_channels; ++k) {
        (void)in_curves[k].prepare(1.0F);
        (void)out_curves[k].prepare(1.0F);
    }
    return 1;
}

// lut8, lut16 and lutAtoB tables into the library's Cmyk_lut_block and Grid_4d: see icc_lut_tables.h.
#include "color/profiles/icc_lut_tables.h"

#include <algorithm>
#include <cmath>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/profiles/icc_lut_decode.h"

namespace {

// Library channel k takes profile channel table_channel[k]: the first three reversed.
constexpr int table_channel[4] = {2, 1, 0, 3};
constexpr float block_step = 17.0F;  // block grid position k stands for input byte 17 k

// Serves the case where the tag's curves are worked into the nodes: the block's own curves must
// then pass values through unchanged. `curves` needs room for four tables back to back.
void identity_curves(std::uint8_t* curves) noexcept
{
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < icc_byte_curve_entries; ++j) {
            curves[k * icc_byte_curve_entries + j] = static_cast<std::uint8_t>(j);
        }
    }
}

// Four byte curves of the tag (profile order) into a set in table order.
void copy_byte_curves(const std::uint8_t* tables, std::uint8_t* out) noexcept
{
    for (int k = 0; k < 4; ++k) {
        // Slot 0 takes the tag's third curve, slot 1 the second, slot 2 the first and slot 3 the
        // fourth, so a curve stays with the channel whose axis or output it belongs to.
        std::copy_n(tables + table_channel[k] * icc_byte_curve_entries, icc_byte_curve_entries,
                    out + k * icc_byte_curve_entries);
    }
}

// Four 16-bit tables of `entries` each into a byte set in table order, the identity where one cannot
// be converted.
void convert_word_curves(const std::uint16_t* tables, int entries, std::uint8_t* out)
{
    for (int k = 0; k < 4; ++k) {
        std::uint8_t* curve = out + k * icc_byte_curve_entries;
        // Source tables lie `entries` words apart, while the byte curves lie
        // icc_byte_curve_entries apart, so the two offsets are computed separately.
        if (!cond_ok(icc_curve16_to_bytes(entries, tables + static_cast<std::ptrdiff_t>(table_channel[k]) * entries,
                                          curve))) {
            // The whole curve is rewritten, so nothing that a failed conversion may have stored in
            // it remains.
            for (int j = 0; j < icc_byte_curve_entries; ++j) {
                curve[j] = static_cast<std::uint8_t>(j);
            }
        }
    }
}

// `size` counts values, not bytes, so one test serves the 8-bit and the 16-bit tables. The last
// node has index n - 1 on every axis, and its four outputs must still lie inside.
bool clut_holds(int n, std::size_t size) noexcept
{
    // With n = 1, the step 100 / (n - 1) in fill_grid would divide by zero.
    if (n < 2 || n > 255) {
        return false;
    }
    return icc_lut4_node_offset(n, n - 1, n - 1, n - 1, n - 1) + 4 <= size;
}

// Calls eval with grid positions in profile order and expects four percentages in profile order
// back. Both are turned into table order here, so an eval never has to reorder anything.
template <class Eval>
void fill_block_nodes(Cmyk_lut_block& block, Eval&& eval)
{
    for (int a = 0; a < icc_block_points; ++a) {
        for (int b = 0; b < icc_block_points; ++b) {
            for (int c = 0; c < icc_block_points; ++c) {
                for (int d = 0; d < icc_block_points; ++d) {
                    float out[4];
                    eval(c, b, a, d, out);
                    std::uint8_t* node = block.node(a, b, c, d);
                    for (int k = 0; k < 4; ++k) {
                        node[k] = icc_percent_byte(out[table_channel[k]]);
                    }
                }
            }
        }
    }
}

// Node (a, b, c, d) of a 16-point block from tag node (c, b, a, d), outputs in table order.
template <class Value, class Narrow>
void copy_block_nodes(Cmyk_lut_block& block, std::span<const Value> clut, Narrow&& narrow)
{
    for (int a = 0; a < icc_block_points; ++a) {
        for (int b = 0; b < icc_block_points; ++b) {
            for (int c = 0; c < icc_block_points; ++c) {
                for (int d = 0; d < icc_block_points; ++d) {
                    // Table axis a is the third profile channel and c the first, hence c, b, a.
                    // This holds only for a tag grid of icc_block_points, where nodes coincide;
                    // callers test that and the table size first.
                    const auto at = static_cast<std::size_t>(icc_lut4_node_offset(icc_block_points, c, b, a, d));
                    std::uint8_t* node = block.node(a, b, c, d);
                    for (int k = 0; k < 4; ++k) {
                        node[k] = narrow(clut[at + static_cast<std::size_t>(table_channel[k])]);
                    }
                }
            }
        }
    }
}


// Asks eval for percentages at n evenly spaced inputs per axis and stores them as fractions of 1
// in table order. n must be at least 2, which the callers establish through clut_holds; 0 means
// that n is above the limit or the grid refused its size.
template <class Eval>
int fill_grid(Grid_4d* grid, int n, Eval&& eval)
{
    // The limit comes first, so an oversized n never reaches set_size, whose node count grows with
    // the fourth power of n.
    if (n > icc_lut_grid_max_points || !grid->set_size(n)) {
        return 0;
    }
    // For n = 33 this is 3.125 percent, so index 32 lands on 100.
    const float step = 100.0F / static_cast<float>(n - 1);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            for (int c = 0; c < n; ++c) {
                for (int d = 0; d < n; ++d) {
                    const float in[4] = {static_cast<float>(c) * step, static_cast<float>(b) * step,
                                         static_cast<float>(a) * step, static_cast<float>(d) * step};
                    float out[4];
                    eval(in, out);
                    float* node = grid->node_ptr(a, b, c, d);
                    for (int k = 0; k < 4; ++k) {
                        node[k] = out[table_channel[k]] / 100.0F;
                    }
                }
            }
        }
    }
    return 1;
}

}  // namespace

// The curves are carried over and only the colour table is resampled, so the nodes are read
// without curves; working them in as well would apply them twice. A result of 0 comes before any
// curve or node is written.
int icc_lut8_to_block(const std::uint8_t* input_tables8, Cmyk_lut_block& block, int n,
                      std::span<const std::uint8_t> clut8, const std::uint8_t* output_tables8)
{
    if (!clut_holds(n, clut8.size()) || !block.set_points(icc_block_points)) {
        return 0;
    }
    // The pointer to curve 0 is used as the start of all four curves, which must therefore lie
    // back to back in the block.
    copy_byte_curves(input_tables8, block.input_curve(0));
    if (n == icc_block_points) {
        copy_block_nodes(block, clut8, [](std::uint8_t v) { return v; });
    } else {
        for (int a = 0; a < icc_block_points; ++a) {
            for (int b = 0; b < icc_block_points; ++b) {
                for (int c = 0; c < icc_block_points; ++c) {
                    for (int d = 0; d < icc_block_points; ++d) {
                        const auto at = [](int k) {
                            // Position 15 gives 255, so the last node samples the very end of the
                            // axis.
                            return static_cast<std::uint8_t>(block_step * static_cast<float>(k));
                        };
                        const std::uint8_t in[4] = {at(c), at(b), at(a), at(d)};
                        std::uint8_t out[4];
                        // With n = 9, position 1 is byte 17 and falls at 17 / 255 x 8 = 0.533,
                        // between tag nodes 0 and 1.
                        icc_interp4_u8_bytes(n, clut8, in, out);
                        std::uint8_t* node = block.node(a, b, c, d);
                        for (int k = 0; k < 4; ++k) {
                            node[k] = out[table_channel[k]];
                        }
                    }
                }
            }
        }
    }
    copy_byte_curves(output_tables8, block.output_curve(0));
    return 1;
}

// With keep_curves the block gets byte versions of the tag's curves and nodes from the bare colour
// table. Without it the block's curves are identities and the nodes hold the result of the whole
// chain of input tables, colour table and output tables. `i` and `o` are the entry counts of one
// input and one output table.
int icc_lut16_to_block(const std::uint16_t* output_tables16, const std::uint16_t* input_tables16, int i, int n,
                       std::span<const std::uint16_t> clut16, int o, Cmyk_lut_block& block, bool keep_curves)
{
    if (!clut_holds(n, clut16.size()) || !block.set_points(icc_block_points)) {
        return 0;
    }
    if (keep_curves) {
        convert_word_curves(input_tables16, i, block.input_curve(0));
        convert_word_curves(output_tables16, o, block.output_curve(0));
    } else {
        identity_curves(block.input_curve(0));
        identity_curves(block.output_curve(0));
    }
    // The direct copy needs keep_curves: without it the nodes have to include the curves, so even
    // a matching grid must be evaluated.
    if (keep_curves && n == icc_block_points) {
        // Keeps the high byte: 65535 becomes 255 and 33023 (0x80FF) becomes 128.
        copy_block_nodes(block, clut16, [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); });
        return 1;
    }
    const float step = 100.0F / static_cast<float>(icc_block_points - 1);
    fill_block_nodes(block, [&](int x0, int x1, int x2, int x3, float* out) {
        const float in[4] = {static_cast<float>(x0) * step, static_cast<float>(x1) * step,
                             static_cast<float>(x2) * step, static_cast<float>(x3) * step};
        if (keep_curves) {
            icc_interp4_u16(in, n, clut16, out);
        } else {
            icc_interp4_u16_curves(in, n, input_tables16, i, clut16, output_tables16, o, out);
        }
    });
    return 1;
}

// Each curve side is handled on its own: given an output array, its curves are copied there and
// left out of the nodes; given null, they are worked into the nodes. A null grid asks for the
// curves alone. The curve arrays are filled before the grid, so they may already be written when
// fill_grid returns 0.
int icc_lut8_to_grid(std::span<const std::uint8_t> clut8, const std::uint8_t* input_tables8,
                     std::uint8_t* input_curves_out, Grid_4d* grid, int n, std::uint8_t* output_curves_out,
                     const std::uint8_t* output_tables8)
{
    if (!clut_holds(n, clut8.size())) {
        return 0;
    }
    if (input_curves_out != nullptr) {
        copy_byte_curves(input_tables8, input_curves_out);
    }
    if (output_curves_out != nullptr) {
        copy_byte_curves(output_tables8, output_curves_out);
    }
    if (grid == nullptr) {
        return 1;
    }
    // A null pointer here tells the interpolation to skip that side, because the caller now holds
    // those curves and will apply them itself.
    const std::uint8_t* in_curves = input_curves_out == nullptr ? input_tables8 : nullptr;
    const std::uint8_t* out_curves = output_curves_out == nullptr ? output_tables8 : nullptr;
    return fill_grid(grid, n, [&](const float* in, float* out) {
        if (in_curves == nullptr && out_curves == nullptr) {
            icc_interp4_u8(in, n, clut8, out);
        } else {
            icc_interp4_u8_curves(n, in, in_curves, clut8, out_curves, out);
        }
    });
}

// The 16-bit counterpart of icc_lut8_to_grid, with the same choice per side between handing curves
// out and working them into the nodes. Curves handed out are reduced to bytes; those worked in
// keep their 16-bit precision.
int icc_lut16_to_grid(int o, std::span<const std::uint16_t> clut16, Grid_4d* grid, std::uint8_t* input_curves_out,
                      std::uint8_t* output_curves_out, int i, int n, const std::uint16_t* input_tables16,
                      const std::uint16_t* output_tables16)
{
    if (!clut_holds(n, clut16.size())) {
        return 0;
    }
    if (input_curves_out != nullptr) {
        convert_word_curves(input_tables16, i, input_curves_out);
    }
    if (output_curves_out != nullptr) {
        convert_word_curves(output_tables16, o, output_curves_out);
    }
    if (grid == nullptr) {
        return 1;
    }
    const std::uint16_t* in_tables = input_curves_out == nullptr ? input_tables16 : nullptr;
    const std::uint16_t* out_tables = output_curves_out == nullptr ? output_tables16 : nullptr;
    return fill_grid(grid, n, [&](const float* in, float* out) {
        // No separate call for the case without curves is needed, since null tables are skipped
        // inside.
        icc_interp4_u16_curves(in, n, in_tables, i, clut16, out_tables, o, out);
    });
}

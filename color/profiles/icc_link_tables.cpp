/*
 * Turns 8-bit curves, interpolation grids, converters and pixel actions into the tables of a lut8
 * or lut16 tag by evaluating them at the table entries and CLUT nodes. The two n-colour fillers
 * take sizes and buffers from an Icc_lut16_tables, so allocate must have succeeded first; the
 * other fillers write to buffers the caller has sized. The CLUT fillers share one loop, in which
 * Node_walk and the output pointer must advance together. Channels 0 and 2 are swapped on the way
 * into a grid and swapped back on the way out. icc_grid6_apply_actions instead rewrites an
 * existing grid in place.
 */
#include "color/profiles/icc_link_tables.h"

#include <array>
#include <cmath>
#include <new>

#include "color/calib/all_linear_interpolation.h"
#include "color/calib/cmyk_lut_block.h"
#include "color/profiles/icc_lut_parts_internal.h"
#include "color/icc/icc_lut_check.h"
#include "color/icc/icc_reader.h"
#include "color/icc/profile_block.h"

namespace {

// Profile channel k of a four-channel table comes from table channel profile_from_table[k].
constexpr std::array<std::int32_t, 4> profile_from_table = {2, 1, 0, 3};
// The channels, grid points and entries of a lut16 this library writes (and reads back); table
// entries as the ICC allows them, so that Little CMS opens the links.
constexpr std::int32_t max_channels = icc_lut_max_channels;
constexpr std::int32_t min_points = icc_lut_min_points;
constexpr std::int32_t max_points = 255;
constexpr std::int32_t min_entries = static_cast<std::int32_t>(icc_lut16_min_entries);
constexpr std::int32_t max_entries = static_cast<std::int32_t>(icc_lut16_max_entries);
// x 255 / 65535 as the double the 8-bit curve sampling uses.
constexpr double to_curve = 0.0038910505827516317;

// The CLUT nodes in order, first input slowest: the node's coordinates, counted up like digits.
class Node_walk {
public:
    // Starts at node (0, 0, ...). Inputs may be at most max_channels, the size of the digit array.
    Node_walk(std::int32_t inputs, std::int32_t points) : inputs_(inputs), points_(points) {}
    const std::array<std::int32_t, max_channels>& at() const noexcept { return digits_; }
    // Adds one to the last digit and carries to the left: with 17 points, (0, 0, 16) becomes (0,
    // 1, 0). After the last node it wraps to all zeros, so the caller's loop count ends the walk,
    // not this class.
    void next() noexcept
    {
        for (std::int32_t k = inputs_ - 1; k >= 0; --k) {
            if (++digits_[static_cast<std::size_t>(k)] < points_) {
                return;
            }
            digits_[static_cast<std::size_t>(k)] = 0;
        }
    }

private:
    std::int32_t inputs_;
    std::int32_t points_;
    std::array<std::int32_t, max_channels> digits_{};
};

// The step 65535 / (g - 1) of a table or grid, in single precision.
float step_of(std::int32_t count) noexcept
{
    return 65535.0F / static_cast<float>(count - 1);
}

// Coordinate index as a word: index x step + 0.5, truncated.
std::uint16_t coordinate_word(std::int32_t index, float step) noexcept
{
    return pixel_trunc16(static_cast<double>(index) * static_cast<double>(step) + 0.5);
}

// Coordinate index of a grid read at table nodes: index x step / 65535.
float unit_coordinate(std::int32_t index, float step) noexcept
{
    return static_cast<float>(index) * step / 65535.0F;
}

// The 8-bit curve at x in 0..65535, linear between entries, x 257 truncated.
std::uint16_t curve_word(const std::uint8_t* curve, double x) noexcept
{
    // Entry c of the curve stands for x = c x 257. For x = 128.5 the cell is 0 and the fraction
    // 0.5; on an identity curve that gives 0.5 x 257 = 128.5, stored as 128.
    auto cell = static_cast<std::int32_t>(x * to_curve);
    cell = std::min(cell, std::int32_t{255});
    const double fraction = (x - cell * 257.0) * to_curve;
    double value = curve[cell];
    // At the last cell there is no entry 256 to blend with, so its value is taken as it stands.
    if (fraction != 0.0 && cell < 255) {
        value = curve[cell] * (1.0 - fraction) + curve[cell + 1] * fraction;
    }
    return pixel_trunc16(value * 257.0);
}

}  // namespace

void icc_fill_identity_table16(std::int32_t entries, std::uint16_t* table) noexcept
{
    const float step = step_of(entries);
    for (std::int32_t i = 0; i < entries; ++i) {
        table[i] = coordinate_word(i, step);
    }
}

namespace {

// Table k of `entries` words from curve curve_of[k] of the set, or the identity without curves.
template <std::size_t N>
void fill_curve_tables(std::int32_t entries, std::uint16_t* tables, const std::uint8_t* curves,
                       const std::array<std::int32_t, N>& curve_of) noexcept
{
    // The tables lie one after another, table k starting at k x entries. curve_of only chooses the
    // source curve; it never moves the destination.
    for (std::size_t k = 0; k < N; ++k) {
        std::uint16_t* table = tables + k * static_cast<std::size_t>(entries);
        if (curves == nullptr) {
            icc_fill_identity_table16(entries, table);
            continue;
        }
        const std::uint8_t* curve = curves + static_cast<std::size_t>(curve_of[k]) * Cmyk_lut_block::curve_bytes;
        for (std::int32_t i = 0; i < entries; ++i) {
            // Spreads the entries over the full range, both ends included. With 256 entries x is i
            // x 257, which is the spacing of the curve's own entries.
            table[i] = curve_word(curve, static_cast<double>(i) * 65535.0 / (entries - 1));
        }
    }
}

}  // namespace

bool Icc_lut16_tables::allocate(std::int32_t input_count, std::int32_t output_count, std::int32_t points,
                                std::int32_t in_entries, std::int32_t out_entries)
{
    // These bounds also serve the code below: points is not zero when it divides, and the side
    // table sizes stay small enough to be multiplied without overflow.
    if (input_count < 1 || input_count > max_channels || output_count < 1 || output_count > max_channels ||
        points < min_points || points > max_points || in_entries < min_entries || in_entries > max_entries ||
        out_entries < min_entries || out_entries > max_entries) {
        return false;
    }
    // The tag (52 bytes and three word tables) must fit the image's size word: g^n x m x 2 is
    // checked in division form before it is formed.
    const std::uint64_t limit = (icc_max_image_size - 52) / 2;
    std::uint64_t count = 1;
    for (std::int32_t i = 0; i < input_count; ++i) {
        // Dividing the limit first keeps the product from wrapping: 255 points on 15 inputs would
        // be far beyond 64 bits, and a wrapped count could look small enough to pass.
        if (count > limit / static_cast<std::uint64_t>(points)) {
            return false;
        }
        count *= static_cast<std::uint64_t>(points);
    }
    const auto m = static_cast<std::uint64_t>(output_count);
    const std::uint64_t in_words = static_cast<std::uint64_t>(input_count) * static_cast<std::uint64_t>(in_entries);
    const std::uint64_t out_words = m * static_cast<std::uint64_t>(out_entries);
    // The side tables take their share of the limit first, and what remains, divided by the
    // outputs per node, is the largest node count allowed. Dividing again avoids forming count x m
    // before it is known to fit.
    if (count > (limit - in_words - out_words) / m) {
        return false;
    }
    // The new buffers stay in locals until all three exist. A failure at any point therefore
    // leaves the struct with its earlier sizes and tables, which still match each other.
    std::unique_ptr<std::uint16_t[]> in_tables(new (std::nothrow) std::uint16_t[in_words]);
    std::unique_ptr<std::uint16_t[]> table(new (std::nothrow) std::uint16_t[count * m]);
    std::unique_ptr<std::uint16_t[]> out_tables(new (std::nothrow) std::uint16_t[out_words]);
    if (!in_tables || !table || !out_tables) {
        return false;
    }
    inputs = input_count;
    outputs = output_count;
    grid_points = points;
    input_entries = in_entries;
    output_entries = out_entries;
    input_tables = std::move(in_tables);
    clut = std::move(table);
    output_tables = std::move(out_tables);
    return true;
}

// A struct that was never sized has no inputs and gives 0, so the loops that run over nodes() do
// nothing. The product cannot overflow for sizes accepted by allocate.
std::uint64_t Icc_lut16_tables::nodes() const noexcept
{
    std::uint64_t count = inputs > 0 ? 1 : 0;
    for (std::int32_t i = 0; i < inputs; ++i) {
        count *= static_cast<std::uint64_t>(grid_points);
    }
    return count;
}

void icc_fill_tables16_from_curves(std::int32_t entries, std::uint16_t* tables, const std::uint8_t* curves) noexcept
{
    fill_curve_tables(entries, tables, curves, profile_from_table);
}

void icc_fill_tables16_rgb(std::int32_t entries, std::uint16_t* tables, const std::uint8_t* curves) noexcept
{
    // RGB tables keep the order of their curves, without the swap of channels 0 and 2 that the
    // CMYK tables need.
    constexpr std::array<std::int32_t, 3> same_order = {0, 1, 2};
    fill_curve_tables(entries, tables, curves, same_order);
}

void icc_fill_side_tables16(std::int32_t channels, std::int32_t entries, std::uint16_t* tables,
                            const std::uint8_t* curves) noexcept
{
    // With six channels, tables 0 to 3 come from the curves and the loop fills 4 and 5. With three
    // channels it starts at 0, and the curves are not used even when given.
    std::int32_t first_identity = 0;
    if (channels >= 4) {
        icc_fill_tables16_from_curves(entries, tables, curves);
        first_identity = 4;
    }
    for (std::int32_t k = first_identity; k < channels; ++k) {
        icc_fill_identity_table16(entries, tables + static_cast<std::size_t>(k) * static_cast<std::size_t>(entries));
    }
}

// The clut must hold grid_points^4 x 4 words, and grid_points must be at least 2 for the step.
void icc_fill_clut16_from_grid4(std::uint16_t* clut, const Grid_4d* grid4, std::int32_t grid_points) noexcept
{
    const float step = step_of(grid_points);
    const std::uint64_t nodes = static_cast<std::uint64_t>(grid_points) * grid_points * grid_points * grid_points;
    Node_walk walk(4, grid_points);
    for (std::uint64_t i = 0; i < nodes; ++i, walk.next(), clut += 4) {
        const auto& n = walk.at();
        if (grid4 == nullptr) {
            for (std::size_t k = 0; k < 4; ++k) {
                clut[k] = coordinate_word(n[k], step);
            }
            continue;
        }
        // The grid wants its first three inputs reversed, so node digit 0 goes to in[2] and digit
        // 2 to in[0]; the fourth channel keeps its place.
        const float in[4] = {unit_coordinate(n[2], step), unit_coordinate(n[1], step), unit_coordinate(n[0], step),
                             unit_coordinate(n[3], step)};
        float o[4] = {};
        grid4->interpolate(in, o);
        for (std::size_t k = 0; k < 4; ++k) {
            // Swapping 0 and 2 is its own inverse, so the same map that describes table order also
            // brings the result back: o[2] is written to clut[0].
            clut[k] = pixel_unit_to16(o[profile_from_table[k]]);
        }
    }
}

// Each stage is optional and works on the result of the one before, so their order matters:
// converter, data file correction, action. The clut must hold grid_points^3 x 4 words.
void icc_fill_clut16_rgb_cmyk(Color_converter* converter, Pixel_action* action, Kelm_dat_converter* dat,
                              std::uint16_t* clut, std::int32_t grid_points)
{
    const float step = step_of(grid_points);
    const std::uint64_t nodes = static_cast<std::uint64_t>(grid_points) * grid_points * grid_points;
    Node_walk walk(3, grid_points);
    std::array<std::uint16_t, pixel_max_channels> pixel{};
    for (std::uint64_t i = 0; i < nodes; ++i, walk.next(), clut += 4) {
        const auto& n = walk.at();
        const std::uint16_t rgb[3] = {coordinate_word(n[0], step), coordinate_word(n[1], step),
                                      coordinate_word(n[2], step)};
        // Cleared at each node so that channels a stage does not write carry nothing over from the
        // previous node. Without a converter the later stages start from an all-zero pixel.
        pixel.fill(0);
        if (converter != nullptr) {
            converter->convert16(rgb, pixel.data());
        }
        if (dat != nullptr) {
            // The 4-D interpolator takes precedence and the two lookups are never both applied.
            // Source and target are the same buffer here and in the action below.
            if (dat->interpolator() != nullptr && dat->has_4d_table_only()) {
                dat->interpolator()->convert_pixel(pixel.data(), pixel.data());
            } else if (dat->has_cmyk_table()) {
                grid_lookup_cmy64_k(dat->cmy64_table(), dat->k_table(), pixel.data(), pixel.data());
            }
        }
        if (action != nullptr) {
            action->convert16(pixel.data(), pixel.data());
        }
        // The pixel buffer is sized for the widest pixel, but a node of this CLUT has just four
        // words.
        std::copy(pixel.begin(), pixel.begin() + 4, clut);
    }
}

void icc_fill_lut8_cmyk(std::uint8_t* clut, const std::uint8_t* input_curves, const Grid_4d* grid4,
                        const std::uint8_t* output_curves, std::uint8_t* input_tables,
                        std::uint8_t* output_tables) noexcept
{
    // Both sides use the same rule: table k copies its 256 bytes from the curve at the swapped
    // position, or holds its own index when there are no curves.
    const auto fill_side = [](std::uint8_t* tables, const std::uint8_t* curves) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t* table = tables + k * Cmyk_lut_block::curve_bytes;
            for (std::size_t i = 0; i < Cmyk_lut_block::curve_bytes; ++i) {
                table[i] =
                    curves != nullptr
                        ? curves[static_cast<std::size_t>(profile_from_table[k]) * Cmyk_lut_block::curve_bytes + i]
                        : static_cast<std::uint8_t>(i);
            }
        }
    };
    fill_side(input_tables, input_curves);
    fill_side(output_tables, output_curves);
    constexpr std::int32_t points = 16;
    Node_walk walk(4, points);
    // The grid size is fixed at 16, so the clut must hold 65536 nodes of 4 bytes.
    for (std::int32_t i = 0; i < points * points * points * points; ++i, walk.next(), clut += 4) {
        const auto& n = walk.at();
        if (grid4 == nullptr) {
            for (std::size_t k = 0; k < 4; ++k) {
                // Digits run from 0 to 15, so 17 x 15 = 255 reaches the top of the byte range
                // exactly.
                clut[k] = static_cast<std::uint8_t>(17 * n[k]);
            }
            continue;
        }
        // 16 points over 0..255 in steps of 17.
        const auto at = [](std::int32_t index) { return static_cast<float>(17 * index) / 255.0F; };
        const float in[4] = {at(n[2]), at(n[1]), at(n[0]), at(n[3])};
        float o[4] = {};
        grid4->interpolate(in, o);
        for (std::size_t k = 0; k < 4; ++k) {
            const double v = static_cast<double>(o[profile_from_table[k]]) * 255.0 + 0.5;
            // Rounds to the nearest byte, so 0.5 gives 127.5 + 0.5 = 128. The limits come before
            // the cast because converting an out-of-range double is undefined; the negated test
            // also sends a NaN to 0.
            clut[k] = !(v > 0.0) ? std::uint8_t{0} : v >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(v);
        }
    }
}

// Needs an allocated lut with inputs equal to 4: the walk has four digits, while the node count
// comes from lut.inputs. The model's result must hold at least lut.outputs values, since that many
// are read.
void icc_fill_cmyk_ncolor_tables(Icc_lut16_tables& lut, const Grid_4d* grid4, const std::uint8_t* input_curves,
                                 const std::uint8_t* output_curves, Cmyk_corner_model& corner_model) noexcept
{
    icc_fill_side_tables16(lut.inputs, lut.input_entries, lut.input_tables.get(), input_curves);
    icc_fill_side_tables16(lut.outputs, lut.output_entries, lut.output_tables.get(), output_curves);
    const std::int32_t g = lut.grid_points;
    const std::uint64_t nodes = lut.nodes();
    const auto m = static_cast<std::size_t>(lut.outputs);
    std::uint16_t* node = lut.clut.get();
    Node_walk walk(4, g);
    for (std::uint64_t i = 0; i < nodes; ++i, walk.next(), node += m) {
        const auto& n = walk.at();
        float t[4];
        for (std::size_t k = 0; k < 4; ++k) {
            t[k] = static_cast<float>(n[k]) / static_cast<float>(g - 1);
        }
        // The model is fed in profile order. Without a grid it gets the node's own coordinates in
        // 0..1; with one, the grid output swapped back.
        float model_in[4] = {t[0], t[1], t[2], t[3]};
        if (grid4 != nullptr) {
            const float in[4] = {t[2], t[1], t[0], t[3]};
            float o[4] = {};
            grid4->interpolate(in, o);
            for (std::size_t k = 0; k < 4; ++k) {
                model_in[k] = o[profile_from_table[k]];
            }
        }
        corner_model.eval(model_in);
        // Fetched after eval at each node. When the model offers no result the node is filled with
        // zeros, so no word of the CLUT stays undefined.
        const float* result = corner_model.result();
        for (std::size_t j = 0; j < m; ++j) {
            node[j] = result != nullptr ? pixel_unit_to16(result[j]) : std::uint16_t{0};
        }
    }
}

// Needs an allocated lut with equal inputs and outputs: each node gets one word per input channel,
// but the pointer moves on by lut.outputs.
void icc_fill_ncolor_tables(Icc_lut16_tables& lut, const Grid_6d* grid6, const std::uint8_t* input_curves,
                            const std::uint8_t* output_curves) noexcept
{
    icc_fill_side_tables16(lut.inputs, lut.input_entries, lut.input_tables.get(), input_curves);
    icc_fill_side_tables16(lut.outputs, lut.output_entries, lut.output_tables.get(), output_curves);
    const std::int32_t g = lut.grid_points;
    const auto channels = static_cast<std::size_t>(lut.inputs);
    // A missing or empty grid, or a channel count other than 5 or 6, falls back to the identity
    // CLUT and reports nothing to the caller.
    const bool through_grid = grid6 != nullptr && grid6->n() > 0 && (channels == 5 || channels == 6);
    const float step = step_of(g);
    const std::uint64_t nodes = lut.nodes();
    std::uint16_t* node = lut.clut.get();
    Node_walk walk(lut.inputs, g);
    for (std::uint64_t i = 0; i < nodes; ++i, walk.next(), node += lut.outputs) {
        const auto& n = walk.at();
        if (!through_grid) {
            for (std::size_t k = 0; k < channels; ++k) {
                node[k] = coordinate_word(n[k], step);
            }
            continue;
        }
        std::array<float, 6> in{};
        for (std::size_t k = 0; k < channels; ++k) {
            // Maps 0, 1, 2 to 2, 1, 0 and leaves later channels in place. The test on k also keeps
            // the unsigned 2 - k from wrapping.
            const std::size_t from = k < 3 ? 2 - k : k;
            in[k] = unit_coordinate(n[from], step);
        }
        std::array<float, 6> o{};
        if (channels == 5) {
            grid6->interpolate_5d(in.data(), o.data());
        } else {
            grid6->interpolate_6d(in.data(), o.data());
        }
        for (std::size_t k = 0; k < channels; ++k) {
            const std::size_t from = k < 3 ? 2 - k : k;
            node[k] = pixel_unit_to16(o[from]);
        }
    }
}

// Changes the grid in place, so a second call applies the actions again on top of the first. The
// channel count must be the one the grid was built with, because it sets both the node width and
// the number of nodes.
Cond_value icc_grid6_apply_actions(Pixel_action* second_action, const std::uint8_t* curves, Grid_6d* grid6,
                                   Pixel_action* action, std::int32_t channels)
{
    // Tested before the other arguments, so without an action the result is zazo_floleqzero even
    // if the grid is null too.
    if (action == nullptr) {
        return zazo_floleqzero;
    }
    if ((channels != 5 && channels != 6) || grid6 == nullptr) {
        return zazo_paramerr;
    }
    const std::int32_t n = grid6->n();
    // A grid without points gives no nodes, and the call returns 1 with nothing changed.
    std::uint64_t nodes = n > 0 ? 1 : 0;
    for (std::int32_t k = 0; k < channels; ++k) {
        nodes *= static_cast<std::uint64_t>(n);
    }
    const auto width = static_cast<std::size_t>(channels);
    float* node = grid6->nodes();
    std::array<std::uint16_t, pixel_max_channels> pixel{};
    for (std::uint64_t i = 0; i < nodes; ++i, node += width) {
        for (std::size_t k = 0; k < width; ++k) {
            const std::size_t from = k < 3 ? 2 - k : k;
            // Rounds to the nearest word: 0.5 x 65535 = 32767.5 becomes 32768.
            pixel[k] = pixel_trunc16(std::round(static_cast<double>(node[from]) * 65535.0));
            if (curves != nullptr && k < 4) {
                // The curve is picked by table channel, so profile channel 0 goes through curve 2.
                // Channels from the fifth on have no curve in the set.
                pixel[k] = cal_lut16_lookup(curves + from * Cmyk_lut_block::curve_bytes, pixel[k]);
            }
        }
        action->convert16(pixel.data(), pixel.data());
        if (second_action != nullptr) {
            second_action->convert16(pixel.data(), pixel.data());
        }
        for (std::size_t k = 0; k < width; ++k) {
            const std::size_t from = k < 3 ? 2 - k : k;
            // Uses the same swap as the read above, so each channel returns to the slot it came
            // from.
            node[from] = pixel_16_to_unit(pixel[k]);
        }
    }
    return 1;
}

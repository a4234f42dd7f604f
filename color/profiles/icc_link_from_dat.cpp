// Links sampled from conversion data files and pixel actions: icc_build_link_from_dat and
// icc_write_ncolor_link_from_actions (icc_profile_build.h).
#include <array>
#include <cmath>

#include "color/calib/all_linear_interpolation.h"
#include "color/calib/cmyk_lut_block.h"
#include "color/calib/grid_ink_total.h"
#include "color/convdata/dat_info.h"
#include "color/profiles/icc_link_tables.h"
#include "color/profiles/icc_profile_build.h"

namespace {

// Points of the sampled grids: actions and CMY-64 lookups at 16, the identity at 21; a 16-point
// axis steps 4369 in 16-bit units.
constexpr std::int32_t sampled_points = 16;
// Fifteen steps make 15 x 4369 = 65535, so the last point is exactly full scale.
constexpr std::int32_t sampled_step = 4369;
constexpr std::int32_t identity_points = 21;
constexpr std::int32_t ncolor_identity_points = 9;
// The tables of a link whose grid already holds the whole conversion.
constexpr std::int32_t pass_entries = 2;

// Samples the grid at 16 points: node (A, B, C, D) is the pixel (C, B, A, D) x 4369 (profile
// order) converted in place, and takes the result back in table order.
template <class Convert>
bool sample_grid4(Grid_4d& grid, Convert convert)
{
    if (grid.set_size(sampled_points) == 0) {
        return false;
    }
    // Sized for the largest pixel rather than for four channels, since the conversion receives
    // just a pointer.
    std::array<std::uint16_t, pixel_max_channels> pixel{};
    for (std::int32_t a = 0; a < sampled_points; ++a) {
        for (std::int32_t b = 0; b < sampled_points; ++b) {
            for (std::int32_t c = 0; c < sampled_points; ++c) {
                for (std::int32_t d = 0; d < sampled_points; ++d) {
                    // The conversion works in place, so the previous node's result has to be
                    // cleared, including channels past the fourth.
                    pixel.fill(0);
                    // The first and third channel change places and the fourth stays. Node (15, 0,
                    // 0, 2) becomes pixel (0, 0, 65535, 8738).
                    pixel[0] = static_cast<std::uint16_t>(c * sampled_step);
                    pixel[1] = static_cast<std::uint16_t>(b * sampled_step);
                    pixel[2] = static_cast<std::uint16_t>(a * sampled_step);
                    pixel[3] = static_cast<std::uint16_t>(d * sampled_step);
                    convert(pixel.data());
                    float* node = grid.node_ptr(a, b, c, d);
                    // The same exchange on the way back returns the result to table order, scaled
                    // to 0..1.
                    node[0] = pixel_16_to_unit(pixel[2]);
                    node[1] = pixel_16_to_unit(pixel[1]);
                    node[2] = pixel_16_to_unit(pixel[0]);
                    node[3] = pixel_16_to_unit(pixel[3]);
                }
            }
        }
    }
    return true;
}

// The identity grid of n points: node (a, b, c, d) holds (a, b, c, d) / (n - 1).
bool identity_grid4(Grid_4d& grid, std::int32_t points)
{
    if (grid.set_size(points) == 0) {
        return false;
    }
    // With 21 points the divisor is 20, so index 5 holds 0.25 and the last index exactly 1.
    const auto last = static_cast<float>(points - 1);
    for (std::int32_t a = 0; a < points; ++a) {
        for (std::int32_t b = 0; b < points; ++b) {
            for (std::int32_t c = 0; c < points; ++c) {
                for (std::int32_t d = 0; d < points; ++d) {
                    float* node = grid.node_ptr(a, b, c, d);
                    node[0] = static_cast<float>(a) / last;
                    node[1] = static_cast<float>(b) / last;
                    node[2] = static_cast<float>(c) / last;
                    node[3] = static_cast<float>(d) / last;
                }
            }
        }
    }
    return true;
}

// The node count of an n-channel use of a 6-D grid.
std::uint64_t grid6_nodes(const Grid_6d& grid, std::int32_t channels) noexcept
{
    // Sixteen points and five channels give 16^5 = 1048576 nodes. The count follows the channels
    // in use, not the six dimensions of the grid.
    std::uint64_t nodes = 1;
    for (std::int32_t k = 0; k < channels; ++k) {
        nodes *= static_cast<std::uint64_t>(grid.n());
    }
    return nodes;
}

// The node's coordinates (first slowest) of node index i of an n-channel grid of `points`.
void node_digits(std::uint64_t i, std::int32_t channels, std::int32_t points, std::int32_t* digits) noexcept
{
    // Peels off base-n digits from the fastest channel to the slowest. Index 35 with 16 points and
    // three channels gives (0, 2, 3).
    for (std::int32_t k = channels - 1; k >= 0; --k) {
        digits[k] = static_cast<std::int32_t>(i % static_cast<std::uint64_t>(points));
        i /= static_cast<std::uint64_t>(points);
    }
}

// Table channel k of an n-colour node holds profile channel from(k): the first three reversed.
constexpr std::size_t swap3(std::size_t k) noexcept
{
    // The mapping is its own inverse (0 and 2 trade places, 1 stays), so the same function serves
    // for reading and for writing a node.
    return k < 3 ? 2 - k : k;
}

}  // namespace

// Fills one 4-D grid from the best source at hand, then hands it to a link builder. A loaded file
// with a 4-D table supplies its nodes directly, another loaded file is sampled through its lookup,
// and without a file the first action is sampled or an identity grid made. Actions are worked into
// the grid nodes, so the link needs no separate stage for them. A grid or action step that fails
// returns 0 before anything is built.
Cond_value icc_build_link_from_dat(Profile_block_ptr* out, const String_desc* path, Kelm_dat_converter* dat,
                                   Pixel_action* action, Pixel_action* second_action, std::int32_t intent,
                                   std::int32_t channels, Cmyk_corner_model* corner_model)
{
    Grid_4d grid;
    // These point into the file's own table when set, so the converter has to stay loaded until
    // the link is built.
    const std::uint8_t* input_curves = nullptr;
    const std::uint8_t* output_curves = nullptr;
    std::int32_t input_entries = pass_entries;
    std::int32_t output_entries = pass_entries;
    // The names below keep pointers to strings inside this object, so it is declared at function
    // level to outlive the builder calls at the end.
    Dat_info info;
    Icc_link_names names;
    names.path = path;

    if (dat != nullptr && dat->is_loaded()) {
        String_desc text{dsc_type_w};
        if (dat->get_info_text(&text) != 0) {
            dat_info_parse(&text, &info);
        }
        names.first_profile = &info.cmyk_in.name;
        names.second_profile = &info.cmyk_out.name;
        // A negative intent from the caller selects the one recorded in the file.
        names.intent = intent >= 0 ? intent : info.cmyk_intent;

        const std::uint8_t* table = nullptr;
        std::int32_t points = 0;
        // The order matters: the point count is filled in by get_4d_table, and only then can
        // byte_size judge it. A size of 0 sends the file to the sampling branch.
        if (dat->has_4d_table_only() && dat->get_4d_table(&table, &points) != 0 && table != nullptr &&
            Cmyk_lut_block::byte_size(points) != 0) {
            if (grid.set_size(points) == 0) {
                return 0;
            }
            // The file's nodes are bytes in the grid's own node order.
            const std::uint8_t* bytes = table + cmyk_lut_nodes_offset();
            // The block holds input curves, nodes and output curves, so taking off two curve
            // blocks leaves the number of node bytes.
            const std::size_t values = Cmyk_lut_block::byte_size(points) - 2 * Cmyk_lut_block::curves_bytes;
            float* nodes = grid.nodes();
            for (std::size_t i = 0; i < values; ++i) {
                nodes[i] = static_cast<float>(bytes[i]) / 255.0F;
            }
            // The input curves act before the grid and cannot be folded into its nodes, so they go
            // into the link as tables.
            input_curves = table;
            input_entries = icc_default_input_entries;
            const std::uint8_t* file_output_curves = table + cmyk_lut_output_offset(points);
            // An action has to see the values after the output curves. With one, the curves are
            // therefore applied to the nodes first and the link keeps its short output tables;
            // without one, they are passed on as tables. Doing both would apply them twice.
            if (action != nullptr) {
                if ((grid_apply_curves_and_actions(&grid, file_output_curves, action, second_action) & 1) == 0) {
                    return 0;
                }
            } else {
                output_curves = file_output_curves;
                output_entries = icc_default_input_entries;
            }
        } else {
            // Without a CMY-64 table (a file of an older version) the lookup has nothing to apply and
            // the samples pass through unchanged.
            const bool has_lookup = dat->has_cmyk_table();
            // The lookup reads and writes the same pixel, which sample_grid4 expects of its
            // conversion.
            if (!sample_grid4(grid, [&](std::uint16_t* pixel) {
                    if (has_lookup) {
                        grid_lookup_cmy64_k(dat->cmy64_table(), dat->k_table(), pixel, pixel);
                    }
                })) {
                return 0;
            }
            // The sampled nodes already hold the full result of the lookup, so no output curves
            // are passed here.
            if (action != nullptr && (grid_apply_curves_and_actions(&grid, nullptr, action, second_action) & 1) == 0) {
                return 0;
            }
        }
    } else {
        names.intent = 0;
        // The first action is sampled straight into the grid. Without it the identity is the
        // starting point, so that a second action still has nodes to work on.
        if (action != nullptr) {
            if (!sample_grid4(grid, [&](std::uint16_t* pixel) { action->convert16(pixel, pixel); })) {
                return 0;
            }
        } else if (!identity_grid4(grid, identity_points)) {
            return 0;
        }
        // Runs on the node values, which are the results of the first action, so the two are
        // chained in that order.
        if (second_action != nullptr &&
            (grid_apply_curves_and_actions(&grid, nullptr, second_action, nullptr) & 1) == 0) {
            return 0;
        }
    }

    // The four-channel builder takes no corner model; that argument matters for more than four
    // channels.
    if (channels <= 4) {
        return icc_build_cmyk_link16(out, names, input_curves, input_entries, &grid, grid.n(), output_curves,
                                     output_entries);
    }
    return icc_build_cmyk_ncolor_link(out, names, channels, input_curves, input_entries, &grid, grid.n(), output_curves,
                                      output_entries, corner_model);
}

// Samples the actions over a 5- or 6-channel grid and writes the link to the path. Other channel
// counts are refused before anything is allocated, which also keeps the digits within the six
// places of their array.
Cond_value icc_write_ncolor_link_from_actions(const String_desc* path, Pixel_action* action,
                                              Pixel_action* second_action, std::int32_t channels)
{
    if (channels != 5 && channels != 6) {
        return zazo_paramerr;
    }
    Icc_link_names names;
    names.path = path;
    const std::int32_t cap = icc_ncolor_grid_cap(channels, false);
    // With nothing to apply no grid is sampled, and the writer gets a null grid with a point count
    // within the cap.
    if (action == nullptr && second_action == nullptr) {
        return icc_write_ncolor_link(names, channels, nullptr, icc_default_input_entries, nullptr,
                                     std::min(sampled_points, cap), nullptr, icc_default_input_entries);
    }
    const std::int32_t points = action != nullptr ? sampled_points : ncolor_identity_points;
    Grid_6d grid(points);
    // A constructor has no return value to report failure, so the point count is compared before
    // the nodes are touched.
    if (grid.n() != points) {
        return 0;
    }
    const auto width = static_cast<std::size_t>(channels);
    const std::uint64_t nodes = grid6_nodes(grid, channels);
    float* node = grid.nodes();
    std::array<std::int32_t, Grid_6d::channels> digits{};
    std::array<std::uint16_t, pixel_max_channels> pixel{};
    // Nodes are packed at the width of the channels in use, so a five-channel grid advances by
    // five floats per node.
    for (std::uint64_t i = 0; i < nodes; ++i, node += width) {
        node_digits(i, channels, points, digits.data());
        // Digits and nodes are both in table order, so the identity needs no exchange of channels.
        // With 9 points digit 4 becomes 0.5.
        if (action == nullptr) {
            for (std::size_t k = 0; k < width; ++k) {
                node[k] = static_cast<float>(digits[k]) / static_cast<float>(points - 1);
            }
            continue;
        }
        // Clears what the in-place conversion left from the node before, including channels past
        // the ones in use.
        pixel.fill(0);
        for (std::size_t k = 0; k < width; ++k) {
            // Digits (15, 0, 0, 0, 3) become pixel (0, 0, 65535, 0, 13107): the first three are
            // reversed, the others keep their place.
            pixel[k] = static_cast<std::uint16_t>(digits[swap3(k)] * sampled_step);
        }
        action->convert16(pixel.data(), pixel.data());
        for (std::size_t k = 0; k < width; ++k) {
            node[swap3(k)] = pixel_16_to_unit(pixel[k]);
        }
    }
    // Works on the finished nodes, so it has to follow the loop and takes the first action's
    // results as its input.
    if (second_action != nullptr) {
        if ((icc_grid6_apply_actions(nullptr, nullptr, &grid, second_action, channels) & 1) == 0) {
            return 0;
        }
    }
    // The grid already carries the whole conversion, so both curve sets are null with two entries.
    // The point count passed on is the sampled one, limited by the cap.
    return icc_write_ncolor_link(names, channels, nullptr, pass_entries, &grid, std::min(points, cap), nullptr,
                                 pass_entries);
}

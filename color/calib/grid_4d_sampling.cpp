// Grid_4d into the byte forms of cmyk_lut_block.h: the block of n⁴ nodes with its curves, and the
// CMY and K tables of conversion data files.
#include <algorithm>
#include <array>
#include <cstring>

#include "color/calib/grid_4d.h"
#include "color/calib/grid_internal.h"

namespace {

// Samples a Grid_4d through interpolate into byte tables, in two ways that treat the curves
// differently. to_lut_block stores the curves beside the nodes and samples the nodes without them,
// so whoever reads the block has to apply them. to_cmy64_k has no place for curves and works them
// into the entries, through table_input before the interpolation and store_entry after it. Null
// curves stand for the identity in both.
void copy_or_identity(std::uint8_t* target, const std::uint8_t* curves) noexcept
{
    if (curves != nullptr) {
        std::memcpy(target, curves, Cmyk_lut_block::curves_bytes);
        return;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t v = 0; v < Cmyk_lut_block::curve_bytes; ++v) {
            target[k * Cmyk_lut_block::curve_bytes + v] = static_cast<std::uint8_t>(v);
        }
    }
}

// The input of one of 64 positions along axis k: through the axis's input curve when there are
// curves, else position/63.
float table_input(const std::uint8_t* input_curves, std::size_t k, int position) noexcept
{
    if (input_curves == nullptr) {
        return static_cast<float>(position) / 63.0F;
    }
    // Rounds the position to the nearest curve entry: 32 gives 129.52 + 0.5, so entry 130, and 63
    // gives 255.5, so entry 255, the last one.
    const auto at = static_cast<std::size_t>(static_cast<float>(position) / 63.0F * 255.0F + 0.5F);
    return static_cast<float>(input_curves[k * Cmyk_lut_block::curve_bytes + at]) / 255.0F;
}

// The four outputs as bytes, each through its channel's output curve when there are curves.
void store_entry(const float* out, const std::uint8_t* output_curves, std::uint8_t* entry) noexcept
{
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t byte = grid_unit_to_byte(out[k]);
        // The curve is indexed by the already rounded byte, so the rounding must come first.
        entry[k] = output_curves != nullptr ? output_curves[k * Cmyk_lut_block::curve_bytes + byte] : byte;
    }
}

}  // namespace

int Grid_4d::to_lut_block(Cmyk_lut_block& block, const std::uint8_t* input_curves, const std::uint8_t* output_curves,
                          std::int32_t points) const
{
    // The tests run left to right, so set_points is reached only when the grid has nodes and last
    // cannot become 0.
    if (n() == 0 || points < 2 || !block.set_points(points)) {
        return 0;
    }
    copy_or_identity(block.input_curve(0), input_curves);
    const float last = static_cast<float>(points - 1);
    std::array<float, 4> in{};
    std::array<float, 4> out{};
    // The pointer only moves forward, so the loop order decides which node gets which bytes: l
    // must stay innermost. With 2 points the first nodes are sampled at (0, 0, 0, 0), (0, 0, 0,
    // 1), (0, 0, 1, 0).
    std::uint8_t* node = block.node(0, 0, 0, 0);
    for (std::int32_t i = 0; i < points; ++i) {
        for (std::int32_t j = 0; j < points; ++j) {
            for (std::int32_t k = 0; k < points; ++k) {
                for (std::int32_t l = 0; l < points; ++l) {
                    in = {static_cast<float>(i) / last, static_cast<float>(j) / last, static_cast<float>(k) / last,
                          static_cast<float>(l) / last};
                    interpolate(in.data(), out.data());
                    for (std::size_t c = 0; c < 4; ++c) {
                        *node++ = grid_unit_to_byte(out[c]);
                    }
                }
            }
        }
    }
    copy_or_identity(block.output_curve(0), output_curves);
    return 1;
}

int Grid_4d::to_cmy64_k(std::span<std::uint8_t> cmy_table, std::span<std::uint8_t> k_table,
                        const std::uint8_t* input_curves, const std::uint8_t* output_curves) const
{
    if (n() == 0 || cmy_table.size() < grid_cmy64_table_bytes || k_table.size() < grid_k64_table_bytes) {
        return 0;
    }
    // The CMY table is sampled at the black that the fourth curve gives for 0, which need not be
    // 0: a first curve byte of 51 gives 0.2.
    const float k0 =
        input_curves != nullptr ? static_cast<float>(input_curves[3 * Cmyk_lut_block::curve_bytes]) / 255.0F : 0.0F;
    std::array<float, 4> in{};
    std::array<float, 4> out{};
    std::uint8_t* entry = cmy_table.data();
    for (int b = 0; b < 64; ++b) {
        for (int d = 0; d < 64; ++d) {
            for (int e = 0; e < 64; ++e) {
                in = {table_input(input_curves, 0, b), table_input(input_curves, 1, d), table_input(input_curves, 2, e),
                      k0};
                interpolate(in.data(), out.data());
                store_entry(out.data(), output_curves, entry);
                entry += 4;
            }
        }
    }
    // The first three inputs stay at position 0 of their curves while black runs, so entry 0 here
    // has the same inputs, and the same bytes, as the first CMY entry.
    for (int i = 0; i < 64; ++i) {
        if (input_curves != nullptr) {
            in = {table_input(input_curves, 0, 0), table_input(input_curves, 1, 0), table_input(input_curves, 2, 0),
                  table_input(input_curves, 3, i)};
        } else {
            in = {0.0F, 0.0F, 0.0F, static_cast<float>(i) / 63.0F};
        }
        interpolate(in.data(), out.data());
        store_entry(out.data(), output_curves, k_table.data() + 4 * static_cast<std::size_t>(i));
    }
    return 1;
}

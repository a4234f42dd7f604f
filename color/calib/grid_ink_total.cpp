// The node passes of grid_ink_total.h.
#include "color/calib/grid_ink_total.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color/calib/grid_internal.h"

namespace {

// Pixel channel k of a node is record channel pixel_channel[k].
constexpr std::array<std::size_t, 4> pixel_channel = {2, 1, 0, 3};
// Percent to 16-bit units.
constexpr double percent16 = 655.35;

// A value already in 16-bit units, rounded half away from zero and held within 0..65535.
std::uint16_t round16(double v) noexcept
{
    return pixel_trunc16(std::round(v));
}

// The ink total of the node scaled by f, after the action: the converted channels in percent.
double total_through(Pixel_action* action, const float* node, double f)
{
    // Node, limit and result are in percent while the action works in 16-bit units, so values are
    // converted on the way in and back on the way out. With f at 0.5, a 50 % ink enters as 25 ×
    // 655.35 = 16383.75, rounded to 16384. Only the first four output channels are counted.
    std::array<std::uint16_t, pixel_max_channels> in{};
    std::array<std::uint16_t, pixel_max_channels> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        in[k] = round16(node[pixel_channel[k]] * f * percent16);
    }
    action->convert16(in.data(), out.data());
    double total = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        total += out[k] / percent16;
    }
    return total;
}

}  // namespace

Cond_value grid_apply_curves_and_actions(Grid_4d* grid, const std::uint8_t* curves, Pixel_action* first,
                                         Pixel_action* second)
{
    if (first == nullptr) {
        return zazo_floleqzero;
    }
    const std::int32_t n = grid->n();
    if (n == 0) {
        return 1;
    }
    // One channel per node makes this n⁴, a count of nodes rather than floats; the pointer moves 4
    // floats for each.
    const std::size_t nodes = grid_value_count(n, 4, 1);
    float* node = grid->nodes();
    std::array<std::uint16_t, pixel_max_channels> pixel{};
    for (std::size_t i = 0; i < nodes; ++i, node += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            pixel[k] = round16(static_cast<double>(node[pixel_channel[k]]) * 65535.0);
            if (curves != nullptr) {
                pixel[k] = cal_lut16_lookup(curves + pixel_channel[k] * Cmyk_lut_block::curve_bytes, pixel[k]);
            }
        }
        first->convert16(pixel.data(), pixel.data());
        if (second != nullptr) {
            second->convert16(pixel.data(), pixel.data());
        }
        for (std::size_t k = 0; k < 4; ++k) {
            node[pixel_channel[k]] = pixel_16_to_unit(pixel[k]);
        }
    }
    return 1;
}

Cond_value grid_cb_scale_to_total(const std::int32_t*, const float*, float* node, void* data)
{
    const auto& setting = *static_cast<const Grid_total_limit*>(data);
    const double limit = setting.limit;
    double f = 1.0;
    if (setting.action == nullptr) {
        const double total = static_cast<double>(node[0]) + node[1] + node[2] + node[3];
        // An inkless node keeps f at 1, which avoids dividing by zero.
        f = total > 0.0 ? limit / total : 1.0;
    } else {
        double f_above = 1.0;
        double diff_above = 0.0;
        for (int round = 0; round < grid_total_search_rounds; ++round) {
            const double total = total_through(setting.action, node, f);
            const double diff = total - limit;
            if (diff <= 0.0) {
                // Round 0 within the limit leaves the node alone. A later round ends only just
                // below the limit, so ink is not cut further than needed.
                if (round == 0 || diff > -grid_total_tolerance) {
                    break;
                }
                // Secant through the last point above the limit; diff_above > 0 >= diff.
                f -= (f_above - f) * diff / (diff_above - diff);
            } else {
                if (diff < grid_total_tolerance) {
                    break;
                }
                f_above = f;
                diff_above = diff;
                // Proportional step down: a total of 400 against a limit of 300 takes f from 1 to
                // 0.75.
                f = limit / total * f;
            }
        }
    }
    if (f < 1.0) {
        for (std::size_t k = 0; k < 4; ++k) {
            node[k] = static_cast<float>(node[k] * f);
        }
    }
    return 1;
}

Cond_value grid_limit_total_through_action(Grid_4d* grid, float limit, Pixel_action* action)
{
    Grid_total_limit setting{limit, action};
    return grid_for_each_node(grid, grid_cb_scale_to_total, &setting);
}

float grid_overprint_floor(const float* a) noexcept
{
    return std::max({a[0] + a[1] - a[2] - a[3], a[0] + a[2] - a[1] - a[3], a[1] + a[2] - a[0] - a[3]});
}

Cond_value grid_cb_limit_total(const std::int32_t*, const float* positions, float* node, void* data)
{
    const float limit = *static_cast<const float*>(data);
    // Positions 100, 100, 0, 0 have a floor of 200, so a limit of 150 still lets that node keep
    // 200. A negative floor, as for black alone, gives way to a limit of 0 or more.
    const float total = std::max(limit, grid_overprint_floor(positions));
    const float cmy = node[0] + node[1] + node[2];
    if (total >= cmy + node[3]) {
        return 1;
    }
    // For inks 80, 80, 80, 100 and a total of 300, f is 200 / 240 and black stays at 100. Black
    // above the total makes the quotient negative, and the clamp then removes all of C, M and Y.
    const float f = cmy > 0.0F ? std::clamp((total - node[3]) / cmy, 0.0F, 1.0F) : 0.0F;
    node[0] *= f;
    node[1] *= f;
    node[2] *= f;
    const float cmy_after = node[0] + node[1] + node[2];
    if (node[3] > 0.0F) {
        // Sets black to what the other three leave, which changes it beyond rounding only when
        // they have reached 0.
        node[3] *= (total - cmy_after) / node[3];
    }
    return 1;
}

Cond_value Grid_4d::limit_ink_total(float limit)
{
    return grid_for_each_node(this, grid_cb_limit_total, &limit);
}

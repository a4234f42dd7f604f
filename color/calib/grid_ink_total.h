// Passes over the nodes of a CMYK-to-CMYK Grid_4d (record order Y, M, C, K): every node through
// curves and pixel actions, and the limits of a node's total ink. The curves-and-actions pass works on
// nodes in 0..1; the total-ink callbacks on nodes, positions and limits in percent (300 means 300 %).
// A 16-bit pixel made from a node is (node[2], node[1], node[0], node[3]), C, M, Y, K, and goes back
// the same way.
#ifndef LUMORA_COLOR_CALIB_GRID_INK_TOTAL_H
#define LUMORA_COLOR_CALIB_GRID_INK_TOTAL_H

#include <cstdint>

#include "color/calib/grid_4d.h"
#include "color/actions/pixel_action.h"
#include "rtl/text/cond_value.h"

// The data of grid_cb_scale_to_total: the limit in percent and an optional (borrowed) action the
// node's ink goes through before it is counted.
struct Grid_total_limit {
    float limit = 0.0F;
    Pixel_action* action = nullptr;
};

// The secant search of grid_cb_scale_to_total: at most this many rounds, and how close to the limit
// a total must come to end it.
inline constexpr int grid_total_search_rounds = 32;
inline constexpr double grid_total_tolerance = 0.01;

// Every node, in memory order, as a 16-bit pixel (each value × 65535 rounded half away from zero),
// through the four optional curves (4 × 256 bytes in record order; pixel channel 0 through curve 2,
// 1 through 1, 2 through 0, 3 through 3), then the first action's convert16 in place and the second's
// when there is one, and back as v / 65535. 1, or zazo_floleqzero without a first action (nothing
// changes).
[[nodiscard]] Cond_value grid_apply_curves_and_actions(Grid_4d* grid, const std::uint8_t* curves, Pixel_action* first,
                                                       Pixel_action* second);

// Node callback, data a Grid_total_limit: scales the node so that its ink total (after the action,
// when there is one) stays within the limit. Without an action the factor is limit / total; with one
// it is searched, from 1, by secant steps for at most grid_total_search_rounds rounds. Only a factor
// below 1 changes the node. Always 1.
Cond_value grid_cb_scale_to_total(const std::int32_t* indices, const float* positions, float* node, void* data);

// grid_cb_scale_to_total over the grid; the walk's status.
[[nodiscard]] Cond_value grid_limit_total_through_action(Grid_4d* grid, float limit, Pixel_action* action);

// Node callback, data a float limit: limits the node's total to the larger of the limit and the
// overprint floor of its positions, taking ink from C, M and Y first and from black only when they
// alone cannot make room. Always 1.
Cond_value grid_cb_limit_total(const std::int32_t* indices, const float* positions, float* node, void* data);

// The excess of the node's own input combination: the largest of a0 + a1 - a2 - a3,
// a0 + a2 - a1 - a3 and a1 + a2 - a0 - a3.
float grid_overprint_floor(const float* positions) noexcept;

#endif  // LUMORA_COLOR_CALIB_GRID_INK_TOTAL_H

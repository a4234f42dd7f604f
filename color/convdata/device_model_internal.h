// What the device model's sources share: the evaluation of its knot-list curves, read either way
// (device_model.h says which way each kind of curve runs).
#ifndef LUMORA_COLOR_CONVDATA_DEVICE_MODEL_INTERNAL_H
#define LUMORA_COLOR_CONVDATA_DEVICE_MODEL_INTERNAL_H

#include "color/calib/grad_sampling.h"
#include "rtl/text/table_interp.h"

// The curve's y at x.
inline float device_curve_forward(const Point_list& curve, float x) noexcept
{
    return util_interpolate_linear(x, curve.count, curve.x.get(), curve.y.get());
}

// The curve's x at y.
inline float device_curve_inverse(const Point_list& curve, float y) noexcept
{
    return util_interpolate_linear(y, curve.count, curve.y.get(), curve.x.get());
}

#endif  // LUMORA_COLOR_CONVDATA_DEVICE_MODEL_INTERNAL_H

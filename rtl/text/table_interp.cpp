/*
 * Evaluates a piecewise-linear curve in double precision and narrows the result to float.
 */
#include "rtl/text/table_interp.h"

#include <cstddef>
#include <span>

float util_interpolate_linear(float x, int count, const float* xs, const float* ys) noexcept
{
    if (count <= 0) {
        return x;
    }
    const auto n = static_cast<std::size_t>(count);
    const std::span<const float> px(xs, n);
    const std::span<const float> py(ys, n);
    if (n == 1) {
        return py[0];
    }
    std::size_t i = 1;
    // Stopping at n - 1 keeps lo + 1 inside the table: with xs 0, 10, 20, x = 25 gives t = 1.5.
    while (i < n - 1 && x > px[i]) {
        ++i;
    }
    const std::size_t lo = i - 1;
    const auto t = static_cast<float>((static_cast<double>(x) - px[lo]) / (static_cast<double>(px[lo + 1]) - px[lo]));
    return static_cast<float>((1.0 - t) * py[lo] + static_cast<double>(t) * py[lo + 1]);
}

// Piecewise-linear interpolation over a table of sorted x values and their y values.
#ifndef LUMORA_RTL_TEXT_TABLE_INTERP_H
#define LUMORA_RTL_TEXT_TABLE_INTERP_H

// y at x over count points (xs ascending, strictly, or a segment of two equal x values gives an
// infinite or undefined result). The segment is the first i from 1 with x <= xs[i] (i - 1 to i), else
// the last one; values outside the table are extrapolated along the first or last segment. No points
// give x itself, one point gives ys[0].
float util_interpolate_linear(float x, int count, const float* xs, const float* ys) noexcept;

#endif  // LUMORA_RTL_TEXT_TABLE_INTERP_H

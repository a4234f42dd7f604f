// Internal to the colorimetry module: numeric helpers its conversions and difference formulas share.
#ifndef LUMORA_COLOR_COLORIMETRY_CIE_INTERNAL_H
#define LUMORA_COLOR_COLORIMETRY_CIE_INTERNAL_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace cie_detail {

// The single-precision 1/3, as the cube roots of the CIE formulas use it (so f(1) is exactly 1).
inline constexpr float third = 1.0F / 3.0F;

// t^(1/3) by the double power function, kept as float.
inline float cube_root(float t) noexcept
{
    return static_cast<float>(std::pow(static_cast<double>(t), static_cast<double>(third)));
}

inline float square(float v) noexcept
{
    return v * v;
}
inline double square(double v) noexcept
{
    return v * v;
}

// Truncation toward zero into 32 bits. A cast of a float beyond the range is undefined, and values
// that far out only come from inputs far outside their ranges, so they saturate; NaN gives 0.
inline std::int32_t trunc_to_int(float v) noexcept
{
    if (std::isnan(v)) {
        return 0;
    }
    // 2^31 is exact as a float; every float below it truncates into range.
    constexpr float limit = 2147483648.0F;
    if (v >= limit) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v <= -limit) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

// Rounding half away from zero: trunc(v + 0.5) or trunc(v - 0.5).
inline std::int32_t round_half_away(float v) noexcept
{
    return trunc_to_int(v >= 0.0F ? v + 0.5F : v - 0.5F);
}

// CMC's hue weight T of the reference's hue in degrees (-180..360; a negative hue is taken as hue +
// 360): 0.56 + |0.2 cos(h + 168)| for 164 <= h <= 345, else 0.36 + |0.4 cos(h + 35)|.
float cmc_hue_weight(float hue) noexcept;

}  // namespace cie_detail

#endif  // LUMORA_COLOR_COLORIMETRY_CIE_INTERNAL_H

// Lightness-chroma-hue helpers and the small vector arithmetic of the colorimetry kit.
#include "color/colorimetry/cie_convert.h"

#include <cmath>
#include <cstdint>
#include <limits>

float cie_chroma(float a, float b) noexcept
{
    return std::sqrt(a * a + b * b);
}

float cie_hue_angle(float a, float b) noexcept
{
    // The single-precision arc tangent, scaled in double and rounded once more.
    const float radians = std::atan2(b, a);
    float degrees = static_cast<float>(static_cast<double>(radians) * cie_degrees_per_radian);
    if (degrees < 0.0F) {
        degrees += 360.0F;
    }
    return degrees;
}

float cie_a_from_lch(float chroma, float hue) noexcept
{
    return static_cast<float>(static_cast<double>(chroma) *
                              std::cos(static_cast<double>(hue) / cie_degrees_per_radian));
}

float cie_b_from_lch(float chroma, float hue) noexcept
{
    return static_cast<float>(static_cast<double>(chroma) *
                              std::sin(static_cast<double>(hue) / cie_degrees_per_radian));
}

float cie_difference(float first, float second) noexcept
{
    return second - first;
}

float cie_vector_length(float x, float y, float z) noexcept
{
    return std::sqrt(x * x + y * y + z * z);
}

float cie_pow_int(float x, std::int32_t n) noexcept
{
    // The magnitude in unsigned arithmetic: negating the most negative int would overflow.
    std::uint32_t e = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    double base = static_cast<double>(x);
    double result = 1.0;
    while (e != 0U) {
        if ((e & 1U) != 0U) {
            result *= base;
        }
        e >>= 1U;
        if (e != 0U) {
            base *= base;
        }
    }
    if (n < 0) {
        // The reciprocal of 0 (or of a power that underflowed) is infinite; said outright rather than
        // by a division by zero.
        result = result != 0.0 ? 1.0 / result : std::copysign(std::numeric_limits<double>::infinity(), result);
    }
    return static_cast<float>(result);
}

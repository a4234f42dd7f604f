/*
 * Wraps the standard double-precision trigonometric functions for float callers, rounding to float
 * at the end. Degree arguments are turned into radians before the call and degree results are
 * scaled after it, while the two radian forms skip that scaling.
 */
#include "color/colorimetry/degree_trig.h"

#include <cmath>

namespace {

constexpr double radians_per_degree = 0.017453292519943295;
constexpr double degrees_per_radian = 57.29577951308232;

double radians(float degrees) noexcept
{
    return static_cast<double>(degrees) * radians_per_degree;
}

float to_degrees(double radians_value) noexcept
{
    return static_cast<float>(radians_value * degrees_per_radian);
}

}  // namespace

float mat_sin_deg(float degrees) noexcept
{
    // Only these exact inputs are special; an equivalent angle such as 450 goes through std::sin.
    if (degrees == 90.0F) {
        return 1.0F;
    }
    if (degrees == 180.0F) {
        return 0.0F;
    }
    if (degrees == 270.0F) {
        return -1.0F;
    }
    return static_cast<float>(std::sin(radians(degrees)));
}

float mat_cos_deg(float degrees) noexcept
{
    if (degrees == 90.0F || degrees == 270.0F) {
        return 0.0F;
    }
    if (degrees == 180.0F) {
        return -1.0F;
    }
    return static_cast<float>(std::cos(radians(degrees)));
}

float mat_tan_deg(float degrees) noexcept
{
    // No angle is special here: 90 degrees converts to a double just below pi/2, so the result is
    // huge but finite.
    return static_cast<float>(std::tan(radians(degrees)));
}

float mat_acos_deg(float x) noexcept
{
    return to_degrees(std::acos(static_cast<double>(x)));
}

float mat_atan_deg(float x) noexcept
{
    return to_degrees(std::atan(static_cast<double>(x)));
}

float mat_atan2_deg(float y, float x) noexcept
{
    // The signs of both arguments choose the quadrant: y = 1, x = -1 gives 135, where the arc
    // tangent of their ratio would give -45.
    return to_degrees(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float mat_acos_f(float x) noexcept
{
    return static_cast<float>(std::acos(static_cast<double>(x)));
}

float mat_atan_f(float x) noexcept
{
    return static_cast<float>(std::atan(static_cast<double>(x)));
}

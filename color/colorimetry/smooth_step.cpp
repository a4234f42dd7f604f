// The smooth 0-to-1 step used to weight colours by how close to neutral they are.
#include "color/colorimetry/cie_convert.h"

#include <algorithm>
#include <cmath>

namespace {

float power(float base, float exponent) noexcept
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

}  // namespace

void Smooth_step::set(float centre_percent, float width_percent, float exponent_value) noexcept
{
    // Percent becomes a fraction. A centre below 0.01 stores -1, the off mark that grey_weight
    // tests before it reads any other field.
    centre = centre_percent * 0.01F;
    if (centre < 0.01F) {
        centre = -1.0F;
    } else if (centre > 0.99F) {
        centre = 0.99F;
    }
    // The width ends as the smallest of itself, the centre and 1 - centre, so a step that is on
    // stays within 0..1 and value never divides by zero.
    width = std::max(width_percent * 0.01F, 0.01F);
    if (centre - width < 0.0F) {
        width = centre;
    }
    if (centre + width > 1.0F) {
        width = 1.0F - centre;
    }
    upper = centre + width;
    lower = centre - width;
    exponent = std::max(exponent_value, 1.0F);
}

void Smooth_step::disable() noexcept
{
    centre = -1.0F;
}

float Smooth_step::value(float x) const noexcept
{
    if (x <= lower) {
        return 0.0F;
    }
    if (x > upper) {
        return 1.0F;
    }
    // Both halves give 0.5 at the centre, so the curve has no jump.
    if (x <= centre) {
        return 0.5F * power((x - lower) / width, exponent);
    }
    return 1.0F - 0.5F * power((upper - x) / width, exponent);
}

float Smooth_step::grey_weight(const Float3& triple) const noexcept
{
    if (centre <= 0.0F) {
        return 1.0F;
    }
    // Spread 15 on a 20 % centre, 10 % width, exponent 2 gives value 0.125, weight 0.875.
    const float spread =
        std::max({std::fabs(triple.x - triple.y), std::fabs(triple.y - triple.z), std::fabs(triple.z - triple.x)});
    return std::max(1.0F - value(0.01F * spread), 0.0F);
}

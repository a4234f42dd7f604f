// Simple default conversions for the tests: complement formulas that are easy to check by hand. They
// stand in for the pipeline's conversions, which sit above this library and reach it through
// convdata_register_services.
#ifndef LUMORA_COLOR_VALUES_TESTS_STAND_IN_CONVERSIONS_H
#define LUMORA_COLOR_VALUES_TESTS_STAND_IN_CONVERSIONS_H

#include <algorithm>

#include "color/values/color_value_services.h"

namespace cval_test {

// RGB 0..255 -> C, M, Y = 100 - channel / 2.55, K 0 (stored Y, M, C, K).
inline void rgb_to_cmyk(std::span<const float, 3> rgb, std::span<float, 4> ymck)
{
    ymck[0] = 100.0F - rgb[2] / 2.55F;
    ymck[1] = 100.0F - rgb[1] / 2.55F;
    ymck[2] = 100.0F - rgb[0] / 2.55F;
    ymck[3] = 0.0F;
}

inline void rgb_to_cmyk8(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck)
{
    ymck[0] = 255 - rgb[2];
    ymck[1] = 255 - rgb[1];
    ymck[2] = 255 - rgb[0];
    ymck[3] = 0;
}

// R = 255 x (1 - C) x (1 - K) and the like.
inline void cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb)
{
    const float k = 1.0F - ymck[3] / 100.0F;
    rgb[0] = 255.0F * (1.0F - ymck[2] / 100.0F) * k;
    rgb[1] = 255.0F * (1.0F - ymck[1] / 100.0F) * k;
    rgb[2] = 255.0F * (1.0F - ymck[0] / 100.0F) * k;
}

// Grey by lightness only: L 0..100 -> 0..255.
inline void lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb)
{
    std::fill(rgb.begin(), rgb.end(), lab[0] * 2.55F);
}

// Y = mean of the channels / 2.55, X and Z as for a D65 grey.
inline void rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz)
{
    const float y = static_cast<float>(rgb[0] + rgb[1] + rgb[2]) / 3.0F / 2.55F;
    xyz[0] = y * 0.95047F;
    xyz[1] = y;
    xyz[2] = y * 1.08883F;
}

// Darkness: the largest byte.
inline std::uint8_t cmyk8_to_gray_k(std::uint32_t pixel)
{
    std::uint32_t m = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        m = std::max(m, (pixel >> shift) & 0xFFU);
    }
    return static_cast<std::uint8_t>(m);
}

inline constexpr Cval_default_conversions stand_in_conversions{rgb_to_cmyk, rgb_to_cmyk8, cmyk_to_rgb,
                                                               lab_to_rgb,  rgb_to_xyz,   cmyk8_to_gray_k};

// Registers the stand-ins for the life of a test and unregisters them afterwards.
class Scoped_conversions {
public:
    Scoped_conversions() { static_cast<void>(cval_register_default_conversions(&stand_in_conversions)); }
    ~Scoped_conversions() { static_cast<void>(cval_register_default_conversions(nullptr)); }
    Scoped_conversions(const Scoped_conversions&) = delete;
    Scoped_conversions& operator=(const Scoped_conversions&) = delete;
};

}  // namespace cval_test

#endif  // LUMORA_COLOR_VALUES_TESTS_STAND_IN_CONVERSIONS_H

#include "color/icc/icc_fixed.h"

#include <cmath>

float icc_s15f16_to_float(std::uint32_t word) noexcept
{
    const auto whole = static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> 16));
    return static_cast<float>(whole + static_cast<double>(word & 0xFFFFU) / 65536.0);
}

float icc_u16f16_to_float(std::uint32_t word) noexcept
{
    return static_cast<float>((word >> 16) + static_cast<double>(word & 0xFFFFU) / 65536.0);
}

float icc_u8f8_to_float(std::uint16_t word) noexcept
{
    return static_cast<float>((word >> 8) + static_cast<double>(word & 0xFFU) / 256.0);
}

// The range tests come first, so each cast below sees a value that fits its type; a NaN fails
// every comparison and would otherwise reach the cast.
std::uint32_t icc_float_to_s15f16(double x) noexcept
{
    if (std::isnan(x)) {
        return 0;
    }
    if (x < -32768.0) {
        return 0x80000000U;
    }
    if (x >= 32768.0) {
        return 0x7FFFFFFFU;
    }
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(x * 65536.0));
}

std::uint32_t icc_float_to_u16f16(double x) noexcept
{
    if (std::isnan(x) || x < 0.0) {
        return 0;
    }
    if (x >= 65535.0) {
        return 0xFFFFFFFFU;
    }
    return static_cast<std::uint32_t>(x * 65536.0);
}

std::uint16_t icc_float_to_u8f8(double x) noexcept
{
    if (std::isnan(x) || x < 0.0) {
        return 0;
    }
    if (x >= 255.0) {
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>(x * 256.0);
}

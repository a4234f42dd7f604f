#include "rtl/text/vax_float.h"

#include <bit>

namespace {

constexpr std::uint32_t exponent_shift_vax = 7;
constexpr std::uint32_t exponent_shift_ieee = 23;
constexpr std::uint32_t exponent_mask = 0xFF;
constexpr std::uint32_t fraction_mask_ieee = 0x007FFFFF;
constexpr std::uint32_t sign_ieee = 0x80000000;
// VAX's excess 128 against IEEE's excess 127, and VAX's hidden bit below the point rather than above
// it: the same value has an exponent field 2 higher.
constexpr std::uint32_t exponent_offset = 2;
// The largest IEEE exponent field whose values VAX can hold.
constexpr std::uint32_t ieee_exponent_max_vax = exponent_mask - exponent_offset;

constexpr std::uint32_t swap_halves(std::uint32_t word) noexcept
{
    return (word << 16) | (word >> 16);
}

}  // namespace

float util_vax_to_float(std::uint32_t word) noexcept
{
    if (((word >> exponent_shift_vax) & exponent_mask) < exponent_offset) {
        return 0.0F;
    }
    return std::bit_cast<float>(swap_halves(word - (exponent_offset << exponent_shift_vax)));
}

std::uint32_t util_float_to_vax(float value) noexcept
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = (bits >> exponent_shift_ieee) & exponent_mask;
    if (exponent == 0 || (exponent == exponent_mask && (bits & fraction_mask_ieee) != 0)) {
        return 0;
    }
    if (exponent > ieee_exponent_max_vax) {
        bits = (bits & sign_ieee) | (ieee_exponent_max_vax << exponent_shift_ieee) | fraction_mask_ieee;
    }
    return swap_halves(bits + (exponent_offset << exponent_shift_ieee));
}

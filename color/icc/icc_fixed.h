// Byte order and the fixed-point numbers of ICC profiles (ICC.1 clause 4.6 s15Fixed16Number, 4.7
// u16Fixed16Number, 4.8 u8Fixed8Number), shared by the profile writer and the LUT decoding.
//
// Numbers in an image are big-endian and the host is little-endian; the conversions take a word
// already in host order (callers read it with Icc_reader, or swap first).
#ifndef LUMORA_COLOR_ICC_ICC_FIXED_H
#define LUMORA_COLOR_ICC_ICC_FIXED_H

#include <cstdint>

constexpr std::uint16_t icc_swap16(std::uint16_t v) noexcept
{
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

constexpr std::uint32_t icc_swap32(std::uint32_t v) noexcept
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00U) | ((v << 8) & 0x00FF0000U) | (v << 24);
}

// The two halves exchanged and each reversed: all eight bytes reversed.
constexpr std::uint64_t icc_swap64(std::uint64_t v) noexcept
{
    return (std::uint64_t{icc_swap32(static_cast<std::uint32_t>(v))} << 32) |
           icc_swap32(static_cast<std::uint32_t>(v >> 32));
}

// The high 16 bits as a signed integer plus the low 16 bits / 65536.
float icc_s15f16_to_float(std::uint32_t word) noexcept;
// The high 16 bits unsigned plus the low 16 bits / 65536.
float icc_u16f16_to_float(std::uint32_t word) noexcept;
// Bits 8-15 plus bits 0-7 / 256.
float icc_u8f8_to_float(std::uint16_t word) noexcept;

// Below -32768 gives 0x80000000, 32768 or more 0x7FFFFFFF, else x * 65536 truncated toward zero.
std::uint32_t icc_float_to_s15f16(double x) noexcept;
// Below 0 gives 0, 65535 or more 0xFFFFFFFF, else x * 65536 truncated.
std::uint32_t icc_float_to_u16f16(double x) noexcept;
// Below 0 gives 0, 255 or more 0xFFFF, else x * 256 truncated.
std::uint16_t icc_float_to_u8f8(double x) noexcept;
// A NaN has no fixed-point value; the three encoders give 0 for it.

#endif  // LUMORA_COLOR_ICC_ICC_FIXED_H

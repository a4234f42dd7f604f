// The compact byte forms of a CMYK-to-CMYK correction.
//
// Cmyk_lut_block, for n points per axis (calibration files use 16, conversion data files their own):
//   offset 0             four input curves of 256 bytes, curve k at 256·k
//   offset 1024          n⁴ nodes of four bytes, node (a, b, c, d) at ((a·n + b)·n + c)·n + d, byte k
//                        is output channel k
//   offset 1024 + 4·n⁴   four output curves of 256 bytes
// Axis k, input curve k, node byte k and output curve k are channel k of the record order Y, M, C, K.
//
// The CMY and K tables of conversion data files: 64 × 64 × 64 four-byte entries (entry
// e0 + 64·e1 + 4096·e2 for the grid indices of pixel channels C, M, Y) and 64 four-byte entries of
// which byte 3 is the black addition.
#ifndef LUMORA_COLOR_CALIB_CMYK_LUT_BLOCK_H
#define LUMORA_COLOR_CALIB_CMYK_LUT_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

inline constexpr std::size_t grid_cmy64_table_bytes = 64 * 64 * 64 * 4;
inline constexpr std::size_t grid_k64_table_bytes = 64 * 4;

class Cmyk_lut_block {
public:
    static constexpr std::size_t curve_bytes = 256;
    static constexpr std::size_t curves_bytes = 4 * curve_bytes;
    // The most points per axis a block may have (its byte count then still fits 32 bits).
    static constexpr std::int32_t max_points = 255;

    // Bytes of a block of n points: 2048 + 4·n⁴; 0 for n outside 2..max_points.
    static std::size_t byte_size(std::int32_t n) noexcept;

    Cmyk_lut_block() = default;
    Cmyk_lut_block(const Cmyk_lut_block&) = delete;
    Cmyk_lut_block& operator=(const Cmyk_lut_block&) = delete;

    // Allocates a zero-filled block of n points (the old one is dropped). False, with the block as it
    // was, for n outside 2..max_points or without memory.
    [[nodiscard]] bool set_points(std::int32_t n);

    std::int32_t points() const noexcept { return n_; }
    // The whole block (empty before set_points), borrowed until the next set_points.
    std::span<std::uint8_t> bytes() noexcept { return {bytes_.get(), size_}; }
    std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.get(), size_}; }

    // Borrowed addresses inside the block; k, a, b, c, d are the caller's to keep in range.
    std::uint8_t* input_curve(std::int32_t k) noexcept;
    std::uint8_t* node(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept;
    std::uint8_t* output_curve(std::int32_t k) noexcept;

private:
    std::int32_t n_ = 0;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// Offsets inside a block of n points (n in 2..max_points).
constexpr std::size_t cmyk_lut_nodes_offset() noexcept
{
    return Cmyk_lut_block::curves_bytes;
}
constexpr std::size_t cmyk_lut_output_offset(std::int32_t n) noexcept
{
    const auto un = static_cast<std::size_t>(n);
    return Cmyk_lut_block::curves_bytes + 4 * un * un * un * un;
}

// A 16-bit value through a 256-byte curve in 16-bit units, the one reading of byte curves at 16 bits
// that the blocks, the calibration lookup and the grid passes share: v = 257·q + r gives
// curve[q]·(257 - r) + curve[q + 1]·r, and 65535 gives curve[255]·257 (65535 at most).
constexpr std::uint16_t cal_lut16_lookup(const std::uint8_t* curve, std::uint16_t v) noexcept
{
    const std::uint32_t q = v / 257U;
    const std::uint32_t r = v % 257U;
    if (q >= 255) {
        return static_cast<std::uint16_t>(curve[255] * 257U);
    }
    return static_cast<std::uint16_t>(curve[q] * (257U - r) + curve[q + 1] * r);
}

#endif  // LUMORA_COLOR_CALIB_CMYK_LUT_BLOCK_H

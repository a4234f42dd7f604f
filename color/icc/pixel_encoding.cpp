/*
 * Converts single pixels of Lab, CMYK and RGB between encoded samples and the floats or ints used
 * for colour arithmetic, keeping no state between calls. Decoders divide by a scale and take off
 * any offset; encoders do the reverse. Every step from floating point to integer ends in truncate,
 * which gives even NaN and huge values a defined result. The two directions differ in strictness:
 * Lab encoders clamp to the sample range, while CMYK and RGB encoders keep the low bits, so values
 * out of range wrap.
 */
#include "color/icc/pixel_encoding.h"

#include <cstddef>

#include "color/icc/icc_internal.h"

namespace {

// The 32-bit integer toward zero; out of range or NaN gives 0x80000000, as the conversion
// instruction does, so that the low 8 or 16 bits kept by the encoders are 0.
std::int32_t truncate(double x) noexcept
{
    // Written as a negated range test because NaN fails both comparisons and so takes this branch
    // too; the cast below would be undefined for such values.
    if (!(x >= -2147483648.0 && x < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(x);
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. NaN takes the second branch, stays
// NaN and ends as INT32_MIN.
std::int32_t round_away(double x) noexcept
{
    return truncate(x >= 0 ? x + 0.5 : x - 0.5);
}

// The value stored as a single-precision float, then clamped to 0..maximum.
std::int32_t clamp_single(double x, std::int32_t maximum) noexcept
{
    // The narrowing can change the result: floats near 65535 are 1/256 apart, so 65534.999 becomes
    // 65535 before it is truncated. Staying in double would give 65534.
    const double stored = static_cast<float>(x);
    if (!(stored > 0)) {
        return 0;
    }
    if (stored >= maximum) {
        return maximum;
    }
    return truncate(stored);
}

// Takes 64 bits because the callers' a * 257 + 32896 can exceed 32 bits for a large int.
std::int32_t clamp_exact(std::int64_t u, std::int32_t maximum) noexcept
{
    if (u <= 0) {
        return 0;
    }
    return u >= maximum ? maximum : static_cast<std::int32_t>(u);
}

// Going through unsigned makes the reduction modulo 256: 256 gives 0 and -1 gives 255.
std::uint8_t low8(std::int32_t v) noexcept
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v));
}
std::uint16_t low16(std::int32_t v) noexcept
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v));
}

// C, M, Y, K sample index of each Y, M, C, K position.
constexpr std::size_t ymck_source[4] = {2, 1, 0, 3};

}  // namespace

// ---- Lab.

void icc_lab16_to_lab(std::span<const std::uint16_t, 3> in, std::span<float, 3> out) noexcept
{
    // The scale lies slightly below 655.35, so 65535 gives about 100.0000037, which the float
    // store rounds to exactly 100.
    out[0] = static_cast<float>(in[0] / icc_scale_word);
    out[1] = static_cast<float>(in[1] / 257.0 - 128.0);
    out[2] = static_cast<float>(in[2] / 257.0 - 128.0);
}

void icc_lab16_to_lab_i(std::span<const std::uint16_t, 3> in, std::span<std::int32_t, 3> out) noexcept
{
    out[0] = truncate(in[0] / icc_scale_word);
    // Truncation follows the offset, so it pulls towards neutral from both sides: samples 32640 to
    // 33152 all give 0, 32639 gives -1 and 33153 gives 1.
    out[1] = truncate(in[1] / 257.0 - 128.0);
    out[2] = truncate(in[2] / 257.0 - 128.0);
}

void icc_lab8_to_lab(std::span<const std::uint8_t, 3> in, std::span<float, 3> out) noexcept
{
    out[0] = static_cast<float>(in[0] / icc_scale_byte);
    out[1] = static_cast<float>(in[1] - 128);
    out[2] = static_cast<float>(in[2] - 128);
}

void icc_lab8_to_lab_i(std::span<const std::uint8_t, 3> in, std::span<std::int32_t, 3> out) noexcept
{
    out[0] = truncate(in[0] / icc_scale_byte);
    out[1] = in[1] - 128;
    out[2] = in[2] - 128;
}

void icc_lab_to_lab16(std::span<const float, 3> in, std::span<std::uint16_t, 3> out) noexcept
{
    out[0] = low16(clamp_single(in[0] * icc_scale_word + 0.5, 65535));
    // The added half turns the later truncation into rounding. For a = 0 the sum is 32896.5,
    // stored as 32896 (0x8080); a = 127 reaches 65535, and anything higher stays there.
    out[1] = low16(clamp_single((in[1] + 128.0) * 257.0 + 0.5, 65535));
    out[2] = low16(clamp_single((in[2] + 128.0) * 257.0 + 0.5, 65535));
}

void icc_lab_to_lab8(std::span<const float, 3> in, std::span<std::uint8_t, 3> out) noexcept
{
    out[0] = low8(clamp_single(in[0] * icc_scale_byte + 0.5, 255));
    // 128.5 is the offset 128 plus the rounding half, so ties go upward: -0.5 gives 128 and 0.5
    // gives 129.
    out[1] = low8(clamp_single(in[1] + 128.5, 255));
    out[2] = low8(clamp_single(in[2] + 128.5, 255));
}

void icc_lab_i_to_lab16(std::span<const std::int32_t, 3> in, std::span<std::uint16_t, 3> out) noexcept
{
    out[0] = low16(clamp_single(in[0] * icc_scale_word + 0.5, 65535));
    // 32896 is 128 * 257, the offset already scaled. No half is added, since the sum is a whole
    // number.
    out[1] = low16(clamp_exact(std::int64_t{in[1]} * 257 + 32896, 65535));
    out[2] = low16(clamp_exact(std::int64_t{in[2]} * 257 + 32896, 65535));
}

void icc_lab_i_to_lab8(std::span<const std::int32_t, 3> in, std::span<std::uint8_t, 3> out) noexcept
{
    out[0] = low8(clamp_single(in[0] * icc_scale_byte + 0.5, 255));
    out[1] = low8(clamp_exact(std::int64_t{in[1]} + 128, 255));
    out[2] = low8(clamp_exact(std::int64_t{in[2]} + 128, 255));
}

// ---- CMYK.

void icc_cmyk16_to_ymck(std::span<const std::uint16_t, 4> in, Ymck_record& out) noexcept
{
    // The slots follow the order of ymck_source; both must change together or inks are swapped.
    float* const slots[4] = {&out.y, &out.m, &out.c, &out.k};
    for (std::size_t i = 0; i < 4; ++i) {
        *slots[i] = static_cast<float>(in[ymck_source[i]] / icc_scale_word);
    }
}

void icc_cmyk16_to_ymck_i(std::span<const std::uint16_t, 4> in, std::span<std::int32_t, 4> out) noexcept
{
    for (std::size_t i = 0; i < 4; ++i) {
        // Dividing by 257 gives ints of 0 to 255, not the 0 to 100 of Ymck_record. Sample 128
        // gives 0 and 129 gives 1.
        out[i] = truncate(in[ymck_source[i]] / 257.0 + 0.5);
    }
}

void icc_cmyk16_to_ymck8(std::span<const std::uint16_t, 4> in, std::span<std::uint8_t, 4> out) noexcept
{
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = low8(truncate(in[ymck_source[i]] / 257.0 + 0.5));
    }
}

void icc_cmyk8_to_ymck(std::span<const std::uint8_t, 4> in, Ymck_record& out) noexcept
{
    float* const slots[4] = {&out.y, &out.m, &out.c, &out.k};
    for (std::size_t i = 0; i < 4; ++i) {
        *slots[i] = static_cast<float>(in[ymck_source[i]] / icc_scale_byte);
    }
}

void icc_cmyk8_to_ymck_i(std::span<const std::uint8_t, 4> in, std::span<std::int32_t, 4> out) noexcept
{
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = in[ymck_source[i]];
    }
}

void icc_ymck_to_cmyk8(const Ymck_record& in, std::span<std::uint8_t, 4> out) noexcept
{
    const float cmyk[4] = {in.c, in.m, in.y, in.k};
    for (std::size_t i = 0; i < 4; ++i) {
        // Inputs need to be within 0 to 100 beforehand: 100 gives 255, but 101 rounds to 258 and
        // is stored as 2.
        out[i] = low8(round_away(cmyk[i] * icc_scale_byte));
    }
}

void icc_ymck_to_cmyk16(const Ymck_record& in, std::span<std::uint16_t, 4> out) noexcept
{
    const float cmyk[4] = {in.c, in.m, in.y, in.k};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = low16(round_away(cmyk[i] * icc_scale_word));
    }
}

// ---- RGB.

void icc_rgb16_to_rgb(std::span<const std::uint16_t, 3> in, std::span<float, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = static_cast<float>(in[i] / 257.0);
    }
}

void icc_rgb16_to_rgb_i(std::span<const std::uint16_t, 3> in, std::span<std::int32_t, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        // Integer rounding that exactly undoes v * 257: the sum is then v * 65536 + 32895 - v, and
        // the shift returns v. The largest sum, 16744320, fits 32 bits.
        out[i] = static_cast<std::int32_t>((std::uint32_t{in[i]} * 255 + 32895) >> 16);
    }
}

void icc_rgb8_to_rgb(std::span<const std::uint8_t, 3> in, std::span<float, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = in[i];
    }
}

void icc_rgb8_to_rgb_i(std::span<const std::uint8_t, 3> in, std::span<std::int32_t, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = in[i];
    }
}

void icc_rgb8_to_rgb16(std::span<const std::uint8_t, 3> in, std::span<std::uint16_t, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        // Multiplying by 257 repeats the byte in both halves, 0x12 to 0x1212, so 255 reaches the
        // full 65535.
        out[i] = static_cast<std::uint16_t>(in[i] * 257);
    }
}

void icc_rgb_i_to_rgb8(std::span<const std::int32_t, 3> in, std::span<std::uint8_t, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = low8(in[i]);
    }
}

void icc_rgb_i_to_rgb16(std::span<const std::int32_t, 3> in, std::span<std::uint16_t, 3> out) noexcept
{
    // In unsigned arithmetic: the product wraps instead of overflowing, and its low 16 bits are the
    // same.
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(in[i]) * 257U);
    }
}

void icc_rgb_to_rgb16(std::span<const float, 3> in, std::span<std::uint16_t, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        // 127.5 gives 32767.5, rounded to 32768. Above 255 the result wraps: 256 gives 65792,
        // stored as 256.
        out[i] = low16(round_away(in[i] * 257.0));
    }
}

void icc_rgb_to_rgb8(std::span<const float, 3> in, std::span<std::uint8_t, 3> out) noexcept
{
    for (std::size_t i = 0; i < 3; ++i) {
        // 254.5 rounds to 255, but 255.5 rounds to 256 and is stored as 0.
        out[i] = low8(round_away(in[i]));
    }
}

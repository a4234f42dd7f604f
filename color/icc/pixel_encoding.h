// Pixel encodings between the colour-management modules' 8-bit and 16-bit samples and the library's
// floats and integers. One routine per conversion, one pixel per call; none fails.
//
//   16-bit Lab  L 0..65535 for 0..100; a and b with 0x8080 for 0 (value = sample / 257 - 128): the
//               ICC version 4 encoding (ICC.1 clause 6.3.4.2), also that of Little CMS.
//   8-bit Lab   L 0..255 for 0..100; a and b with 128 for 0.
//   CMYK        samples in channel order C, M, Y, K; Ymck_record and integer YMCK in the library's
//               table order Y, M, C, K (the first three reversed).
//   RGB         bytes, 16-bit samples (0..65535), ints 0..255 or floats 0..255.
//
// The scale constants are the single-precision values 655.35f (655.3499755859375) and 2.55f
// (2.549999952316284), used in double arithmetic: results are compared with the plug-in's colour-
// difference thresholds and written into profiles, so every formula is kept exactly.
//
// Words: truncated is toward zero; rounded is half away from zero (x + 0.5 for x >= 0, x - 0.5
// otherwise, then truncated); clamped is 0 for a value <= 0 (and for NaN), the maximum for a value
// >= the maximum, else truncated. Encoders that do not clamp keep the low 8 or 16 bits of the 32-bit
// integer; a value outside the 32-bit range (or NaN) becomes 0x80000000 first, so its low bits are 0.
#ifndef LUMORA_COLOR_ICC_PIXEL_ENCODING_H
#define LUMORA_COLOR_ICC_PIXEL_ENCODING_H

#include <cstdint>
#include <span>

// A CMYK colour as four floats 0..100 in the order Y, M, C, K.
struct Ymck_record {
    float y = 0;
    float m = 0;
    float c = 0;
    float k = 0;
};

// ---- Lab.

// L = s0 / 655.35; a = s1 / 257 - 128; b = s2 / 257 - 128.
void icc_lab16_to_lab(std::span<const std::uint16_t, 3> in, std::span<float, 3> out) noexcept;
// The same values truncated.
void icc_lab16_to_lab_i(std::span<const std::uint16_t, 3> in, std::span<std::int32_t, 3> out) noexcept;
// L = s0 / 2.55; a = s1 - 128; b = s2 - 128.
void icc_lab8_to_lab(std::span<const std::uint8_t, 3> in, std::span<float, 3> out) noexcept;
// L = s0 / 2.55 truncated; a = s1 - 128; b = s2 - 128.
void icc_lab8_to_lab_i(std::span<const std::uint8_t, 3> in, std::span<std::int32_t, 3> out) noexcept;
// L * 655.35 + 0.5, (a + 128) * 257 + 0.5, (b + 128) * 257 + 0.5, each rounded to single precision,
// then clamped to 0..65535.
void icc_lab_to_lab16(std::span<const float, 3> in, std::span<std::uint16_t, 3> out) noexcept;
// L * 2.55 + 0.5, a + 128.5, b + 128.5, each in single precision, clamped to 0..255.
void icc_lab_to_lab8(std::span<const float, 3> in, std::span<std::uint8_t, 3> out) noexcept;
// L * 655.35 + 0.5 in single precision clamped to 0..65535; a * 257 + 32896 and b * 257 + 32896
// clamped on the exact integer.
void icc_lab_i_to_lab16(std::span<const std::int32_t, 3> in, std::span<std::uint16_t, 3> out) noexcept;
// L * 2.55 + 0.5 in single precision clamped to 0..255; a + 128 and b + 128 clamped to 0..255.
void icc_lab_i_to_lab8(std::span<const std::int32_t, 3> in, std::span<std::uint8_t, 3> out) noexcept;

// ---- CMYK.

// (s2, s1, s0, s3) / 655.35.
void icc_cmyk16_to_ymck(std::span<const std::uint16_t, 4> in, Ymck_record& out) noexcept;
// (s2, s1, s0, s3) / 257 + 0.5, truncated.
void icc_cmyk16_to_ymck_i(std::span<const std::uint16_t, 4> in, std::span<std::int32_t, 4> out) noexcept;
void icc_cmyk16_to_ymck8(std::span<const std::uint16_t, 4> in, std::span<std::uint8_t, 4> out) noexcept;
// (s2, s1, s0, s3) / 2.55.
void icc_cmyk8_to_ymck(std::span<const std::uint8_t, 4> in, Ymck_record& out) noexcept;
// (s2, s1, s0, s3).
void icc_cmyk8_to_ymck_i(std::span<const std::uint8_t, 4> in, std::span<std::int32_t, 4> out) noexcept;
// (c, m, y, k) * 2.55, rounded, not clamped.
void icc_ymck_to_cmyk8(const Ymck_record& in, std::span<std::uint8_t, 4> out) noexcept;
// (c, m, y, k) * 655.35, rounded, not clamped.
void icc_ymck_to_cmyk16(const Ymck_record& in, std::span<std::uint16_t, 4> out) noexcept;

// ---- RGB.

// s / 257.
void icc_rgb16_to_rgb(std::span<const std::uint16_t, 3> in, std::span<float, 3> out) noexcept;
// (s * 255 + 32895) >> 16.
void icc_rgb16_to_rgb_i(std::span<const std::uint16_t, 3> in, std::span<std::int32_t, 3> out) noexcept;
// The byte values.
void icc_rgb8_to_rgb(std::span<const std::uint8_t, 3> in, std::span<float, 3> out) noexcept;
void icc_rgb8_to_rgb_i(std::span<const std::uint8_t, 3> in, std::span<std::int32_t, 3> out) noexcept;
// s * 257.
void icc_rgb8_to_rgb16(std::span<const std::uint8_t, 3> in, std::span<std::uint16_t, 3> out) noexcept;
// The low byte of each int.
void icc_rgb_i_to_rgb8(std::span<const std::int32_t, 3> in, std::span<std::uint8_t, 3> out) noexcept;
// v * 257, low 16 bits.
void icc_rgb_i_to_rgb16(std::span<const std::int32_t, 3> in, std::span<std::uint16_t, 3> out) noexcept;
// v * 257 rounded, low 16 bits.
void icc_rgb_to_rgb16(std::span<const float, 3> in, std::span<std::uint16_t, 3> out) noexcept;
// v rounded, low 8 bits.
void icc_rgb_to_rgb8(std::span<const float, 3> in, std::span<std::uint8_t, 3> out) noexcept;

#endif  // LUMORA_COLOR_ICC_PIXEL_ENCODING_H

// The two formula conversions the default conversions fall back on when no conversion data file is
// loaded: RGB to CMYK through integer tables (cc_builtin_rgb_to_cmyk16) and CMYK to RGB through a
// density model of measured ink ramps (cc_builtin_cmyk_to_rgb).
//
// Both only read constant data, apart from the density working copy that cc_builtin_cmyk_to_rgb makes
// on its first call (once per process, guarded), so any thread may convert.
#ifndef LUMORA_COLOR_CONVDATA_BUILTIN_COLOR_MODELS_H
#define LUMORA_COLOR_CONVDATA_BUILTIN_COLOR_MODELS_H

#include <array>
#include <cstdint>
#include <span>

// ---- RGB to CMYK.

// Sizes of the tables; the ink scale of the quantiser and output tables is 0..1023, of the black
// tables 0..2047.
inline constexpr std::size_t rgb_cmyk_density_entries = 256;
inline constexpr std::size_t rgb_cmyk_base_entries = 256;
inline constexpr std::size_t rgb_cmyk_ink_entries = 1024;
inline constexpr std::size_t rgb_cmyk_cell_entries = 4096;  // 16 x 16 x 16 correction cells
inline constexpr std::size_t rgb_cmyk_black_entries = 2048;
inline constexpr std::int32_t rgb_cmyk_ink_max = 1023;
inline constexpr std::int32_t rgb_cmyk_black_max = 2047;

// The tables of cc_builtin_rgb_to_cmyk16. Each ink has a base table over the 8-bit value of its
// complementary channel (W), a quantiser into the 16 steps of the correction grid (Q), the grid's
// signed corrections (S), a table of the black its amount allows (K), the amount taken away for a
// black (R) and an output curve (O); black has its own output curve.
struct Rgb_to_cmyk_tables {
    std::array<std::uint8_t, rgb_cmyk_density_entries> density;  // 8-bit value -> density, 255 at 0
    std::array<std::uint16_t, rgb_cmyk_base_entries> w_y, w_m, w_c;
    std::array<std::uint8_t, rgb_cmyk_ink_entries> q_y, q_m, q_c;  // 1..16
    std::array<std::int16_t, rgb_cmyk_cell_entries> s_y, s_m, s_c;
    std::array<std::uint16_t, rgb_cmyk_black_entries> k_y, k_m, k_c;
    std::array<std::uint16_t, rgb_cmyk_black_entries> r_y, r_m, r_c;
    std::array<std::uint8_t, rgb_cmyk_ink_entries> o_y, o_m, o_c;
    std::array<std::uint8_t, rgb_cmyk_black_entries> o_k;
    // Cross-talk, in sixteenths of a density: yellow from the red and green densities, magenta from
    // red and blue, cyan from blue and green.
    std::int32_t y_from_red, y_from_green;
    std::int32_t m_from_red, m_from_blue;
    std::int32_t c_from_blue, c_from_green;
};

// The constant tables (rgb_to_cmyk_tables.cpp says how they were made).
extern const Rgb_to_cmyk_tables rgb_to_cmyk_tables;

// 16-bit R, G, B to 16-bit C, M, Y, K in integer arithmetic only: densities of the 8-bit values, the
// base amounts with cross-talk, the cell correction, black as the least any ink allows, removal under
// the black, and the output curves (each byte x 257). White gives no ink. Always true.
bool cc_builtin_rgb_to_cmyk16(std::span<const std::uint16_t, 3> rgb, std::span<std::uint16_t, 4> cmyk) noexcept;

// ---- CMYK to RGB.

inline constexpr std::size_t density_levels = 8;

// One ink's ramp: input levels (0..255, falling) and the R, G, B printed at each level.
struct Density_ramp {
    std::array<float, density_levels> levels;
    std::array<std::array<float, density_levels>, 3> rgb;
};

// The four inks in the order Y, M, C, K.
struct Density_samples {
    std::array<Density_ramp, 4> inks;
};

// The measured ramps (R, G, B values 0..255).
extern const Density_samples density_samples;

// The working copy of the ramps with each R, G, B value v replaced by the density -ln(v / 255), made on
// the first call and kept for the life of the process.
const Density_samples& cc_density_working_copy() noexcept;

// Percent Y, M, C, K to R, G, B 0..255: each ink's densities at its level (linear between the two
// levels around it, extrapolated below 0, the first level's above 255), summed per channel, then
// exp(-D) x 255. Results that are negative or not a number become 0.
void cc_builtin_cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) noexcept;

#endif  // LUMORA_COLOR_CONVDATA_BUILTIN_COLOR_MODELS_H

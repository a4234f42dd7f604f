// Colour-space conversions: the library's small colorimetry kit.
//
// CIE XYZ, CIELAB, CIELUV and xyY under a given or a built-in white, RGB to hue-saturation-brightness
// and back, the lightness-chroma-hue helpers, a 16-corner model that estimates the Lab colour of a CMYK
// value, the black share of an ink value and a smooth 0-to-1 step used as a weighting function.
//
// Every routine is a pure computation on the values passed in: none allocates, none fails, none keeps
// state. Values are 32-bit floats and the constants are the single-precision values of the numbers
// given (doubles only where a comment says so), so that every caller, and every stored value computed
// by them, gets the same bits.
//
// XYZ is on the 0..100 scale (the white has Y = 100). An output may be the same object as the input:
// every result is computed in full before the output is written.
#ifndef LUMORA_COLOR_COLORIMETRY_CIE_CONVERT_H
#define LUMORA_COLOR_COLORIMETRY_CIE_CONVERT_H

#include <cstdint>
#include <span>

#include "color/colorimetry/float3.h"

// The value type of every routine here: Float3 (x, y, z), defined in color/colorimetry/float3.h.

// The built-in whites (XYZ).
inline constexpr Float3 cie_white_d50{96.42F, 100.0F, 82.49F};
inline constexpr Float3 cie_white_d65{95.047F, 100.0F, 108.883F};
inline constexpr Float3 cie_white_d50_2deg{96.422F, 100.0F, 82.521F};

// RGB channels, normally 0..255.
struct Rgb_int {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
};

// Hue in degrees 0..360, saturation 0..100, brightness 0..100.
struct Hsb_int {
    std::int32_t hue = 0;
    std::int32_t saturation = 0;
    std::int32_t brightness = 0;
};

// ---- XYZ, Lab, L*u*v*, xyY. Each returns `out`.

// CIELAB of an XYZ colour against the white (CIE 15 formulas with the exact fractions 216/24389 and
// 24389/27; a ratio equal to the threshold takes the linear branch).
Float3* cie_xyz_to_lab(const Float3& xyz, Float3* out, const Float3& white) noexcept;
Float3* cie_xyz_to_lab_d50(const Float3& xyz, Float3* out) noexcept;
Float3* cie_xyz_to_lab_d65(const Float3& xyz, Float3* out) noexcept;

// The inverse; L* <= 8 takes the linear branch for Y.
Float3* cie_lab_to_xyz(const Float3& lab, Float3* out, const Float3& white) noexcept;
Float3* cie_lab_to_xyz_d50(const Float3& lab, Float3* out) noexcept;
Float3* cie_lab_to_xyz_d65(const Float3& lab, Float3* out) noexcept;

// The D50 pair over three floats in X, Y, Z and L*, a*, b* order, for callers that keep pixels as
// arrays (the ICC module's black-point scaling and grid sampling); the output may be the input.
void cie_xyz_to_lab_d50(std::span<const float, 3> xyz, std::span<float, 3> lab) noexcept;
void cie_lab_to_xyz_d50(std::span<const float, 3> lab, std::span<float, 3> xyz) noexcept;

// Lab to XYZ against the 2-degree D50 white, a second formulation with rounded constants of its own
// (threshold 0.206893, slopes 7.787 for X and Z and 7.7873 for Y).
Float3* cie_lab_to_xyz_d50_2deg(const Float3& lab, Float3* out) noexcept;

// CIELUV against a fixed white (Yn = 100, u'n = 0.19782381, v'n = 0.4683329), with the rounded
// constants 0.008856 and 903.3. A colour with X + 15 Y + 3 Z <= 0 has u* = v* = 0.
Float3* cie_xyz_to_luv(const Float3& xyz, Float3* out) noexcept;

// (Y, 1000 x, 1000 y); black (X + Y + Z <= 0) has x = y = 0.333333.
Float3* cie_xyz_to_xyy(const Float3& xyz, Float3* out) noexcept;

// (p.z - q.z)^2 + ((p.x - q.x)^2 + (p.y - q.y)^2).
float cie_distance_squared(const Float3& p, const Float3& q) noexcept;

// ---- RGB and HSB.
//
// Float HSB: hue 0..1536 in 256 units per sextant (1536 itself marks a grey, which has no hue),
// saturation 0..1, brightness the largest channel 0..255. Float-to-integer results saturate at the
// 32-bit range (a NaN gives 0), since inputs far outside the ranges above would otherwise overflow.

// R wins ties for the largest channel, then G.
void cie_rgb_to_hsb(const Rgb_int& rgb, Float3* out) noexcept;
// Hue in degrees (x 360 / 1535, so a grey's 1536 gives 360), saturation and brightness in percent,
// each plus 0.5 truncated.
void cie_rgb_to_hsb_degrees(const Rgb_int& rgb, Hsb_int* out) noexcept;
// Any hue is brought into 0..1536 first; saturation 0 gives the rounded brightness in all channels.
// Channels are rounded half away from zero.
void cie_hsb_to_rgb(const Float3& hsb, Rgb_int* out) noexcept;
// From hue in degrees, saturation and brightness in percent. The hue is capped at 1535 units, so 360
// degrees stays in the last sextant (pure red comes out as 255, 0, 1).
void cie_hsb_degrees_to_rgb(const Float3& hsb_degrees, Rgb_int* out) noexcept;

// ---- Lightness, chroma and hue.

// The radians-to-degrees factor of these helpers: 180 / pi rounded to single precision, as a double.
inline constexpr double cie_degrees_per_radian = 57.29577791868205;

// sqrt(a^2 + b^2).
float cie_chroma(float a, float b) noexcept;
// atan2(b, a) in degrees, 0..360.
float cie_hue_angle(float a, float b) noexcept;
// C cos(h) and C sin(h), h in degrees.
float cie_a_from_lch(float chroma, float hue) noexcept;
float cie_b_from_lch(float chroma, float hue) noexcept;
// second - first.
float cie_difference(float first, float second) noexcept;
// sqrt(x^2 + y^2 + z^2).
float cie_vector_length(float x, float y, float z) noexcept;

// x raised to an integer power by repeated squaring (products in double, the result rounded to float);
// a negative n gives the reciprocal of x^|n|, and x^0 is 1.
float cie_pow_int(float x, std::int32_t n) noexcept;

// ---- Ink arithmetic.

// The share of black in an ink value, four percentages in record order Y, M, C, K:
// K / (K + 0.075 Y + 0.592 M + 0.687 C), and 0 when K < 0.001.
float cie_black_share(std::span<const float, 4> ymck) noexcept;

// Estimated Lab of C, M, Y, K percentages: multilinear interpolation between the Lab colours of the 16
// solid combinations of a typical offset print. Inputs are not clamped; values outside 0..100
// extrapolate.
void cie_cmyk_to_lab_model(float c, float m, float y, float k, Float3* lab) noexcept;
// C, M, Y, K and extra inks (orange, green; and violet for seven) folded into C, M and Y, each capped
// at 100, then the CMYK model.
void cie_six_ink_to_lab_model(std::span<const float, 6> inks, Float3* lab) noexcept;
void cie_seven_ink_to_lab_model(std::span<const float, 7> inks, Float3* lab) noexcept;

// ---- Smooth step: 0 below `lower`, 1 above `upper`, a symmetric power curve between them.
//
// The five fields are kept in this order. A new step is off (centre -1). After set() with a centre of
// at least 1 %: lower = centre - width, upper = centre + width, 0 <= lower, upper <= 1, exponent >= 1.
struct Smooth_step {
    float width = 0.0F;  // half the width of the transition
    float lower = 0.0F;
    float centre = -1.0F;
    float upper = 0.0F;
    float exponent = 1.0F;

    // Centre and width in percent; a centre below 1 % turns the step off, above 99 % it is 99 %; the
    // width is at least 1 % and is narrowed so that the step stays within 0..1.
    void set(float centre_percent, float width_percent, float exponent_value) noexcept;
    void disable() noexcept;
    // 0..1.
    float value(float x) const noexcept;
    // The weight of a triple of percentages by how far it is from neutral: 1 for three equal values or
    // when the step is off, falling to 0 as the largest pairwise difference passes the step.
    float grey_weight(const Float3& triple) const noexcept;
};

#endif  // LUMORA_COLOR_COLORIMETRY_CIE_CONVERT_H

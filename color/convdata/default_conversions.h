// Default conversions: quick answers outside any configured conversion. Which CMYK an RGB colour
// gives, how a CMYK, Lab or XYZ colour looks on the monitor, and how dark a pixel is in grey.
//
// Three process-wide objects serve them, each empty until filled and kept until the process ends:
//   the default converter   a Kelm_dat_converter loaded from the conversion data file that the
//                           logical name "QVN_CC4_MONITOR" names (default: the conversion-data folder's
//                           "UCR.DAT"); loaded when its name is not empty
//   the preview model       a Device_model filled from the built-in record content
//   the display table       a fixed-point XYZ-to-RGB matrix and a square-root gamma table
// cc_default_setup fills them. Before it, RGB to CMYK runs through the built-in table conversion and
// CMYK to RGB through the built-in density model (builtin_color_models.h); the Lab and XYZ
// conversions use the preview model as it stands (unloaded, RGB to XYZ gives zeros).
//
// Channel orders: CMYK percent and 8-bit values of colour values are stored Y, M, C, K; 16-bit pixels
// are C, M, Y, K; a packed 8-bit pixel holds Y in bits 0-7, M in 8-15, C in 16-23 and K in 24-31.
//
// Threads: the conversions only read the objects, but cc_default_setup, cc_default_preview_model's
// first load and cc_default_converter_reset change them without a lock: run them before conversions
// start on other threads.
#ifndef LUMORA_COLOR_CONVDATA_DEFAULT_CONVERSIONS_H
#define LUMORA_COLOR_CONVDATA_DEFAULT_CONVERSIONS_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/convdata/device_model.h"
#include "color/convdata/kelm_dat_converter.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The D65 white of the display table (X, Y, Z).
inline constexpr std::array<float, 3> display_lut_white = {95.047F, 100.0F, 108.883F};
// The fixed-point scale of the display table's matrix.
inline constexpr double display_lut_scale = 321689.46875;
inline constexpr std::size_t display_lut_entries = 65536;

// The display table: the XYZ-to-RGB matrix in fixed point (row-major) and, per 16-bit linear value,
// the 8-bit value of its square root.
struct Display_lut {
    std::array<std::int32_t, 9> matrix{};
    std::unique_ptr<std::uint8_t[]> table;  // display_lut_entries bytes; null until built

    // Element (r, k) becomes the integer nearest to m[r][k] x white[k] x display_lut_scale (halves away
    // from zero, held to the 32-bit range), entry i the integer nearest to sqrt(i / 65535) x 255 in
    // single precision. 1, or 0 with the table untouched when it cannot be allocated.
    [[nodiscard]] int build(const float* xyz_to_rgb);
};

// ---- The process-wide objects (never null; the preview model is returned without loading it).
Kelm_dat_converter& cc_default_converter() noexcept;
Device_model& cc_preview_model() noexcept;
Display_lut& cc_display_lut() noexcept;
// The preview model, loaded from the built-in content first when it is not loaded.
Device_model& cc_default_preview_model();
// Resets the default converter (Kelm_dat_converter::reset).
void cc_default_converter_reset() noexcept;

// ---- RGB to CMYK: each channel as a 16-bit word (integers x 257; floats x 257 + 0.5 truncated; both
// held to 0..65535), then the default converter when it is loaded, else cc_builtin_rgb_to_cmyk16.
// Words become bytes by (w x 255 + 32895) >> 16, percent by w / 655.35.
void cc_default_rgb_to_cmyk8(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck) noexcept;
void cc_default_rgb_to_cmyk(std::span<const float, 3> rgb, std::span<float, 4> ymck) noexcept;

// ---- CMYK to RGB 0..255: the preview model when it is loaded, else cc_builtin_cmyk_to_rgb.
void cc_default_cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) noexcept;
// Bytes / 2.55 first; each result + 0.5 truncated (held to 0..255).
void cc_default_cmyk8_to_rgb8(std::span<const std::int32_t, 4> ymck, std::span<std::int32_t, 3> rgb) noexcept;
void cc_default_cmyk_to_rgb8(std::span<const float, 4> ymck, std::span<std::int32_t, 3> rgb) noexcept;

// ---- Through the preview model's colorimetry.
// Device RGB 0..255 to XYZ 0..100 (Device_model::rgb_to_xyz: zeros while the model is unnamed).
void cc_default_rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz) noexcept;
// Lab (D65) to XYZ, the model's XYZ to RGB clipped to 0..1, x 255 (linear). 1 when nothing was clipped.
[[nodiscard]] int cc_default_lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept;
// The same with the square root of each channel taken before x 255.
[[nodiscard]] int cc_default_lab_to_display_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept;
// XYZ 0..100 to the square roots of the clipped linear RGB (0..1). 1 when nothing was clipped.
[[nodiscard]] int cc_default_xyz_to_display_rgb(std::span<const float, 3> xyz, std::span<float, 3> rgb) noexcept;
// Pixels of three bytes in place: L* = byte x 100 / 255, a* = byte - 128, b* = byte - 128, then as
// cc_default_lab_to_display_rgb, each byte = channel x 255 + 0.5 truncated. The span's whole pixels
// are converted. Always 1.
int cc_default_lab8_to_display_rgb8(std::span<std::uint8_t> pixels) noexcept;

// ---- Formula conversions.
// R = (65535 - C) x (65535 - K) / 65535, G from M, B from Y; unsigned, truncating.
void cc_naive_cmyk16_to_rgb16(std::span<const std::uint16_t, 4> cmyk, std::span<std::uint16_t, 3> rgb) noexcept;
// Darkness of a 16-bit C, M, Y, K pixel: s = (420 C + 512 M + 184 Y + 512) >> 10 held to 65535,
// K + ((65535 - K) x s + 0x7FFF) / 65535 in unsigned arithmetic. Heavy CMY saturates before 100 %.
std::uint16_t cc_cmyk16_to_gray(std::span<const std::uint16_t, 4> cmyk) noexcept;
// The same on a packed 8-bit pixel (each byte x 257), the result r as (r x 255 + 32895) >> 16.
std::uint8_t cc_cmyk8_to_gray_k(std::uint32_t ymck_pixel) noexcept;
// cc_default_rgb_to_cmyk8, packed, then cc_cmyk8_to_gray_k; written to *gray (when given) and returned.
std::uint8_t cc_default_rgb8_to_gray(std::span<const std::uint8_t, 3> rgb, std::uint8_t* gray) noexcept;

// ---- The default conversion data file and its loading.

// The default file's name: flag 1 reads the logical name "QVN_CC4_EURO_YMCK", any other flag
// "QVN_CC4_MONITOR". A translation is used as it stands when it holds no ":" or only a drive
// letter's; otherwise the text before its first ":" is translated once more and takes the place of
// the prefix and colon (when that is not defined, the translation stands, colon included). An
// undefined name gives the conversion-data folder followed by "UCR.DAT".
void cc_default_dat_name(std::int32_t flag, String_desc* out);
// Kelm_dat_converter::load of the name. When it fails and a report text is given, the report becomes
// the message of zazo_nooutcctab (when that was the failure) or zazo_erropccfil formatted with one
// argument: the name, followed by " (", its parts joined again and ")" where the joined form differs
// from it ignoring case. The load's status.
[[nodiscard]] Cond_value cc_load_dat_with_report(Kelm_dat_converter* converter, const String_desc* name,
                                                 String_desc* report);
// Empties the report (when given); loads the default converter from cc_default_dat_name(0) with that
// report (a failure only reaches the report); reloads the preview model from the built-in content and,
// when that succeeds, builds the display table from its XYZ-to-RGB matrix.
void cc_default_setup(String_desc* report);

#endif  // LUMORA_COLOR_CONVDATA_DEFAULT_CONVERSIONS_H

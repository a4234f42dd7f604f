// Colour values seen in other spaces: RGB, HSB, Lab and grey previews, comparisons at 8-bit precision
// and tests over a chain's spots.
//
// A transform set (color/icc/transform_set.h) may be given; without one, or where its transform cannot
// be built or fails, the built-in default conversions serve (color_value_services.h). Those that are
// not registered answer false and leave the output untouched.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_CONVERT_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_CONVERT_H

#include <cstdint>
#include <span>

#include "color/values/color_value.h"

// Integer RGB 0..255. Lab: the set's Lab-to-RGB, or built-in Lab to RGB rounded; HSB: from the degrees
// form; RGB: the triple rounded half away from zero; spots defined in RGB their triple, in Lab through
// Lab to RGB; other spots, process, single-ink and registration values the CMYK-to-RGB preview of their
// channels, rounded. Kinds 7-15 leave the output and succeed.
[[nodiscard]] bool cval_to_rgb_int(const Color_value* v, std::span<std::int32_t, 3> rgb,
                                   Icc_transform_set* set) noexcept;
// cval_to_rgb_int with the process-wide default set for kinds 0-6; other kinds do nothing.
[[nodiscard]] bool cval_to_rgb_int_default(const Color_value* v, std::span<std::int32_t, 3> rgb) noexcept;
// Hue in degrees, saturation and brightness in percent: an HSB value's triple rounded, else its RGB.
[[nodiscard]] bool cval_to_hsb_int(const Color_value* v, std::span<std::int32_t, 3> hsb,
                                   Icc_transform_set* set) noexcept;
// Lab: a Lab value's triple; HSB, RGB and single-ink values by their RGB, then the set's RGB-to-Lab or
// built-in RGB to XYZ and CIELAB (D65); spots, process and registration values by the set's CMYK-to-Lab
// of their channels, or without a set the RGB route. Kinds 7-15 leave the output and succeed.
[[nodiscard]] bool cval_to_lab(const Color_value* v, std::span<float, 3> lab, Icc_transform_set* set) noexcept;
[[nodiscard]] bool cval_to_lab_int(const Color_value* v, std::span<std::int32_t, 3> lab,
                                   Icc_transform_set* set) noexcept;
// Darkness in percent: a single-ink value's percent rounded; with a set, 255 minus the green of the
// channels' Lab made neutral (a = b = 0) and back to RGB; without, the built-in CMYK darkness of the
// channels as bytes; the darkness / 2.55 rounded.
[[nodiscard]] bool cval_to_gray_percent(const Color_value* v, std::int32_t* percent, Icc_transform_set* set) noexcept;
// The RGB preview of a separation of the given kind: kind 4 the value's RGB; kind 5 the darkness as a
// single-ink value; any other kind the value's channels as a process colour.
[[nodiscard]] bool cval_preview_rgb(const Color_value* v, std::uint32_t separation_kind, std::span<std::int32_t, 3> rgb,
                                    Icc_transform_set* set) noexcept;

// Same kind, and: spots the same name and tints equal once rounded to integers; process and single-ink
// the four channels rounded; registration the rounded tints; RGB the triples rounded; Lab and HSB the
// triples as int(x x 255 + 50) / 100 bytes. Kinds 7-15 never.
[[nodiscard]] bool cval_equal_8bit(const Color_value* a, const Color_value* b) noexcept;
// True only when both are equal (cval_equal), the first is a spot without alternates, and their
// full-tint CMYK differ once rounded to integers.
[[nodiscard]] bool cval_definition_differs(const Color_value* a, const Color_value* b) noexcept;
// Some part of the chain is a spot not named exactly "None".
[[nodiscard]] bool cval_has_other_spot(const Color_value* v) noexcept;
// No spot of the chain carries a process-ink name ("Cyan", "Spektacolor Cyan", "Spektacolor_Cyan" and
// the like for magenta, yellow and black; exact).
[[nodiscard]] bool cval_has_no_process_spot(const Color_value* v) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_CONVERT_H

// Shared by the colour-value sources and their tests only.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_INTERNAL_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "color/values/color_value.h"
#include "rtl/text/cond_value.h"

namespace cval_detail {

// Toward zero, saturated to the 32-bit range; NaN gives 0.
std::int32_t trunc_to_int(double v) noexcept;
// Half away from zero, saturated the same way.
std::int32_t round_half_away(float v) noexcept;

inline float clamp_to(float v, float low, float high) noexcept
{
    // NaN stays out of both tests and becomes the low end.
    return v >= low ? (v <= high ? v : high) : low;
}

// A space or a tab, the blanks between the parts of a colour text.
inline constexpr bool is_blank(std::uint32_t c) noexcept
{
    return c == ' ' || c == '\t';
}

// Whether the part is a spot colour.
inline bool is_spot(const Color_value* v) noexcept
{
    return cval_kind(v) == cval_kind_spot;
}

// The rendering intent of the colour values' Lab conversions through a transform set: absolute
// colorimetric.
inline constexpr std::int32_t intent_absolute = 3;

// The process ink a name stands for (exact: "Cyan", "Spektacolor Cyan", "Spektacolor_Cyan" and the
// like): 0 cyan, 1 magenta, 2 yellow, 3 black; -1 for any other name.
int process_ink_of_name(std::string_view name) noexcept;
// The channel index (Y 0, M 1, C 2, K 3) and mask bit (cyan 1, magenta 2, yellow 4, black 8) of an ink.
inline constexpr std::array<int, 4> ink_channel{2, 1, 0, 3};
inline constexpr std::array<std::uint32_t, 4> ink_mask_bit{1, 2, 4, 8};

// Colorimetry over spans (color/colorimetry/cie_convert.h; kept in a source of its own, since that header's
// Float3 cannot meet the transform sets' headers in one source).
void hsb_degrees_to_rgb(std::span<const float, 3> hsb, std::span<std::int32_t, 3> rgb) noexcept;
void rgb_to_hsb_degrees(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> hsb) noexcept;
void xyz_to_lab_d65(std::span<const float, 3> xyz, std::span<float, 3> lab) noexcept;

// The registered default conversions; false (outputs untouched) while none are registered.
bool builtin_rgb_to_cmyk(std::span<const float, 3> rgb, std::span<float, 4> ymck) noexcept;
bool builtin_rgb_to_cmyk8(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck) noexcept;
bool builtin_cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) noexcept;
bool builtin_lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept;
bool builtin_rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz) noexcept;
bool builtin_cmyk8_to_gray_k(std::uint32_t ymck_pixel, std::uint8_t& darkness) noexcept;

// The letter/number scanner over a 16-bit text, for readers that keep their place themselves: on 1,
// *stop is the index of the first unit not read. With stop_at_other, a character that is not a key
// letter ends the scan as a blank does; otherwise it fails it.
int scan_letters_units(std::string_view keys, std::span<const char16_t> text, std::span<float> values,
                       bool stop_at_other, std::size_t* stop, std::uint32_t* t_mask, std::uint32_t* star_mask) noexcept;

}  // namespace cval_detail

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_INTERNAL_H

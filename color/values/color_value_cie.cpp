// The colorimetry colour values use, over the spans the rest of this library passes.
#include "color/colorimetry/cie_convert.h"
#include "color/values/color_value_internal.h"

namespace cval_detail {

// The colorimetry works on records while callers hold spans, so components are copied by position:
// hue, saturation and brightness go in, red, green and blue come out.
void hsb_degrees_to_rgb(std::span<const float, 3> hsb, std::span<std::int32_t, 3> rgb) noexcept
{
    Rgb_int out;
    cie_hsb_degrees_to_rgb(Float3{hsb[0], hsb[1], hsb[2]}, &out);
    rgb[0] = out.r;
    rgb[1] = out.g;
    rgb[2] = out.b;
}

void rgb_to_hsb_degrees(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> hsb) noexcept
{
    Hsb_int out;
    cie_rgb_to_hsb_degrees(Rgb_int{rgb[0], rgb[1], rgb[2]}, &out);
    hsb[0] = out.hue;
    hsb[1] = out.saturation;
    hsb[2] = out.brightness;
}

// Both spans hold floats. The result is collected in a local first, so lab may share its storage
// with xyz.
void xyz_to_lab_d65(std::span<const float, 3> xyz, std::span<float, 3> lab) noexcept
{
    Float3 out;
    cie_xyz_to_lab_d65(Float3{xyz[0], xyz[1], xyz[2]}, &out);
    lab[0] = out.x;
    lab[1] = out.y;
    lab[2] = out.z;
}

}  // namespace cval_detail

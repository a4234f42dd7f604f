/*
 * Computes the CIELAB colour of a colour value, by the shortest route its kind allows. A stored
 * Lab triple is copied out at once, before the model is used. Every other value is first brought
 * to whole-number RGB, which the model turns into XYZ and the D65 conversion into Lab.
 */
#include "color/convdata/device_model_lab.h"

#include <array>
#include <cstdint>

#include "color/colorimetry/cie_convert.h"
#include "color/values/color_value_convert.h"

bool cval_to_lab_by_model(const Color_value* v, std::span<float, 3> lab, const Device_model& model) noexcept
{
    const std::uint32_t kind = cval_kind(v);
    if (kind == cval_kind_lab || cval_is_spot_with_lab(v)) {
        cval_copy_triple(cval_triple(v), lab);
        return true;
    }
    std::array<std::int32_t, 3> rgb{};
    if (kind == cval_kind_hsb || kind == cval_kind_rgb || cval_is_spot_with_rgb(v)) {
        // These kinds reach RGB by arithmetic alone: no transform set or default conversion is asked.
        (void)cval_to_rgb_int(v, rgb, nullptr);
    } else {
        // The model gives RGB as reals, while rgb_to_xyz takes whole numbers, so the triple is
        // rounded in between.
        std::array<float, 3> device{};
        model.cmyk_to_rgb(v->channels, device);
        cval_round_triple(device, rgb);
    }
    std::array<float, 3> xyz{};
    model.rgb_to_xyz(rgb, xyz);
    Float3 out;
    cie_xyz_to_lab_d65(Float3{xyz[0], xyz[1], xyz[2]}, &out);
    lab[0] = out.x;
    lab[1] = out.y;
    lab[2] = out.z;
    return true;
}

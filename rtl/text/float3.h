// Float3: three floats whose meaning depends on the operation: L*, a*, b* (Lab); X, Y, Z (XYZ, white
// Y = 100); L*, u*, v*; Y, 1000 x, 1000 y (chromaticity); hue, saturation, brightness (float HSB).
// A plain value type, copied freely.
//
// The triple is colorimetry's value type, but the text run-time already holds it by value (its
// arrays, Float3_array in rtl/text/dyn_array.h), so its one definition sits here, below every user.
// The conversion members are colorimetry's own: they are defined in color/colorimetry (cie_lab.cpp), and
// a caller of them links lumora_color_colorimetry (the white-point members: lumora_color_measurement); the rest of the type needs nothing beyond this header.
#ifndef LUMORA_RTL_TEXT_FLOAT3_H
#define LUMORA_RTL_TEXT_FLOAT3_H

#include <cstdint>

struct Float3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;

    // Lab to XYZ and XYZ to Lab with this triple as the white point; both return `out`
    // (color/colorimetry/cie_convert.h).
    Float3* lab_to_xyz(const Float3& lab, Float3* out) const noexcept;
    Float3* xyz_to_lab(const Float3& xyz, Float3* out) const noexcept;
    // This triple becomes cie_lab_to_xyz_d50_2deg of the Lab colour.
    void set_xyz_from_lab_d50_2deg(const Float3& lab) noexcept;

    // This triple becomes the white point of a built-in illuminant and observer (spec_white_point):
    // 1, or 0 with the triple untouched when storage runs out. The default form takes D50 and the
    // 2-degree observer and returns the triple. Both compute from the built-in spectra and are defined
    // with them in color/measurement, which their callers link.
    [[nodiscard]] int set_white_point(std::int32_t illuminant, std::int32_t observer);
    Float3& set_default_white_point();
};

#endif  // LUMORA_RTL_TEXT_FLOAT3_H

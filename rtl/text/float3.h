// Float3: three floats whose meaning depends on the operation: L*, a*, b* (Lab); X, Y, Z (XYZ, white
// Y = 100); L*, u*, v*; Y, 1000 x, 1000 y (chromaticity); hue, saturation, brightness (float HSB).
// A plain value type, copied freely.
//
// The triple is colorimetry's value type, but the text run-time already holds it by value (its
// arrays, Float3_array in rtl/text/dyn_array.h), so its one definition sits here, below every user.
// The conversion members are colorimetry's own: they are defined in color/measure (cie_lab.cpp), and
// a caller of them links lumora_color_measure; the rest of the type needs nothing beyond this header.
#ifndef LUMORA_RTL_TEXT_FLOAT3_H
#define LUMORA_RTL_TEXT_FLOAT3_H

struct Float3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;

    // Lab to XYZ and XYZ to Lab with this triple as the white point; both return `out`
    // (color/measure/cie_convert.h).
    Float3* lab_to_xyz(const Float3& lab, Float3* out) const noexcept;
    Float3* xyz_to_lab(const Float3& xyz, Float3* out) const noexcept;
    // This triple becomes cie_lab_to_xyz_d50_2deg of the Lab colour.
    void set_xyz_from_lab_d50_2deg(const Float3& lab) noexcept;
};

#endif  // LUMORA_RTL_TEXT_FLOAT3_H

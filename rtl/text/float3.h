// Float3: three floats whose meaning depends on the operation: L*, a*, b* (Lab); X, Y, Z (XYZ, white
// Y = 100); L*, u*, v*; Y, 1000 x, 1000 y (chromaticity); hue, saturation, brightness (float HSB).
// A plain value type, copied freely.
//
// The triple is colorimetry's value type, but the text run-time already holds it by value (its
// arrays, Float3_array in rtl/text/dyn_array.h), so its one definition sits here, below every user.
// What computes with it belongs to the modules that can: the conversions to color/colorimetry
// (cie_convert.h), the white points of the built-in spectra to color/measurement
// (spectral_colorimetry.h).
#ifndef LUMORA_RTL_TEXT_FLOAT3_H
#define LUMORA_RTL_TEXT_FLOAT3_H

struct Float3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};

#endif  // LUMORA_RTL_TEXT_FLOAT3_H

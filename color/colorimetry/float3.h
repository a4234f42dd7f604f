// Float3: three floats whose meaning depends on the operation: L*, a*, b* (Lab); X, Y, Z (XYZ, white
// Y = 100); L*, u*, v*; Y, 1000 x, 1000 y (chromaticity); hue, saturation, brightness (float HSB).
// A plain value type, copied freely; Float3_array holds a run of them.
//
// The triple is colorimetry's value type and holds no operation: what computes with it belongs to
// the modules that can, the conversions to this module (cie_convert.h), the white points of the
// built-in spectra to color/measurement (spectral_colorimetry.h).
#ifndef LUMORA_COLOR_COLORIMETRY_FLOAT3_H
#define LUMORA_COLOR_COLORIMETRY_FLOAT3_H

#include "rtl/text/dyn_array.h"

struct Float3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};

// Triples of floats, such as L, a and b (new triples zero).
using Float3_array = Dyn_array<Float3>;

#endif  // LUMORA_COLOR_COLORIMETRY_FLOAT3_H

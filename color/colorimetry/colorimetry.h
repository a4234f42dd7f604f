// color/colorimetry: colour science without devices: conversions between XYZ, CIELAB, CIELUV, xyY and HSB
// (cie_convert.h), colour differences and their named metrics (delta_e.h, delta_e_metrics.h), and the small
// dense matrices of the RGB models (dense_matrix.h), all over the colour triple Float3 (float3.h).
#ifndef LUMORA_COLOR_COLORIMETRY_COLORIMETRY_H
#define LUMORA_COLOR_COLORIMETRY_COLORIMETRY_H

#include "color/colorimetry/cie_convert.h"
#include "color/colorimetry/delta_e.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "color/colorimetry/dense_matrix.h"
#include "color/colorimetry/float3.h"

#endif  // LUMORA_COLOR_COLORIMETRY_COLORIMETRY_H

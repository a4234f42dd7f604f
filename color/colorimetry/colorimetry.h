// The public header of color/colorimetry: colorimetry: colour spaces, colour differences, degree
// trigonometry, small dense matrices. It lists what other modules may use: including it brings in all of
// them, and the layering check (module_layers.txt, tools/layering) refuses another module's include of any
// other header of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_COLORIMETRY_COLORIMETRY_H
#define LUMORA_COLOR_COLORIMETRY_COLORIMETRY_H

#include "color/colorimetry/cie_convert.h"
#include "color/colorimetry/delta_e.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "color/colorimetry/dense_matrix.h"

#endif  // LUMORA_COLOR_COLORIMETRY_COLORIMETRY_H

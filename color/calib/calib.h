// The public header of color/calib: curves, splines, density limits, colour grids, ink limits, gradation
// and calibration files and actions. It lists what other modules may use: including it brings in all of
// them, and the layering check (module_layers.txt, tools/layering) refuses another module's include of any
// other header of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_CALIB_CALIB_H
#define LUMORA_COLOR_CALIB_CALIB_H

#include "color/calib/all_linear_interpolation.h"
#include "color/calib/calib_action.h"
#include "color/calib/calib_file.h"
#include "color/calib/cmyk_lut_block.h"
#include "color/calib/density_limit.h"
#include "color/calib/grad_file.h"
#include "color/calib/grad_sampling.h"
#include "color/calib/grid_4d.h"
#include "color/calib/grid_6d.h"
#include "color/calib/grid_ink_total.h"
#include "color/calib/ink_limit.h"
#include "color/calib/knot_curve.h"
#include "color/calib/knot_spline.h"
#include "color/calib/nclr_ink_limit.h"
#include "color/calib/nclr_ink_limit_action.h"

#endif  // LUMORA_COLOR_CALIB_CALIB_H

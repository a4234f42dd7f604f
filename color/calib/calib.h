// color/calib: printer calibration: gradation curves (knot_curve.h, knot_spline.h), density and ink limits
// (density_limit.h, ink_limit.h, nclr_ink_limit.h), CMYK colour grids (grid_4d.h), the gradation and
// calibration files (grad_file.h, calib_file.h) and the pixel actions that apply them (calib_action.h).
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

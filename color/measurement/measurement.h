// color/measurement: measured colour: measurement files and their readers (meas_file.h, meas_text_scanner.h),
// test charts, spectra with the built-in illuminants and observers (spectral_table.h, spectral_builtin.h,
// spectral_colorimetry.h), and the print settings and tolerances of a chart (print_settings.h).
#ifndef LUMORA_COLOR_MEASUREMENT_MEASUREMENT_H
#define LUMORA_COLOR_MEASUREMENT_MEASUREMENT_H

#include "color/measurement/chart_labels.h"
#include "color/measurement/device_layouts.h"
#include "color/measurement/iccolor_csv.h"
#include "color/measurement/ink_limit_text.h"
#include "color/measurement/meas_dates.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/meas_keywords.h"
#include "color/measurement/meas_text_scanner.h"
#include "color/measurement/print_settings.h"
#include "color/measurement/proof_tolerance.h"
#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"
#include "color/measurement/spectral_table.h"

#endif  // LUMORA_COLOR_MEASUREMENT_MEASUREMENT_H

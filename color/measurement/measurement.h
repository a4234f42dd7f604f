// The public header of color/measurement: spectra, illuminants and observers, charts, measurement files and
// their readers, the printer-information block. It lists what other modules may use: including it brings in
// all of them, and the layering check (module_layers.txt, tools/layering) refuses another module's include
// of any other header of this folder. A header used across modules for the first time is added here.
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

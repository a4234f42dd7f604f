// The public header of color/convdata: conversion data files and the DAT converter, default conversions,
// device models, colorant lists, previews. It lists what other modules may use: including it brings in all
// of them, and the layering check (module_layers.txt, tools/layering) refuses another module's include of
// any other header of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_CONVDATA_CONVDATA_H
#define LUMORA_COLOR_CONVDATA_CONVDATA_H

#include "color/convdata/builtin_color_models.h"
#include "color/convdata/colorant_list.h"
#include "color/convdata/convdata_services.h"
#include "color/convdata/dat_file.h"
#include "color/convdata/dat_info.h"
#include "color/convdata/dat_record.h"
#include "color/convdata/default_conversions.h"
#include "color/convdata/device_model.h"
#include "color/convdata/kelm_dat_converter.h"
#include "color/convdata/ncolor_preview.h"
#include "color/convdata/preview_table.h"

#endif  // LUMORA_COLOR_CONVDATA_CONVDATA_H

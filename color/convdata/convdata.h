// color/convdata: conversion data files (dat_file.h, dat_record.h) and the converter that runs them
// (kelm_dat_converter.h), the built-in device models and default conversions (device_model.h,
// default_conversions.h), colorant lists (colorant_list.h) and screen previews (ncolor_preview.h).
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

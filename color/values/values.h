// The public header of color/values: colour values, their text and packed binary form, the name pool,
// labelled colour lists. It lists what other modules may use: including it brings in
// all of them, and the layering check (module_layers.txt, tools/layering) refuses another module's include
// of any other header of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_VALUES_VALUES_H
#define LUMORA_COLOR_VALUES_VALUES_H

#include "color/values/color_name_pool.h"
#include "color/values/color_value.h"
#include "color/values/color_value_array.h"
#include "color/values/color_value_chain_ops.h"
#include "color/values/color_value_convert.h"
#include "color/values/color_value_format.h"
#include "color/values/color_value_packed.h"
#include "color/values/color_value_parse.h"
#include "color/values/color_value_services.h"
#include "color/values/color_value_text_parse.h"
#include "color/values/colorant_names.h"
#include "color/values/named_color_list.h"
#include "color/values/static_colors.h"
#include "color/values/values_services.h"

#endif  // LUMORA_COLOR_VALUES_VALUES_H

// color/values: the library's record of a colour, Color_value (color_value.h), with its chains of alternates;
// its text and packed binary forms (color_value_format.h, color_value_parse.h, color_value_packed.h), the name
// pool, the static colours and labelled colour lists (named_color_list.h).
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

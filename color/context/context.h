// color/context: the top of the colour library: a conversion context turns a set-up record into the chain of
// pixel actions for a destination device (cc_context.h), ICC transforms among them (icc_pixel_action.h).
#ifndef LUMORA_COLOR_CONTEXT_CONTEXT_H
#define LUMORA_COLOR_CONTEXT_CONTEXT_H

#include "color/context/cc_context.h"
#include "color/context/icc_pixel_action.h"

#endif  // LUMORA_COLOR_CONTEXT_CONTEXT_H

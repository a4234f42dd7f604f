// The public header of color/actions: the pixel-action interface and reference counting. It lists what
// other modules may use: including it brings in all of them, and the layering check (module_layers.txt,
// tools/layering) refuses another module's include of any other header of this folder. A header used across
// modules for the first time is added here.
#ifndef LUMORA_COLOR_ACTIONS_ACTIONS_H
#define LUMORA_COLOR_ACTIONS_ACTIONS_H

#include "color/actions/color_converter.h"
#include "color/actions/pixel_action.h"

#endif  // LUMORA_COLOR_ACTIONS_ACTIONS_H

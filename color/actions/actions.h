// color/actions: the interfaces conversion chains are built from, below every module that converts pixels:
// Pixel_action (pixel_action.h), the contract of every pixel-by-pixel colour operation, and Color_converter
// (color_converter.h), the RGB-to-CMYK converter that device actions borrow.
#ifndef LUMORA_COLOR_ACTIONS_ACTIONS_H
#define LUMORA_COLOR_ACTIONS_ACTIONS_H

#include "color/actions/color_converter.h"
#include "color/actions/pixel_action.h"

#endif  // LUMORA_COLOR_ACTIONS_ACTIONS_H

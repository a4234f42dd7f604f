// The public header of color/context: conversion contexts handing out pixel-action chains. It lists what
// other modules may use: including it brings in all of them, and the layering check (module_layers.txt,
// tools/layering) refuses another module's include of any other header of this folder. A header used across
// modules for the first time is added here.
#ifndef LUMORA_COLOR_CONTEXT_CONTEXT_H
#define LUMORA_COLOR_CONTEXT_CONTEXT_H

#include "color/context/cc_context.h"
#include "color/context/icc_pixel_action.h"

#endif  // LUMORA_COLOR_CONTEXT_CONTEXT_H

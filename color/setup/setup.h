// The public header of color/setup: the conversion set-up record, qualifier strings, profile checks and the
// rule set's settings. It lists what other modules may use: including it brings in all of them, and the
// layering check (module_layers.txt, tools/layering) refuses another module's include of any other header
// of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_SETUP_SETUP_H
#define LUMORA_COLOR_SETUP_SETUP_H

#include "color/setup/cc_setup.h"
#include "color/setup/color_mod_settings.h"
#include "color/setup/qualifier_source.h"

#endif  // LUMORA_COLOR_SETUP_SETUP_H

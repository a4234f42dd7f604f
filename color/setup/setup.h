// color/setup: the conversion set-up, the one record that says how a colour conversion runs (cc_setup.h), read
// from qualifier strings through a Qualifier_source (qualifier_source.h), and the spot settings of a
// colour-modification rule set (color_mod_settings.h).
#ifndef LUMORA_COLOR_SETUP_SETUP_H
#define LUMORA_COLOR_SETUP_SETUP_H

#include "color/setup/cc_setup.h"
#include "color/setup/color_mod_settings.h"
#include "color/setup/qualifier_source.h"

#endif  // LUMORA_COLOR_SETUP_SETUP_H

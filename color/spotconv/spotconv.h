// The public header of color/spotconv: the spot converter, merging, spot caches, colour-modification rules
// and remapping. It lists what other modules may use: including it brings in all of them, and the layering
// check (module_layers.txt, tools/layering) refuses another module's include of any other header of this
// folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_SPOTCONV_SPOTCONV_H
#define LUMORA_COLOR_SPOTCONV_SPOTCONV_H

#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotconv/spot_merge_actions.h"
#include "color/spotconv/spot_merge_spots_action.h"
#include "color/spotconv/spot_merger.h"
#include "color/spotconv/spot_remap.h"
#include "color/spotconv/spot_remap_actions.h"

#endif  // LUMORA_COLOR_SPOTCONV_SPOTCONV_H

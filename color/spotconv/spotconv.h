// color/spotconv: spot colours in conversions: the colour-modification rules (color_mod_rules.h) and their
// remapping (spot_remap.h), the spot converter (spot_converter.h) and the merging of spot separations into
// process colours (spot_merger.h, spot_merge_actions.h), with the caches they share (spot_caches.h).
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

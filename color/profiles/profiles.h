// The public header of color/profiles: ICC colour tables, device links, profile colorants, the profile
// writer and builders. It lists what other modules may use: including it brings in all of them, and the
// layering check (module_layers.txt, tools/layering) refuses another module's include of any other header
// of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_PROFILES_PROFILES_H
#define LUMORA_COLOR_PROFILES_PROFILES_H

#include "color/profiles/cmyk_corner_model.h"
#include "color/profiles/icc_cmyk_link.h"
#include "color/profiles/icc_colorants.h"
#include "color/profiles/icc_ink_analysis.h"
#include "color/profiles/icc_link_tables.h"
#include "color/profiles/icc_lut_decode.h"
#include "color/profiles/icc_profile_build.h"

#endif  // LUMORA_COLOR_PROFILES_PROFILES_H

// color/profiles: ICC profiles made and taken apart: colour tables decoded into curves and grids
// (icc_lut_decode.h), device links and profile colorants (icc_cmyk_link.h, icc_colorants.h), and the builders
// that write the library's colour data as profiles (icc_profile_build.h, icc_link_tables.h).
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

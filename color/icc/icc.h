// The public header of color/icc: ICC profiles: blocks, reading, caches, transforms and back ends,
// settings, display profiles. It lists what other modules may use: including it brings in all of them, and
// the layering check (module_layers.txt, tools/layering) refuses another module's include of any other
// header of this folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_ICC_ICC_H
#define LUMORA_COLOR_ICC_ICC_H

#include "color/icc/cmm_dispatch.h"
#include "color/icc/display_profile.h"
#include "color/icc/icc_fixed.h"
#include "color/icc/icc_lut_check.h"
#include "color/icc/icc_open.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/icc_text_tags.h"
#include "color/icc/icm_backend.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/logosync_backend.h"
#include "color/icc/logosync_entries.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_load.h"
#include "color/icc/profile_ref.h"
#include "color/icc/single_color.h"
#include "color/icc/transform_handle.h"
#include "color/icc/transform_set.h"

#endif  // LUMORA_COLOR_ICC_ICC_H

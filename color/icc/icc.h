// color/icc: ICC profiles and the transforms that run on them: profile blocks in memory and their bounds-checked
// reading (profile_block.h, icc_reader.h), transform handles and their cache (transform_handle.h) behind the
// dispatch of colour-management modules (cmm_dispatch.h), and the displays' profiles (display_profile.h).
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

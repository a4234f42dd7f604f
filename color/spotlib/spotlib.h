// color/spotlib: spot-colour libraries (spot_library.h, with their inks and tints in spot_ink.h and spot_tint.h),
// their file formats and the process-wide library cache (spot_library_cache.h), the catalogue of named colours
// from the colour tables (color_catalogue.h, color_table.h) and the colour of a colorant name it answers
// (colorant_name_color.h), the CMYK overprint merge (cmyk_merge_action.h) and the spot lookup records
// computed from tint ramps (spot_lut.h).
#ifndef LUMORA_COLOR_SPOTLIB_SPOTLIB_H
#define LUMORA_COLOR_SPOTLIB_SPOTLIB_H

#include "color/spotlib/book_name.h"
#include "color/spotlib/catalogue_readers.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/color_catalogue.h"
#include "color/spotlib/color_table.h"
#include "color/spotlib/colorant_name_color.h"
#include "color/spotlib/overprint_cache.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_cache.h"
#include "color/spotlib/spot_library_text.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_tint.h"

#endif  // LUMORA_COLOR_SPOTLIB_SPOTLIB_H

// The public header of color/spotlib: spot-colour libraries, the catalogue of named colours, colour tables,
// tint curves, overprint merge and spot lookup tables. It lists what other modules may use: including it
// brings in all of them, and the layering check (module_layers.txt, tools/layering) refuses another
// module's include of any other header of this folder. A header used across modules for the first time is
// added here.
#ifndef LUMORA_COLOR_SPOTLIB_SPOTLIB_H
#define LUMORA_COLOR_SPOTLIB_SPOTLIB_H

#include "color/spotlib/book_name.h"
#include "color/spotlib/catalogue_readers.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/color_catalogue.h"
#include "color/spotlib/color_table.h"
#include "color/spotlib/overprint_cache.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_cache.h"
#include "color/spotlib/spot_library_text.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_tint.h"
#include "color/spotlib/spotlib_services.h"

#endif  // LUMORA_COLOR_SPOTLIB_SPOTLIB_H

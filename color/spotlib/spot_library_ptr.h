// Spot_library_ptr: a counted reference to a spot-colour library (CSpotcolorGradFileBase,
// spot_library.h), in a header of its own so that the inks, which take their library by holder, can
// name it without the library's declaration.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_PTR_H
#define LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_PTR_H

#include "rtl/text/ref_ptr.h"

class CSpotcolorGradFileBase;

using Spot_library_ptr = Ref_ptr<CSpotcolorGradFileBase>;

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_PTR_H

// What the preview tables keep to themselves and their tests.
#ifndef LUMORA_COLOR_CONVDATA_PREVIEW_TABLE_INTERNAL_H
#define LUMORA_COLOR_CONVDATA_PREVIEW_TABLE_INTERNAL_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "color/convdata/preview_table.h"

// x preview_unit (4096) rounded half away from zero into a signed 16-bit value (held to its range;
// NaN gives 0): the fixed-point coefficients of the CMYK and n-colorant previews.
inline std::int16_t preview_fixed12(double v) noexcept
{
    const double r = std::round(v * preview_unit);
    if (!(r == r)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// Drops the process-wide corner override, so that a test starts as a fresh process does.
void preview_corners_forget() noexcept;

#endif  // LUMORA_COLOR_CONVDATA_PREVIEW_TABLE_INTERNAL_H

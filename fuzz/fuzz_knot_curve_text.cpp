// The comma-separated text form of a knot curve, as a setting or a report holds it.
#include <cstddef>
#include <cstdint>

#include "fuzz/calib_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > calib_fuzz::text_max) {
        return 0;
    }
    const String_desc text = calib_fuzz::text_view(data, size);
    Knot_curve curve;
    if (curve.parse_text(&text) == 1) {
        calib_fuzz::exercise(curve);
    }
    return 0;
}

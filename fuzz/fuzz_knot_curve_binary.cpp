// The binary block of a knot curve as gradation and calibration files carry it: the first byte
// chooses byte-reversed reading, the rest is the file. Every curve read goes through the deep paths.
#include <cstddef>
#include <cstdint>

#include "fuzz/calib_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const calib_fuzz::Input_file file(data + 1, size - 1);
    if (file.get() == nullptr) {
        return 0;
    }
    Knot_curve curve;
    (void)curve.read_binary(file.get(), data[0] & 1);
    calib_fuzz::exercise(curve);
    return 0;
}

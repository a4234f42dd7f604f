// Swatch exchange files: the first byte chooses whether the library holds a device transform (a CMYK
// printer profile made with Little CMS), the rest is the file. The swatches read are written back
// and read again, and the first inks' tint tables are computed. A refused file gives the library
// nothing, a swatch read holds finite Lab values, and what the writer writes reads back.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "color/icc/cmm_dispatch.h"
#include "color/spotlib/tests/device_profile_support.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/spot_library_fuzz_support.h"

namespace {

// One transform for the process, never released: building it per input would cost more than the
// reading, and releasing it at exit would race the transform cache's own end.
H_icc_s* device_transform()
{
    static const device_profile_test::Device_transform* const transform = [] {
        static_cast<void>(cmm_init_default());
        return new device_profile_test::Device_transform(device_profile_test::printer_profile(4));
    }();
    return transform->get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const fuzz_scratch::File input(fuzz_scratch::folder("ase") + "input.ase");
    static const std::string output = fuzz_scratch::folder("ase") + "output.ase";
    if (!input.replace(data + 1, size - 1)) {
        return 0;
    }
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    if ((data[0] & 1) != 0) {
        library->SetDeviceTransform(device_transform());
    }
    const String_desc path = spot_library_fuzz::path_of(input.path());
    if (!library->ReadAse(&path) && (library->spots.size() != 0 || !dsc_is_empty_w(&library->file_path))) {
        std::abort();
    }
    // A swatch is kept only with values that hold as the library keeps them.
    for (const CSpotInk& ink : library->spots) {
        for (const CSpotTint& tint : ink.tints) {
            std::array<float, 3> lab{};
            tint.GetLab(lab);
            if (!std::isfinite(lab[0]) || !std::isfinite(lab[1]) || !std::isfinite(lab[2])) {
                std::abort();
            }
        }
    }
    spot_library_fuzz::compute_tables(library);

    const String_desc written = spot_library_fuzz::path_of(output);
    if (library->WriteAse(&written)) {
        const Spot_library_ptr again(new CSpotcolorGradFileBase());
        if (!again->ReadAse(&written) || again->spots.size() > library->spots.size()) {
            std::abort();
        }
    }
    return 0;
}

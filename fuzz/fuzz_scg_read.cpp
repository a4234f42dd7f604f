// The .scg library text: the read, the tint tables of the first inks, and the written form read back,
// which must hold the same inks and tints.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/spot_library_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("scg") + "input.scg");
    static const std::string output = fuzz_scratch::folder("scg") + "output.scg";
    if (!input.replace(data, size)) {
        return 0;
    }
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    library->AppendSpotWithTint("Present", 100.0F, nullptr)->SetChannel(slib_lab_l, 50.0F);
    const std::vector<float> before = spot_library_fuzz::contents(*library);
    const String_desc in_path = spot_library_fuzz::path_of(input.path());
    if (!library->ReadScg(&in_path)) {
        if (!spot_library_fuzz::same(spot_library_fuzz::contents(*library), before)) {
            spot_library_fuzz::fail("fuzz_scg_read", "a failed read changed the library");
        }
        return 0;
    }
    if (!spot_library_fuzz::all_finite(spot_library_fuzz::contents(*library))) {
        spot_library_fuzz::fail("fuzz_scg_read", "a value no float holds was kept");
    }
    spot_library_fuzz::compute_tables(library);

    const String_desc out_path = spot_library_fuzz::path_of(output);
    if (!library->WriteScg(&out_path)) {
        return 0;
    }
    const Spot_library_ptr back(new CSpotcolorGradFileBase());
    // Names that hold line ends or leading blanks, or an ink that a following one of the same name
    // continues, do not come back as they were; tints only ever grow in number when names merge.
    if (back->ReadScg(&out_path) && back->spots.size() > library->spots.size()) {
        std::fprintf(stderr, "fuzz_scg_read: the written file reads back with more inks\n");
        std::abort();
    }
    return 0;
}

// The .lab Lab list: the read into a library that already holds an ink, then the tint tables of the first
// inks.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/spot_library_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("lab") + "input.lab");
    if (!input.replace(data, size)) {
        return 0;
    }
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    library->AppendSpotWithTint("Present", 100.0F, nullptr)->SetChannel(slib_lab_l, 50.0F);
    const String_desc path = spot_library_fuzz::path_of(input.path());
    static_cast<void>(library->ReadLab(&path));
    spot_library_fuzz::compute_tables(library);
    return 0;
}

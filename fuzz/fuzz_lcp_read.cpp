// The .lcp colour list: the read into a library that already holds an ink (Lab colours appended, CMYK
// colours found by the best-match lookup; a failed read must leave the library as it was, a good one
// keep only values a float holds), then the tint tables of the first inks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/spot_library_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("lcp") + "input.lcp");
    if (!input.replace(data, size)) {
        return 0;
    }
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    library->AppendSpotWithTint("Present", 100.0F, nullptr)->SetChannel(slib_lab_l, 50.0F);
    const std::vector<float> before = spot_library_fuzz::contents(*library);
    const String_desc path = spot_library_fuzz::path_of(input.path());
    if (!library->ReadLcp(&path)) {
        if (!spot_library_fuzz::same(spot_library_fuzz::contents(*library), before) ||
            !dsc_is_empty_w(&library->icc_profile) || !dsc_is_empty_w(&library->file_path)) {
            spot_library_fuzz::fail("fuzz_lcp_read", "a failed read changed the library");
        }
    } else if (!spot_library_fuzz::all_finite(spot_library_fuzz::contents(*library))) {
        spot_library_fuzz::fail("fuzz_lcp_read", "a value no float holds was kept");
    }
    spot_library_fuzz::compute_tables(library);
    return 0;
}

// The .lcp colour list: the read (Lab colours appended, CMYK colours found by the best-match lookup),
// then the tint tables of the first inks.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/spot_library_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("lcp") + "input.lcp");
    if (!input.replace(data, size)) {
        return 0;
    }
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    const String_desc path = spot_library_fuzz::path_of(input.path());
    static_cast<void>(library->ReadLcp(&path));
    spot_library_fuzz::compute_tables(library);
    return 0;
}

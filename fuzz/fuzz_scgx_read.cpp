// Spot-colour library XML form: the read, which keeps no value a float cannot hold, the tint tables of
// the first spots read (values from the file reach the table computation), and the written form read
// back, which must hold as many inks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_library.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/spot_library_fuzz_support.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_scgx_read: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("scgx") + "input.scgx");
    static const std::string output = fuzz_scratch::folder("scgx") + "output.scgx";
    if (!input.replace(data, size)) {
        return 0;
    }
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    const String_desc in_path = spot_library_fuzz::path_of(input.path());
    if (!library->ReadScgx(&in_path)) {
        if (library->spots.size() != 0) {
            fail("a refused file left inks");
        }
        return 0;
    }
    if (!spot_library_fuzz::all_finite(spot_library_fuzz::contents(*library))) {
        fail("a value no float holds was kept");
    }
    spot_library_fuzz::compute_tables(library);
    // The overprint table's text is large; its reading has been exercised, its writing needs no input.
    library->FreeOverprintTable();
    const String_desc out_path = spot_library_fuzz::path_of(output);
    if (!library->WriteScgx(&out_path)) {
        return 0;
    }
    const Spot_library_ptr back(new CSpotcolorGradFileBase());
    if (!back->ReadScgx(&out_path)) {
        fail("the written file is refused");
    }
    if (back->spots.size() != library->spots.size()) {
        fail("the written inks read back as another number of inks");
    }
    return 0;
}

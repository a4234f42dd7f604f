// Spot-colour library XML form: the read, the lookup tables of the first spots read (values from the
// file reach the table computation), and the written form read back, which must hold as many inks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "color/spot/values/spot_lut.h"
#include "color/spotlib/spot_library.h"
#include "fuzz/fuzz_scratch.h"

namespace {

// Spots whose lookup table is computed per input: each table is eleven 65536-entry planes.
constexpr std::int32_t lut_spots = 2;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_scgx_read: %s\n", what);
    std::abort();
}

String_desc path_of(const std::string& path)
{
    const std::u16string wide(path.begin(), path.end());
    String_desc d(dsc_type_w);
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, wide.data(), wide.size());
    dsc_assign_w(&d, &view);
    return d;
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
    const String_desc in_path = path_of(input.path());
    if (!library->ReadScgx(&in_path)) {
        if (library->spots.size() != 0) {
            fail("a refused file left inks");
        }
        return 0;
    }
    for (std::int32_t i = 0; i < library->spots.size() && i < lut_spots; ++i) {
        const Spot_lut_ptr lut(new Spot_lut());
        (void)library->spots[i].CalcLut(library, lut.get(), nullptr, 0.0F, nullptr, 0, true, true,
                                        slib_removal_subtractive);
    }
    // The overprint table's text is large; its reading has been exercised, its writing needs no input.
    library->FreeOverprintTable();
    const String_desc out_path = path_of(output);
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

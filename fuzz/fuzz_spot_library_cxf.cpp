// CxF documents of any generation loaded into fresh spot-colour libraries, strictly and leniently,
// their objects imported as live colours, and each characterisation entry written back as a CxF3
// document and loaded again: the reading driver, the entry import and the library's ramps meet
// arbitrary trees. Every entry yields at most one ink, every ink holds a first-ramp entry, the ramps
// stay in tint order, and a load that fails leaves a library as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/cxf/cxf3_writer.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_import.h"
#include "color/cxf/cxf_reading.h"
#include "color/spotlib/spot_library.h"
#include "fuzz/cxf_fuzz_support.h"
#include "fuzz/spot_library_fuzz_support.h"

namespace {

// Inputs beyond this size add nothing the readers have not met in smaller ones.
constexpr std::size_t input_max = 64 * 1024;
// Entries written back per document: enough to reach the writer's paths.
constexpr std::int32_t write_back_max = 4;

void check_ramp(const Spot_tint_ramp& ramp)
{
    for (std::int32_t i = 1; i < ramp.size(); ++i) {
        if (ramp[i - 1].GetTint() > ramp[i].GetTint()) {
            cxf_fuzz::fail("a ramp is out of tint order");
        }
    }
}

void check_library(const CSpotcolorGradFileBase& library, std::int32_t items)
{
    if (library.spots.size() > items) {
        cxf_fuzz::fail("more inks than the document holds entries or objects");
    }
    for (const CSpotInk& spot : library.spots) {
        if (spot.tints.size() == 0) {
            cxf_fuzz::fail("an imported ink without a first-ramp entry");
        }
        check_ramp(spot.tints);
        check_ramp(spot.tints_over_black);
    }
}

// Each entry imported as the library imports it, written as a CxF3 document and loaded again.
void write_back(const Cxf_document& document)
{
    for (std::int32_t i = 0; i < document.ink_entries.size() && i < write_back_max; ++i) {
        Cxf_spot_ink ink;
        if (!cond_ok(cxf_document_import_spot_ink(document, i, 0, ink, false, false))) {
            continue;
        }
        String_desc utf8(dsc_type_n);
        if (!cond_ok(cxf_write_spot_ink_utf8(ink, &utf8, true))) {
            continue;
        }
        CSpotcolorGradFileBase library;
        static_cast<void>(library.LoadCxfBuffer(&utf8, nullptr, false));
        check_library(library, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    String_desc buffer(dsc_type_n);
    Cxf_document document;
    if (!cxf_fuzz::read_input(data, size, input_max, buffer, document)) {
        return 0;
    }

    for (const bool strict : {false, true}) {
        CSpotcolorGradFileBase library;
        static_cast<void>(library.LoadCxfBuffer(&buffer, nullptr, strict));
        check_library(library, document.ink_entries.size());
        // A load that fails leaves a library that held an ink as it was.
        CSpotcolorGradFileBase held;
        held.AppendSpotWithTint("Present", 100.0F, nullptr)->SetChannel(slib_lab_l, 50.0F);
        const std::vector<float> before = spot_library_fuzz::contents(held);
        if (!held.LoadCxfBuffer(&buffer, nullptr, strict) &&
            !spot_library_fuzz::same(spot_library_fuzz::contents(held), before)) {
            cxf_fuzz::fail("a failed load changed the library");
        }
    }
    CSpotcolorGradFileBase live;
    static_cast<void>(live.ImportLiveColors(document, "fuzz"));
    check_library(live, document.objects.count());
    write_back(document);
    return 0;
}

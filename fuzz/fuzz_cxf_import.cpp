// CxF documents of any generation read through the reading driver, then every ink entry imported
// into a spot-ink record, strictly and leniently, with and without the Lab fallback: the lookups of
// measurements, objects, ColorSpecification elements, QC sets, tool tags and instrument texts meet
// arbitrary trees. A strict import must never succeed without a solid measured on the substrate, and
// an import that succeeds gives every measured slot a colour a float holds.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_import.h"
#include "color/cxf/cxf_reading.h"
#include "fuzz/cxf_fuzz_support.h"

namespace {

// Inputs beyond this size add nothing the readers have not met in smaller ones.
constexpr std::size_t input_max = 64 * 1024;
// Entries imported per document: enough to reach every path of the import.
constexpr std::int32_t entries_max = 8;

bool holds_colour(const Float3& lab) noexcept
{
    return std::isfinite(lab.x) && std::isfinite(lab.y) && std::isfinite(lab.z);
}

void import_all(const Cxf_document& document, bool strict, bool lab_fallback)
{
    for (std::int32_t i = 0; i < document.ink_entries.size() && i < entries_max; ++i) {
        Cxf_spot_ink ink;
        const Cond_value status = cxf_document_import_spot_ink(document, i, 1, ink, strict, lab_fallback);
        if (strict && cond_ok(status) && !ink.on_substrate[cxf_solid_slot]) {
            cxf_fuzz::fail("a strict import succeeded without a solid on the substrate");
        }
        for (std::int32_t slot = 0; cond_ok(status) && slot < cxf_slot_count; ++slot) {
            if ((ink.on_substrate[slot] && !holds_colour(ink.lab_substrate[slot])) ||
                (ink.over_black[slot] && !holds_colour(ink.lab_black[slot]))) {
                cxf_fuzz::fail("an import succeeded with a colour no float holds");
            }
        }
    }
    Cxf_spot_ink untouched;
    if (cxf_document_import_spot_ink(document, document.ink_entries.size(), 1, untouched, strict, lab_fallback) !=
        zazo_cxf_err_no_color_present) {
        cxf_fuzz::fail("an entry past the list was imported");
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
    import_all(document, false, false);
    import_all(document, true, false);
    import_all(document, true, true);
    return 0;
}

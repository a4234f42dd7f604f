// Shared by the CxF fuzz targets: the invariants a document must keep after any reading, whatever
// the tree's shape.
#ifndef LUMORA_FUZZ_CXF_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_CXF_FUZZ_SUPPORT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_reading.h"

namespace cxf_fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Every enter handler that sets a parse cursor is paired with the leave handler that clears it, a
// spectrum is kept only with values, never more than the reading keeps (and then marked cut), and no
// value read from the text is infinite or NaN (the number reader refuses those).
inline void check_read(const Cxf_document& d)
{
    if (d.current_object || d.current_spectrum || d.current_color_spec || d.current_ink_entry ||
        d.current_measurement_set || d.current_measurement || d.current_qc_set || d.current_tolerance_set ||
        d.current_custom_tolerance || d.current_spot_percentage || d.current_pl_color || d.current_colorant ||
        d.current_physical_attributes != nullptr) {
        fail("a parse cursor is still set after the reading");
    }
    for (const Cxf_object& object : d.objects.objects) {
        for (const Cxf_spectrum& spectrum : object.color_values.spectra) {
            if (spectrum.values.empty() || spectrum.values.size() > cxf_spectrum_read_limit ||
                (spectrum.cut && spectrum.values.size() != cxf_spectrum_read_limit)) {
                fail("a spectrum kept holds no values or more than the reading keeps");
            }
            for (const float value : spectrum.values) {
                if (!std::isfinite(value)) {
                    fail("a spectrum keeps a value no float holds");
                }
            }
            if (!std::isfinite(spectrum.start_wl)) {
                fail("a spectrum keeps a start no float holds");
            }
        }
        const Cxf_color_values& v = object.color_values;
        if (!std::isfinite(v.lab_l) || !std::isfinite(v.lab_a) || !std::isfinite(v.lab_b)) {
            fail("a Lab value no float holds was kept");
        }
        if (!std::isfinite(cxf_object_tint_percent(object))) {
            fail("a tint percentage no float holds was kept");
        }
    }
}

// The input, when it is not larger than max_size, viewed by `buffer` (8-bit), read into the document
// through the reading driver and checked. False, nothing read, for a larger input.
inline bool read_input(const std::uint8_t* data, std::size_t size, std::size_t max_size, String_desc& buffer,
                       Cxf_document& document)
{
    if (size > max_size) {
        return false;
    }
    dsc_view_buf_n(&buffer, reinterpret_cast<const char*>(data), size);
    static_cast<void>(cxf_document_read_buffer(document, &buffer));
    check_read(document);
    return true;
}

}  // namespace cxf_fuzz

#endif  // LUMORA_FUZZ_CXF_FUZZ_SUPPORT_H

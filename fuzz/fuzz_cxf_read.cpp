// CxF documents of any generation through the reading driver: the input is handed to the buffer
// entry as it stands, so the version detection, the CxF 1 and CxF 2 readers, the CxF3 dispatcher
// and the completions (ink entries from objects, targets, colour pages) all meet arbitrary trees.
// The same input is then read a second time with the dispatcher kept from the first reading, as a
// caller reading many documents does, into a document of its own.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_reading.h"
#include "color/measurement/spectral_table.h"
#include "fuzz/cxf_fuzz_support.h"
#include "rtl/system/xml/xml_dispatcher.h"

namespace {

// Inputs beyond this size add nothing the readers have not met in smaller ones.
constexpr std::size_t input_max = 64 * 1024;
// Measurements looked up per set: enough to reach every path of the lookup.
constexpr std::int32_t lookups_per_set = 16;

// The measurements' spectra looked up as the import looks them up: a spectrum handed on makes
// sense as a colour and holds no more samples than the import keeps.
void look_up(const Cxf_document& d)
{
    for (const Cxf_ink_entry& entry : d.ink_entries) {
        for (const Cxf_measurement_set& set : entry.measurement_sets) {
            for (std::int32_t k = 0; k < set.measurements.size() && k < lookups_per_set; ++k) {
                const Cxf_measurement& m = set.measurements[k];
                Spectral_table table;
                if (cxf_document_measurement_spectrum(d, &m.object_ref, &m.reflectance_spectrum_name, nullptr,
                                                      &table) != 1) {
                    continue;
                }
                if (table.samples() > cxf_spectrum_capacity ||
                    !cxf_sampling_usable(table.samples(), table.first(), table.step())) {
                    cxf_fuzz::fail("a spectrum handed on is longer than kept or its wavelengths make no sense");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > input_max) {
        return 0;
    }
    String_desc buffer(dsc_type_n);
    dsc_view_buf_n(&buffer, reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Xml_dispatcher> slot;
    Cxf_read_options options;
    options.dispatcher_slot = &slot;

    Cxf_document first;
    const Cond_value read = cxf_document_read_buffer(first, &buffer, options);
    cxf_fuzz::check_read(first);
    look_up(first);
    if (read == 0) {
        return 0;
    }
    Cxf_document second;
    static_cast<void>(cxf_document_read_buffer(second, &buffer, options));
    cxf_fuzz::check_read(second);
    if (first.objects.count() != second.objects.count()) {
        cxf_fuzz::fail("a reading with the kept dispatcher read other objects");
    }
    return 0;
}

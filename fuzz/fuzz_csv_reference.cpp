// A chart-export reference text, checked strictly and leniently: the answer is one of the three the
// check gives, and only the failure carries a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "color/measurement/iccolor_csv.h"

namespace {

constexpr std::size_t reference_max = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > reference_max) {
        return 0;
    }
    String_desc reference;
    dsc_view_buf_n(&reference, reinterpret_cast<const char*>(data), size);
    for (const std::uint8_t strict : {std::uint8_t{0}, std::uint8_t{1}}) {
        String_desc messages(dsc_type_w);
        const Cond_value status = extract_csv_from_ref(&reference, strict, &messages);
        const bool failed = status == zazo_erriccprof_norgb;
        if (!failed && status != 0 && status != 1) {
            std::abort();
        }
        if (failed == dsc_is_empty_w(&messages) || (strict != 0 && status == 0 && !dsc_is_empty_w(&messages))) {
            std::abort();
        }
    }
    return 0;
}

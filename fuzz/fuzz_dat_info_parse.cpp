// The provenance text of a conversion data file, in either form: the input is read as UTF-8 text and
// parsed, the record written back in both forms without stamping and parsed again; the pair form
// keeps the CC type.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "color/convdata/dat_info.h"
#include "rtl/text/text_encoding.h"

namespace {

// Texts longer than one descriptor holds are not an input of the provenance parser.
constexpr std::size_t text_max = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > text_max) {
        return 0;
    }
    String_desc bytes;
    dsc_view_buf_n(&bytes, reinterpret_cast<const char*>(data), size);
    String_desc text(dsc_type_w);
    static_cast<void>(dsc_decode_utf8_w(&text, &bytes));

    Dat_info info;
    dat_info_parse(&text, &info);
    for (const std::uint32_t form : {0U, dat_info_xml}) {
        String_desc written(dsc_type_w);
        if (!cond_ok(dat_info_write(&written, info, form | dat_info_no_stamp))) {
            std::fprintf(stderr, "writing the provenance failed\n");
            std::abort();
        }
        Dat_info back;
        dat_info_parse(&written, &back);
        // The XML form need not read back: names may hold characters XML cannot carry.
        if (form == 0 && back.cc_type != info.cc_type) {
            std::fprintf(stderr, "the CC type did not survive writing\n");
            std::abort();
        }
    }
    return 0;
}

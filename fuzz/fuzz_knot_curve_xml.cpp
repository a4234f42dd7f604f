// The "Knot" XML form of a knot curve: the input is parsed as a document and its root and each of
// its children are read as a curve's element.
#include <cstddef>
#include <cstdint>

#include "fuzz/calib_fuzz_support.h"
#include "rtl/system/xml/xml_element.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > calib_fuzz::text_max) {
        return 0;
    }
    const String_desc text = calib_fuzz::text_view(data, size);
    Xml_document document;
    if (document.parse_utf8(&text, nullptr) != 1) {
        return 0;
    }
    Knot_curve curve;
    (void)curve.read_xml(&document.root);
    calib_fuzz::exercise(curve);
    for (std::int32_t i = 0; i < document.root.child_count() && i < 8; ++i) {
        (void)curve.read_xml(document.root.child_at(i));
        calib_fuzz::exercise(curve);
    }
    return 0;
}

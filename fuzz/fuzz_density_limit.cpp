// Density limits from their binary block (first byte 0 or 1: byte-reversed or not) or their XML
// attributes (any other first byte): whatever was read must give values within 0..Max, an inverse
// within 0..1, and a text, and must reshape a curve read beside it without harm.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "color/calib/density_limit.h"
#include "fuzz/calib_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > calib_fuzz::text_max) {
        return 0;
    }
    CDensityLimit limit;
    if (data[0] <= 1) {
        const calib_fuzz::Input_file file(data + 1, size - 1);
        if (file.get() == nullptr || limit.ReadBinary(file.get(), data[0]) != 1) {
            return 0;
        }
    } else {
        const String_desc text = calib_fuzz::text_view(data + 1, size - 1);
        Xml_document document;
        if (document.parse_utf8(&text, nullptr) != 1 || limit.ReadXml(&document.root) != 1) {
            return 0;
        }
    }
    for (const float x : {-1.0F, 0.0F, 0.25F, limit.GetMin(), 0.75F, 1.0F, 2.0F}) {
        const float v = limit.Apply(x);
        if (!(v >= 0.0F && v <= limit.GetMax())) {
            calib_fuzz::fail("a limited value outside 0..Max");
        }
        const float inverse = limit.Invert(x);
        if (!(inverse >= 0.0F && inverse <= 1.0F)) {
            calib_fuzz::fail("an inverse outside 0..1");
        }
    }
    String_desc description;
    limit.Describe(&description);
    Byte_buffer buffer;
    if (limit.WriteBinary(buffer) != 1 || buffer.used() != CDensityLimit::binary_bytes) {
        calib_fuzz::fail("the binary block is not 12 bytes");
    }
    Xml_element element;
    limit.WriteXml(&element);
    CDensityLimit back;
    if (back.ReadXml(&element) != 1 || back.GetMethod() != limit.GetMethod()) {
        calib_fuzz::fail("the XML form does not read back");
    }
    Knot_curve curve;
    curve.reset();
    curve.add_knot(0.5F, 0.7F);
    curve.apply_density_limit(limit);
    calib_fuzz::exercise(curve);
    return 0;
}

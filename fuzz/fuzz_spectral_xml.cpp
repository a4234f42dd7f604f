// The XML form of a spectral table: the input is parsed as a document, and its root and its first
// children are read as tables. Every table read goes through the paths a measurement or CxF import
// takes next (resampling to the measurement sampling, colorimetry, averaging, peak flattening, writing
// back), with the invariants that hold whatever the numbers are.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"
#include "color/measurement/spectral_table.h"
#include "rtl/system/xml/xml_element.h"

namespace {

// Texts longer than one descriptor holds are not an input of the XML readers.
constexpr std::size_t text_max = 65535;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void exercise(const Xml_element* element)
{
    Spectral_table table;
    table.read_xml(element);
    if (table.rows() < 0 || table.rows() > table.capacity() ||
        static_cast<std::int64_t>(table.rows()) * table.samples() > static_cast<std::int64_t>(text_max)) {
        fail("a table read holds more samples than its text could");
    }
    if (table.rows() == 0) {
        return;
    }

    std::vector<Float3> lab(static_cast<std::size_t>(table.rows()));
    Float3 white;
    (void)spec_to_xyz_and_lab(table, spec_illuminant_d65, spec_observer_10deg, lab, {}, &white);
    (void)table.values_in_range(0.0F, 1.0F);
    (void)table.row_mean(table.rows() - 1);

    Spectral_table copy = table;
    (void)copy.blend_all(table, 3, 1);
    (void)copy.flatten_peak();
    Xml_element written;
    if (copy.write_xml(&written) == 1) {
        Spectral_table back;
        back.read_xml(&written);
    }

    // The measurement files' sampling: 36 samples from 380 nm in steps of 10 nm. A table already on it
    // keeps its values as they are, negative ones included.
    const bool converted = table.samples() != 36 || table.first() != 380.0F || table.step() != 10.0F;
    if (table.resample(36, 380.0F, 10.0F) == 1) {
        if (table.samples() != 36) {
            fail("a resampled table does not have the new sample count");
        }
        for (std::int32_t r = 0; converted && r < table.rows(); ++r) {
            for (std::int32_t j = 0; j < 36; ++j) {
                if (table.value(r, j) < 0.0F) {
                    fail("resampling left a negative value");
                }
            }
        }
        Spectral_table measured;
        if (measured.init(36, 380.0F, 10.0F, 1) == 1 && measured.copy_row_from(1, table, table.rows() - 1) == 1 &&
            measured.rows() != 2) {
            fail("a copied row did not extend the table");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > text_max) {
        return 0;
    }
    String_desc text;
    dsc_view_buf_n(&text, reinterpret_cast<const char*>(data), size);
    Xml_document document;
    if (document.parse_utf8(&text, nullptr) != 1) {
        return 0;
    }
    exercise(&document.root);
    for (std::int32_t i = 0; i < document.root.child_count() && i < 8; ++i) {
        exercise(document.root.child_at(i));
    }
    return 0;
}

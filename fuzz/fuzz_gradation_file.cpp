// Gradation files, binary (either byte order, both data types) and XML, through f_sr_grad_read and
// f_sr_grad_read_knots, and the paths curves read from one go down: the curve samplers and writers,
// and a binary file written from them that must read back to the same knots.
//
// Input: byte 0 chooses the reader (bit 0: the byte tables, else the knots), whether limits are
// kept (bit 1) and the channel count of the knot reader (bits 2-5, plus 1); the rest is the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "color/calib/grad_file.h"
#include "fuzz/calib_fuzz_support.h"

namespace {

// Knots are compared as bits: NaN and signed zeros must come back as they were written.
bool same_knots(const Knot_curve& a, const Knot_curve& b)
{
    if (a.count() != b.count()) {
        return false;
    }
    for (std::int32_t i = 0; i < a.count(); ++i) {
        float ax = 0.0F;
        float ay = 0.0F;
        float bx = 0.0F;
        float by = 0.0F;
        a.get_knot(i, &ax, &ay);
        b.get_knot(i, &bx, &by);
        if (std::memcmp(&ax, &bx, 4) != 0 || std::memcmp(&ay, &by, 4) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1024 * 1024) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const std::string path = calib_fuzz::write_input(data + 1, size - 1);
    if (path.empty()) {
        return 0;
    }
    const std::u16string wide(path.begin(), path.end());
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, wide.c_str());

    if ((flags & 1U) != 0) {
        // Guarded on both sides: the reader writes exactly its 1024 bytes.
        std::array<std::uint8_t, grad_table_bytes + 8> table{};
        table.fill(0xA5);
        (void)f_sr_grad_read(&name, table.data() + 4, 0.0F);
        (void)f_sr_grad_read(&name, table.data() + 4, 1.5F);
        for (std::size_t i = 0; i < 4; ++i) {
            if (table[i] != 0xA5 || table[table.size() - 1 - i] != 0xA5) {
                calib_fuzz::fail("the byte reader wrote outside its table");
            }
        }
        return 0;
    }
    const std::int32_t n = static_cast<std::int32_t>((flags >> 2) & 0xFU) + 1;
    std::vector<Knot_curve> curves(static_cast<std::size_t>(n));
    std::vector<CDensityLimit> limits(static_cast<std::size_t>(n));
    CDensityLimit* kept = (flags & 2U) != 0 ? limits.data() : nullptr;
    if (f_sr_grad_read_knots(&name, curves.data(), kept, n) != 1) {
        return 0;
    }
    // Written in the binary form, the curves and limits read back as they are.
    const std::string out_path = calib_fuzz::scratch_folder() + "out.grd";
    const std::u16string out_wide(out_path.begin(), out_path.end());
    String_desc out_name(dsc_type_w);
    dsc_view_cstr_w(&out_name, out_wide.c_str());
    if (grad_write(&out_name, curves.data(), kept, n) != 1) {
        calib_fuzz::fail("curves read from a file cannot be written");
    }
    std::vector<Knot_curve> back(static_cast<std::size_t>(n));
    std::vector<CDensityLimit> back_limits(static_cast<std::size_t>(n));
    if (f_sr_grad_read_knots(&out_name, back.data(), back_limits.data(), n) != 1) {
        calib_fuzz::fail("a written gradation does not read back");
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Knots come back clamped to 0..1 by the reader, so only curves within it compare as written.
        Knot_curve clamped(curves[at]);
        bool inside = true;
        for (std::int32_t k = 0; k < clamped.count(); ++k) {
            float x = 0.0F;
            float y = 0.0F;
            clamped.get_knot(k, &x, &y);
            inside = inside && x >= 0.0F && x <= 1.0F && y >= 0.0F && y <= 1.0F;
        }
        if (inside && !same_knots(back[at], curves[at])) {
            calib_fuzz::fail("a written curve reads back changed");
        }
        if (kept != nullptr && back_limits[at].GetMethod() != limits[at].GetMethod()) {
            calib_fuzz::fail("a written density limit reads back changed");
        }
        if (curves[at].count() <= 1024) {
            calib_fuzz::exercise(curves[at]);
        }
    }
    if (n >= 4) {
        // The export writes four files beside the name it is given: into this process's folder.
        const std::string export_path = calib_fuzz::scratch_folder() + "export.grd";
        const std::u16string export_wide(export_path.begin(), export_path.end());
        String_desc export_name(dsc_type_w);
        dsc_view_cstr_w(&export_name, export_wide.c_str());
        (void)grad_export_text(&export_name, curves.data(), kept);
    }
    return 0;
}

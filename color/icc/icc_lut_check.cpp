#include "color/icc/icc_lut_check.h"

#include <array>
#include <optional>

#include "color/icc/icc_internal.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"

namespace {

constexpr std::uint32_t type_curve = icc_signature("curv");
constexpr std::uint32_t type_parametric = icc_signature("para");
constexpr std::uint32_t type_multi_process = icc_signature("mpet");
constexpr std::uint32_t element_clut = icc_signature("clut");
constexpr std::uint32_t element_matrix = icc_signature("matf");
constexpr std::uint32_t element_curves = icc_signature("cvst");
constexpr std::uint32_t segmented_curve = icc_signature("curf");
constexpr std::uint32_t segment_formula = icc_signature("parf");
constexpr std::uint32_t segment_sampled = icc_signature("samf");

// Offsets shared by the table tags: input and output channel counts, grid points (ICC.1 10.8-10.12).
constexpr std::uint64_t lut_inputs = 8;
constexpr std::uint64_t lut_outputs = 9;
constexpr std::uint64_t lut_grid = 10;
// 'mft1': the tables follow the 3 x 3 matrix; each curve has 256 one-byte entries.
constexpr std::uint64_t lut8_tables = 48;
constexpr std::uint64_t lut8_curve_entries = 256;
// 'mft2': entry counts of the input and output curves, then the tables.
constexpr std::uint64_t lut16_input_entries = 48;
constexpr std::uint64_t lut16_output_entries = 50;
constexpr std::uint64_t lut16_tables = 52;
// 'mAB ' / 'mBA ': offsets of the B curves, matrix, M curves, CLUT and A curves from the tag start.
constexpr std::uint64_t ab_offset_b = 12;
constexpr std::uint64_t ab_offset_matrix = 16;
constexpr std::uint64_t ab_offset_m = 20;
constexpr std::uint64_t ab_offset_clut = 24;
constexpr std::uint64_t ab_offset_a = 28;
constexpr std::uint64_t ab_matrix_bytes = 48;  // 3 x 3 + 3 s15Fixed16Numbers
// The CLUT of 'mAB ' / 'mBA ': 16 grid-point bytes, the precision (1 or 2 bytes), the entries at 20.
constexpr std::uint64_t clut_grid_bytes = 16;
constexpr std::uint64_t ab_clut_precision = 16;
constexpr std::uint64_t ab_clut_data = 20;
// 'mpet' and its elements: 16-bit channel counts at 8 and 10.
constexpr std::uint64_t mpe_inputs = 8;
constexpr std::uint64_t mpe_outputs = 10;
constexpr std::uint64_t mpe_element_count = 12;
constexpr std::uint64_t mpe_positions = 16;
constexpr std::uint64_t mpe_clut_grid = 12;
constexpr std::uint64_t mpe_clut_data = 28;
constexpr std::uint64_t mpe_matrix_data = 12;
constexpr std::uint64_t mpe_curve_positions = 12;
constexpr std::uint64_t position_entry_bytes = 8;  // offset and size
constexpr std::uint64_t float_bytes = 4;
// Parameters of the parametric curve functions 0 to 4 ('para') and of the formula segments 0 to 2
// ('parf').
constexpr std::array<std::uint64_t, 5> para_parameters{1, 3, 4, 5, 7};
constexpr std::array<std::uint64_t, 3> parf_parameters{4, 5, 5};

bool channels_ok(std::uint32_t count) noexcept
{
    return count >= 1 && count <= icc_max_lut_channels;
}

// product x factor, refused when it would pass `limit` (division form).
bool multiply(std::uint64_t& product, std::uint64_t factor, std::uint64_t limit) noexcept
{
    if (factor != 0 && product > limit / factor) {
        return false;
    }
    product *= factor;
    return true;
}

// Entries of a colour look-up table: the grid points of each input times the outputs; nothing when
// that could not fit in `limit` bytes of `entry_bytes` each.
std::optional<std::uint64_t> clut_bytes(const Icc_reader& r, std::uint64_t grid, std::uint32_t inputs,
                                        std::uint32_t outputs, std::uint64_t entry_bytes) noexcept
{
    std::uint64_t bytes = entry_bytes;
    if (!multiply(bytes, outputs, r.size())) {
        return std::nullopt;
    }
    for (std::uint32_t k = 0; k < inputs; ++k) {
        std::uint8_t points = 0;
        if (!r.u8(grid + k, points) || !multiply(bytes, points, r.size())) {
            return std::nullopt;
        }
    }
    return bytes;
}

// The bytes of the 'curv' or 'para' curve at `offset`, when it lies whole inside `r`.
std::optional<std::uint64_t> curve_bytes(const Icc_reader& r, std::uint64_t offset) noexcept
{
    std::uint32_t type = 0;
    if (!r.u32(offset, type)) {
        return std::nullopt;
    }
    std::uint64_t size = 0;
    if (type == type_curve) {
        std::uint32_t count = 0;
        if (!r.u32(offset + 8, count)) {
            return std::nullopt;
        }
        size = 12 + 2 * std::uint64_t{count};
    } else if (type == type_parametric) {
        std::uint16_t function = 0;
        if (!r.u16(offset + 8, function) || function >= para_parameters.size()) {
            return std::nullopt;
        }
        size = 12 + float_bytes * para_parameters[function];
    } else {
        return std::nullopt;
    }
    return r.has(offset, size) ? std::optional(size) : std::nullopt;
}

// `count` curves one after another from `offset`, each starting on a 4-byte boundary.
bool curves_fit(const Icc_reader& r, std::uint64_t offset, std::uint32_t count) noexcept
{
    for (std::uint32_t k = 0; k < count; ++k) {
        const auto size = curve_bytes(r, offset);
        if (!size) {
            return false;
        }
        offset += (*size + 3) & ~std::uint64_t{3};
    }
    return true;
}

// grid^inputs x outputs entries of `entry_bytes` each, where all the inputs share one grid-point count.
std::optional<std::uint64_t> shared_grid_bytes(const Icc_reader& r, std::uint32_t inputs, std::uint32_t outputs,
                                               std::uint64_t entry_bytes) noexcept
{
    std::uint8_t points = 0;
    std::uint64_t bytes = entry_bytes;
    if (!r.u8(lut_grid, points) || !multiply(bytes, outputs, r.size())) {
        return std::nullopt;
    }
    for (std::uint32_t k = 0; k < inputs; ++k) {
        if (!multiply(bytes, points, r.size())) {
            return std::nullopt;
        }
    }
    return bytes;
}

bool lut8_fits(const Icc_reader& r, std::uint32_t inputs, std::uint32_t outputs) noexcept
{
    const auto table = shared_grid_bytes(r, inputs, outputs, 1);
    const std::uint64_t curves = lut8_curve_entries * (std::uint64_t{inputs} + outputs);
    return table && r.has(lut8_tables, curves) && r.has(lut8_tables + curves, *table);
}

bool lut16_fits(const Icc_reader& r, std::uint32_t inputs, std::uint32_t outputs) noexcept
{
    std::uint16_t in_entries = 0;
    std::uint16_t out_entries = 0;
    if (!r.u16(lut16_input_entries, in_entries) || !r.u16(lut16_output_entries, out_entries) ||
        in_entries < icc_lut16_min_entries || in_entries > icc_lut16_max_entries ||
        out_entries < icc_lut16_min_entries || out_entries > icc_lut16_max_entries) {
        return false;
    }
    const auto table = shared_grid_bytes(r, inputs, outputs, 2);
    const std::uint64_t curves = 2 * (std::uint64_t{in_entries} * inputs + std::uint64_t{out_entries} * outputs);
    return table && r.has(lut16_tables, curves) && r.has(lut16_tables + curves, *table);
}

bool ab_clut_fits(const Icc_reader& r, std::uint64_t offset, std::uint32_t inputs, std::uint32_t outputs) noexcept
{
    std::uint8_t precision = 0;
    if (!r.has(offset, clut_grid_bytes) || !r.u8(offset + ab_clut_precision, precision) ||
        (precision != 1 && precision != 2)) {
        return false;
    }
    const auto bytes = clut_bytes(r, offset, inputs, outputs, precision);
    return bytes && r.has(offset + ab_clut_data, *bytes);
}

// 'mAB ' (A curves, CLUT, M curves, matrix, B curves) or 'mBA ' (the same in reverse): each part
// that has an offset must be there whole.
bool lut_ab_fits(const Icc_reader& r, bool a_to_b, std::uint32_t inputs, std::uint32_t outputs) noexcept
{
    std::uint32_t b = 0;
    std::uint32_t matrix = 0;
    std::uint32_t m = 0;
    std::uint32_t clut = 0;
    std::uint32_t a = 0;
    if (!r.u32(ab_offset_b, b) || !r.u32(ab_offset_matrix, matrix) || !r.u32(ab_offset_m, m) ||
        !r.u32(ab_offset_clut, clut) || !r.u32(ab_offset_a, a)) {
        return false;
    }
    // The curves on the input side of the CLUT count the inputs, the others the outputs; in 'mBA '
    // the B and M curves come first.
    const std::uint32_t b_count = a_to_b ? outputs : inputs;
    const std::uint32_t m_count = a_to_b ? outputs : inputs;
    const std::uint32_t a_count = a_to_b ? inputs : outputs;
    return (b == 0 || curves_fit(r, b, b_count)) && (m == 0 || curves_fit(r, m, m_count)) &&
           (a == 0 || curves_fit(r, a, a_count)) && (matrix == 0 || r.has(matrix, ab_matrix_bytes)) &&
           (clut == 0 || ab_clut_fits(r, clut, inputs, outputs));
}

// A segmented curve ('curf'): its break points, then the segments one after another.
bool segmented_curve_fits(const Icc_reader& r) noexcept
{
    std::uint32_t type = 0;
    std::uint16_t segments = 0;
    if (!r.u32(0, type) || type != segmented_curve || !r.u16(8, segments) || segments == 0) {
        return false;
    }
    std::uint64_t offset = 12 + float_bytes * (std::uint64_t{segments} - 1);
    for (std::uint16_t k = 0; k < segments; ++k) {
        std::uint32_t kind = 0;
        if (!r.u32(offset, kind)) {
            return false;
        }
        std::uint64_t size = 0;
        if (kind == segment_formula) {
            std::uint16_t function = 0;
            if (!r.u16(offset + 8, function) || function >= parf_parameters.size()) {
                return false;
            }
            size = 12 + float_bytes * parf_parameters[function];
        } else if (kind == segment_sampled) {
            std::uint32_t count = 0;
            if (!r.u32(offset + 8, count)) {
                return false;
            }
            size = 12 + float_bytes * count;
        } else {
            return false;
        }
        if (!r.has(offset, size)) {
            return false;
        }
        offset += size;
    }
    return true;
}

// The `count` parts a position table at `table` names (offset and size from the start of `r`, ICC.1
// clause 10.14): each must lie inside `r` and pass `fits`.
bool all_positioned_fit(const Icc_reader& r, std::uint64_t table, std::uint32_t count,
                        bool (*fits)(const Icc_reader&) noexcept) noexcept
{
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        const std::uint64_t entry = table + position_entry_bytes * k;
        if (!r.u32(entry, offset) || !r.u32(entry + 4, size)) {
            return false;
        }
        const auto part = r.range(offset, size);
        if (!part || !fits(Icc_reader(*part))) {
            return false;
        }
    }
    return true;
}

// One element of an 'mpet' tag, read within its own position entry.
bool mpe_element_fits(const Icc_reader& r) noexcept
{
    std::uint32_t type = 0;
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
    if (!r.u32(0, type) || !r.u16(mpe_inputs, inputs) || !r.u16(mpe_outputs, outputs) || !channels_ok(inputs) ||
        !channels_ok(outputs)) {
        return false;
    }
    if (type == element_clut) {
        const auto bytes = clut_bytes(r, mpe_clut_grid, inputs, outputs, float_bytes);
        return inputs <= clut_grid_bytes && bytes && r.has(mpe_clut_data, *bytes);
    }
    if (type == element_matrix) {
        return r.has(mpe_matrix_data, float_bytes * (std::uint64_t{inputs} * outputs + outputs));
    }
    if (type == element_curves) {
        if (inputs != outputs) {
            return false;
        }
        return all_positioned_fit(r, mpe_curve_positions, inputs, segmented_curve_fits);
    }
    // Other elements (the reserved 'bACS' and 'eACS') carry no tables.
    return true;
}

bool multi_process_fits(const Icc_reader& r) noexcept
{
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
    std::uint32_t elements = 0;
    if (!r.u16(mpe_inputs, inputs) || !r.u16(mpe_outputs, outputs) || !r.u32(mpe_element_count, elements) ||
        !channels_ok(inputs) || !channels_ok(outputs) ||
        !r.has(mpe_positions, position_entry_bytes * std::uint64_t{elements})) {
        return false;
    }
    return all_positioned_fit(r, mpe_positions, elements, mpe_element_fits);
}

}  // namespace

bool icc_lut_tag_fits(std::span<const std::uint8_t> tag) noexcept
{
    const Icc_reader r(tag);
    std::uint32_t type = 0;
    if (!r.u32(0, type)) {
        return true;  // too short to be any of the types checked; Little CMS refuses it by itself
    }
    if (type == type_curve || type == type_parametric) {
        return curve_bytes(r, 0).has_value();
    }
    if (type == type_multi_process) {
        return multi_process_fits(r);
    }
    if (type != icc_type_lut8 && type != icc_type_lut16 && type != icc_type_lut_atob && type != icc_type_lut_btoa) {
        return true;
    }
    std::uint8_t inputs = 0;
    std::uint8_t outputs = 0;
    if (!r.u8(lut_inputs, inputs) || !r.u8(lut_outputs, outputs) || !channels_ok(inputs) || !channels_ok(outputs)) {
        return false;
    }
    if (type == icc_type_lut8) {
        return lut8_fits(r, inputs, outputs);
    }
    if (type == icc_type_lut16) {
        return lut16_fits(r, inputs, outputs);
    }
    return lut_ab_fits(r, type == icc_type_lut_atob, inputs, outputs);
}

bool icc_lut_tags_fit(std::span<const std::uint8_t> image) noexcept
{
    const Icc_reader r(image);
    const auto count = icc_dir_count(r, false);
    if (!count) {
        return true;
    }
    for (std::uint32_t k = 0; k < *count; ++k) {
        const auto data = icc_entry_data(r, icc_dir_entry(r, k));
        if (data && !icc_lut_tag_fits(*data)) {
            return false;
        }
    }
    return true;
}

/*
 * Finds the parts of a lut8, lut16, lutAtoB or lutBtoA tag by offset and evaluates single curve
 * elements. icc_lut_parts reads the type and hands the tag to one of two parsers, which check
 * counts and sizes against the tag's length before recording offsets, so later readers can rely on
 * the table ranges. Curve sets of the lutAtoB and lutBtoA types are checked only for where they
 * start; icc_curve_element_at checks the extent of each element when it is decoded. The element it
 * fills is what icc_curve_element_eval takes, which passes parametric functions on to
 * icc_parametric_eval.
 */
#include "color/profiles/icc_lut_parts_internal.h"

#include <cmath>

#include "color/icc/icc_fixed.h"
#include "color/icc/icc_read.h"

namespace {

// Offsets and sizes of the tag's fixed fields (ICC.1 clauses 10.8-10.12).
constexpr std::uint64_t lut_head_bytes = 48;       // lut8 and lut16 up to the entry counts
constexpr std::uint64_t lut16_head_bytes = 52;     // lut16 with its two entry counts
constexpr std::uint64_t lut_ab_head_bytes = 32;    // lutAtoB/lutBtoA up to the A-curve offset
constexpr std::uint64_t lut_ab_matrix_bytes = 48;  // 12 s15Fixed16 values
constexpr std::uint64_t clut_head_bytes = 20;      // 16 grid bytes, precision, 3 reserved
constexpr std::uint64_t lut8_table_entries = 256;

// base^exponent, false when it passes `limit`.
bool checked_power(std::uint64_t base, int exponent, std::uint64_t limit, std::uint64_t& out) noexcept
{
    std::uint64_t value = 1;
    for (int i = 0; i < exponent; ++i) {
        // Dividing the limit first means the multiplication cannot overflow. With limit 1000 and
        // base 10, exponent 3 passes and exponent 4 is refused.
        if (base != 0 && value > limit / base) {
            return false;
        }
        value *= base;
    }
    out = value;
    return true;
}

// a x b, false when it passes `limit`.
bool checked_product(std::uint64_t a, std::uint64_t b, std::uint64_t limit, std::uint64_t& out) noexcept
{
    // The same division test as above; b = 0 is let through and gives 0. `a` is passed by value,
    // so `out` may be the same variable, as parse_lut_ab does with its node count.
    if (b != 0 && a > limit / b) {
        return false;
    }
    out = a * b;
    return true;
}

bool channels_ok(int in, int out) noexcept
{
    return in >= 1 && in <= icc_lut_max_channels && out >= 1 && out <= icc_lut_max_channels;
}

// lut8 and lut16: input tables, then the colour table, then the output tables, back to back.
bool parse_lut8_16(std::span<const std::uint8_t> tag, std::uint32_t type, Icc_lut_parts& parts) noexcept
{
    const Icc_reader reader(tag);
    std::uint8_t in = 0;
    std::uint8_t out = 0;
    std::uint8_t grid = 0;
    if (!reader.u8(8, in) || !reader.u8(9, out) || !reader.u8(10, grid) || !reader.has(0, lut_head_bytes)) {
        return false;
    }
    parts.type = type;
    parts.in_channels = in;
    parts.out_channels = out;
    parts.grid_points = grid;
    // These types keep their matrix at a fixed place, so it is recorded as present whatever the
    // channel count.
    parts.matrix = 12;
    if (!channels_ok(in, out) || grid < icc_lut_min_points) {
        return false;
    }
    std::uint64_t first_table = lut_head_bytes;
    // lut8 stores no entry counts: its tables have 256 one-byte entries and start right behind the
    // common head. lut16 puts its two counts there, which moves the first table to byte 52.
    if (type == icc_type_lut8) {
        parts.precision = 1;
        parts.in_entries = static_cast<int>(lut8_table_entries);
        parts.out_entries = static_cast<int>(lut8_table_entries);
    } else {
        std::uint16_t in_entries = 0;
        std::uint16_t out_entries = 0;
        if (!reader.u16(48, in_entries) || !reader.u16(50, out_entries)) {
            return false;
        }
        parts.precision = 2;
        parts.in_entries = in_entries;
        parts.out_entries = out_entries;
        first_table = lut16_head_bytes;
        // A table needs two entries to span an interval; the interpolation divides by entries - 1.
        if (in_entries < icc_lut_min_entries || out_entries < icc_lut_min_entries) {
            return false;
        }
    }
    const std::uint64_t size = tag.size();
    const auto precision = static_cast<std::uint64_t>(parts.precision);
    // Each product is bounded by the tag size, so the sums below cannot overflow.
    std::uint64_t in_bytes = 0;
    std::uint64_t out_bytes = 0;
    std::uint64_t nodes = 0;
    std::uint64_t clut_bytes = 0;
    if (!checked_product(static_cast<std::uint64_t>(in) * precision, static_cast<std::uint64_t>(parts.in_entries), size,
                         in_bytes) ||
        !checked_product(static_cast<std::uint64_t>(out) * precision, static_cast<std::uint64_t>(parts.out_entries),
                         size, out_bytes) ||
        !checked_power(grid, in, size, nodes) ||
        !checked_product(nodes, static_cast<std::uint64_t>(out) * precision, size, clut_bytes)) {
        return false;
    }
    // Each part is tested where the previous one ends. A lut8 tag with 3 inputs, 4 outputs and 9
    // grid points has 768, 2916 and 1024 bytes of tables behind byte 48, so it must be at least
    // 4756 bytes long.
    if (!reader.has(first_table, in_bytes) || !reader.has(first_table + in_bytes, clut_bytes) ||
        !reader.has(first_table + in_bytes + clut_bytes, out_bytes)) {
        return false;
    }
    parts.nodes = nodes;
    parts.in_tables = first_table;
    parts.clut = first_table + in_bytes;
    // These types have no head in front of the colour values, so both offsets are the same; in
    // lutAtoB and lutBtoA they lie 20 bytes apart.
    parts.clut_values = parts.clut;
    parts.clut_bytes = clut_bytes;
    parts.out_tables = first_table + in_bytes + clut_bytes;
    return true;
}

// An offset of a lutAtoB/lutBtoA part: 0 (absent) or inside the tag, behind the fixed fields.
bool part_offset(const Icc_reader& reader, std::uint64_t field, std::uint64_t& out) noexcept
{
    std::uint32_t offset = 0;
    if (!reader.u32(field, offset)) {
        return false;
    }
    // An offset below 32 would point into the fixed fields and one at or past the size outside the
    // tag; both refuse the whole tag.
    if (offset != 0 && (offset < lut_ab_head_bytes || offset >= reader.size())) {
        return false;
    }
    out = offset;
    return true;
}

// Both types share this layout: offsets of the B curves, matrix, M curves, colour table and A
// curves at bytes 12 to 28. The B curves are recorded as in_tables and the A curves as out_tables
// for either type, so the names do not tell the order of processing.
bool parse_lut_ab(std::span<const std::uint8_t> tag, std::uint32_t type, Icc_lut_parts& parts) noexcept
{
    const Icc_reader reader(tag);
    std::uint8_t in = 0;
    std::uint8_t out = 0;
    if (!reader.has(0, lut_ab_head_bytes) || !reader.u8(8, in) || !reader.u8(9, out) || !channels_ok(in, out)) {
        return false;
    }
    parts.type = type;
    parts.in_channels = in;
    parts.out_channels = out;
    // Stands for a tag without colour table; the table's own precision byte replaces it further
    // down.
    parts.precision = 1;
    if (!part_offset(reader, 12, parts.in_tables) || !part_offset(reader, 16, parts.matrix) ||
        !part_offset(reader, 20, parts.m_curves) || !part_offset(reader, 24, parts.clut) ||
        !part_offset(reader, 28, parts.out_tables)) {
        return false;
    }
    if (parts.matrix != 0 && !reader.has(parts.matrix, lut_ab_matrix_bytes)) {
        return false;
    }
    // The colour table is optional, so its absence is a success, with the grid and node fields
    // left at their defaults.
    if (parts.clut == 0) {
        return true;
    }
    std::uint8_t precision = 0;
    if (!reader.has(parts.clut, clut_head_bytes) || !reader.u8(parts.clut + 16, precision) ||
        (precision != 1 && precision != 2)) {
        return false;
    }
    const std::uint64_t size = tag.size();
    std::uint64_t nodes = 1;
    std::uint8_t first = 0;
    (void)reader.u8(parts.clut, first);
    // Each axis has its own count of points here. A node takes at least one byte, so a product
    // above the tag size cannot fit and is refused before it can overflow.
    for (int k = 0; k < in; ++k) {
        std::uint8_t points = 0;
        (void)reader.u8(parts.clut + static_cast<std::uint64_t>(k), points);
        if (points < icc_lut_min_points || !checked_product(nodes, points, size, nodes)) {
            return false;
        }
        // Once an axis differs from the first, the flag stays false.
        parts.equal_grid = parts.equal_grid && points == first;
    }
    std::uint64_t clut_bytes = 0;
    if (!checked_product(nodes, static_cast<std::uint64_t>(out) * precision, size, clut_bytes) ||
        !reader.has(parts.clut + clut_head_bytes, clut_bytes)) {
        return false;
    }
    parts.precision = precision;
    // Only the first axis is recorded, so a reader that wants one count for all axes has to look
    // at equal_grid as well.
    parts.grid_points = first;
    parts.nodes = nodes;
    parts.clut_values = parts.clut + clut_head_bytes;
    parts.clut_bytes = clut_bytes;
    return true;
}

}  // namespace

bool icc_lut_parts(std::span<const std::uint8_t> tag, Icc_lut_parts& out) noexcept
{
    std::uint32_t type = 0;
    if (!Icc_reader(tag).u32(0, type)) {
        return false;
    }
    // Parsed into a local object because the parsers fill fields before their last checks; `out`
    // changes only on success.
    Icc_lut_parts parts;
    bool ok = false;
    if (type == icc_type_lut8 || type == icc_type_lut16) {
        ok = parse_lut8_16(tag, type, parts);
    } else if (type == icc_type_lut_atob || type == icc_type_lut_btoa) {
        ok = parse_lut_ab(tag, type, parts);
    }
    if (ok) {
        out = parts;
    }
    return ok;
}

bool icc_curve_element_at(std::span<const std::uint8_t> tag, std::uint64_t offset, Icc_curve_element& out) noexcept
{
    // Number of parameters of function types 0 to 4; the type is checked against 4 before it is
    // used as index.
    static constexpr int para_counts[5] = {1, 3, 4, 5, 7};
    const Icc_reader reader(tag);
    std::uint32_t type = 0;
    if (!reader.u32(offset, type)) {
        return false;
    }
    Icc_curve_element element;
    element.type = type;
    std::uint64_t data_bytes = 0;
    if (type == icc_type_curv) {
        if (!reader.u32(offset + 8, element.count)) {
            return false;
        }
        // The product is formed in 64 bits, since a count read from the file can be large enough
        // to wrap twice its value in 32 bits.
        const auto entries = reader.range(offset + 12, 2 * static_cast<std::uint64_t>(element.count));
        if (!entries) {
            return false;
        }
        element.entries = *entries;
        // Three entries make 18 bytes, which the padding below turns into 20.
        data_bytes = 12 + 2 * static_cast<std::uint64_t>(element.count);
    } else if (type == icc_type_para) {
        std::uint16_t function = 0;
        if (!reader.u16(offset + 8, function) || function > 4) {
            return false;
        }
        element.function = function;
        const int count = para_counts[function];
        for (int i = 0; i < count; ++i) {
            std::uint32_t word = 0;
            if (!reader.u32(offset + 12 + 4 * static_cast<std::uint64_t>(i), word)) {
                return false;
            }
            element.params[static_cast<std::size_t>(i)] = icc_s15f16_to_float(word);
        }
        data_bytes = 12 + 4 * static_cast<std::uint64_t>(count);
    } else {
        return false;
    }
    // Padded to a multiple of 4 from the element's own start; the padding may be cut by the tag's end.
    element.padded_size = (data_bytes + 3) / 4 * 4;
    out = element;
    return true;
}

// All seven parameters are read up front, so `p` must point at seven floats even for function 0.
// The result is not clamped and can lie outside 0..1.
float icc_parametric_eval(int function, const float* p, float x) noexcept
{
    const float g = p[0];
    const float a = p[1];
    const float b = p[2];
    const float c = p[3];
    const float d = p[4];
    const float e = p[5];
    const float f = p[6];
    // A negative base with a fractional exponent would give NaN, so bases of 0 or less yield 0.
    const auto power = [g](float base) { return base > 0.0F ? std::pow(base, g) : 0.0F; };
    switch (function) {
    case 0:
        return x > 0.0F ? std::pow(x, g) : 0.0F;
    case 1:
        // -b / a is where a x + b crosses zero; below it the function is flat, at 0 here and at c
        // in the next case.
        return x >= -b / a ? power(a * x + b) : 0.0F;
    case 2:
        return x >= -b / a ? power(a * x + b) + c : c;
    case 3:
        // A power segment from d upwards and a straight line below it. With c = 1 / 12.92 and d =
        // 0.04045, x = 0.02 takes the line and gives about 0.00155.
        return x >= d ? power(a * x + b) : c * x;
    case 4:
        return x >= d ? power(a * x + b) + e : c * x + f;
    default:
        return x;
    }
}

// A sampled curve clamps x to 0..1, while the parametric, identity and gamma forms take it as
// given.
float icc_curve_element_eval(const Icc_curve_element& element, float x) noexcept
{
    if (element.type == icc_type_para) {
        return icc_parametric_eval(element.function, element.params.data(), x);
    }
    if (element.count == 0) {
        return x;
    }
    if (element.count == 1) {
        // A single entry is an exponent in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2.
        const float gamma = icc_u8f8_to_float(icc_word_at(element.entries, 0));
        return x > 0.0F ? std::pow(x, gamma) : 0.0F;
    }
    const float last = static_cast<float>(element.count - 1);
    // fmax returns 0 for a NaN, so the cast to a cell index below is always defined.
    const float position = std::fmin(std::fmax(x, 0.0F), 1.0F) * last;
    const auto cell = static_cast<std::uint32_t>(position);
    const float low = icc_word_at(element.entries, cell) / 65535.0F;
    // At x = 1 the cell is the last entry, with no next one to read. With three entries, x = 0.75
    // gives position 1.5, halfway between entries 1 and 2.
    if (cell + 1 >= element.count) {
        return low;
    }
    const float high = icc_word_at(element.entries, cell + 1) / 65535.0F;
    return low + (position - static_cast<float>(cell)) * (high - low);
}

/*
 * Turns the numeric parts of ICC lut tags into usable form: curve sets become knot curves,
 * fixed-point arrays become floats, and small helpers apply a matrix and step through grid nodes.
 * The curves of a set lie one behind another, so the reader moves on by the padded size of each
 * element. Gamma and parametric curves are sampled at fixed knots, while tabulated ones keep their
 * own entries. In the "or_identity" readers offset 0 means the part is absent and yields the
 * identity.
 */
#include "color/profiles/icc_lut_decode.h"

#include <cmath>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/icc/icc_fixed.h"
#include "color/icc/icc_reader.h"

namespace {

// Nine coefficients row by row, then three offsets.
constexpr int matrix_values = 12;

// The knots i / 20 of a function of x.
template <class Fn>
void add_function_knots(Knot_curve* curve, Fn&& fn)
{
    for (int i = 0; i < icc_function_knots; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(icc_function_knots - 1);
        curve->add_knot(x, fn(x));
    }
}

bool read_element(const Icc_curve_element& element, Knot_curve* curve)
{
    curve->remove_all();
    if (element.type == icc_type_para) {
        return icc_read_parametric(element.params.data(), element.function, curve);
    }
    // A curve without entries is the identity, so two knots are enough.
    if (element.count == 0) {
        curve->add_knot(0.0F, 0.0F);
        curve->add_knot(1.0F, 1.0F);
        return true;
    }
    // A single entry is a gamma in 8.8 fixed point, not a table value: 0x0200 is 512 / 256 = 2.0.
    if (element.count == 1) {
        const float gamma = icc_u8f8_to_float(icc_word_at(element.entries, 0));
        add_function_knots(curve, [gamma](float x) { return std::pow(x, gamma); });
        return true;
    }
    // Two or more entries remain here, so the divisor is at least 1. Three entries give knots at
    // 0, 0.5 and 1.
    const float last = static_cast<float>(element.count - 1);
    for (std::uint32_t i = 0; i < element.count; ++i) {
        curve->add_knot(static_cast<float>(i) / last, icc_word_at(element.entries, i) / 65535.0F);
    }
    return true;
}

}  // namespace

int icc_read_curve_set(Knot_curve* curves, int count, std::span<const std::uint8_t> tag, std::uint64_t offset)
{
    for (int k = 0; k < count; ++k) {
        Icc_curve_element element;
        if (!icc_curve_element_at(tag, offset, element) || !read_element(element, &curves[k])) {
            // What could not be read stays usable as the identity.
            for (int rest = k; rest < count; ++rest) {
                curves[rest].reset();
            }
            return 0;
        }
        offset += element.padded_size;
    }
    return 1;
}

int icc_read_curve_set_or_identity(std::uint64_t offset, std::span<const std::uint8_t> tag, int count,
                                   Knot_curve* curves)
{
    if (offset != 0) {
        return icc_read_curve_set(curves, count, tag, offset);
    }
    for (int k = 0; k < count; ++k) {
        curves[k].reset();
    }
    return 1;
}

bool icc_read_parametric(const float* params, int type, Knot_curve* curve)
{
    // Checked before the curve is emptied, so an unknown type leaves its knots alone.
    if (type < 0 || type > 4) {
        return false;
    }
    curve->remove_all();
    add_function_knots(curve, [params, type](float x) { return icc_parametric_eval(type, params, x); });
    return true;
}

bool icc_read_s15f16_array(float* out, std::span<const std::uint8_t> tag, std::uint64_t offset, int count) noexcept
{
    if (count < 0 || count > matrix_values) {
        return false;
    }
    const Icc_reader reader(tag);
    // Values are collected here first, so a read that fails halfway leaves the caller's array
    // unchanged.
    float values[matrix_values] = {};
    for (int i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        if (!reader.u32(offset + 4 * static_cast<std::uint64_t>(i), word)) {
            return false;
        }
        values[i] = icc_s15f16_to_float(word);
    }
    for (int i = 0; i < count; ++i) {
        out[i] = values[i];
    }
    return true;
}

bool icc_read_matrix_or_identity(float* matrix, std::uint64_t offset, std::span<const std::uint8_t> tag) noexcept
{
    if (offset == 0) {
        icc_matrix_identity(matrix);
        return true;
    }
    return icc_read_s15f16_array(matrix, tag, offset, matrix_values);
}

void icc_matrix_identity(float* matrix) noexcept
{
    for (int i = 0; i < matrix_values; ++i) {
        matrix[i] = (i == 0 || i == 4 || i == 8) ? 1.0F : 0.0F;
    }
}

void icc_matrix_apply(const float* m, const float* in, float* out) noexcept
{
    // The local result lets in and out be the same array.
    float result[3];
    for (int r = 0; r < 3; ++r) {
        result[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2] + m[9 + r];
    }
    icc_copy_float3(result, out);
}

void icc_copy_float3(const float* in, float* out) noexcept
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

bool icc_next_grid_index(int* index, int count, int points) noexcept
{
    // Counts like an odometer, last index fastest. With 2 points {0, 1} becomes {1, 0}, and {1, 1}
    // wraps to {0, 0} and returns false, which ends the walk.
    for (int position = count - 1; position >= 0; --position) {
        if (++index[position] < points) {
            return true;
        }
        index[position] = 0;
    }
    return false;
}

// Four-dimensional interpolation over the CLUTs of lut8 and lut16 tags: see icc_lut_tables.h.
#include "color/profiles/icc_lut_tables.h"

#include <algorithm>
#include <cmath>

#include "color/profiles/icc_lut_parts_internal.h"

namespace {

// 65535 / 100, so 100 percent becomes the full 16-bit value.
constexpr float percent_to_word = 655.35F;

// A position between two nodes: `cell` is the lower one and `fraction` the share of the next. A
// fraction of 0 also tells readers not to touch the next node, which may not exist.
struct Axis_cell {
    int cell = 0;
    float fraction = 0.0F;
};

// The cell and fraction of x on an axis of full value `full` and n points (n >= 2).
Axis_cell locate(float x, float full, int n) noexcept
{
    const float steps = static_cast<float>(n - 1);
    // The percent scale multiplies by 0.01 in single precision, as the tables were always read.
    const float f = full == 100.0F ? steps * 0.01F : steps / full;
    // Written as a negated test so that a NaN also becomes 0 instead of reaching the integer cast.
    if (!(x > 0.0F)) {
        x = 0.0F;
    }
    x = std::min(x, full);
    Axis_cell axis;
    // For x = 30 on a scale of 100 with n = 9, x * f is 2.4, so the cell is 2; its start is 25 and
    // the fraction (30 - 25) x 0.08 = 0.4.
    axis.cell = std::min(static_cast<int>(x * f), n - 1);
    axis.fraction = (x - static_cast<float>(axis.cell) * full / steps) * f;
    // At x = full the cell is the last node and has no successor. Rounding can also leave a tiny
    // negative fraction, which is dropped here.
    if (axis.cell >= n - 1 || !(axis.fraction > 0.0F)) {
        axis.fraction = 0.0F;
    }
    return axis;
}

// Linear read of a table of `count` entries at x on the scale `full`.
template <class T>
float table_at(const T* table, int count, float x, float full) noexcept
{
    const Axis_cell axis = locate(x, full, count);
    const float low = static_cast<float>(table[axis.cell]);
    // Returning here keeps the read of entry cell + 1 inside the table when x is at its end.
    if (axis.fraction == 0.0F) {
        return low;
    }
    return low + axis.fraction * (static_cast<float>(table[axis.cell + 1]) - low);
}

bool clut_fits(int n, std::size_t size) noexcept
{
    if (n < 2) {
        return false;
    }
    const auto un = static_cast<std::uint64_t>(n);
    // The bound of 255 keeps the product far below the 64-bit limit; at 255 it is about 1.7e10,
    // already too large for 32 bits.
    return un <= 255 && 4 * un * un * un * un <= size;
}

// The CLUT's four outputs at inputs on the node scale `full`, on that scale: the base node when every
// fraction is 0, else the blend of the corners of the active axes (quadrilinear).
template <class T>
void interpolate(const float* in, int n, std::span<const T> clut, float full, float* out) noexcept
{
    // A table too small for n yields zeros rather than reads past its end.
    if (!clut_fits(n, clut.size())) {
        std::fill_n(out, 4, 0.0F);
        return;
    }
    Axis_cell axes[4];
    std::uint64_t base = 0;
    std::uint64_t stride[4];
    const auto un = static_cast<std::uint64_t>(n);
    // The first input varies slowest: n = 9 gives strides 2916, 324, 36 and 4 values.
    stride[3] = 4;
    for (int k = 2; k >= 0; --k) {
        stride[k] = stride[k + 1] * un;
    }
    int active[4];
    int active_count = 0;
    for (int k = 0; k < 4; ++k) {
        axes[k] = locate(in[k], full, n);
        base += static_cast<std::uint64_t>(axes[k].cell) * stride[k];
        // Axes that sit on a node are left out, which halves the corners for each one and keeps
        // the last node from being stepped past.
        if (axes[k].fraction != 0.0F) {
            active[active_count++] = k;
        }
    }
    float sums[4] = {};
    // Bit j of `corner` picks the lower or upper node of active axis j. Fractions 0.25 and 0.5
    // give weights 0.375, 0.125, 0.375 and 0.125, which sum to 1.
    for (int corner = 0; corner < (1 << active_count); ++corner) {
        float weight = 1.0F;
        std::uint64_t at = base;
        for (int j = 0; j < active_count; ++j) {
            const Axis_cell& axis = axes[active[j]];
            if ((corner >> j) & 1) {
                weight *= axis.fraction;
                at += stride[active[j]];
            } else {
                weight *= 1.0F - axis.fraction;
            }
        }
        for (int c = 0; c < 4; ++c) {
            sums[c] += weight * static_cast<float>(clut[static_cast<std::size_t>(at) + static_cast<std::size_t>(c)]);
        }
    }
    std::copy_n(sums, 4, out);
}

}  // namespace

void icc_interp4_u8(const float* in, int n, std::span<const std::uint8_t> clut8, float* out) noexcept
{
    float scaled[4];
    for (int k = 0; k < 4; ++k) {
        scaled[k] = in[k] * icc_percent_to_byte;
    }
    interpolate(scaled, n, clut8, 255.0F, out);
    for (int c = 0; c < 4; ++c) {
        out[c] /= icc_percent_to_byte;
    }
}

// Goes through the percent form, so the result is rounded by icc_percent_byte like the other block
// nodes.
void icc_interp4_u8_bytes(int n, std::span<const std::uint8_t> clut8, const std::uint8_t* in_bytes,
                          std::uint8_t* out_bytes) noexcept
{
    float in[4];
    float out[4];
    for (int k = 0; k < 4; ++k) {
        in[k] = static_cast<float>(in_bytes[k]) / icc_percent_to_byte;
    }
    icc_interp4_u8(in, n, clut8, out);
    for (int c = 0; c < 4; ++c) {
        out_bytes[c] = icc_percent_byte(out[c]);
    }
}

// Either curve set may be null and is then skipped. Curves are four tables of 256 bytes in profile
// order.
void icc_interp4_u8_curves(int n, const float* in, const std::uint8_t* input_curves8,
                           std::span<const std::uint8_t> clut8, const std::uint8_t* output_curves8, float* out) noexcept
{
    float scaled[4];
    for (int k = 0; k < 4; ++k) {
        scaled[k] = in[k] * icc_percent_to_byte;
        if (input_curves8 != nullptr) {
            scaled[k] = table_at(input_curves8 + 256 * k, 256, scaled[k], 255.0F);
        }
    }
    float raw[4];
    interpolate(scaled, n, clut8, 255.0F, raw);
    for (int c = 0; c < 4; ++c) {
        float v = raw[c];
        if (output_curves8 != nullptr) {
            const std::uint8_t* curve = output_curves8 + 256 * c;
            // The clamp keeps `entry` within 0..255, and the test for 255 below avoids reading
            // entry 256. A value of 127.5 gives the mean of entries 127 and 128.
            v = std::clamp(v, 0.0F, 255.0F);
            const auto entry = static_cast<int>(v);
            const float fraction = v - static_cast<float>(entry);
            const float low = curve[entry];
            v = entry >= 255 ? low : low + fraction * (static_cast<float>(curve[entry + 1]) - low);
        }
        out[c] = v / icc_percent_to_byte;
    }
}

void icc_interp4_u16(const float* in, int n, std::span<const std::uint16_t> clut16, float* out) noexcept
{
    icc_interp4_u16_curves(in, n, nullptr, 0, clut16, nullptr, 0, out);
}

// Input and output are percentages in profile order. A table set is skipped when it is null or has
// fewer than 2 entries, since locate needs at least one cell to divide by.
void icc_interp4_u16_curves(const float* in, int n, const std::uint16_t* input_tables16, int i,
                            std::span<const std::uint16_t> clut16, const std::uint16_t* output_tables16, int o,
                            float* out) noexcept
{
    float words[4];
    for (int k = 0; k < 4; ++k) {
        if (input_tables16 != nullptr && i >= 2) {
            // The colour table is entered with whole 16-bit values, as below: 50 percent without a
            // table is 32767.5 and becomes 32767.
            words[k] = std::trunc(table_at(input_tables16 + static_cast<std::ptrdiff_t>(k) * i, i, in[k], 100.0F));
        } else {
            words[k] = std::trunc(std::clamp(in[k], 0.0F, 100.0F) * percent_to_word);
        }
    }
    float raw[4];
    interpolate(words, n, clut16, 65535.0F, raw);
    for (int c = 0; c < 4; ++c) {
        float v = raw[c];
        if (output_tables16 != nullptr && o >= 2) {
            v = table_at(output_tables16 + static_cast<std::ptrdiff_t>(c) * o, o, v, 65535.0F);
        }
        out[c] = v / percent_to_word;
    }
}

/*
 * Turns the points of a tone curve into lookup tables of floats, bytes or 16-bit words. The spline
 * samplers prepare a Knot_spline, hold the end knots' values outside the knot range and evaluate
 * the spline between them; the masked form first gathers its knots from the table it then
 * rewrites. The linear sampler and the Point_list walk interpolate straight lines instead. Each
 * sampler answers 1, or 0 when it refuses its points, and refuses before the first write, so the
 * table is then unchanged.
 */
#include "color/calib/grad_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color/calib/knot_spline.h"

namespace {

// A table position from a double, held within -1..limit before it becomes an integer, so knots far
// outside the expected range still give positions the range checks below can compare.
std::int32_t clipped_index(double position, std::int32_t limit) noexcept
{
    // Clamping comes before the cast because converting a double outside the integer's range is
    // undefined. The results -1 and limit stand for "before the table" and "past its end".
    return static_cast<std::int32_t>(std::clamp(std::trunc(position), -1.0, static_cast<double>(limit)));
}

// A value rounded half away from zero and held within 0..top.
template <class Entry>
Entry rounded_entry(double value, double top) noexcept
{
    return static_cast<Entry>(std::clamp(std::round(value), 0.0, top));
}

// The last entry of a byte table.
constexpr std::int64_t byte_top = grad_byte_entries - 1;

std::uint8_t byte_of(std::int32_t value) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

// The knots are prepared before size and table are looked at, so a call with a null table still
// tells whether they are usable.
int grad_sample_spline_float(std::int32_t n, const float* xs, const float* ys, std::int32_t size, float* table,
                             float scale)
{
    Knot_spline spline;
    if (spline.prepare(n, xs, ys, scale) == 0) {
        return 0;
    }
    if (size <= 0 || table == nullptr) {
        return 1;
    }
    const double span = static_cast<double>(size) - 1.0;
    // Adding 0.5 before truncation rounds to the nearest entry. With size 5 and knots from 0.25 to
    // 0.75, first is 1 (1.5) and last is 3 (3.5): the fills write 3..4 and 0..1, then the loop
    // rewrites 1..3 from the spline.
    const std::int32_t last = clipped_index(static_cast<double>(xs[n - 1]) * span + 0.5, size);
    const std::int32_t first = clipped_index(static_cast<double>(xs[0]) * span + 0.5, size);
    if (last < size - 1) {
        std::fill(table + std::max(last, 0), table + size, ys[n - 1] * scale);
    }
    if (first > 0) {
        std::fill(table, table + std::min(first, size - 1) + 1, ys[0] * scale);
    }
    const float step_divisor = static_cast<float>(size) - 1.0F;
    for (std::int32_t k = std::max(first, 0); k <= std::min(last, size - 1); ++k) {
        // A table of one entry would divide by zero here, so it is sampled at 0.
        const float position = size > 1 ? static_cast<float>(k) / step_divisor : 0.0F;
        float v = spline.evaluate(position);
        // The negated comparison is also true for NaN, which therefore becomes 0.
        if (!(v > 0.0F)) {
            v = 0.0F;
        } else if (!(v < 1.0F)) {
            v = 1.0F;
        }
        table[k] = v * scale;
    }
    return 1;
}

// Unlike the float form, the end knots keep their own values and the spline gives just the entries
// between them. Knots from 10 to 200 fill 200..255 and 0..10, then evaluate 11..199.
int grad_sample_spline_byte(std::int32_t n, const std::int32_t* xs, const std::int32_t* ys, std::uint8_t* table)
{
    Knot_spline spline;
    if (spline.prepare_int(n, xs, ys, 255) == 0) {
        return 0;
    }
    constexpr std::int32_t top = grad_byte_entries - 1;
    const std::int32_t first = xs[0];
    const std::int32_t last = xs[n - 1];
    if (last <= top) {
        std::fill(table + std::max(last, 0), table + grad_byte_entries, byte_of(ys[n - 1]));
    }
    if (first >= 0) {
        std::fill(table, table + std::min(first, top) + 1, byte_of(ys[0]));
    }
    // Entries strictly between the end knots; the bounds are widened before the step past `first`.
    const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(first) + 1, 0);
    const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(last) - 1, top);
    for (std::int64_t j = from; j <= to; ++j) {
        float v = spline.evaluate(static_cast<float>(j));
        if (!(v >= 0.0F)) {
            v = 0.0F;
        }
        table[j] = rounded_entry<std::uint8_t>(v, top);
    }
    return 1;
}

// Table entries whose mask has bit 0 set are the knots, already in ascending order. They are
// copied out first, since the spline then overwrites the same table.
int grad_smooth_masked_curve(std::uint8_t* table, const std::uint8_t* mask)
{
    std::array<std::int32_t, grad_byte_entries> xs{};
    std::array<std::int32_t, grad_byte_entries> ys{};
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < grad_byte_entries; ++i) {
        if ((mask[i] & 1U) != 0) {
            xs[n] = i;
            ys[n] = table[i];
            ++n;
        }
    }
    return grad_sample_spline_byte(n, xs.data(), ys.data(), table);
}

int grad_linear_curve_byte(std::int32_t n, const std::int32_t* xs, const std::int32_t* ys, std::uint8_t* table)
{
    if (n <= 0) {
        return 0;
    }
    // Both bounds are clipped to the table, so knots may lie outside 0..255; an empty range writes
    // nothing.
    auto fill = [table](std::int64_t from, std::int64_t to, std::uint8_t value) {
        for (std::int64_t k = std::max<std::int64_t>(from, 0); k <= std::min(to, byte_top); ++k) {
            table[k] = value;
        }
    };
    fill(0, static_cast<std::int64_t>(xs[0]) - 1, byte_of(ys[0]));
    for (std::int32_t i = 1; i < n; ++i) {
        const std::int64_t x0 = xs[i - 1];
        const std::int64_t x1 = xs[i];
        const float slope = x0 == x1
                                ? 0.0F
                                : static_cast<float>(static_cast<double>(static_cast<std::int64_t>(ys[i]) - ys[i - 1]) /
                                                     static_cast<double>(x1 - x0));
        // Each segment stops one entry before its right knot, which the next segment or the final
        // fill writes. Truncation pulls towards the left knot's value: from (0, 10) to (4, 0) the
        // slope is -2.5, and entry 1 gets 10 - 2 = 8.
        for (std::int64_t k = std::max<std::int64_t>(x0, 0); k <= std::min(x1 - 1, byte_top); ++k) {
            const double value = ys[i - 1] + std::trunc(static_cast<double>(k - x0) * slope);
            table[k] = static_cast<std::uint8_t>(std::clamp(value, 0.0, static_cast<double>(byte_top)));
        }
    }
    fill(xs[n - 1], byte_top, byte_of(ys[n - 1]));
    return 1;
}

namespace {

// The piecewise-linear walk shared by the byte and word forms; `top` is the last entry's index and
// also the largest value an entry holds (255 or 65535).
template <class Entry>
int sample_points(const Point_list& list, Entry* table, std::int32_t top, float scale, bool invert, bool swap)
{
    static constexpr std::array<float, 2> identity = {0.0F, 1.0F};
    // An empty list is sampled as the straight line from (0, 0) to (1, 1).
    const bool empty = list.count <= 0;
    const std::int32_t count = empty ? 2 : list.count;
    // Swapping the coordinates samples the inverse of the curve.
    const float* positions = empty ? identity.data() : (swap ? list.y.get() : list.x.get());
    const float* values = empty ? identity.data() : (swap ? list.x.get() : list.y.get());
    if (positions == nullptr || values == nullptr || !std::isfinite(scale)) {
        return 0;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(positions[i]) || !std::isfinite(values[i])) {
            return 0;
        }
    }
    const double span = top;
    auto position_of = [span](float u) { return std::round(static_cast<double>(u) * span); };
    auto entry_of = [scale, span](float e) { return rounded_entry<Entry>(static_cast<double>(scale) * e, span); };

    float e = invert ? 1.0F : 0.0F;
    float g = 0.0F;
    std::int32_t p = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const float h = positions[i];
        const float v = invert ? 1.0F - values[i] : values[i];
        // The distance is taken between rounded positions, so p stays in step with the points. For
        // bytes, a first point at 0.5 rounds 127.5 to 128 and covers entries 0..127. A point that
        // does not advance by an entry is passed over, leaving e and g as they were.
        const double r = position_of(h) - position_of(g);
        if (r <= 0.0) {
            continue;
        }
        const double step = static_cast<float>((static_cast<double>(v) - e) / r);
        for (double j = 0.0; j < r && p < top; j += 1.0) {
            table[p] = entry_of(e);
            e = static_cast<float>(e + step);
            ++p;
        }
        // Restarting from the point's exact value drops the rounding error gathered by the
        // repeated additions.
        e = v;
        g = h;
    }
    // The walk stops at p = top at the latest, so this fill always writes at least the last entry.
    std::fill(table + p, table + top + 1, entry_of(e));
    return 1;
}

}  // namespace

// Just bit 0 of invert and swap counts: 2 means off, 3 means on.
int grad_sample_points_8bit(const Point_list& list, std::uint8_t* table, float scale, int invert, int swap)
{
    return sample_points(list, table, grad_byte_entries - 1, scale, (invert & 1) != 0, (swap & 1) != 0);
}

int grad_sample_points_16bit(const Point_list& list, std::uint16_t* table, float scale, int invert)
{
    return sample_points(list, table, grad_word_entries - 1, scale, (invert & 1) != 0, false);
}

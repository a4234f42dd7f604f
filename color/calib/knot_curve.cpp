/*
 * Keeps a gradation curve as two parallel arrays, where index i in both is one knot, and hands
 * those knots to the spline and sampling routines. Every edit that inserts goes through add_knot,
 * which keeps x ascending, while assign copies the arrays as they stand. Evaluation reads the
 * spline built by the last prepare, so prepare has to follow a change of knots; the two sampling
 * methods work from the knots directly and need no prepare.
 */
#include "color/calib/knot_curve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "color/calib/density_limit.h"

Knot_curve::Knot_curve()
{
    x_.set_size(0, knot_grow_step);
    y_.set_size(0, knot_grow_step);
}

Knot_curve::Knot_curve(const Knot_curve& other) : Knot_curve()
{
    assign(other);
}

Knot_curve::Knot_curve(Knot_curve&& other) noexcept
    : round_x(other.round_x), x_(std::move(other.x_)), y_(std::move(other.y_))
{
}

Knot_curve& Knot_curve::operator=(Knot_curve&& other) noexcept
{
    x_ = std::move(other.x_);
    y_ = std::move(other.y_);
    round_x = other.round_x;
    return *this;
}

Knot_curve::~Knot_curve() = default;

Knot_curve& Knot_curve::assign(const Knot_curve& other)
{
    // Without this check, assigning a curve to itself would empty the source before it is copied.
    if (this == &other) {
        return *this;
    }
    remove_all();
    const std::int32_t n = other.count();
    x_.set_size(n);
    y_.set_size(n);
    std::copy(other.x_.begin(), other.x_.end(), x_.begin());
    std::copy(other.y_.begin(), other.y_.end(), y_.begin());
    round_x = other.round_x;
    return *this;
}

void Knot_curve::reset()
{
    remove_all();
    // The end knots survive add_knot's rounding exactly: 1.0 becomes 100 steps of 0.0099999998,
    // about 0.99999998, which the cast to float brings back to 1.0. is_identity relies on this.
    add_knot(0.0F, 0.0F);
    add_knot(1.0F, 1.0F);
}

void Knot_curve::remove_all() noexcept
{
    x_.remove_all();
    y_.remove_all();
}

std::int32_t Knot_curve::get_knot(std::int32_t index, float* x, float* y) const noexcept
{
    *x = x_[index];
    *y = y_[index];
    return index;
}

std::int32_t Knot_curve::add_knot(float x, float y)
{
    if (round_x != 0) {
        // Double arithmetic on the single-precision step, truncated toward zero after adding one half,
        // as curves stored by earlier versions were rounded.
        const double step = round_step;
        // For example, 0.256 gives 25.6 + 0.5 = 26.1, truncated to 26 steps, so x becomes 0.26.
        x = static_cast<float>(std::trunc(static_cast<double>(x) / step + 0.5) * step);
    }
    // Appends unless the loop finds an earlier place; a NaN x matches no comparison and so also
    // ends up last.
    std::int32_t stop = count();
    for (std::int32_t i = 0; i < count(); ++i) {
        const bool same =
            round_x != 0 ? static_cast<float>(std::fabs(static_cast<double>(x) - x_[i])) < merge_distance : x == x_[i];
        // Tested before the ordering check, since a knot slightly above x must be replaced too:
        // with a stored 0.253 and a new 0.25, the ordering check alone would keep both.
        if (same) {
            remove_knot(i);
            stop = i;
            break;
        }
        if (x_[i] > x) {
            stop = i;
            break;
        }
    }
    x_.insert_at(stop, x);
    y_.insert_at(stop, y);
    return stop;
}

std::int32_t Knot_curve::replace_knot(std::int32_t index, float x, float y)
{
    // The old knot goes first so that it cannot affect where the new one lands. If the new x meets
    // another knot, that one is replaced as well and the count drops by one.
    remove_knot(index);
    return add_knot(x, y);
}

void Knot_curve::remove_knot(std::int32_t index) noexcept
{
    x_.remove_range(index, 1);
    y_.remove_range(index, 1);
}

std::int32_t Knot_curve::find_knot_near(float x, float y, float limit) const noexcept
{
    for (std::int32_t i = 0; i < count(); ++i) {
        const double dx = static_cast<double>(x_[i]) - x;
        const double dy = static_cast<double>(y_[i]) - y;
        // The comparison is strict, so a limit of 0 finds nothing, not even an exact hit; a limit
        // of 0.0025 means a radius of 0.05.
        if (dx * dx + dy * dy < limit) {
            return i;
        }
    }
    return -1;
}

bool Knot_curve::is_identity() const noexcept
{
    return count() == 2 && x_[0] == 0.0F && y_[0] == 0.0F && x_[1] == 1.0F && y_[1] == 1.0F;
}

Cond_value Knot_curve::prepare(float max_value)
{
    return static_cast<Cond_value>(spline_.prepare(count(), x_.data(), y_.data(), max_value));
}

Cond_value Knot_curve::sample_table(float* out, std::int32_t size, float scale) const
{
    return static_cast<Cond_value>(grad_sample_spline_float(count(), x_.data(), y_.data(), size, out, scale));
}

Cond_value Knot_curve::sample_bytes(std::uint8_t* table) const
{
    const std::int32_t n = count();
    if (n <= 0) {
        return 0;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        // Clamping does not remove a NaN, and converting one to an integer is undefined, so such
        // knots are turned away before the scaling.
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) {
            return 0;
        }
    }
    const std::unique_ptr<std::int32_t[]> xs(new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)]);
    const std::unique_ptr<std::int32_t[]> ys(new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)]);
    if (!xs || !ys) {
        return zazo_vmgeterr;
    }
    // Values far outside 0..1 are held within a range an int keeps; the sampler clips them anyway.
    auto byte_scale = [](float v) {
        return static_cast<std::int32_t>(std::clamp(std::round(static_cast<double>(v) * 255.0), -1e9, 1e9));
    };
    for (std::int32_t i = 0; i < n; ++i) {
        xs[i] = byte_scale(x_[i]);
        ys[i] = byte_scale(y_[i]);
    }
    return static_cast<Cond_value>(grad_sample_spline_byte(n, xs.get(), ys.get(), table));
}

void Knot_curve::apply_density_limit(const CDensityLimit& limit) noexcept
{
    for (float& y : y_) {
        y = limit.Apply(y);
    }
}

void Knot_curve::compose(const Knot_curve& source, const Knot_curve* map)
{
    // Works on a copy because prepare changes the spline and map is const; the copy also stays
    // fixed when map is this curve.
    Knot_curve mapping;
    if (map != nullptr) {
        mapping.assign(*map);
    }
    // Without knots the map cannot be prepared and maps every x to 0, as an unprepared curve does.
    (void)mapping.prepare(100.0F);
    // Composing a curve with itself reads the knots as they were before the first insertion.
    const std::vector<float> xs(source.x_.begin(), source.x_.end());
    const std::vector<float> ys(source.y_.begin(), source.y_.end());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Adds to the knots already here instead of replacing them. With a null map every x is 0,
        // so the knots merge and only the last source y remains there.
        add_knot(mapping.evaluate(xs[i]), ys[i]);
    }
}

std::int32_t Knot_curve::from_points(const Point_list& list)
{
    // Cleared before the null check, so a list without arrays leaves an empty curve.
    remove_all();
    std::int32_t last = -1;
    if (list.x == nullptr || list.y == nullptr) {
        return last;
    }
    for (std::int32_t i = 0; i < list.count; ++i) {
        last = add_knot(list.x[i], list.y[i]);
    }
    return last;
}

std::int32_t Knot_curve::to_points(Point_list& list, std::int32_t max_count) const
{
    const std::int32_t n = std::max(std::min(max_count, count()), std::int32_t{0});
    // The list's count serves as its capacity: after 3 knots are written into arrays of 10, a
    // later request for 5 allocates again.
    if (list.count < n || list.x == nullptr || list.y == nullptr) {
        list.free();
        list.x.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
        list.y.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
        if (!list.x || !list.y) {
            list.free();
            return 0;
        }
    }
    std::copy_n(x_.begin(), n, list.x.get());
    std::copy_n(y_.begin(), n, list.y.get());
    list.count = n;
    return n;
}

void Knot_curve::from_masked_bytes(std::span<const std::uint8_t, 256> values, std::span<const std::uint8_t, 256> mask)
{
    remove_all();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if ((mask[i] & 1U) != 0) {
            // With round_x set, neighbouring entries can share a step and the later value wins: i
            // = 0 and i = 1 (0.0039) both land on x = 0, so at most 101 knots result.
            add_knot(static_cast<float>(i) / 255.0F, static_cast<float>(values[i]) / 255.0F);
        }
    }
}

#include "color/calib/knot_spline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Every value is stored in single precision; the arithmetic runs in double.
inline float f32(double value) noexcept
{
    return static_cast<float>(value);
}

// A quotient whose divisor may vanish for degenerate guard positions (knots of extreme magnitude
// whose differences round away): such a slope counts as flat rather than infinite.
inline double ratio(double numerator, double denominator) noexcept
{
    return denominator == 0.0 ? 0.0 : numerator / denominator;
}

std::unique_ptr<float[]> zeroed(std::int32_t count) noexcept
{
    return std::unique_ptr<float[]>(new (std::nothrow) float[static_cast<std::size_t>(count)]());
}

}  // namespace

void Knot_spline::release() noexcept
{
    x_.reset();
    a_.reset();
    m_.reset();
    b_.reset();
    c_.reset();
    d_.reset();
    capacity_ = 0;
    count_ = 0;
}

bool Knot_spline::allocate(std::int32_t n, float max_value)
{
    if (n <= 0 || !(max_value >= 0.0F) || n > std::numeric_limits<std::int32_t>::max() - guard_entries) {
        return false;
    }
    release();
    const std::int32_t capacity = std::max(n, std::int32_t{3}) + guard_entries;
    x_ = zeroed(capacity);
    a_ = zeroed(capacity);
    m_ = zeroed(capacity);
    b_ = zeroed(capacity);
    c_ = zeroed(capacity);
    d_ = zeroed(capacity);
    if (!x_ || !a_ || !m_ || !b_ || !c_ || !d_) {
        release();
        return false;
    }
    capacity_ = capacity;
    count_ = n;
    max_value_ = max_value;
    return true;
}

namespace {

// Stores the knots from index 2 on, one per distinct x (see the header for which y a repeated x
// keeps), and returns the index after the last stored knot; 0 when a value is not finite.
template <class T>
std::int32_t store_knots(std::int32_t n, const T* xs, const T* ys, bool first_keeps_y, float* x, float* a) noexcept
{
    for (std::int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(static_cast<float>(xs[k])) || !std::isfinite(static_cast<float>(ys[k]))) {
            return 0;
        }
    }
    std::int32_t last = 2;
    x[last] = static_cast<float>(xs[0]);
    a[last] = static_cast<float>(ys[0]);
    for (std::int32_t k = 1; k < n; ++k) {
        const float xk = static_cast<float>(xs[k]);
        if (xk != x[last]) {
            ++last;
            x[last] = xk;
            a[last] = static_cast<float>(ys[k]);
        } else if (last != 2 || !first_keeps_y) {
            a[last] = static_cast<float>(ys[k]);
        }
    }
    return last + 1;
}

}  // namespace

int Knot_spline::prepare(std::int32_t n, const float* xs, const float* ys, float max_value)
{
    release();
    if (n <= 0 || xs == nullptr || ys == nullptr || !std::isfinite(max_value) || !allocate(n, max_value)) {
        return 0;
    }
    const std::int32_t end = store_knots(n, xs, ys, true, x_.get(), a_.get());
    if (end == 0) {
        release();
        return 0;
    }
    compute_coefficients(end);
    return 1;
}

int Knot_spline::prepare_int(std::int32_t n, const std::int32_t* xs, const std::int32_t* ys, std::int32_t max_value)
{
    release();
    if (n <= 0 || xs == nullptr || ys == nullptr || !allocate(n, static_cast<float>(max_value))) {
        return 0;
    }
    compute_coefficients(store_knots(n, xs, ys, false, x_.get(), a_.get()));
    return 1;
}

void Knot_spline::make_constant() noexcept
{
    count_ = 1;
    for (const std::int32_t i : {0, 1, 3, 4}) {
        x_[i] = x_[2];
        a_[i] = a_[2];
    }
    for (std::int32_t i = 0; i <= 4; ++i) {
        m_[i] = 0.0F;
        b_[i] = 0.0F;
        c_[i] = 0.0F;
        d_[i] = 0.0F;
    }
}

void Knot_spline::compute_coefficients(std::int32_t end) noexcept
{
    float* x = x_.get();
    float* a = a_.get();
    float* m = m_.get();
    float* b = b_.get();
    float* c = c_.get();
    float* d = d_.get();
    std::int32_t n = end - 2;
    if (n == 1) {
        // One distinct x: the slopes below would need a second knot. The curve is that knot's value.
        make_constant();
        return;
    }
    if (n == 2) {
        // Akima's rule needs three knots: the midpoint of the straight segment is the third.
        x[4] = x[3];
        a[4] = a[3];
        x[3] = f32((static_cast<double>(x[2]) + x[4]) / 2.0);
        a[3] = f32((static_cast<double>(a[2]) + a[4]) / 2.0);
        n = 3;
    }
    count_ = n;
    const std::int32_t last = n + 1;  // L, the index of the last knot

    // Guard positions mirror the spacing of the neighbouring knots.
    x[1] = f32(static_cast<double>(x[2]) + x[3] - x[4]);
    x[0] = f32(static_cast<double>(x[2]) + x[1] - x[3]);
    x[last + 1] = f32(static_cast<double>(x[last - 1]) + x[last] - x[last - 2]);
    x[last + 2] = f32(static_cast<double>(x[last]) + x[last + 1] - x[last - 1]);

    for (std::int32_t i = 2; i <= n; ++i) {
        m[i] = f32(ratio(static_cast<double>(a[i + 1]) - a[i], static_cast<double>(x[i + 1]) - x[i]));
    }

    // Left guards continue the slope trend; a curve starting at 0 never dips below it.
    const bool starts_flat = std::fabs(static_cast<double>(a[2])) <= flat_limit;
    a[1] = f32(a[2] + (static_cast<double>(m[3]) - 2.0 * m[2]) * (static_cast<double>(x[2]) - x[1]));
    if (starts_flat && a[1] > 0.0F) {
        a[1] = 0.0F;
    }
    m[1] = f32(ratio(static_cast<double>(a[2]) - a[1], static_cast<double>(x[2]) - x[1]));
    a[0] = f32(a[1] + (static_cast<double>(m[2]) - 2.0 * m[1]) * (static_cast<double>(x[1]) - x[0]));
    if (starts_flat && a[0] > 0.0F) {
        a[0] = 0.0F;
    }
    m[0] = f32(ratio(static_cast<double>(a[1]) - a[0], static_cast<double>(x[1]) - x[0]));

    // Right guards likewise; a curve ending at its maximum never falls below it there.
    const double top = max_value_;
    const bool ends_at_top = std::fabs(static_cast<double>(a[last]) - top) <= flat_limit;
    a[last + 1] = f32(a[last] + (2.0 * m[last - 1] - m[last - 2]) * (static_cast<double>(x[last + 1]) - x[last]));
    if (ends_at_top && a[last + 1] < max_value_) {
        a[last + 1] = max_value_;
    }
    m[last] = f32(ratio(static_cast<double>(a[last + 1]) - a[last], static_cast<double>(x[last + 1]) - x[last]));
    a[last + 2] = f32(a[last + 1] + (2.0 * m[last] - m[last - 1]) * (static_cast<double>(x[last + 2]) - x[last + 1]));
    if (ends_at_top && a[last + 2] < max_value_) {
        a[last + 2] = max_value_;
    }
    m[last + 1] =
        f32(ratio(static_cast<double>(a[last + 2]) - a[last + 1], static_cast<double>(x[last + 2]) - x[last + 1]));

    // Akima's weights. Where both neighbouring slope changes vanish the knot takes the mean of the
    // two slopes to its right, which keeps a curve that turns flat at a knot flat from there on.
    for (std::int32_t i = 2; i <= last; ++i) {
        const double w1 = std::fabs(static_cast<double>(m[i + 1]) - m[i]);
        const double w2 = std::fabs(static_cast<double>(m[i - 1]) - m[i - 2]);
        if (w2 <= flat_limit && w1 <= flat_limit) {
            b[i] = f32((static_cast<double>(m[i]) + m[i + 1]) / 2.0);
        } else {
            b[i] = f32(ratio(w1 * m[i - 1] + w2 * m[i], w1 + w2));
        }
    }

    for (std::int32_t i = 2; i <= n; ++i) {
        const double h = f32(static_cast<double>(x[i + 1]) - x[i]);
        c[i] = f32(ratio(3.0 * m[i] - 2.0 * b[i] - b[i + 1], h));
        d[i] = f32(ratio(static_cast<double>(b[i]) + b[i + 1] - 2.0 * m[i], h * h));
    }
}

float Knot_spline::evaluate(float value) const noexcept
{
    if (capacity_ == 0) {
        return 0.0F;
    }
    const float* x = x_.get();
    // A position that is no number lies nowhere on the curve: it reads the first knot.
    if (std::isnan(value)) {
        return std::min(a_[2], max_value_);
    }
    std::int32_t s = 2;
    if (count_ >= 3 && !(value < x[3])) {
        for (std::int32_t i = 3; i <= count_ && x[i] <= value; ++i) {
            s = i;
        }
    }
    const float t = value - x[s];
    const float t2 = t * t;
    const float t3 = t2 * t;
    float result =
        f32(a_[s] + static_cast<double>(b_[s]) * t + static_cast<double>(c_[s]) * t2 + static_cast<double>(d_[s]) * t3);
    // Far beyond the end knots the powers of t overflow the float and the sum becomes infinite or NaN
    // (0·∞ for a straight line): there the curve gives its end value. Nearer, the extrapolation stands,
    // as spectral resampling and the tint models rely on it.
    if (!std::isfinite(result)) {
        result = t < 0.0F ? a_[s] : a_[s + 1];
    }
    return result > max_value_ ? max_value_ : result;
}

// Knot_spline: the smooth curve through the knots of a gradation curve. A piecewise cubic whose knot
// slopes follow Akima's local rule, with two extrapolated guard knots at each end, flatness rules that
// keep a curve starting at 0 from dipping below it and one ending at its maximum from rising above it,
// and an upper cap on every value (there is no lower bound).
//
// Layout: knot k (0-based) sits at index k + 2 of every array; indices 0, 1, N + 2 and N + 3 hold the
// guards. Segment i (2..N) runs from x[i] to x[i + 1]. Values are stored in single precision and
// every intermediate result is computed in double precision.
//
// Preparation takes knots ascending in x; a knot whose x equals the previous stored one replaces or
// keeps that knot (see prepare and prepare_int). Knots that are NaN or infinite are refused, and a
// curve of one distinct x prepares as the constant through that knot. A failed preparation leaves the
// spline empty; an empty spline evaluates to 0.
//
// The spline owns its six arrays. It serves one thread at a time.
#ifndef LUMORA_COLOR_CALIB_KNOT_SPLINE_H
#define LUMORA_COLOR_CALIB_KNOT_SPLINE_H

#include <cstdint>
#include <memory>

class Knot_spline {
public:
    // Entries each array needs beyond the knots: two guards at either end.
    static constexpr std::int32_t guard_entries = 4;
    // Slopes and values closer than this count as equal in the flatness rules (the single-precision
    // 1e-8, widened).
    static constexpr double flat_limit = static_cast<double>(1e-8F);

    Knot_spline() noexcept = default;
    ~Knot_spline() = default;
    Knot_spline(const Knot_spline&) = delete;
    Knot_spline& operator=(const Knot_spline&) = delete;

    // Frees the arrays; the spline is empty afterwards.
    void release() noexcept;

    // Arrays of max(n, 3) + 4 floats each (zero), count n and the cap. False, with the old arrays
    // kept, when n <= 0 or max_value is negative or NaN; false with nothing allocated when storage
    // cannot be had.
    [[nodiscard]] bool allocate(std::int32_t n, float max_value);

    // Builds the spline from n float knots, ascending in x. Of several knots at one x the first keeps
    // its y while it is the first knot of the curve; elsewhere the last y wins. 1, or 0 with the
    // spline empty for n <= 0, a negative maximum, a NaN or infinite value among the knots or the
    // maximum, or storage that cannot be had.
    [[nodiscard]] int prepare(std::int32_t n, const float* xs, const float* ys, float max_value);
    // The same from integer knots; here the last y at one x wins for the first knot too.
    [[nodiscard]] int prepare_int(std::int32_t n, const std::int32_t* xs, const std::int32_t* ys,
                                  std::int32_t max_value);

    // The value at x: a[s] + b[s]·t + c[s]·t² + d[s]·t³ for the segment s holding x (the first
    // segment left of the first knot, the last one at and right of the last knot), capped at the
    // maximum. Where that sum is not finite (x so far out that the powers overflow) the value of the
    // segment's end knot on x's side; for a NaN x the first knot's value. 0 for an empty spline.
    float evaluate(float x) const noexcept;

    // ---- Read access, for callers that evaluate segments themselves and for tests. The arrays are
    // borrowed until the next preparation or release; null for an empty spline.

    std::int32_t capacity() const noexcept { return capacity_; }
    // N, the number of distinct knots (3 when two were given).
    std::int32_t count() const noexcept { return count_; }
    float max_value() const noexcept { return max_value_; }
    const float* x() const noexcept { return x_.get(); }
    const float* a() const noexcept { return a_.get(); }
    const float* m() const noexcept { return m_.get(); }
    const float* b() const noexcept { return b_.get(); }
    const float* c() const noexcept { return c_.get(); }
    const float* d() const noexcept { return d_.get(); }

private:
    // Fills guards, slopes and coefficients for the knots stored at indices 2..end - 1.
    void compute_coefficients(std::int32_t end) noexcept;
    // The constant through the single knot at index 2.
    void make_constant() noexcept;

    std::int32_t capacity_ = 0;
    std::int32_t count_ = 0;
    std::unique_ptr<float[]> x_;
    std::unique_ptr<float[]> a_;
    std::unique_ptr<float[]> m_;
    std::unique_ptr<float[]> b_;
    std::unique_ptr<float[]> c_;
    std::unique_ptr<float[]> d_;
    float max_value_ = 0.0F;
};

#endif  // LUMORA_COLOR_CALIB_KNOT_SPLINE_H

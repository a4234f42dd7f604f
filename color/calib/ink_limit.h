// CInkLimit: limits the ink amounts of a CMYK colour given in percent. The limit is defined at the 16
// corners of the CMYK unit cube (each ink at 0 % or 100 %): a total for all four inks, a limit for each
// combination of three inks, of two inks and for each single ink, and a black share at the four-ink
// corner; or, instead, the 32 values of the inks at the corners given directly. Between the corners the
// result is the multilinear interpolation of the corner values.
//
// Inks are numbered in the record order of colour values: 0 yellow, 1 magenta, 2 cyan, 3 black. Every
// value at the interface is percent (100 = full ink); the model keeps fractions in double precision.
// A limit for a combination of k inks is the sum of the inks' values at that corner, each ink of the
// combination receiving an equal share.
//
// The 48-float parameter block (percent) that SetParameters reads, GetParameters writes and
// calibration files store:
//   0        total of all four inks
//   1..4     three-ink limits {0,1,2}, {0,1,3}, {0,2,3}, {1,2,3}
//   5..10    two-ink limits {0,1}, {0,2}, {1,2}, {0,3}, {1,3}, {2,3}
//   11..14   one-ink limits of inks 0..3
//   15       black share at the four-ink corner; negative: none
//   16..47   corner values, 16 + 8i + s for output ink i at corner position s (ink_limit_corner_mask);
//            all zero: not used
//
// A plain value that owns nothing. Limits are clamped, never refused; parameters that are not finite
// cannot be turned into a meaningful model, so Apply answers 0 for an ink whose result is not finite.
#ifndef LUMORA_COLOR_CALIB_INK_LIMIT_H
#define LUMORA_COLOR_CALIB_INK_LIMIT_H

#include <array>
#include <cstdint>
#include <span>

inline constexpr int ink_limit_ink_count = 4;
inline constexpr int ink_limit_param_count = 48;
inline constexpr int ink_limit_corner_count = 32;
// Where the corner values start in the parameter block.
inline constexpr int ink_limit_corner_first = 16;
// Corner positions per output ink.
inline constexpr int ink_limit_corner_positions = 8;

// The parameter block as a value.
using Ink_limit_params = std::array<float, ink_limit_param_count>;

// The corner at position s of output ink i: a mask of the inks at 100 % (bit k = ink k), the
// combinations containing i by size, then in increasing order of their other inks.
std::uint32_t ink_limit_corner_mask(int ink, int position) noexcept;

class CInkLimit final {
public:
    // Defaults: total 4.0, three-ink limits 3.0, two-ink limits 2.0, one-ink limits 1.0, black share
    // none. With them Apply returns its input (every corner value is the corner itself).
    static constexpr double default_total = 4.0;
    static constexpr double default_three = 3.0;
    static constexpr double default_two = 2.0;
    static constexpr double default_one = 1.0;
    static constexpr double default_black_share = -1.0;

    CInkLimit() noexcept;
    // Back to the defaults.
    void Reset() noexcept;

    // Percent: every three-ink limit becomes `three`, every two-ink limit `two`, every one-ink limit
    // `one`; a negative black share means none. The first four are scaled by 0.01 as a single-precision
    // constant, the black share by 0.01 in double precision. Then ClampLimits and Update.
    void SetLimits(float total, float three, float two, float one, float black) noexcept;
    // The limits from p[0..15] (each × 0.01 in double precision), ClampLimits and Update; then, when
    // any of p[16..47] is non-zero (or not a number), the model is built from those corner values
    // instead (SetCorners).
    virtual void SetParameters(std::span<const float, ink_limit_param_count> p) noexcept;
    // p[0..15]: the limits and the black share × 100; p[16..47]: 0. Corner values given to
    // SetParameters are not reported back.
    void GetParameters(std::span<float, ink_limit_param_count> p) const noexcept;

    // Total at most 4, three-ink limits at most 3, two-ink limits at most 2, one-ink limits and the
    // black share at most 1; then the total and the 14 combination limits at least 0 (a negative black
    // share stays: it means none).
    void ClampLimits() noexcept;
    // The coefficients from the limits and the black share.
    void Update() noexcept;
    // The coefficients from the 32 corner values, percent, at 8i + s (ink i, position s).
    void SetCorners(std::span<const float, ink_limit_corner_count> corners) noexcept;
    // The model's values at the 32 corners, percent, at 8i + s: Apply of each corner.
    void GetCorners(std::span<float, ink_limit_corner_count> corners) const noexcept;

    // The limited colour, percent, each ink within 0..100 (a result that is not finite gives 0).
    virtual void Apply(const float in[ink_limit_ink_count], float out[ink_limit_ink_count]) const noexcept;

    double GetTotal() const noexcept { return total_; }
    double GetBlackShare() const noexcept { return black_share_; }
    // The coefficient of output ink i at corner position s.
    double GetCoefficient(int ink, int position) const noexcept { return coef_[ink][position]; }

private:
    void coefficients_from_corners(const double corner[ink_limit_ink_count][ink_limit_corner_positions]) noexcept;

    double total_;
    double three_[4];  // {0,1,2}, {0,1,3}, {0,2,3}, {1,2,3}
    double two_[6];    // {0,1}, {0,2}, {1,2}, {0,3}, {1,3}, {2,3}
    double one_[4];
    double coef_[ink_limit_ink_count][ink_limit_corner_positions];
    double black_share_;
};

// Scales four values down together so that their sum stays within a total, in the unit of the values.
class CInkTotalLimit {
public:
    // Stores *total.
    void SetTotal(const float* total) noexcept { total_ = *total; }
    float GetTotal() const noexcept { return total_; }
    // f = total / (((in0 + in1) + in2) + in3) in single precision, held within 0..1 (NaN 1);
    // out_i = in_i × f. All-zero inks (a sum of 0) stay as they are. An ink below 0 or NaN counts as
    // 0 and one above a quarter of the float range as that quarter, so the outputs keep to the total
    // and are never NaN.
    void Apply(const float in[4], float out[4]) const noexcept;

private:
    float total_ = 0.0F;
};

#endif  // LUMORA_COLOR_CALIB_INK_LIMIT_H

#include "color/calib/ink_limit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// For each output ink, the corners containing it: by the number of inks, then by mask.
constexpr std::uint32_t corner_masks[ink_limit_ink_count][ink_limit_corner_positions] = {
    {0x1, 0x3, 0x5, 0x9, 0x7, 0xB, 0xD, 0xF},
    {0x2, 0x3, 0x6, 0xA, 0x7, 0xB, 0xE, 0xF},
    {0x4, 0x5, 0x6, 0xC, 0x7, 0xD, 0xE, 0xF},
    {0x8, 0x9, 0xA, 0xC, 0xB, 0xD, 0xE, 0xF},
};

// The masks of the combination limits in the order of their fields.
constexpr std::uint32_t three_masks[4] = {0x7, 0xB, 0xD, 0xE};
constexpr std::uint32_t two_masks[6] = {0x3, 0x5, 0x6, 0x9, 0xA, 0xC};

// The percent scale of SetLimits, a single-precision constant (0.009999999776482582).
constexpr float percent_single = 0.01F;
constexpr double percent_double = 0.01;

template <std::size_t N>
int index_of(const std::uint32_t (&masks)[N], std::uint32_t mask) noexcept
{
    for (std::size_t k = 0; k < N; ++k) {
        if (masks[k] == mask) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

double at_most(double value, double ceiling) noexcept
{
    return value > ceiling ? ceiling : value;
}

double at_least_zero(double value) noexcept
{
    return value < 0.0 ? 0.0 : value;
}

}  // namespace

std::uint32_t ink_limit_corner_mask(int ink, int position) noexcept
{
    if (ink < 0 || ink >= ink_limit_ink_count || position < 0 || position >= ink_limit_corner_positions) {
        return 0;
    }
    return corner_masks[ink][position];
}

CInkLimit::CInkLimit() noexcept
{
    Reset();
}

void CInkLimit::Reset() noexcept
{
    total_ = default_total;
    for (double& v : three_) {
        v = default_three;
    }
    for (double& v : two_) {
        v = default_two;
    }
    for (double& v : one_) {
        v = default_one;
    }
    black_share_ = default_black_share;
    Update();
}

void CInkLimit::SetLimits(float total, float three, float two, float one, float black) noexcept
{
    // The product of two floats is exact in double precision.
    const double scale = percent_single;
    total_ = total * scale;
    for (double& v : three_) {
        v = three * scale;
    }
    for (double& v : two_) {
        v = two * scale;
    }
    for (double& v : one_) {
        v = one * scale;
    }
    black_share_ = black * percent_double;
    ClampLimits();
    Update();
}

void CInkLimit::SetParameters(std::span<const float, ink_limit_param_count> p) noexcept
{
    total_ = p[0] * percent_double;
    for (int k = 0; k < 4; ++k) {
        three_[k] = p[static_cast<std::size_t>(1 + k)] * percent_double;
    }
    for (int k = 0; k < 6; ++k) {
        two_[k] = p[static_cast<std::size_t>(5 + k)] * percent_double;
    }
    for (int k = 0; k < 4; ++k) {
        one_[k] = p[static_cast<std::size_t>(11 + k)] * percent_double;
    }
    black_share_ = p[15] * percent_double;
    ClampLimits();
    Update();
    const auto corners = p.subspan<ink_limit_corner_first, ink_limit_corner_count>();
    for (const float v : corners) {
        if (v != 0.0F) {  // NaN counts as given too
            SetCorners(corners);
            return;
        }
    }
}

void CInkLimit::GetParameters(std::span<float, ink_limit_param_count> p) const noexcept
{
    p[0] = static_cast<float>(total_ * 100.0);
    for (int k = 0; k < 4; ++k) {
        p[static_cast<std::size_t>(1 + k)] = static_cast<float>(three_[k] * 100.0);
    }
    for (int k = 0; k < 6; ++k) {
        p[static_cast<std::size_t>(5 + k)] = static_cast<float>(two_[k] * 100.0);
    }
    for (int k = 0; k < 4; ++k) {
        p[static_cast<std::size_t>(11 + k)] = static_cast<float>(one_[k] * 100.0);
    }
    p[15] = static_cast<float>(black_share_ * 100.0);
    for (std::size_t k = ink_limit_corner_first; k < ink_limit_param_count; ++k) {
        p[k] = 0.0F;
    }
}

void CInkLimit::ClampLimits() noexcept
{
    total_ = at_least_zero(at_most(total_, 4.0));
    for (double& v : three_) {
        v = at_least_zero(at_most(v, 3.0));
    }
    for (double& v : two_) {
        v = at_least_zero(at_most(v, 2.0));
    }
    for (double& v : one_) {
        v = at_least_zero(at_most(v, 1.0));
    }
    black_share_ = at_most(black_share_, 1.0);
}

void CInkLimit::Update() noexcept
{
    double corner[ink_limit_ink_count][ink_limit_corner_positions];
    // The four-ink corner: an equal share of the total, or the black share for black and the rest
    // shared by the three colours, each at most full ink.
    double four[ink_limit_ink_count];
    if (black_share_ < 0.0) {
        for (double& v : four) {
            v = total_ / 4.0;
        }
    } else {
        double g = (total_ - black_share_) / 3.0;
        g = g < 0.0 ? 0.0 : (g > 1.0 ? 1.0 : g);
        four[0] = g;
        four[1] = g;
        four[2] = g;
        four[3] = total_ - 3.0 * g;
    }
    for (int i = 0; i < ink_limit_ink_count; ++i) {
        for (int s = 0; s < ink_limit_corner_positions; ++s) {
            const std::uint32_t mask = corner_masks[i][s];
            switch (std::popcount(mask)) {
            case 1:
                corner[i][s] = one_[i];
                break;
            case 2:
                corner[i][s] = two_[index_of(two_masks, mask)] / 2.0;
                break;
            case 3:
                corner[i][s] = three_[index_of(three_masks, mask)] / 3.0;
                break;
            default:
                corner[i][s] = four[i];
                break;
            }
        }
    }
    coefficients_from_corners(corner);
}

void CInkLimit::SetCorners(std::span<const float, ink_limit_corner_count> corners) noexcept
{
    double corner[ink_limit_ink_count][ink_limit_corner_positions];
    for (int i = 0; i < ink_limit_ink_count; ++i) {
        for (int s = 0; s < ink_limit_corner_positions; ++s) {
            const float value = corners[static_cast<std::size_t>(ink_limit_corner_positions * i + s)];
            corner[i][s] = static_cast<float>(value / 100.0);
        }
    }
    coefficients_from_corners(corner);
}

void CInkLimit::GetCorners(std::span<float, ink_limit_corner_count> corners) const noexcept
{
    for (int i = 0; i < ink_limit_ink_count; ++i) {
        for (int s = 0; s < ink_limit_corner_positions; ++s) {
            const std::uint32_t mask = corner_masks[i][s];
            float in[ink_limit_ink_count];
            for (int k = 0; k < ink_limit_ink_count; ++k) {
                in[k] = (mask >> k & 1U) != 0 ? 100.0F : 0.0F;
            }
            float out[ink_limit_ink_count];
            Apply(in, out);
            corners[static_cast<std::size_t>(ink_limit_corner_positions * i + s)] = out[i];
        }
    }
}

// Inclusion-exclusion: the coefficient of a corner is its value less the coefficients of the smaller
// corners inside it, so that the sum over the corners below any corner gives that corner's value.
// Positions are ordered by size, so every smaller corner is done before it is needed.
void CInkLimit::coefficients_from_corners(const double corner[ink_limit_ink_count][ink_limit_corner_positions]) noexcept
{
    for (int i = 0; i < ink_limit_ink_count; ++i) {
        for (int s = 0; s < ink_limit_corner_positions; ++s) {
            const std::uint32_t mask = corner_masks[i][s];
            double below = 0.0;
            for (int t = 0; t < s; ++t) {
                const std::uint32_t inner = corner_masks[i][t];
                if ((inner & mask) == inner) {
                    below += coef_[i][t];
                }
            }
            coef_[i][s] = corner[i][s] - below;
        }
    }
}

void CInkLimit::Apply(const float in[ink_limit_ink_count], float out[ink_limit_ink_count]) const noexcept
{
    float x[ink_limit_ink_count];
    for (int k = 0; k < ink_limit_ink_count; ++k) {
        x[k] = in[k] * percent_single;
    }
    // The product of the inks of every corner, by mask, each formed in single precision.
    float product[16];
    product[0x1] = x[0];
    product[0x2] = x[1];
    product[0x4] = x[2];
    product[0x8] = x[3];
    product[0x3] = x[0] * x[1];
    product[0x5] = x[0] * x[2];
    product[0x9] = x[0] * x[3];
    product[0x6] = x[1] * x[2];
    product[0xA] = x[1] * x[3];
    product[0xC] = x[2] * x[3];
    product[0x7] = product[0x3] * x[2];
    product[0xB] = product[0x3] * x[3];
    product[0xD] = product[0x5] * x[3];
    product[0xE] = product[0x6] * x[3];
    product[0xF] = product[0x7] * x[3];
    for (int i = 0; i < ink_limit_ink_count; ++i) {
        double sum = 0.0;
        for (int s = 0; s < ink_limit_corner_positions; ++s) {
            sum += coef_[i][s] * product[corner_masks[i][s]];
        }
        const auto fraction = static_cast<float>(sum);
        float value = fraction * 100.0F;
        // Parameters that are not finite make the sum NaN or infinite; such an ink counts as none
        // rather than reaching the byte and word conversions of the callers.
        if (!std::isfinite(value)) {
            value = 0.0F;
        }
        out[i] = value > 100.0F ? 100.0F : (value < 0.0F ? 0.0F : value);
    }
}

void CInkTotalLimit::Apply(const float in[4], float out[4]) const noexcept
{
    // An ink below 0 (or NaN) counts as none, and one beyond a quarter of the float range as that
    // quarter: a negative ink would raise the others past the total, and an infinite one would make
    // the sum or the scaled ink NaN.
    constexpr float ink_max = std::numeric_limits<float>::max() / 4.0F;
    float ink[4];
    for (int k = 0; k < 4; ++k) {
        ink[k] = in[k] > 0.0F ? std::min(in[k], ink_max) : 0.0F;
    }
    float f = total_ / (((ink[0] + ink[1]) + ink[2]) + ink[3]);
    // Written so that 0 / 0 (no ink, or a total of 0 with no ink) and a NaN total keep the inks too;
    // a negative total leaves no ink.
    if (!(f < 1.0F)) {
        f = 1.0F;
    } else if (!(f > 0.0F)) {
        f = 0.0F;
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = ink[k] * f;
    }
}

// Colour-difference formulas: CIE 1976, CIE 1994 (CIE 116-1995), dE96, CIEDE2000 (CIE 142-2001) and
// CMC l:c (ISO 105-J03), and the report that gathers them for one pair.
#include "color/colorimetry/delta_e.h"

#include <algorithm>
#include <cmath>

#include "color/colorimetry/cie_internal.h"
#include "color/colorimetry/degree_trig.h"

using cie_detail::square;

namespace {

// The quantities the 1976-based formulas share.
struct Lab_terms {
    float dl;  // L2 - L1
    float da;
    float db;
    float de76;
    float c1;  // chroma of the reference
    float c2;
    float dh;  // signed hue difference
};

Lab_terms lab_terms(const Float3& first, const Float3& second) noexcept
{
    Lab_terms t{};
    t.dl = second.x - first.x;
    t.da = second.y - first.y;
    t.db = second.z - first.z;
    t.de76 = std::sqrt(t.dl * t.dl + t.da * t.da + t.db * t.db);
    t.c1 = cie_chroma(first.y, first.z);
    t.c2 = cie_chroma(second.y, second.z);
    // dH^2 = dE^2 - dL^2 - dC^2 with the lightness difference taken again in double. Rounding can make
    // it slightly negative for a pure chroma difference; that is no hue difference at all.
    const double dl = static_cast<double>(second.x) - static_cast<double>(first.x);
    const double dc = static_cast<double>(t.c2 - t.c1);
    const double dh2 = square(static_cast<double>(t.de76)) - dl * dl - dc * dc;
    const float dh = dh2 < 0.0 ? 0.0F : static_cast<float>(std::sqrt(dh2));
    t.dh = first.z * second.y - second.z * first.y > 0.0F ? -dh : dh;
    return t;
}

}  // namespace

float cie_delta_e76(const Float3& first, const Float3& second) noexcept
{
    return lab_terms(first, second).de76;
}

float cie_delta_e94(const Float3& first, const Float3& second) noexcept
{
    const Lab_terms t = lab_terms(first, second);
    const float sc = 1.0F + 0.045F * t.c1;
    const float sh = 1.0F + 0.015F * t.c1;
    return std::sqrt(t.dl * t.dl + square((t.c1 - t.c2) / sc) + square(t.dh / sh));
}

float cie_delta_e96(const Float3& first, const Float3& second) noexcept
{
    const Lab_terms t = lab_terms(first, second);
    const double dc = static_cast<double>((t.c1 - t.c2) / 2.0F);
    const double dh = static_cast<double>(t.dh) / 1.8;
    return static_cast<float>(std::sqrt(static_cast<double>(t.dl * t.dl) + dc * dc + dh * dh));
}

float cie_delta_e2000_weighted(const Float3& first, const Float3& second, float kl, float kc, float kh) noexcept
{
    // Angles in radians as the single-precision values of pi, 30, 6 and 63 degrees. 2 pi is the double
    // value: the single-precision one is 1.7e-7 larger, and adding it to a hue below the a* axis would
    // put two exactly opposite hues (atan2 gives their angles in double) more than the single-precision
    // pi apart, sending the pair down the wrong branch of the mean hue (the test pairs 10 and 14 of
    // Sharma, Wu and Dalal come out 0.04 and 0.06 off). Against the single-precision pi as the
    // threshold, which is slightly larger than pi, such a pair stays robustly on the branch the
    // standard gives a hue difference of exactly 180 degrees.
    constexpr double pi = 3.1415927410125732;
    constexpr double two_pi = 6.283185307179586;
    constexpr double deg30 = 0.5235987901687622;
    constexpr double deg6 = 0.10471975803375244;
    constexpr double deg63 = 1.0995574593544006;
    constexpr double pow25_7 = 6103515625.0;  // 25^7

    const double wl = static_cast<double>(kl < 0.001F ? 0.001F : kl);
    const double wc = static_cast<double>(kc < 0.001F ? 0.001F : kc);
    const double wh = static_cast<double>(kh < 0.001F ? 0.001F : kh);

    const double l1 = static_cast<double>(first.x);
    const double l2 = static_cast<double>(second.x);
    const double b1 = static_cast<double>(first.z);
    const double b2 = static_cast<double>(second.z);

    // The a* axis is stretched for nearly neutral colours by G, from the mean single-precision chroma.
    const double c_mean =
        (static_cast<double>(cie_chroma(first.y, first.z)) + static_cast<double>(cie_chroma(second.y, second.z))) / 2.0;
    const double c_mean7 = std::pow(c_mean, 7.0);
    const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + pow25_7)));
    const double a1 = (1.0 + g) * static_cast<double>(first.y);
    const double a2 = (1.0 + g) * static_cast<double>(second.y);
    const double c1 = std::sqrt(a1 * a1 + b1 * b1);
    const double c2 = std::sqrt(a2 * a2 + b2 * b2);
    const auto hue = [](double b, double a) noexcept {
        if (a == 0.0 && b == 0.0) {
            return 0.0;
        }
        const double h = std::atan2(b, a);
        return h < 0.0 ? h + two_pi : h;
    };
    const double h1 = hue(b1, a1);
    const double h2 = hue(b2, a2);

    const double dl = l2 - l1;
    const double dc = c2 - c1;
    const double c_product = c1 * c2;
    double dh_angle = 0.0;
    if (c_product != 0.0) {
        dh_angle = h2 - h1;
        if (std::fabs(dh_angle) > pi) {
            dh_angle += dh_angle > 0.0 ? -two_pi : two_pi;
        }
    }
    const double dh = 2.0 * std::sqrt(c_product) * std::sin(dh_angle / 2.0);

    const double l_mean = (l1 + l2) / 2.0;
    const double c_mean_prime = (c1 + c2) / 2.0;
    double h_mean = h1 + h2;  // a neutral colour has no hue, so the other colour's stands alone
    if (c_product != 0.0) {
        if (std::fabs(h1 - h2) <= pi) {
            h_mean = (h1 + h2) / 2.0;
        } else if (h1 + h2 < two_pi) {
            h_mean = (h1 + h2 + two_pi) / 2.0;
        } else {
            h_mean = (h1 + h2 - two_pi) / 2.0;
        }
    }

    const double t = 1.0 - 0.17 * std::cos(h_mean - deg30) + 0.24 * std::cos(2.0 * h_mean) +
                     0.32 * std::cos(3.0 * h_mean + deg6) - 0.20 * std::cos(4.0 * h_mean - deg63);
    const double d_theta = deg30 * std::exp(-square((h_mean * cie_degrees_per_radian - 275.0) / 25.0));
    const double c_mean_prime7 = std::pow(c_mean_prime, 7.0);
    const double rc = 2.0 * std::sqrt(c_mean_prime7 / (c_mean_prime7 + pow25_7));
    const double rt = -std::sin(2.0 * d_theta) * rc;

    const double l50 = square(l_mean - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * c_mean_prime;
    const double sh = 1.0 + 0.015 * c_mean_prime * t;

    const double lt = dl / (wl * sl);
    const double ct = dc / (wc * sc);
    const double ht = dh / (wh * sh);
    return static_cast<float>(std::sqrt(lt * lt + ct * ct + ht * ht + rt * ct * ht));
}

float cie_delta_e2000_plain(const Float3& first, const Float3& second) noexcept
{
    return cie_delta_e2000_weighted(first, second, 1.0F, 1.0F, 1.0F);
}

float cie_delta_e2000_211(const Float3& first, const Float3& second) noexcept
{
    return cie_delta_e2000_weighted(first, second, 2.0F, 1.0F, 1.0F);
}

float cie_delta_e2000_hue_first(const Float3& first, const Float3& second) noexcept
{
    return cie_delta_e2000_weighted(first, second, 2.0F, 4.0F, 1.0F);
}

float cie_detail::cmc_hue_weight(float hue) noexcept
{
    if (hue < 0.0F) {
        hue += 360.0F;
    }
    return hue >= 164.0F && hue <= 345.0F ? 0.56F + std::fabs(0.2F * mat_cos_deg(hue + 168.0F))
                                          : 0.36F + std::fabs(0.4F * mat_cos_deg(hue + 35.0F));
}

float cie_delta_e_cmc(const Float3& first, const Float3& second, float l, float c) noexcept
{
    const float c1 = cie_chroma(first.y, first.z);
    const float c2 = cie_chroma(second.y, second.z);
    const float dl = first.x - second.x;
    const float dc = c1 - c2;
    const float dh = std::sqrt(std::max(0.0F, square(first.y - second.y) + square(first.z - second.z) - dc * dc));

    const float sl = first.x < 16.0F ? 0.511F : 0.040975F * first.x / (1.0F + 0.01765F * first.x);
    const float sc = 0.0638F * c1 / (1.0F + 0.0131F * c1) + 0.638F;
    const float t = cie_detail::cmc_hue_weight(mat_atan2_deg(first.z, first.y));
    const float c1_4 = square(c1 * c1);
    const float f = std::sqrt(c1_4 / (c1_4 + 1900.0F));
    const float sh = sc * (f * t + 1.0F - f);
    return std::sqrt(square(dl / (l * sl)) + square(dc / (c * sc)) + square(dh / sh));
}

float cie_delta_e_cmc_11(const Float3& first, const Float3& second) noexcept
{
    return cie_delta_e_cmc(first, second, 1.0F, 1.0F);
}

float cie_delta_e_cmc_21(const Float3& first, const Float3& second) noexcept
{
    return cie_delta_e_cmc(first, second, 2.0F, 1.0F);
}

float cie_delta_h_signed(const Float3& first, const Float3& second) noexcept
{
    return lab_terms(first, second).dh;
}

float cie_delta_ab(const Float3& first, const Float3& second) noexcept
{
    const float da = second.y - first.y;
    const float db = second.z - first.z;
    return std::sqrt(da * da + db * db);
}

void cie_delta_e_report(const Float3& first, const Float3& second, Delta_e_report* report) noexcept
{
    const Lab_terms t = lab_terms(first, second);
    auto& v = report->values;
    v[cie_report_dl] = t.dl;
    v[cie_report_da] = t.da;
    v[cie_report_db] = t.db;
    v[cie_report_de76] = t.de76;
    v[cie_report_dc] = t.c2 - t.c1;
    v[cie_report_dh] = t.dh;
    v[cie_report_de94] = cie_delta_e94(first, second);
    v[cie_report_de96] = cie_delta_e96(first, second);
    v[cie_report_de2000] = cie_delta_e2000_plain(first, second);
    v[cie_report_cmc_11] = cie_delta_e_cmc_11(first, second);
    v[cie_report_cmc_21] = cie_delta_e_cmc_21(first, second);
    v[cie_report_de2000_211] = cie_delta_e2000_211(first, second);
    v[cie_report_dab] = cie_delta_ab(first, second);
}

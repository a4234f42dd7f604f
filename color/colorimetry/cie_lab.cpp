// CIE XYZ, CIELAB, CIELUV and chromaticity conversions (CIE 15:2004, clauses 8.2.1 and 8.2.2).
#include "color/colorimetry/cie_convert.h"

#include "color/colorimetry/cie_internal.h"

using cie_detail::cube_root;

namespace {

// The exact fractions of the CIE formulas, each rounded to single precision once.
constexpr float lab_epsilon = 216.0F / 24389.0F;       // 0.008856452
constexpr float lab_kappa = 24389.0F / 27.0F;          // 903.2963
// 116 x lab_slope equals lab_kappa and 116 x lab_offset equals 16, so the linear branch of lab_f
// and the direct L* formula built on lab_kappa describe the same line.
constexpr float lab_slope = 841.0F / 108.0F;           // 7.787037
constexpr float lab_offset = 16.0F / 116.0F;           // 0.13793103
constexpr float lab_delta = 6.0F / 29.0F;              // 0.20689656, the cube root of lab_epsilon
constexpr float lab_inverse_slope = 108.0F / 841.0F;   // 0.12841855
constexpr float lab_inverse_kappa = 27.0F / 24389.0F;  // 0.0011070565

// The two branches meet at the threshold: 7.787037 x 0.008856452 + 0.13793103 = 0.2068966, which
// is lab_delta. The linear part also covers zero and negative ratios, where 0 gives 0.13793103.
float lab_f(float t) noexcept
{
    return t > lab_epsilon ? cube_root(t) : lab_slope * t + lab_offset;
}

// Undoes lab_f by comparing with lab_delta, the image of lab_epsilon, so a value returns through
// the branch it came from, rounding at the threshold aside. Inputs below lab_offset give negative
// results; nothing is clamped.
float lab_f_inverse(float t) noexcept
{
    return t > lab_delta ? t * t * t : (t - lab_offset) * lab_inverse_slope;
}

// A triple conversion over three floats; the output may be the input, since the result is made in
// full first.
void convert_triple(Float3* (*convert)(const Float3&, Float3*) noexcept, std::span<const float, 3> in,
                    std::span<float, 3> out) noexcept
{
    Float3 result;
    // Holding the result in a local keeps the input intact until the conversion is over, even when
    // both spans view the same floats.
    convert(Float3{in[0], in[1], in[2]}, &result);
    out[0] = result.x;
    out[1] = result.y;
    out[2] = result.z;
}

}  // namespace

Float3* cie_xyz_to_lab(const Float3& xyz, Float3* out, const Float3& white) noexcept
{
    // The white's components are divisors, so each must be nonzero.
    const float xr = xyz.x / white.x;
    const float yr = xyz.y / white.y;
    const float zr = xyz.z / white.z;
    const float fx = lab_f(xr);
    const float fy = lab_f(yr);
    const float fz = lab_f(zr);
    // L* tests the same ratio against the same threshold as lab_f did for fy, so both use the same
    // branch. For example, Y = 0.5 under Yn = 100 gives yr = 0.005 and L* = 903.2963 x 0.005 =
    // 4.516, while yr = 1 gives 116 - 16 = 100.
    const float l = yr > lab_epsilon ? 116.0F * fy - 16.0F : lab_kappa * yr;
    *out = Float3{l, 500.0F * (fx - fy), 200.0F * (fy - fz)};
    return out;
}

Float3* cie_xyz_to_lab_d50(const Float3& xyz, Float3* out) noexcept
{
    return cie_xyz_to_lab(xyz, out, cie_white_d50);
}

Float3* cie_xyz_to_lab_d65(const Float3& xyz, Float3* out) noexcept
{
    return cie_xyz_to_lab(xyz, out, cie_white_d65);
}

Float3* cie_lab_to_xyz(const Float3& lab, Float3* out, const Float3& white) noexcept
{
    // Solves the L*, a*, b* equations for the three f values. With L* = 50 and a* = b* = 0, all
    // three are 66 / 116 = 0.568966, whose cube 0.184187 scales each white component: under D50, Y
    // is 18.42 and X is 17.76.
    const float fy = (lab.x + 16.0F) / 116.0F;
    const float fx = fy + lab.y / 500.0F;
    const float fz = fy - lab.z / 200.0F;
    // Y follows L* directly rather than fy, so that the branch point is exactly L* = 8.
    const float y = lab.x <= 8.0F ? white.y * (lab.x * lab_inverse_kappa) : white.y * (fy * fy * fy);
    *out = Float3{white.x * lab_f_inverse(fx), y, white.z * lab_f_inverse(fz)};
    return out;
}

Float3* cie_lab_to_xyz_d50(const Float3& lab, Float3* out) noexcept
{
    return cie_lab_to_xyz(lab, out, cie_white_d50);
}

Float3* cie_lab_to_xyz_d65(const Float3& lab, Float3* out) noexcept
{
    return cie_lab_to_xyz(lab, out, cie_white_d65);
}

void cie_xyz_to_lab_d50(std::span<const float, 3> xyz, std::span<float, 3> lab) noexcept
{
    // The name is overloaded; the function-pointer parameter selects the Float3 form, so this span
    // form does not call itself.
    convert_triple(cie_xyz_to_lab_d50, xyz, lab);
}

void cie_lab_to_xyz_d50(std::span<const float, 3> lab, std::span<float, 3> xyz) noexcept
{
    convert_triple(cie_lab_to_xyz_d50, lab, xyz);
}

Float3* cie_lab_to_xyz_d50_2deg(const Float3& lab, Float3* out) noexcept
{
    // Each constant is rounded to float before it is widened. Plain double literals would hold
    // slightly different values and could change the result's last bits.
    constexpr double threshold = static_cast<double>(0.206893F);
    constexpr double offset = static_cast<double>(16.0F / 116.0F);
    constexpr double slope_xz = static_cast<double>(7.787F);
    constexpr double slope_y = static_cast<double>(7.7873F);
    constexpr double white_x = static_cast<double>(cie_white_d50_2deg.x);
    constexpr double white_z = static_cast<double>(cie_white_d50_2deg.z);

    const double l = static_cast<double>(lab.x);
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + static_cast<double>(lab.y) / 500.0;
    const double fz = fy - static_cast<double>(lab.z) / 200.0;
    // The cubes are formed in single precision.
    const auto cube = [](double t) noexcept {
        const float f = static_cast<float>(t);
        return static_cast<double>(f * f * f);
    };
    const double x = fx > threshold ? white_x * cube(fx) : white_x * (fx - offset) / slope_xz;
    // The linear branch needs no offset, because fy - 16/116 is just L* / 116. For L* = 5, fy is
    // 0.181, below the threshold, and Y = 100 x 5 / 116 / 7.7873 = 0.5535.
    const double y = fy > threshold ? 100.0 * cube(fy) : 100.0 * l / 116.0 / slope_y;
    const double z = fz > threshold ? white_z * cube(fz) : white_z * (fz - offset) / slope_xz;
    *out = Float3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return out;
}

Float3* cie_xyz_to_luv(const Float3& xyz, Float3* out) noexcept
{
    // This white lies close to cie_white_d65: that triple gives 4X/d = 0.19784 and 9Y/d = 0.46834,
    // so its u* and v* come out near 0.
    constexpr float un = 0.19782381F;
    constexpr float vn = 0.4683329F;
    const float xr = xyz.x / 100.0F;
    const float yr = xyz.y / 100.0F;
    const float zr = xyz.z / 100.0F;
    // The ratio is widened so that it is compared with the double 0.008856, not with that number
    // rounded to float.
    const float l = static_cast<double>(yr) <= 0.008856 ? 903.3F * yr : 116.0F * cube_root(yr) - 16.0F;
    const float d = 3.0F * zr + 15.0F * yr + xr;
    // Guards the divisions by d below; L* is still reported as computed.
    if (d <= 0.0F) {
        *out = Float3{l, 0.0F, 0.0F};
        return out;
    }
    *out = Float3{l, 13.0F * l * (4.0F * xr / d - un), 13.0F * l * (9.0F * yr / d - vn)};
    return out;
}

Float3* cie_xyz_to_xyy(const Float3& xyz, Float3* out) noexcept
{
    const float xr = xyz.x / 100.0F;
    const float yr = xyz.y / 100.0F;
    const float zr = xyz.z / 100.0F;
    const float sum = xr + yr + zr;
    // These values stand unless the sum is positive, which also keeps the division away from zero.
    // The D50 white sums to 2.7891 after scaling, so x = 0.9642 / 2.7891 = 0.3457 and is returned
    // as 345.7.
    float x = 0.333333F;
    float y = 0.333333F;
    if (sum > 0.0F) {
        x = xr / sum;
        y = yr / sum;
    }
    *out = Float3{100.0F * yr, 1000.0F * x, 1000.0F * y};
    return out;
}

float cie_distance_squared(const Float3& p, const Float3& q) noexcept
{
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    const float dz = p.z - q.z;
    // The parentheses fix the order of the float additions; regrouping them can change the last
    // bit of the result.
    return dz * dz + (dx * dx + dy * dy);
}

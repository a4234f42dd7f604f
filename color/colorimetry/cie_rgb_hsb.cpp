// RGB to hue-saturation-brightness and back (the hexcone model), in the library's 1536-unit hue scale
// and in degrees and percent.
#include "color/colorimetry/cie_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "color/colorimetry/cie_internal.h"

using cie_detail::round_half_away;
using cie_detail::trunc_to_int;

namespace {

constexpr float hue_units = 1536.0F;  // six sextants of 256
constexpr float hue_units_per_sextant = 256.0F;

// A difference of two channels as a float; taken in 64 bits, since channels far outside 0..255 would
// overflow a 32-bit subtraction.
float channel_difference(std::int32_t a, std::int32_t b) noexcept
{
    return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

}  // namespace

void cie_rgb_to_hsb(const Rgb_int& rgb, Float3* out) noexcept
{
    const std::int32_t max = std::max({rgb.r, rgb.g, rgb.b});
    const std::int32_t min = std::min({rgb.r, rgb.g, rgb.b});
    const float brightness = static_cast<float>(max);
    if (max == min) {
        *out = Float3{hue_units, 0.0F, brightness};
        return;
    }
    const float range = channel_difference(max, min);
    // Only channels below 0 give a largest channel of 0 here; they get no saturation rather than a
    // division by zero.
    const float saturation = max != 0 ? range / static_cast<float>(max) : 0.0F;
    float h = 0.0F;
    if (max == rgb.r) {
        h = channel_difference(rgb.g, rgb.b) / range;
    } else if (max == rgb.g) {
        h = channel_difference(rgb.b, rgb.r) / range + 2.0F;
    } else {
        h = channel_difference(rgb.r, rgb.g) / range + 4.0F;
    }
    if (h < 0.0F) {
        h += 6.0F;
    }
    *out = Float3{hue_units_per_sextant * h, saturation, brightness};
}

void cie_rgb_to_hsb_degrees(const Rgb_int& rgb, Hsb_int* out) noexcept
{
    Float3 hsb;
    cie_rgb_to_hsb(rgb, &hsb);
    // 1535, not 1536: a grey's hue of 1536 comes out as 360 degrees.
    *out = Hsb_int{trunc_to_int(hsb.x * 360.0F / 1535.0F + 0.5F), trunc_to_int(100.0F * hsb.y + 0.5F),
                   trunc_to_int(hsb.z / 2.55F + 0.5F)};
}

void cie_hsb_to_rgb(const Float3& hsb, Rgb_int* out) noexcept
{
    const float v = hsb.z;
    const float s = hsb.y;
    if (s == 0.0F) {
        const std::int32_t grey = round_half_away(v);
        *out = Rgb_int{grey, grey, grey};
        return;
    }
    // fmod is exact, so this equals adding or subtracting 1536 as often as needed, and it ends for any
    // hue (a loop would never leave a hue so large that subtracting 1536 no longer changes it).
    float h = hsb.x;
    if (!(h >= 0.0F && h < hue_units)) {
        h = std::fmod(h, hue_units);
        if (h < 0.0F) {
            h += hue_units;
        }
        // A tiny negative hue rounds up to 1536 when 1536 is added.
        if (h >= hue_units) {
            h -= hue_units;
        }
    }
    const float f = h / hue_units_per_sextant;
    // A NaN or infinite hue survives the reduction; the sextant is kept within 0..5 all the same.
    const std::int32_t sextant = std::clamp(trunc_to_int(f), 0, 5);
    const float frac = f - static_cast<float>(sextant);
    const float p = v - v * s;
    const float q = v - v * s * frac;
    const float t = v - v * s * (1.0F - frac);
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    switch (sextant) {
    case 0:
        r = v;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    default:
        r = v;
        g = p;
        b = q;
        break;
    }
    *out = Rgb_int{round_half_away(r), round_half_away(g), round_half_away(b)};
}

void cie_hsb_degrees_to_rgb(const Float3& hsb_degrees, Rgb_int* out) noexcept
{
    float hue = hsb_degrees.x / 360.0F * hue_units;
    if (hue > 1535.0F) {
        hue = 1535.0F;
    }
    cie_hsb_to_rgb(Float3{hue, hsb_degrees.y / 100.0F, hsb_degrees.z * 2.55F}, out);
}

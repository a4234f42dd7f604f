/*
 * Converts between gray, RGB, CMYK and Lab with fixed formulas, the default Lab-to-display
 * conversion or a borrowed preview table. Actions whose 8-bit form goes through
 * pipeline_convert8_via16 have their arithmetic in convert16 alone. The inversions, copies and Lab
 * actions have a byte version of their own, so a change to one depth must be made in the other
 * too. The Lab actions decode to floats, get display RGB in 0..255, then round with word_of or
 * byte_of.
 */
#include "color/pipeline/device_actions.h"

#include <algorithm>
#include <array>
#include <span>

#include "color/convdata/default_conversions.h"
#include "color/pipeline/pipeline_depth_internal.h"

namespace {

// The default Lab-to-display RGB (floats 0..255) of a decoded Lab triple.
std::array<float, 3> display_rgb(float l, float a, float b) noexcept
{
    std::array<float, 3> rgb{};
    static_cast<void>(cc_default_lab_to_display_rgb(std::array<float, 3>{l, a, b}, rgb));
    return rgb;
}

std::array<float, 3> display_rgb16(const std::uint16_t* lab) noexcept
{
    return display_rgb(static_cast<float>(lab[0] / 655.35), static_cast<float>(lab[1] / 257.0 - 128.0),
                       static_cast<float>(lab[2] / 257.0 - 128.0));
}

// Decodes bytes directly instead of widening them first: L 255 gives 100, and a or b 128 gives 0,
// the same neutral point as 32896 in 16 bits.
std::array<float, 3> display_rgb8(const std::uint8_t* lab) noexcept
{
    return display_rgb(static_cast<float>(lab[0] / 2.55), static_cast<float>(lab[1]) - 128.0F,
                       static_cast<float>(lab[2]) - 128.0F);
}

std::uint16_t word_of(float v) noexcept
{
    // 257 maps 255 to 65535, and the added half turns truncation into rounding: 127.5 gives 32768.
    // At 255 the sum is 65535.5, which still truncates to 65535.
    return pixel_trunc16(static_cast<double>(v) * 257.0 + 0.5);
}

std::uint8_t byte_of(float v) noexcept
{
    const double r = static_cast<double>(v) + 0.5;
    // The limits come before the cast because converting an out-of-range double to a byte is
    // undefined. The r > 0.0 test also sends NaN to 0.
    return r > 0.0 ? static_cast<std::uint8_t>(std::min(r, 255.0)) : std::uint8_t{0};
}

}  // namespace

Bw_to_rgb_cc::~Bw_to_rgb_cc() = default;

void Bw_to_rgb_cc::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const std::uint16_t gray = in[0];
    if (table_ != nullptr) {
        const std::array<std::uint16_t, 4> cmyk{0, 0, 0, gray};
        preview_lookup(*table_, cmyk.data(), out);
        return;
    }
    // Gray is an amount of black, so it is inverted for RGB: 13107 (20 % black) gives 52428 in the
    // three channels.
    const auto white = static_cast<std::uint16_t>(65535U - gray);
    out[0] = out[1] = out[2] = white;
}

void Bw_to_rgb_cc::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 1, out, 3);
}

Cmyk_to_rgb_cc::~Cmyk_to_rgb_cc() = default;

void Cmyk_to_rgb_cc::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const std::array<std::uint16_t, 4> cmyk{in[0], in[1], in[2], in[3]};
    if (table_ != nullptr) {
        preview_lookup(*table_, cmyk.data(), out);
        return;
    }
    cc_naive_cmyk16_to_rgb16(cmyk, std::span<std::uint16_t, 3>(out, 3));
}

void Cmyk_to_rgb_cc::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 4, out, 3);
}

Simple_bw_to_cmyk::~Simple_bw_to_cmyk() = default;

void Simple_bw_to_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // Read before out is written: when out is in, clearing out[0] would otherwise lose the gray
    // value.
    const std::uint16_t gray = in[0];
    out[0] = out[1] = out[2] = 0;
    out[3] = gray;
}

void Simple_bw_to_cmyk::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    const std::uint8_t gray = in[0];
    out[0] = out[1] = out[2] = 0;
    out[3] = gray;
}

V1_rgb_to_cmyk::~V1_rgb_to_cmyk() = default;

void V1_rgb_to_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint16_t>(65535U - in[c]);
    }
    out[3] = 0;
}

void V1_rgb_to_cmyk::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    for (std::size_t c = 0; c < 3; ++c) {
        // Matches the 16-bit path exactly, since 65535 - 257v equals 257 x (255 - v): a byte of 51
        // gives 204 either way.
        out[c] = static_cast<std::uint8_t>(255U - in[c]);
    }
    out[3] = 0;
}

V1_lab_to_cmyk::~V1_lab_to_cmyk() = default;

void V1_lab_to_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const std::array<float, 3> rgb = display_rgb16(in);
    for (std::size_t c = 0; c < 3; ++c) {
        // word_of stays within 0..65535, so the subtraction cannot wrap. A display value of 127.5
        // becomes 32768 and then C = 32767.
        out[c] = static_cast<std::uint16_t>(65535U - word_of(rgb[c]));
    }
    out[3] = 0;
}

void V1_lab_to_cmyk::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    const std::array<float, 3> rgb = display_rgb8(in);
    for (std::size_t c = 0; c < 3; ++c) {
        // Rounds the display value straight to a byte before inverting: 127.5 becomes 128 and then
        // C = 127.
        out[c] = static_cast<std::uint8_t>(255U - byte_of(rgb[c]));
    }
    out[3] = 0;
}

V1_lab_to_rgb::~V1_lab_to_rgb() = default;

void V1_lab_to_rgb::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const std::array<float, 3> rgb = display_rgb16(in);
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = word_of(rgb[c]);
    }
}

void V1_lab_to_rgb::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    const std::array<float, 3> rgb = display_rgb8(in);
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = byte_of(rgb[c]);
    }
}

Cmyk_dummy_cc::~Cmyk_dummy_cc() = default;

void Cmyk_dummy_cc::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    std::copy_n(in, 4, out);
}

void Cmyk_dummy_cc::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    std::copy_n(in, 4, out);
}

std::uint16_t rgb16_to_k(std::uint16_t r, std::uint16_t g, std::uint16_t b) noexcept
{
    // The three weights add up to 1044/1024, slightly over 1, so bright pixels overshoot: white
    // gives 66815 before the limit. Without std::min the subtraction below would wrap and white
    // would come out as 64256, nearly black. Equal channels from 64280 up therefore all give K =
    // 0. The 32-bit sum has ample room, as its largest product is about 68 million.
    const std::uint32_t s = std::min((((std::uint32_t{r} + g + b) * 348U) + 512U) >> 10, 65535U);
    return static_cast<std::uint16_t>(65535U - s);
}

Rgb_to_k::~Rgb_to_k() = default;

void Rgb_to_k::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    out[0] = rgb16_to_k(in[0], in[1], in[2]);
}

void Rgb_to_k::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 3, out, 1);
}

Ymck_to_k::~Ymck_to_k() = default;

void Ymck_to_k::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    out[0] = cc_cmyk16_to_gray(std::array<std::uint16_t, 4>{in[0], in[1], in[2], in[3]});
}

void Ymck_to_k::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 4, out, 1);
}

std::uint8_t ymck8_to_k8(const std::uint8_t ymck[4]) noexcept
{
    // Y lands in the lowest byte and K in the highest, so bytes 1, 2, 3, 4 pack to 0x04030201.
    // Shifting keeps this independent of the host's byte order.
    const std::uint32_t packed = std::uint32_t{ymck[0]} | (std::uint32_t{ymck[1]} << 8) |
                                 (std::uint32_t{ymck[2]} << 16) | (std::uint32_t{ymck[3]} << 24);
    return cc_cmyk8_to_gray_k(packed);
}

float ymck_percent_to_k_percent(const float ymck[4]) noexcept
{
    auto word = [](float p) -> std::uint16_t {
        // Adding 50 before dividing by 100 rounds to the nearest word: 50 % gives 32768 and 100 %
        // gives 65535.
        const double v = (static_cast<double>(p) * 65535.0 + 50.0) / 100.0;
        return pixel_trunc16(v);
    };
    // Swaps Y and C into C, M, Y, K order, because the gray formula weights them differently (C
    // 420, Y 184). For example, 100 % cyan alone gives 26880, returned as about 41.02 %.
    const std::array<std::uint16_t, 4> cmyk{word(ymck[2]), word(ymck[1]), word(ymck[0]), word(ymck[3])};
    return static_cast<float>(cc_cmyk16_to_gray(cmyk) / 655.35);
}

// The default conversions and the process-wide objects behind them.
#include "color/convdata/default_conversions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "color/convdata/builtin_color_models.h"
#include "color/colorimetry/cie_convert.h"

namespace {

// A float result + 0.5 truncated and held to 0..high (not a number gives 0).
std::int32_t held_rounded(float v, float high) noexcept
{
    // Capping at high before the cast matters, as casting a float beyond the integer range is
    // undefined. For high 255, 300 gives 255 and -0.7 gives 0; a NaN fails the first comparison
    // and also gives 0.
    const float r = v + 0.5F;
    return r >= 0.0F ? static_cast<std::int32_t>(r <= high ? r : high) : 0;
}

std::uint16_t word_of_int(std::int32_t v) noexcept
{
    // The factor 257 spreads a byte evenly over 16 bits: 255 becomes 65535 and 128 becomes 32896.
    return static_cast<std::uint16_t>(std::clamp(v, 0, 255) * 257);
}

std::uint16_t word_of_float(float v) noexcept
{
    // The input is on the 0..255 scale, but fractions survive: 0.5 x 257 = 128.5 is rounded to
    // 129.
    return static_cast<std::uint16_t>(held_rounded(v * 257.0F, 65535.0F));
}

// C, M, Y, K words of the default conversion of three words.
std::array<std::uint16_t, 4> rgb_words_to_cmyk(const std::array<std::uint16_t, 3>& rgb) noexcept
{
    std::array<std::uint16_t, 4> cmyk{};
    Kelm_dat_converter& converter = cc_default_converter();
    // The source is chosen anew on each call: the loaded converter, else the built-in model, else
    // the plain complement with no black. By the complement, pure red (65535, 0, 0) gives C 0, M
    // 65535, Y 65535, K 0.
    if (converter.is_loaded()) {
        converter.convert16(rgb.data(), cmyk.data());
    } else if (!cc_builtin_rgb_to_cmyk16(rgb, cmyk)) {
        cmyk = {static_cast<std::uint16_t>(65535 - rgb[0]), static_cast<std::uint16_t>(65535 - rgb[1]),
                static_cast<std::uint16_t>(65535 - rgb[2]), 0};
    }
    return cmyk;
}

// Lab (D65) through the preview model into clipped linear RGB 0..1.
int lab_to_linear(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept
{
    Float3 xyz;
    cie_lab_to_xyz_d65(Float3{lab[0], lab[1], lab[2]}, &xyz);
    return cc_preview_model().xyz_to_rgb(std::array<float, 3>{xyz.x, xyz.y, xyz.z}, rgb);
}

void square_roots(std::span<float, 3> rgb) noexcept
{
    // The values must not be negative, or the root is NaN; the callers pass the clipped result of
    // the preview model.
    for (float& v : rgb) {
        v = std::sqrt(v);
    }
}

// The nearest integer, halves away from zero, held to the 32-bit range (not a number gives 0).
std::int32_t nearest_int32(double v) noexcept
{
    const double r = v >= 0.0 ? v + 0.5 : v - 0.5;
    // Written as a negated comparison so that NaN enters this branch too and never reaches the
    // cast.
    if (!(r > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
        return std::isnan(r) ? 0 : std::numeric_limits<std::int32_t>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace

int Display_lut::build(const float* xyz_to_rgb)
{
    if (table == nullptr) {
        // A later build reuses the table. If storage runs out, 0 is returned before the matrix is
        // changed.
        table.reset(new (std::nothrow) std::uint8_t[display_lut_entries]);
        if (table == nullptr) {
            return 0;
        }
    }
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Column k is multiplied by component k of the white and by the common scale, then
            // rounded, which leaves an integer matrix.
            matrix[3 * r + k] = nearest_int32(static_cast<double>(xyz_to_rgb[3 * r + k]) *
                                              static_cast<double>(display_lut_white[k]) * display_lut_scale);
        }
    }
    for (std::size_t i = 0; i < display_lut_entries; ++i) {
        // The index is a linear value on a 0..65535 scale and the entry its square root as a byte.
        // Index 16384, about a quarter, gives 0.5 x 255 = 127.5 and is stored as 128.
        const float v = std::sqrt(static_cast<float>(i) / 65535.0F) * 255.0F;
        table[i] = static_cast<std::uint8_t>(v + 0.5F);
    }
    return 1;
}

Kelm_dat_converter& cc_default_converter() noexcept
{
    // Constructed on the first call and shared by the whole process, so loading or resetting it
    // changes the results of later default conversions.
    static Kelm_dat_converter converter;
    return converter;
}

Device_model& cc_preview_model() noexcept
{
    static Device_model model;
    return model;
}

Display_lut& cc_display_lut() noexcept
{
    static Display_lut lut;
    return lut;
}

Device_model& cc_default_preview_model()
{
    Device_model& model = cc_preview_model();
    if (!model.is_loaded()) {
        // The load result is dropped; a caller that depends on it can ask is_loaded() on the
        // returned model. The conversions below use cc_preview_model() and do not trigger this
        // load themselves.
        static_cast<void>(model.load_internal());
    }
    return model;
}

void cc_default_converter_reset() noexcept
{
    cc_default_converter().reset();
}

void cc_default_rgb_to_cmyk8(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck) noexcept
{
    const auto cmyk = rgb_words_to_cmyk({word_of_int(rgb[0]), word_of_int(rgb[1]), word_of_int(rgb[2])});
    // Divides by 257 with rounding, without a division, and so reverses word_of_int(): 32896 gives
    // 8421375 >> 16 = 128, and 65535 gives 255.
    const auto byte = [](std::uint16_t w) { return static_cast<std::int32_t>((w * 255U + 32895U) >> 16); };
    // The words arrive as C, M, Y, K and leave as Y, M, C, K, so the first and third change
    // places.
    ymck[0] = byte(cmyk[2]);
    ymck[1] = byte(cmyk[1]);
    ymck[2] = byte(cmyk[0]);
    ymck[3] = byte(cmyk[3]);
}

void cc_default_rgb_to_cmyk(std::span<const float, 3> rgb, std::span<float, 4> ymck) noexcept
{
    const auto cmyk = rgb_words_to_cmyk({word_of_float(rgb[0]), word_of_float(rgb[1]), word_of_float(rgb[2])});
    // Full ink, 65535, becomes 100 percent.
    const auto percent = [](std::uint16_t w) { return static_cast<float>(w) / 655.35F; };
    ymck[0] = percent(cmyk[2]);
    ymck[1] = percent(cmyk[1]);
    ymck[2] = percent(cmyk[0]);
    ymck[3] = percent(cmyk[3]);
}

void cc_default_cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) noexcept
{
    const Device_model& model = cc_preview_model();
    // An unloaded preview model is not an error here; the built-in model takes over.
    if (model.is_loaded()) {
        model.cmyk_to_rgb(ymck, rgb);
    } else {
        cc_builtin_cmyk_to_rgb(ymck, rgb);
    }
}

void cc_default_cmyk8_to_rgb8(std::span<const std::int32_t, 4> ymck, std::span<std::int32_t, 3> rgb) noexcept
{
    std::array<float, 4> percent{};
    std::transform(ymck.begin(), ymck.end(), percent.begin(),
                   [](std::int32_t byte) { return static_cast<float>(byte) / 2.55F; });
    cc_default_cmyk_to_rgb8(percent, rgb);
}

void cc_default_cmyk_to_rgb8(std::span<const float, 4> ymck, std::span<std::int32_t, 3> rgb) noexcept
{
    std::array<float, 3> f{};
    cc_default_cmyk_to_rgb(ymck, f);
    std::transform(f.begin(), f.end(), rgb.begin(), [](float v) { return held_rounded(v, 255.0F); });
}

void cc_default_rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz) noexcept
{
    cc_preview_model().rgb_to_xyz(rgb, xyz);
}

int cc_default_lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept
{
    // The result stays linear, only scaled to 0..255. The return value is the one the preview
    // model gives for the colour.
    const int inside = lab_to_linear(lab, rgb);
    for (float& v : rgb) {
        v *= 255.0F;
    }
    return inside;
}

int cc_default_lab_to_display_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept
{
    const int inside = lab_to_linear(lab, rgb);
    // The root has to come before the scaling: 0.25 gives 0.5 and then 127.5, while the other
    // order would give about 8.
    square_roots(rgb);
    for (float& v : rgb) {
        v *= 255.0F;
    }
    return inside;
}

int cc_default_xyz_to_display_rgb(std::span<const float, 3> xyz, std::span<float, 3> rgb) noexcept
{
    const int inside = cc_preview_model().xyz_to_rgb(xyz, rgb);
    // Unlike the Lab variant, this one leaves the result in 0..1.
    square_roots(rgb);
    return inside;
}

int cc_default_lab8_to_display_rgb8(std::span<std::uint8_t> pixels) noexcept
{
    // Pixels are converted in place, and one or two bytes left at the end stay unchanged.
    for (std::size_t i = 0; i + 3 <= pixels.size(); i += 3) {
        // A lightness byte of 255 means 100, and 128 is the zero of the other two components.
        const std::array<float, 3> lab{static_cast<float>(pixels[i]) * 100.0F / 255.0F,
                                       static_cast<float>(pixels[i + 1]) - 128.0F,
                                       static_cast<float>(pixels[i + 2]) - 128.0F};
        std::array<float, 3> rgb{};
        static_cast<void>(lab_to_linear(lab, rgb));
        square_roots(rgb);
        for (std::size_t c = 0; c < 3; ++c) {
            pixels[i + c] = static_cast<std::uint8_t>(held_rounded(rgb[c] * 255.0F, 255.0F));
        }
    }
    return 1;
}

void cc_naive_cmyk16_to_rgb16(std::span<const std::uint16_t, 4> cmyk, std::span<std::uint16_t, 3> rgb) noexcept
{
    const std::uint32_t white = 65535U - cmyk[3];
    for (std::size_t c = 0; c < 3; ++c) {
        // The largest product, 65535 x 65535 = 4294836225, still fits 32 unsigned bits. The
        // division truncates.
        rgb[c] = static_cast<std::uint16_t>((65535U - cmyk[c]) * white / 65535U);
    }
}

std::uint16_t cc_cmyk16_to_gray(std::span<const std::uint16_t, 4> cmyk) noexcept
{
    // Unsigned throughout: (65535 - K) x s + 0x7FFF reaches 2^32 - 98305, past a signed 32-bit int.
    const std::uint32_t s = std::min((420U * cmyk[0] + 512U * cmyk[1] + 184U * cmyk[2] + 512U) >> 10, 65535U);
    const std::uint32_t k = cmyk[3];
    // K darkens only what the other inks leave: s is scaled by the remaining 65535 - K. The result
    // is an amount of ink, 0 for bare paper and 65535 for full black.
    return static_cast<std::uint16_t>(k + ((65535U - k) * s + 0x7FFFU) / 65535U);
}

std::uint8_t cc_cmyk8_to_gray_k(std::uint32_t ymck_pixel) noexcept
{
    const auto word = [ymck_pixel](unsigned shift) {
        return static_cast<std::uint16_t>(((ymck_pixel >> shift) & 0xFFU) * 257U);
    };
    // The pixel holds Y in its lowest byte, then M, C and K; the shifts put them into C, M, Y, K
    // order.
    const std::uint32_t r = cc_cmyk16_to_gray(std::array<std::uint16_t, 4>{word(16), word(8), word(0), word(24)});
    return static_cast<std::uint8_t>((r * 255U + 32895U) >> 16);
}

std::uint8_t cc_default_rgb8_to_gray(std::span<const std::uint8_t, 3> rgb, std::uint8_t* gray) noexcept
{
    std::array<std::int32_t, 4> ymck{};
    cc_default_rgb_to_cmyk8(std::array<std::int32_t, 3>{rgb[0], rgb[1], rgb[2]}, ymck);
    // Packs in the byte order cc_cmyk8_to_gray_k() unpacks. The components are already within
    // 0..255, so they cannot run into each other.
    const std::uint32_t pixel = static_cast<std::uint32_t>(ymck[0]) | (static_cast<std::uint32_t>(ymck[1]) << 8) |
                                (static_cast<std::uint32_t>(ymck[2]) << 16) |
                                (static_cast<std::uint32_t>(ymck[3]) << 24);
    const std::uint8_t result = cc_cmyk8_to_gray_k(pixel);
    // The pointer may be null; the value is returned either way. It counts ink, not light: by the
    // plain complement, white gives 0 and black 255.
    if (gray != nullptr) {
        *gray = result;
    }
    return result;
}

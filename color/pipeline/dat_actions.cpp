/*
 * Runs pixels through the matrix, tables or interpolator of a borrowed converter. The 16-bit
 * methods hold the arithmetic; the byte methods hand themselves and their channel counts to
 * pipeline_convert8_via16, which comes back to convert16, so a change there reaches both depths.
 * The two Lab actions share lab16_to_rgb16, and the gray action relies on cc_cmyk_correction. The
 * gray action alone still writes its pixel when no converter is set.
 */
#include "color/pipeline/dat_actions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color/pipeline/pipeline_depth_internal.h"
#include "color/colorimetry/cie_convert.h"

namespace {

// 16-bit Lab through the file's matrix into trunc(sqrt(c) x 65535) per channel. A converter without
// a record leaves the channels at 0.
void lab16_to_rgb16(const Kelm_dat_converter& converter, const std::uint16_t* lab, std::uint16_t* rgb) noexcept
{
    // Full-scale L 65535 decodes to 100, and the neutral a or b word 32896 (128 x 257) decodes to
    // 0.
    const Float3 decoded{static_cast<float>(lab[0] / 655.35), static_cast<float>(lab[1] / 257.0 - 128.0),
                         static_cast<float>(lab[2] / 257.0 - 128.0)};
    Float3 xyz;
    cie_lab_to_xyz_d65(decoded, &xyz);
    const std::array<float, 3> in{xyz.x, xyz.y, xyz.z};
    std::array<float, 3> linear{};
    // Whether the colour was inside the file's RGB gamut does not matter here: it is clipped.
    static_cast<void>(converter.xyz_to_rgb(in.data(), linear.data()));
    for (std::size_t c = 0; c < 3; ++c) {
        // The square root acts as the transfer curve: a linear 0.25 becomes 0.5, then 32767.5,
        // stored as 32767. The matrix step has already clipped to 0..1, so the root never sees a
        // negative value.
        rgb[c] = pixel_trunc16(static_cast<double>(std::sqrt(linear[c])) * 65535.0);
    }
}

}  // namespace

bool cc_cmyk_correction(const Kelm_dat_converter& converter, const std::uint16_t* in, std::uint16_t* out) noexcept
{
    // The CMY-64 tables take precedence; the interpolator is asked only when they are absent.
    if (converter.has_cmyk_table()) {
        grid_lookup_cmy64_k(converter.cmy64_table(), converter.k_table(), in, out);
        return true;
    }
    if (converter.has_4d_table_only()) {
        // convert_pixel keeps a last-pixel cache, so this branch changes the interpolator although
        // the converter is const.
        converter.interpolator()->convert_pixel(in, out);
        return true;
    }
    std::copy_n(in, 4, out);
    return false;
}

V4_rgb_to_cmyk::~V4_rgb_to_cmyk() = default;

void V4_rgb_to_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (converter_ != nullptr) {
        // The local copy lets out be the same buffer as in, whatever order the converter reads and
        // writes in.
        const std::array<std::uint16_t, 3> rgb{in[0], in[1], in[2]};
        converter_->convert16(rgb.data(), out);
    }
}

void V4_rgb_to_cmyk::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 3, out, 4);
}

V4_lab_to_rgb::~V4_lab_to_rgb() = default;

void V4_lab_to_rgb::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (converter_ != nullptr) {
        lab16_to_rgb16(*converter_, in, out);
    }
}

void V4_lab_to_rgb::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 3, out, 3);
}

V4_lab_to_cmyk::~V4_lab_to_cmyk() = default;

void V4_lab_to_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (converter_ != nullptr) {
        std::array<std::uint16_t, 3> rgb{};
        lab16_to_rgb16(*converter_, in, rgb.data());
        converter_->convert16(rgb.data(), out);
    }
}

void V4_lab_to_cmyk::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 3, out, 4);
}

std::int32_t V4_lab_to_cmyk::convert_float(std::int32_t in_count, std::int32_t out_count, const float* in, float* out)
{
    static_cast<void>(in_count);
    if (out_count <= 0) {
        return 0;
    }
    const std::int32_t n = std::min(out_count, pixel_max_channels);
    // Starts at zero so that channels past K read as 0: an out_count of 6 gives C, M, Y, K, 0, 0.
    std::array<std::uint16_t, pixel_max_channels> buffer{};
    pixel_lab_to16(in[0], in[1], in[2], buffer.data());
    // In place works because lab16_to_rgb16 decodes the Lab words into floats and the RGB goes to
    // a separate array before the buffer is overwritten.
    convert16(buffer.data(), buffer.data());
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = pixel_16_to_unit(buffer[static_cast<std::size_t>(i)]);
    }
    return out_count;
}

V4_bw_to_ymck::~V4_bw_to_ymck() = default;

void V4_bw_to_ymck::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const std::array<std::uint16_t, 4> cmyk{0, 0, 0, in[0]};
    if (converter_ != nullptr && converter_->record() != nullptr) {
        // The result can be dropped: cc_cmyk_correction fills out in either case, with a plain
        // copy when there is no correction.
        static_cast<void>(cc_cmyk_correction(*converter_, cmyk.data(), out));
        return;
    }
    std::copy(cmyk.begin(), cmyk.end(), out);
}

void V4_bw_to_ymck::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 1, out, 4);
}

Int_ymck_interpol::~Int_ymck_interpol() = default;

void Int_ymck_interpol::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (converter_ == nullptr) {
        return;
    }
    // Both tables are needed for the lookup. Unlike cc_cmyk_correction, this action never falls
    // back to the 4-D interpolator; it copies instead.
    if (converter_->cmy64_table() != nullptr && converter_->k_table() != nullptr) {
        grid_lookup_cmy64_k(converter_->cmy64_table(), converter_->k_table(), in, out);
    } else {
        std::copy_n(in, 4, out);
    }
}

void Int_ymck_interpol::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 4, out, 4);
}

Int_ymck_4d_interpol::~Int_ymck_4d_interpol() = default;

void Int_ymck_4d_interpol::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (interpolator_ != nullptr) {
        interpolator_->convert_pixel(in, out);
    }
}

void Int_ymck_4d_interpol::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    pipeline_convert8_via16(*this, in, 4, out, 4);
}

// Single-colour conversions of a transform handle: Lab, XYZ, RGB, CMYK, gray and n-channel colours as
// floats, integers or bytes. Each encodes the colour into one pixel of the handle's sample size
// (pixel_encoding.h), runs it through H_icc_s::translate and decodes the output pixel.
//
// Every conversion returns the translation's answer (true: converted) and writes its outputs in
// either case; after a failure they hold the decoding of whatever the working pixel held, so callers
// test the answer. No conversion allocates, except the first XYZ request of a handle, which samples
// the handle once into its XYZ grid (xyz_grid.h).
//
// Orders: Ymck_record is Y, M, C, K; the module's CMYK samples are C, M, Y, K. Lab floats (L, a, b);
// RGB floats and ints 0..255; CMYK and channel floats 0..100. A 'CMY ' destination gives K = 0.
//
// Every conversion encodes by the handle's sample size, the gray and RGB-to-RGB ones included, so a
// 16-bit module transform never reads 2-byte samples from a 1-byte pixel.
#ifndef LUMORA_COLOR_ICC_SINGLE_COLOR_H
#define LUMORA_COLOR_ICC_SINGLE_COLOR_H

#include <cstdint>
#include <span>

#include "color/icc/pixel_encoding.h"
#include "color/icc/transform_handle.h"

// Lab in, CMYK out.
bool icc_lab_to_cmyk(H_icc_s& handle, std::span<const float, 3> lab, Ymck_record& out);
bool icc_lab_i_to_cmyk(H_icc_s& handle, std::span<const std::int32_t, 3> lab, Ymck_record& out);
// Lab in, output_channels() floats 0..100 in sample order (as many as `out` holds).
bool icc_lab_to_channels(H_icc_s& handle, std::span<const float, 3> lab, std::span<float> out);
// XYZ 0..100 in, through the handle's sampled grid: 16-bit values (value x 655.35), or floats 0..100.
// The first request builds the grid (21 nodes per axis, output_channels() values per node, 4 when
// below 1) in the layout of the form asked; false when the grid cannot be built or `out` holds fewer
// values than a node.
bool icc_xyz_to_channels16(H_icc_s& handle, std::span<const float, 3> xyz, std::span<std::uint16_t> out);
bool icc_xyz_to_channels(H_icc_s& handle, std::span<const float, 3> xyz, std::span<float> out);
// Lab in, RGB out.
bool icc_lab_to_rgb_i(H_icc_s& handle, std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb);
bool icc_lab_to_rgb(H_icc_s& handle, std::span<const float, 3> lab, std::span<float, 3> rgb);
bool icc_lab_i_to_rgb_i(H_icc_s& handle, std::span<const std::int32_t, 3> lab, std::span<std::int32_t, 3> rgb);
// CMYK in, Lab out.
bool icc_cmyk_to_lab(H_icc_s& handle, const Ymck_record& cmyk, std::span<float, 3> lab);
bool icc_cmyk_to_lab_i(H_icc_s& handle, const Ymck_record& cmyk, std::span<std::int32_t, 3> lab);
// input_channels() floats 0..100 in sample order (missing ones are 0), Lab out.
bool icc_channels_to_lab(H_icc_s& handle, std::span<const float> channels, std::span<float, 3> lab);
// Four floats 0..100 in sample order, output_channels() floats 0..100 out.
bool icc_cmyk_to_channels(H_icc_s& handle, std::span<const float, 4> cmyk, std::span<float> out);
bool icc_cmyk_to_cmyk(H_icc_s& handle, const Ymck_record& in, Ymck_record& out);
// One gray value 0..100 (followed by three zero samples), CMYK out.
bool icc_gray_to_cmyk(H_icc_s& handle, float gray, Ymck_record& out);
// CMYK in (a 'GRAY' source reads only K for the integer form), RGB out.
bool icc_cmyk_to_rgb(H_icc_s& handle, const Ymck_record& cmyk, std::span<float, 3> rgb);
bool icc_cmyk_to_rgb_i(H_icc_s& handle, const Ymck_record& cmyk, std::span<std::int32_t, 3> rgb);
// CMYK in, the first output sample as gray 0..100, or as a byte.
bool icc_cmyk_to_gray(H_icc_s& handle, const Ymck_record& cmyk, float& gray);
bool icc_cmyk_to_gray_b(H_icc_s& handle, const Ymck_record& cmyk, std::uint8_t& gray);
// RGB in, Lab out.
bool icc_rgb_to_lab(H_icc_s& handle, std::span<const float, 3> rgb, std::span<float, 3> lab);
bool icc_rgb_i_to_lab(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, std::span<float, 3> lab);
bool icc_rgb_i_to_lab_i(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> lab);
// RGB bytes in, CMYK bytes out in sample order C, M, Y, K on both sample sizes (byte 3 is 0 for 'CMY ').
bool icc_rgb_b_to_cmyk_b(H_icc_s& handle, std::span<const std::uint8_t, 3> rgb, std::span<std::uint8_t, 4> cmyk);
// RGB ints in, four ints 0..255 out in the order Y, M, C, K.
bool icc_rgb_i_to_cmyk_i(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck);
bool icc_rgb_i_to_cmyk(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, Ymck_record& out);
bool icc_rgb_to_cmyk(H_icc_s& handle, std::span<const float, 3> rgb, Ymck_record& out);
bool icc_rgb_i_to_rgb_i(H_icc_s& handle, std::span<const std::int32_t, 3> in, std::span<std::int32_t, 3> out);

// The grid's sampling routine for a handle (`context`): the node's XYZ to Lab (D50), then
// icc_lab_to_channels, or icc_lab_to_cmyk written C, M, Y, K when the handle has 0 or 4 output
// channels. Zeros and false when the conversion fails.
bool icc_grid_sample(void* context, std::span<const float, 3> xyz, std::span<float> values);

// ---- Adapters in natural channel order (C, M, Y, K for four channels).

// By input_channels(): 4 through icc_cmyk_to_lab, 3 through icc_rgb_to_lab, others through
// icc_channels_to_lab. The slot's answer.
bool icc_color_to_lab(H_icc_s& handle, std::span<const float> color, std::span<float, 3> lab);
// By output_channels(): 4 through icc_lab_to_cmyk, 3 through icc_lab_to_rgb, others through
// icc_lab_to_channels. The colour is written only on success. The slot's answer.
bool icc_lab_to_color(H_icc_s& handle, std::span<const float, 3> lab, std::span<float> color);
// The same after clearing the first `channels` values of the colour (0: output_channels()).
void icc_lab_to_color(H_icc_s& handle, std::span<const float, 3> lab, std::span<float> color, std::int32_t channels);

#endif  // LUMORA_COLOR_ICC_SINGLE_COLOR_H

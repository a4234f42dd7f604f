// Gradation files: per ink channel a tone curve (Knot_curve) and the density limit applied after it
// (CDensityLimit), for four channels in the record order Y, M, C, K or for the n channels of an
// n-colour device.
//
// Two forms share the readers:
//   - binary: a 40-byte header (little-endian as this library writes it; a byte-order word other
//     than 1 marks a file of the other byte order, whose type, data offset and data words are then
//     byte-reversed on reading), a zero-padded text naming the file, and the data at the header's data
//     offset: type grad_type_raw holds four 256-byte curves (optionally followed by four 256-byte
//     masks whose bit 0 marks the sampling points), type grad_type_knots per channel the binary block
//     of the curve followed by that of the density limit;
//   - XML: a file beginning "<?xml", root "Kelm_Prismel_Gradation" with one "Cch_map_vec" element per
//     channel (its "Knot" children) and optionally one "DensityLimit" element per channel, each with
//     the channel in its attribute "Index".
//
// Names are 16-bit paths. The readers return 0 for a wrong data type, a failed open or read of the
// binary forms and an XML root of another name; a failed read leaves the output partly filled.
#ifndef LUMORA_COLOR_CALIB_GRAD_FILE_H
#define LUMORA_COLOR_CALIB_GRAD_FILE_H

#include <cstdint>

#include "color/calib/density_limit.h"
#include "color/calib/knot_curve.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Data types of the binary form.
inline constexpr std::int32_t grad_type_raw = 1234567;    // 0x0012D687: 256-byte curves
inline constexpr std::int32_t grad_type_knots = 1234568;  // 0x0012D688: knot curves and density limits

inline constexpr std::uint32_t grad_header_bytes = 40;
// The four 256-byte curves of a raw file, and the same with the four masks after them.
inline constexpr std::uint32_t grad_table_bytes = 4 * 256;
inline constexpr std::uint32_t grad_masked_table_bytes = 2 * grad_table_bytes;

// v with its four bytes in reverse order.
constexpr std::uint32_t grad_swap32(std::uint32_t v) noexcept
{
    return (v >> 24) | ((v >> 8) & 0xFF00U) | ((v << 8) & 0xFF0000U) | (v << 24);
}

// Four 256-byte curves (channels 0..3, record order) into table: byte j of curve c is the channel's
// tone at j / 255 (the curve sampled with maximum 1.0, then its density limit), × 255, × scale when
// scale is above 0, rounded half away from zero, its low 8 bits stored. A raw file gives its first
// 1024 data bytes as they are; a knot file's knots are first clamped to 0..1. 1; 0 for a null or
// empty name, a null table, a wrong type, a failed open or read; the XML reader's status.
[[nodiscard]] Cond_value f_sr_grad_read(const String_desc* name, std::uint8_t* table, float scale);

// n curves and, when limits is not null, n density limits. Without limits the density limits read
// are applied to the curves' y values. Channels a file does not hold become the identity curve (and
// the default limit). A raw file needs its masks: curve i <= 3 becomes the masked sampling points. 1, or
// as f_sr_grad_read.
[[nodiscard]] Cond_value f_sr_grad_read_knots(const String_desc* name, Knot_curve* curves, CDensityLimit* limits,
                                              std::int32_t n);

// The XML form into n curves and limits (or, without limits, the limits applied to the curves).
// Elements whose "Index" is not an integer within 0..n - 1 are passed over; the channels after the
// last index given become the identity and the default limit. 1; the XML loader's status; 0 for
// another root; zazo_errreafil for a knot or limit value no float holds (beyond the float range,
// "inf", "nan"). The curves and limits are changed only when the answer is 1.
[[nodiscard]] Cond_value grad_read_xml(const String_desc* name, Knot_curve* curves, CDensityLimit* limits,
                                       std::int32_t n);

// The binary knot form of n channels (the default limit for each when limits is null). 1, 0 when
// the file cannot be written, zazo_vmgeterr when the data cannot be built.
[[nodiscard]] Cond_value grad_write(const String_desc* name, const Knot_curve* curves, const CDensityLimit* limits,
                                    std::int32_t n);
// The XML form of n channels ("DensityLimit" elements only when limits are given). The save status,
// or zazo_vmgeterr when an element cannot be made.
[[nodiscard]] Cond_value grad_write_xml(const String_desc* name, const Knot_curve* curves, const CDensityLimit* limits,
                                        std::int32_t n);
// Header, text ("Kelm Prismel Gradation V2: <name>" for grad_type_knots, "Kelm Prismel Gradation:
// <name>" otherwise, zero-padded to its length plus 3 rounded up to a multiple of 4) and the length
// bytes of data, as one raw binary file. 1, or 0 when a step fails.
[[nodiscard]] int grad_write_binary(const String_desc* name, std::int32_t type, const std::uint8_t* data,
                                    std::uint32_t length);

// Four text files of sampling points and ink coverages from the inverse of each channel's tone curve,
// in the folder of name, named "Yellow.txt", "Magenta.txt", "Cyan.txt" and "Black.txt" after the
// channels 0..3. 1; the first failure of a file or of a curve that cannot be prepared (nothing is
// written when a curve cannot be inverted); zazo_floleqzero for a channel without knots or whose
// last tone value is 0, which has no inverse.
[[nodiscard]] Cond_value grad_export_text(const String_desc* name, const Knot_curve* curves,
                                          const CDensityLimit* limits);

#endif  // LUMORA_COLOR_CALIB_GRAD_FILE_H

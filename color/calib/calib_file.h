// CCalibrationFile: a printer calibration, read from and written to ".cal" files (magic "AuCl",
// versions 1 to 6). It holds a 16-point four-dimensional grid with four output curves (the
// four-channel form, for CMYK devices), or the same grid with up to cal_max_channel_curves
// per-channel gradation curves and an n-colour ink limit (the n-colour form, any channel count other
// than 4). Callers replace its curves from gradation files, apply ink limits to its grid, sample its
// extra curves into tables and build the pixel actions that perform the calibration
// (CreatePixelAction, calib_action.h).
//
// Channel orders: the grid's axes and entry bytes, the output curves and the extra curves follow the
// pixel order C, M, Y, K of 16-bit pixels. Gradations, the version-6 XML, the Grid_4d of
// LoadGrid/StoreGrid and the CMYK ink limit follow the record order Y, M, C, K: moving between the
// two exchanges channels 0 and 2.
//
// The data block is a Cmyk_lut_block of 16 points: identity input curves (never stored), the grid
// entry (c, m, y, k) of pixel channels' node numbers at ((c·16 + m)·16 + y)·16 + k with its output
// bytes for pixel channels 0..3 (255 = 100 %), then output curve j mapping pixel channel j.
//
// The ".cal" file (little-endian, IEEE single floats): "AuCl", int32 version, the 262144 grid bytes;
// versions 1-5 the four output curves, version 2 ink-limit parameters 0..14, versions 3 and 4
// parameters 0..15, version 5 all 48; version 6 instead an int32 length and that many bytes of XML
// (root "AuCl" with attribute "channels", children grad1 .. gradN holding the curves, then "inklimit"
// or "nClrInkLimit"); versions 4-6 an int32 axis flag; versions 5 and 6 an int32 mask of extra curves
// (may be absent at the end) and a 204-byte knot record per extra curve present.
//
// Statuses: 1; zazo_errreafil for content the format cannot hold (magic, version, an XML length
// outside the file, a channel count outside 1..cal_max_channel_curves or missing, a knot record's
// count outside 0..cal_max_knots, ink-limit parameters that are not finite numbers); rms_rer for a
// missing grad<i> element or a short read; rms_ful for a short write; zazo_vmgeterr for memory;
// zazo_paramerr for a missing or unusable argument; other statuses from the file, XML, curve and
// n-colour ink-limit services. A failed read leaves the object partly loaded with its file name
// empty; the caller discards it or reads again.
//
// The object owns all its members; the block alone is 264192 bytes, so it lives on the heap. One
// thread at a time.
#ifndef LUMORA_COLOR_CALIB_CALIB_FILE_H
#define LUMORA_COLOR_CALIB_CALIB_FILE_H

#include <array>
#include <cstdint>
#include <span>

#include "color/calib/all_linear_interpolation.h"
#include "color/calib/cmyk_lut_block.h"
#include "color/calib/density_limit.h"
#include "color/calib/grid_4d.h"
#include "color/calib/ink_limit.h"
#include "color/calib/knot_curve.h"
#include "color/calib/nclr_ink_limit.h"
#include "color/actions/pixel_action.h"
#include "rtl/system/file_handle.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Points per axis of the calibration grid, and its bytes.
inline constexpr std::int32_t cal_grid_points = 16;
inline constexpr std::uint32_t cal_grid_bytes = 4U * 16 * 16 * 16 * 16;
// The per-channel gradation curves of the n-colour form.
inline constexpr std::int32_t cal_max_channel_curves = 37;
// Knots a stored extra curve keeps.
inline constexpr std::int32_t cal_max_knots = 25;
inline constexpr std::uint32_t cal_knot_record_bytes = 4 + 2 * 4 * cal_max_knots;  // 204
inline constexpr std::int32_t cal_first_version = 1;
inline constexpr std::int32_t cal_last_version = 6;

// Mask values of the extra curves.
inline constexpr std::int32_t cal_extra_curve1 = 1;
inline constexpr std::int32_t cal_extra_curve2 = 2;
inline constexpr std::int32_t cal_extra_curve4 = 4;
// Flag values of CCalibrationFile::Reset.
inline constexpr std::int32_t cal_reset_grid = 2;
inline constexpr std::int32_t cal_reset_curves = 4;

// The byte positions of the 16 nodes on every axis: 0, 17, ..., 255 for axis flag 0, else the
// non-uniform 0, 5, 10, 15, 20, 30, 40, 45, 50, 55, 60, 70, 80, 85, 90 and 100 % (× 2.55, rounded
// half up). Static tables.
const std::uint8_t* cal_axis_positions(std::int32_t axis_flag) noexcept;
constexpr std::int32_t cal_grid_size() noexcept
{
    return cal_grid_points;
}

// int(p × 255.0 + 50.0) / 100, both steps truncating, not held to 0..255 (callers keep the low 8
// bits); values that are not finite give 0 and the int steps saturate, so no input is undefined.
std::int32_t cal_percent_to_byte(float p) noexcept;
// int(p × 2.55 + 0.5) held within 0..255 (NaN gives 0).
std::int32_t cal_percent_to_byte_clamped(float p) noexcept;
// Byte i = i for i in 0..255.
void cal_identity_curve(std::uint8_t* curve) noexcept;
// 1 when all n bytes were written, else rms_ful.
[[nodiscard]] Cond_value cal_write_all(File_handle* file, const void* data, std::uint32_t n);

// The stored form of an extra curve: int32 count (0..cal_max_knots), 25 x, 25 y.
struct CCalibrationKnots {
    std::int32_t count = 0;
    std::array<float, cal_max_knots> x{};
    std::array<float, cal_max_knots> y{};

    // The first min(knot count, 25) knots of the curve.
    void FromCurve(const Knot_curve& curve) noexcept;
    // The curve's knots replaced by the record's count knots, each through add_knot.
    void ToCurve(Knot_curve& curve) const;
    // The 204 bytes, little-endian.
    void ToBytes(std::span<std::uint8_t, cal_knot_record_bytes> out) const noexcept;
    // The record from 204 bytes. 1, or zazo_errreafil with the record untouched for a count outside
    // 0..cal_max_knots (it would name knots the record does not hold).
    [[nodiscard]] Cond_value FromBytes(std::span<const std::uint8_t, cal_knot_record_bytes> in) noexcept;
};

class CCalibrationFile {
public:
    // Four channels, identity grid and curves, the default CInkLimit's parameters, axis flag 0, no
    // extra curves, empty channel curves, an empty n-colour ink limit. Raises std::bad_alloc when
    // the block cannot be had.
    CCalibrationFile();
    virtual ~CCalibrationFile();
    CCalibrationFile(const CCalibrationFile&) = delete;
    CCalibrationFile& operator=(const CCalibrationFile&) = delete;

    // ---- Files.

    // Reads a ".cal" file. apply_ink_limit non-zero on a four-channel file of version 2 or more runs
    // every grid entry through the CMYK ink limit of its parameters.
    [[nodiscard]] Cond_value Read(const String_desc* name, int apply_ink_limit);
    // Writes version 5 (four channels) or 6 (n channels, 1..cal_max_channel_curves, else
    // zazo_paramerr). Extra curves that are the identity or have fewer than 2 knots are not written
    // and their mask values are cleared.
    [[nodiscard]] Cond_value Write(const String_desc* name);
    // Replaces the output gradation from another file: an empty name resets it (true); four channels
    // read a gradation file's bytes; n channels take the channel curves of a ".cal" file or the
    // curves of a gradation file (its density limits applied to them).
    [[nodiscard]] bool LoadGradation(const String_desc* name);
    // The name of the file last read successfully; empty otherwise. Borrowed.
    const String_desc& GetFileName() const noexcept { return file_name_; }

    // ---- Curves and channels.

    void SetChannelCount(std::int32_t count) noexcept { channel_count_ = count; }
    std::int32_t GetChannelCount() const noexcept { return channel_count_; }
    bool IsNColor() const noexcept { return channel_count_ != 4; }
    // Four channels: curve j (pixel order) sampled into output curve j (false at the first failure).
    // n channels: curves 0..count - 1 copied into the channel curves.
    [[nodiscard]] bool SetCurves(const Knot_curve* curves);
    // Output curve j (0..3), null otherwise. Borrowed for the object's life.
    std::uint8_t* GetOutputCurve(std::int32_t j) noexcept;
    // Channel curve i (0..cal_max_channel_curves - 1), null otherwise.
    Knot_curve* GetChannelCurve(std::int32_t i) noexcept;
    // Channel curve i becomes a copy of curve when mask_value is in the extra-curve mask, else the
    // identity. Nothing for i outside the channel curves.
    void SetChannelCurve(std::int32_t i, std::int32_t mask_value, const Knot_curve& curve);
    // A curve of at least 2 knots is copied and its mask value set; a shorter one empties the extra
    // curve and clears the value.
    void SetExtraCurve1(const Knot_curve& curve) { set_extra_curve(cal_extra_curve1, curve); }
    void SetExtraCurve2(const Knot_curve& curve) { set_extra_curve(cal_extra_curve2, curve); }
    void SetExtraCurve4(const Knot_curve& curve) { set_extra_curve(cal_extra_curve4, curve); }
    // Extra curve 1, 2 or 4; null for another value.
    const Knot_curve* GetExtraCurve(std::int32_t mask_value) const noexcept;
    std::int32_t GetExtraCurveMask() const noexcept { return extra_mask_; }
    // Four channels: every output curve byte j = j; n channels: every channel curve is exactly
    // (0,0), (1,1). The grid is not examined.
    bool IsIdentity() const noexcept;
    // cal_reset_grid: the identity grid, entry (c, m, y, k) = (17c, 17m, 17y, 17k); cal_reset_curves:
    // identity output curves (four channels) or channel curves (n channels). Both may be combined.
    void Reset(std::int32_t flags);
    // Exchanges output curves 0 and 2.
    void SwapOutputCurves() noexcept;
    // Extra curve 1, 2 or 4 (mask_value) sampled into a table of 256 entries: round(v × range ×
    // factor), 16-bit words when range is above 255, else bytes (held to the entry's range). A name
    // other than the file's is read first (ink limit applied). The sampling's status; 0 when the value
    // is not in the mask; on any failure the table holds the identity (words round(i / 255 × range ×
    // factor), bytes round(i × factor)).
    [[nodiscard]] Cond_value SampleExtraCurve(const String_desc* name, std::int32_t mask_value, void* table,
                                              std::int32_t range, float factor);

    // ---- Ink limits.

    // Four channels: the 48 parameters copied; otherwise nothing.
    void SetInkLimitParameters(const float* params) noexcept;
    // The 48 parameters (percent). Borrowed.
    float* GetInkLimitParameters() noexcept { return params_.data(); }
    // n channels only: copies in and out (CNClrInkLimit::Assign's status); 1 and nothing for four.
    [[nodiscard]] Cond_value SetNClrInkLimit(const CNClrInkLimit& limit);
    [[nodiscard]] Cond_value GetNClrInkLimit(CNClrInkLimit* out) const;
    const CNClrInkLimit& NClrInkLimit() const noexcept { return nclr_; }
    // n channels: nclr becomes the n-colour ink limit (zazo_paramerr without it). Four channels:
    // without apply_now the parameters are stored (zazo_paramerr without them); with it, every grid
    // node is scaled down so that its total after the output curves stays within params[0] percent
    // (zazo_paramerr for a total that is not a finite number).
    [[nodiscard]] Cond_value SetInkLimit(const float* params, const CNClrInkLimit* nclr, int apply_now);
    // 1 after Read applied the ink limit to the grid.
    std::int32_t IsInkLimitApplied() const noexcept { return ink_limit_applied_; }

    // ---- Grid.

    std::int32_t GetAxisFlag() const noexcept { return axis_flag_; }
    const std::uint8_t* GetAxisPositions() const noexcept { return cal_axis_positions(axis_flag_); }
    // The grid as a 16-point Grid_4d in percent, record order on axes and values (non-uniform axes
    // stored when the axis flag is set); the flag goes to *axis_flag_out when it is not null. 1, or
    // zazo_vmgeterr.
    [[nodiscard]] Cond_value LoadGrid(Grid_4d* grid, std::int32_t* axis_flag_out) const;
    // The Grid_4d back into the grid bytes with the axis flag. zazo_paramerr unless n and the grid's
    // size are cal_grid_points (the block holds exactly 16⁴ entries).
    [[nodiscard]] Cond_value StoreGrid(const Grid_4d& grid, std::int32_t n, std::int32_t axis_flag);
    // The simplex interpolation of the block with 16 points and the flag's axis positions. 1 or 0.
    [[nodiscard]] Cond_value BuildInterpolation(All_linear_interpolation* interpolation) const;
    // The calibration as a pixel action for pixels of `channels` channels (calib_action.h): the grid
    // alone for a four-channel file without extras; otherwise per-channel gradation tables around it,
    // extra1, extra2 and extra3 adding extra curves 1, 4 and 2 as further channels, and for an
    // n-colour file the n-colour ink limit before. *out is the caller's on success.
    // zazo_paramerr for more than pixel_max_channels channels or more curves than the channel curves.
    [[nodiscard]] Cond_value CreatePixelAction(std::int32_t channels, std::int32_t extra1, std::int32_t extra2,
                                               std::int32_t extra3, Pixel_action** out);

    // ---- The block. Borrowed for the object's life.

    std::span<std::uint8_t> Data() noexcept { return block_.bytes(); }
    std::span<const std::uint8_t> Data() const noexcept { return block_.bytes(); }
    // The grid, 1024 bytes into the block.
    std::uint8_t* Grid() noexcept { return block_.bytes().data() + cmyk_lut_nodes_offset(); }
    // Output curve 0..3 of a block of `points` per axis: data + 1024 + points⁴ × 4 + 256 × j.
    static std::uint8_t* Curve1(std::uint8_t* data, std::int32_t points) noexcept { return curve_of(data, points, 0); }
    static std::uint8_t* Curve2(std::uint8_t* data, std::int32_t points) noexcept { return curve_of(data, points, 1); }
    static std::uint8_t* Curve3(std::uint8_t* data, std::int32_t points) noexcept { return curve_of(data, points, 2); }
    static std::uint8_t* Curve4(std::uint8_t* data, std::int32_t points) noexcept { return curve_of(data, points, 3); }

private:
    static std::uint8_t* curve_of(std::uint8_t* data, std::int32_t points, std::int32_t j) noexcept
    {
        return data + cmyk_lut_output_offset(points) + static_cast<std::size_t>(j) * Cmyk_lut_block::curve_bytes;
    }
    // The channel curves in use: the channel count held within 0..cal_max_channel_curves.
    std::int32_t curve_count() const noexcept;
    Knot_curve* extra_curve(std::int32_t mask_value) noexcept;
    void set_extra_curve(std::int32_t mask_value, const Knot_curve& curve);

    [[nodiscard]] Cond_value read_curves_and_parameters(File_handle* file, std::int32_t version);
    [[nodiscard]] Cond_value read_xml_part(File_handle* file);
    [[nodiscard]] Cond_value read_extra_curves(File_handle* file);
    void apply_ink_limit_to_grid();
    [[nodiscard]] Cond_value xml_text(String_desc* out) const;

    String_desc file_name_{dsc_type_w};
    Cmyk_lut_block block_;
    std::int32_t axis_flag_ = 0;
    Ink_limit_params params_{};
    std::int32_t ink_limit_applied_ = 0;
    std::int32_t extra_mask_ = 0;
    Knot_curve extra1_;
    Knot_curve extra2_;
    Knot_curve extra4_;
    std::int32_t channel_count_ = 4;
    std::array<Knot_curve, cal_max_channel_curves> channel_curves_;
    CNClrInkLimit nclr_;
};

#endif  // LUMORA_COLOR_CALIB_CALIB_FILE_H

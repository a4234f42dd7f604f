// The pixel actions that perform a calibration inside a conversion chain, and the holder that loads a
// calibration for the conversion set-up:
//   - Calib_by_lut: four 256-byte curves (a gradation file's table) looked up at 16 bits;
//   - Calib_4d_pixel_action: the 16-point four-dimensional grid of a calibration file;
//   - Nclr_grad_pixel_action: per-channel 65536-word gradation tables after an inner action;
//   - Ex_k100: lets pure black (only channel 3, at least 0xFF00) through a wrapped action untouched.
// Each converts 16-bit pixels of its channel count (source and destination may be one buffer); 8-bit
// pixels go through the base's widening and narrowing. Four-channel pixels are C, M, Y, K.
//
// Statuses: 1; zazo_vmgeterr when memory runs out; zazo_paramerr for unusable arguments; the build
// and read statuses of the interpolation, calibration files and gradation files.
#ifndef LUMORA_COLOR_CALIB_CALIB_ACTION_H
#define LUMORA_COLOR_CALIB_CALIB_ACTION_H

#include <array>
#include <cstdint>
#include <memory>

#include "color/calib/all_linear_interpolation.h"
#include "color/calib/calib_file.h"
#include "color/calib/grid_4d.h"
#include "color/calib/knot_curve.h"
#include "color/actions/pixel_action.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Tables an Nclr_grad_pixel_action holds: one per channel of the widest pixel.
inline constexpr std::int32_t cal_grad_max_tables = pixel_max_channels;

// Curves in gradation (record) order: curve 0 yellow, 1 magenta, 2 cyan, 3 black, so pixel channel
// 0 reads curve 2 and channel 2 curve 0; channels 4.. are copied. The 1024-byte table is either
// borrowed (its owner keeps it until the action is gone) or shared, kept alive by the action.
class Calib_by_lut final : public Eight_bit_fallback_pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    Calib_by_lut(const std::uint8_t* table, std::int32_t channels) noexcept;
    Calib_by_lut(std::shared_ptr<const std::uint8_t[]> table, std::int32_t channels) noexcept;
    ~Calib_by_lut() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    std::shared_ptr<const std::uint8_t[]> shared_;
    const std::uint8_t* table_;
};

// The calibration grid read in pixel order: pixel channel j selects grid axis j, and byte j of the
// entries and output curve j give channel j. Channels 4.. are copied. Before a successful Build the
// pixel is copied.
class Calib_4d_pixel_action final : public Eight_bit_fallback_pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    explicit Calib_4d_pixel_action(std::int32_t channels) noexcept;
    ~Calib_4d_pixel_action() override;
    // The interpolation of the file's block with its axis positions. 1 or 0.
    [[nodiscard]] Cond_value Build(const CCalibrationFile& file);
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    All_linear_interpolation interpolation_;
};

// The inner action first, then channel i < m through table i (input word to output word); channels m..
// are the inner action's. Owns its tables and its inner action.
class Nclr_grad_pixel_action final : public Eight_bit_fallback_pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    explicit Nclr_grad_pixel_action(std::int32_t channels) noexcept;
    ~Nclr_grad_pixel_action() override;
    // Takes inner over (deleting a former one), then samples curves 0..m - 1, m = min(n, channel
    // count), each prepared with maximum 1.0, into tables: word j = curve(j / 65535) × 65535 + 0.5,
    // truncated, within 0..65535. 1; zazo_vmgeterr (the tables made so far stay); the status of a
    // curve that cannot be prepared.
    [[nodiscard]] Cond_value build(std::int32_t n, Knot_curve* curves, Pixel_action* inner);
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    std::int32_t table_count() const noexcept { return tables_made_; }
    Pixel_action* inner() const noexcept { return inner_.get(); }

private:
    std::int32_t tables_made_ = 0;
    std::array<std::unique_ptr<std::uint16_t[]>, cal_grad_max_tables> tables_;
    std::unique_ptr<Pixel_action> inner_;
};

// Pure black passes as it is; everything else goes through the wrapped action, which it owns.
class Ex_k100 final : public Eight_bit_fallback_pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    // The black channel's threshold.
    static constexpr std::uint16_t black_threshold = 0xFF00;

    Ex_k100(Pixel_action* wrapped, std::int32_t channels) noexcept;
    ~Ex_k100() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    Pixel_action* wrapped() const noexcept { return wrapped_.get(); }

private:
    std::unique_ptr<Pixel_action> wrapped_;
};

// Loads a calibration file (a name ending ".cal", any case) or a gradation file and hands out its
// action. A load of the kind already held returns 1 without reading; a load of the other kind replaces
// it; a failed load leaves the holder empty. Actions over a gradation share the holder's table, so
// they stay usable after the holder loads a calibration file or is gone; actions from a calibration
// file copy what they need.
class CCalibrationHolder {
public:
    CCalibrationHolder() noexcept = default;
    ~CCalibrationHolder();
    CCalibrationHolder(const CCalibrationHolder&) = delete;
    CCalibrationHolder& operator=(const CCalibrationHolder&) = delete;

    // A calibration file is read with its ink limit applied; a gradation file into 4 × 256 bytes.
    [[nodiscard]] Cond_value Load(const String_desc* name);
    // The calibration file's channel count; 4 without one.
    std::int32_t GetChannelCount() const noexcept;
    // The calibration's action (CCalibrationFile::CreatePixelAction) or a Calib_by_lut over the
    // table, wrapped in an Ex_k100 when wrap_k100 is non-zero; the caller's. Null when nothing is
    // held or the action cannot be made.
    Pixel_action* CreatePixelAction(int wrap_k100, std::int32_t channels, std::int32_t extra1, std::int32_t extra2,
                                    std::int32_t extra3);

    const CCalibrationFile* file() const noexcept { return file_.get(); }
    const std::uint8_t* table() const noexcept { return table_.get(); }

private:
    std::shared_ptr<std::uint8_t[]> table_;
    std::unique_ptr<CCalibrationFile> file_;
};

// A CMYK Grid_4d in percent, record order, scaled node by node (grid_cb_scale_to_total) so that its
// ink total, after the gradation curves (four curves in record order, or null) and then the named
// calibration (a ".cal" or gradation file, or null or empty), stays within limit percent. Without
// curves and calibration the plain totals are limited. 1, the load's status, zazo_vmgeterr, or the
// walk's status; everything made is freed on every path.
[[nodiscard]] Cond_value grid_apply_calibration_and_limit(Grid_4d* grid, float limit, const String_desc* calibration,
                                                          const Knot_curve* curves);

#endif  // LUMORA_COLOR_CALIB_CALIB_ACTION_H

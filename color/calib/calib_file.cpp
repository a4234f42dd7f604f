// CCalibrationFile: the object, its curves and grid, ink limits, extra-curve sampling, the knot
// record and the small conversions.
#include "color/calib/calib_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "color/calib/calib_action.h"
#include "color/calib/calib_words.h"
#include "color/calib/grid_ink_total.h"
#include "rtl/text/desc_compare.h"

namespace {

// Bytes of one output curve.
constexpr std::size_t curve_bytes = Cmyk_lut_block::curve_bytes;
// Pixel channel k of a record-order value is record channel record_of_pixel[k], and back.
constexpr std::array<std::size_t, 4> record_of_pixel = {2, 1, 0, 3};
// A byte as percent.
constexpr float byte_percent = 2.55F;

// Sixteen even steps of 17, from 0 to 15 × 17 = 255. Both position tables must rise strictly from
// 0 to 255, or the interpolation's build refuses them.
constexpr std::array<std::uint8_t, cal_grid_points> uniform_positions = {0,   17,  34,  51,  68,  85,  102, 119,
                                                                         136, 153, 170, 187, 204, 221, 238, 255};
// Uneven spacing: some steps are 12 or 13 wide, others 25 or 26, so nodes lie closer together in
// some ranges than in others.
constexpr std::array<std::uint8_t, cal_grid_points> tonal_positions = {0,   13,  26,  38,  51,  77,  102, 115,
                                                                       128, 140, 153, 179, 204, 217, 230, 255};

// A value truncated to an int, saturating at the ends of the int range (NaN gives 0).
std::int32_t saturate_int(double v) noexcept
{
    // Only NaN differs from itself. It has to be caught here because clamp would hand it on to the
    // cast.
    if (!(v == v)) {
        return 0;
    }
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Clamping comes before the cast, as converting a double outside the int range is undefined.
    return static_cast<std::int32_t>(std::clamp(v, low, high));
}

// A rounded value held within 0..top (NaN gives 0).
std::uint32_t round_within(double v, std::uint32_t top) noexcept
{
    const double r = std::round(v);
    // Written as a negated comparison so that NaN, for which every ordering test is false, takes
    // this branch along with zero and negatives.
    if (!(r > 0.0)) {
        return 0;
    }
    // The bound is tested on the double, so infinity yields top and the cast only sees values that
    // fit.
    return r >= top ? top : static_cast<std::uint32_t>(r);
}

std::uint32_t word_at(const std::uint8_t* at) noexcept
{
    // Assembles the word low byte first whatever the host's byte order. Each byte is widened
    // before its shift, since a byte promoted to int could overflow when shifted by 24.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

// ---- Small conversions.

const std::uint8_t* cal_axis_positions(std::int32_t axis_flag) noexcept
{
    // Any non-zero flag selects the uneven table. Both tables are static, so the pointer stays
    // valid for good.
    return axis_flag == 0 ? uniform_positions.data() : tonal_positions.data();
}

// Works in hundredths of a byte step: 50 percent gives 12750 + 50 = 12800, and the integer
// division yields 128. The result is not held to a byte: 200 percent gives 510. A value that is
// not finite gives 0.
std::int32_t cal_percent_to_byte(float p) noexcept
{
    if (!std::isfinite(p)) {
        return 0;
    }
    return saturate_int(static_cast<double>(p) * 255.0 + 50.0) / 100;
}

// Unlike cal_percent_to_byte, this one stays within 0..255: 40 percent gives 102, 120 percent
// gives 306 and is cut to 255, and NaN gives 0. The fraction is dropped by trunc after 0.5 is
// added, so the rounding inside round_within changes nothing.
std::int32_t cal_percent_to_byte_clamped(float p) noexcept
{
    return static_cast<std::int32_t>(round_within(std::trunc(static_cast<double>(p) * 2.55 + 0.5), 255));
}

void cal_identity_curve(std::uint8_t* curve) noexcept
{
    for (std::size_t i = 0; i < curve_bytes; ++i) {
        curve[i] = static_cast<std::uint8_t>(i);
    }
}

Cond_value cal_write_all(File_handle* file, const void* data, std::uint32_t n)
{
    // A short write of any length counts as failure, whatever its cause.
    return file_write_bytes(file, data, n) == n ? 1 : rms_ful;
}

// ---- The knot record.

void CCalibrationKnots::FromCurve(const Knot_curve& curve) noexcept
{
    // Knots beyond cal_max_knots are dropped. Array entries past count are not cleared and keep
    // what they held.
    count = std::min(curve.count(), cal_max_knots);
    for (std::int32_t i = 0; i < count; ++i) {
        curve.get_knot(i, &x[static_cast<std::size_t>(i)], &y[static_cast<std::size_t>(i)]);
    }
}

void CCalibrationKnots::ToCurve(Knot_curve& curve) const
{
    // Old knots must go first, or they would mix with the ones added below. A record with count 0
    // leaves the curve empty.
    curve.remove_all();
    for (std::int32_t i = 0; i < count; ++i) {
        curve.add_knot(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
    }
}

// The record has a fixed layout whatever the count: the count word, then all cal_max_knots x
// values, then all y values. So x[i] starts at byte 4 + 4 × i and y[i] at 4 + 4 × (cal_max_knots +
// i). Floats are stored as their bit patterns, which keeps them exact.
void CCalibrationKnots::ToBytes(std::span<std::uint8_t, cal_knot_record_bytes> out) const noexcept
{
    calib_put_word(out.data(), static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < x.size(); ++i) {
        calib_put_word(out.data() + 4 + 4 * i, std::bit_cast<std::uint32_t>(x[i]));
        calib_put_word(out.data() + 4 + 4 * (cal_max_knots + i), std::bit_cast<std::uint32_t>(y[i]));
    }
}

Cond_value CCalibrationKnots::FromBytes(std::span<const std::uint8_t, cal_knot_record_bytes> in) noexcept
{
    const auto n = static_cast<std::int32_t>(word_at(in.data()));
    // The count is checked before any member is written, so a refused record leaves the object as
    // it was. A stored word with its top bit set arrives here as a negative number.
    if (n < 0 || n > cal_max_knots) {
        return zazo_errreafil;
    }
    count = n;
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = std::bit_cast<float>(word_at(in.data() + 4 + 4 * i));
        y[i] = std::bit_cast<float>(word_at(in.data() + 4 + 4 * (cal_max_knots + i)));
    }
    return 1;
}

// ---- The object.

CCalibrationFile::CCalibrationFile()
{
    // A constructor has no status to return, so a lack of memory is thrown. The points must be set
    // before Reset, which writes to every node.
    if (!block_.set_points(cal_grid_points)) {
        throw std::bad_alloc();
    }
    // Input curves get their identity here because Reset touches only the grid and the output or
    // channel curves.
    for (std::int32_t k = 0; k < 4; ++k) {
        cal_identity_curve(block_.input_curve(k));
    }
    Reset(cal_reset_grid | cal_reset_curves);
    CInkLimit().GetParameters(params_);
}

CCalibrationFile::~CCalibrationFile() = default;

std::int32_t CCalibrationFile::curve_count() const noexcept
{
    // The clamp keeps every loop over the channel curves inside the array, whatever channel count
    // is held.
    return std::clamp(channel_count_, std::int32_t{0}, cal_max_channel_curves);
}

// Four-channel files sample the curves into the block's output curves; N-colour files keep the
// curves themselves. The caller must pass four curves or curve_count() curves accordingly. If
// sampling fails part way, the curves before it have already been replaced.
bool CCalibrationFile::SetCurves(const Knot_curve* curves)
{
    if (!IsNColor()) {
        for (std::int32_t j = 0; j < 4; ++j) {
            if (curves[j].sample_bytes(GetOutputCurve(j)) != 1) {
                return false;
            }
        }
        return true;
    }
    for (std::int32_t i = 0; i < curve_count(); ++i) {
        channel_curves_[static_cast<std::size_t>(i)].assign(curves[i]);
    }
    return true;
}

std::uint8_t* CCalibrationFile::GetOutputCurve(std::int32_t j) noexcept
{
    return j >= 0 && j < 4 ? block_.output_curve(j) : nullptr;
}

Knot_curve* CCalibrationFile::GetChannelCurve(std::int32_t i) noexcept
{
    // The limit is the array's size and not curve_count(), because CreatePixelAction places extra
    // curves in slots past the file's own.
    return i >= 0 && i < cal_max_channel_curves ? &channel_curves_[static_cast<std::size_t>(i)] : nullptr;
}

void CCalibrationFile::SetChannelCurve(std::int32_t i, std::int32_t mask_value, const Knot_curve& curve)
{
    Knot_curve* target = GetChannelCurve(i);
    if (target == nullptr) {
        return;
    }
    // A missing extra curve still needs its slot filled, so the slot is reset to the identity and
    // its channel passes unchanged.
    if ((extra_mask_ & mask_value) != 0) {
        target->assign(curve);
    } else {
        target->reset();
    }
}

Knot_curve* CCalibrationFile::extra_curve(std::int32_t mask_value) noexcept
{
    // Exactly one flag is expected; a combination of flags matches no case and gives null.
    switch (mask_value) {
    case cal_extra_curve1:
        return &extra1_;
    case cal_extra_curve2:
        return &extra2_;
    case cal_extra_curve4:
        return &extra4_;
    default:
        return nullptr;
    }
}

const Knot_curve* CCalibrationFile::GetExtraCurve(std::int32_t mask_value) const noexcept
{
    // The cast lets both versions share one switch. Nothing is modified through it, and the result
    // becomes const again on return.
    return const_cast<CCalibrationFile*>(this)->extra_curve(mask_value);
}

// Keeps the curve and its bit in extra_mask_ in step: with two knots or more the curve is stored
// and the bit set, with fewer it is emptied and the bit cleared. The pointer is used unchecked, so
// mask_value must be one of the three curve constants.
void CCalibrationFile::set_extra_curve(std::int32_t mask_value, const Knot_curve& curve)
{
    Knot_curve* target = extra_curve(mask_value);
    if (curve.count() >= 2) {
        target->assign(curve);
        extra_mask_ |= mask_value;
    } else {
        target->remove_all();
        extra_mask_ &= ~mask_value;
    }
}

// Judges the curves alone; the grid, the ink limits and the extra curves have no say in the
// result.
bool CCalibrationFile::IsIdentity() const noexcept
{
    if (!IsNColor()) {
        const std::uint8_t* curves = block_.bytes().data() + cmyk_lut_output_offset(cal_grid_points);
        for (std::size_t i = 0; i < Cmyk_lut_block::curves_bytes; ++i) {
            // The four curves lie one after another, so the expected value starts again every 256
            // bytes: byte 300 must hold 300 - 256 = 44.
            if (curves[i] != (i & 0xFFU)) {
                return false;
            }
        }
        return true;
    }
    for (std::int32_t i = 0; i < curve_count(); ++i) {
        if (!channel_curves_[static_cast<std::size_t>(i)].is_identity()) {
            return false;
        }
    }
    return true;
}

// Acts on the parts named in flags and leaves the extra curves, their mask and the ink limit
// parameters alone.
void CCalibrationFile::Reset(std::int32_t flags)
{
    if ((flags & cal_reset_grid) != 0) {
        for (std::int32_t c = 0; c < cal_grid_points; ++c) {
            for (std::int32_t m = 0; m < cal_grid_points; ++m) {
                for (std::int32_t y = 0; y < cal_grid_points; ++y) {
                    for (std::int32_t k = 0; k < cal_grid_points; ++k) {
                        std::uint8_t* entry = block_.node(c, m, y, k);
                        // Each byte is 17 times its own index, which tops out at 17 × 15 = 255:
                        // node (15, 0, 0, 3) holds 255, 0, 0, 51.
                        entry[0] = static_cast<std::uint8_t>(17 * c);
                        entry[1] = static_cast<std::uint8_t>(17 * m);
                        entry[2] = static_cast<std::uint8_t>(17 * y);
                        entry[3] = static_cast<std::uint8_t>(17 * k);
                    }
                }
            }
        }
    }
    if ((flags & cal_reset_curves) != 0) {
        if (!IsNColor()) {
            for (std::int32_t j = 0; j < 4; ++j) {
                cal_identity_curve(block_.output_curve(j));
            }
        } else {
            for (std::int32_t i = 0; i < curve_count(); ++i) {
                channel_curves_[static_cast<std::size_t>(i)].reset();
            }
        }
    }
}

void CCalibrationFile::SwapOutputCurves() noexcept
{
    // Exchanging curves 0 and 2 turns pixel order into record order or back, as 1 and 3 sit in the
    // same place in both. A second call undoes the first.
    std::swap_ranges(block_.output_curve(0), block_.output_curve(0) + curve_bytes, block_.output_curve(2));
}

// Fills 256 entries, words when range is above 255 and bytes otherwise, so the caller's table must
// have that entry size. A name that differs from the held file's, ignoring case, makes the object
// read that file first. When no curve can be sampled the table receives a straight ramp, and the
// failing status still tells the caller so.
Cond_value CCalibrationFile::SampleExtraCurve(const String_desc* name, std::int32_t mask_value, void* table,
                                              std::int32_t range, float factor)
{
    Cond_value status = 1;
    if (name != nullptr && !dsc_is_empty_w(name) && dsc_compare_nocase_w(name, &file_name_) != 0) {
        status = Read(name, 1);
    }
    const bool words = range > 255;
    if (cond_ok(status)) {
        const Knot_curve* curve = (extra_mask_ & mask_value) != 0 ? GetExtraCurve(mask_value) : nullptr;
        if (curve == nullptr) {
            status = 0;
        } else {
            std::array<float, 256> v{};
            status = curve->sample_table(v.data(), 256, 1.0F);
            // Samples run up to 1.0, so scale is the entry for a full sample: range 65535 with
            // factor 0.5 gives 32767.5, stored as 32768.
            const double scale = static_cast<double>(range) * factor;
            for (std::size_t i = 0; cond_ok(status) && i < v.size(); ++i) {
                if (words) {
                    static_cast<std::uint16_t*>(table)[i] =
                        static_cast<std::uint16_t>(round_within(v[i] * scale, 65535));
                } else {
                    static_cast<std::uint8_t*>(table)[i] = static_cast<std::uint8_t>(round_within(v[i] * scale, 255));
                }
            }
        }
    }
    if (!cond_ok(status) || extra_mask_ == 0) {
        for (std::size_t i = 0; i < 256; ++i) {
            if (words) {
                // At range 65535 and factor 1, entry 51 is 51 / 255 × 65535 = 13107.
                const double v = static_cast<double>(i) / 255.0 * range * factor;
                static_cast<std::uint16_t*>(table)[i] = static_cast<std::uint16_t>(round_within(v, 65535));
            } else {
                const double v = static_cast<double>(i) * factor;
                static_cast<std::uint8_t*>(table)[i] = static_cast<std::uint8_t>(round_within(v, 255));
            }
        }
    }
    return status;
}

// ---- Ink limits.

void CCalibrationFile::SetInkLimitParameters(const float* params) noexcept
{
    // N-colour files ignore these parameters, as their limit lives in nclr_. The values are only
    // stored here; apply_ink_limit_to_grid is what uses them on the nodes.
    if (!IsNColor()) {
        std::copy_n(params, params_.size(), params_.begin());
    }
}

Cond_value CCalibrationFile::SetNClrInkLimit(const CNClrInkLimit& limit)
{
    // On a four-channel file this does nothing and still reports 1, so callers need not test the
    // kind first.
    return IsNColor() ? nclr_.Assign(limit) : 1;
}

Cond_value CCalibrationFile::GetNClrInkLimit(CNClrInkLimit* out) const
{
    return IsNColor() ? out->Assign(nclr_) : 1;
}

// An N-colour file needs nclr and ignores the other two arguments. A four-channel file either
// stores params for later or, with apply_now set, scales its grid at once to the total in
// params[0], measured after the output curves; params are not stored in that case.
Cond_value CCalibrationFile::SetInkLimit(const float* params, const CNClrInkLimit* nclr, int apply_now)
{
    if (IsNColor()) {
        return nclr != nullptr ? nclr_.Assign(*nclr) : zazo_paramerr;
    }
    if (params == nullptr) {
        return zazo_paramerr;
    }
    if (apply_now == 0) {
        SetInkLimitParameters(params);
        return 1;
    }
    // A total that is no number would scale every node by no number.
    if (!std::isfinite(params[0])) {
        return zazo_paramerr;
    }
    // The lookup reads its table in record order; the output curves are stored in pixel order.
    const std::unique_ptr<std::uint8_t[]> table(new (std::nothrow) std::uint8_t[Cmyk_lut_block::curves_bytes]);
    if (!table) {
        return zazo_vmgeterr;
    }
    // Record curve 0 comes from output curve 2 and record curve 2 from output curve 0; 1 and 3
    // keep their places.
    for (std::size_t k = 0; k < 4; ++k) {
        std::memcpy(table.get() + k * curve_bytes, block_.output_curve(static_cast<std::int32_t>(record_of_pixel[k])),
                    curve_bytes);
    }
    // The action only borrows the table. Being declared after it, the action is destroyed first
    // and never outlives the bytes it reads.
    const std::unique_ptr<Calib_by_lut> lookup(new (std::nothrow) Calib_by_lut(table.get(), 4));
    if (!lookup) {
        return zazo_vmgeterr;
    }
    Grid_4d grid;
    std::int32_t axis_flag = 0;
    Cond_value status = LoadGrid(&grid, &axis_flag);
    if (!cond_ok(status)) {
        return status;
    }
    status = grid_limit_total_through_action(&grid, params[0], lookup.get());
    // Storing passes back the flag that LoadGrid reported, so the axis positions stay as they
    // were. If the walk failed, its status takes precedence over this one.
    const Cond_value stored = StoreGrid(grid, grid.n(), axis_flag);
    return cond_ok(status) ? stored : status;
}

void CCalibrationFile::apply_ink_limit_to_grid()
{
    CInkLimit limit;
    limit.SetParameters(params_);
    std::uint8_t* entry = Grid();
    for (std::uint32_t e = 0; e < cal_grid_bytes / 4; ++e, entry += 4) {
        float in[4];
        // All four bytes are read before any is written. Since channels 0 and 2 trade places,
        // converting in a single pass would overwrite a byte still to be read.
        for (std::size_t k = 0; k < 4; ++k) {
            in[k] = static_cast<float>(entry[record_of_pixel[k]]) / byte_percent;
        }
        float out[4];
        limit.Apply(in, out);
        for (std::size_t k = 0; k < 4; ++k) {
            entry[k] = static_cast<std::uint8_t>(cal_percent_to_byte(out[record_of_pixel[k]]) & 0xFF);
        }
    }
    ink_limit_applied_ = 1;
}

// ---- Grid.

Cond_value CCalibrationFile::LoadGrid(Grid_4d* grid, std::int32_t* axis_flag_out) const
{
    if (grid->set_size(cal_grid_points) != 1) {
        return zazo_vmgeterr;
    }
    // Stored axes of an earlier use of the grid are replaced even for uniform positions.
    if (axis_flag_ != 0 || grid->axes() != nullptr) {
        std::array<float, cal_grid_points> axes{};
        const std::uint8_t* positions = GetAxisPositions();
        for (std::size_t i = 0; i < axes.size(); ++i) {
            // Positions become percent here: byte 51 gives 51 / 2.55 = 20.
            axes[i] = static_cast<float>(positions[i]) / byte_percent;
        }
        if (grid->set_axis(axes.data()) != 1) {
            return zazo_vmgeterr;
        }
    }
    const std::uint8_t* bytes = block_.bytes().data() + cmyk_lut_nodes_offset();
    for (std::int32_t i0 = 0; i0 < cal_grid_points; ++i0) {
        for (std::int32_t i1 = 0; i1 < cal_grid_points; ++i1) {
            for (std::int32_t i2 = 0; i2 < cal_grid_points; ++i2) {
                for (std::int32_t i3 = 0; i3 < cal_grid_points; ++i3) {
                    // The block stores its nodes with pixel channel 0 slowest, while the grid's
                    // first axis is record channel 0, so i2 leads and i0 comes third. Node (1, 2,
                    // 3, 4) is entry ((3 × 16 + 2) × 16 + 1) × 16 + 4 = 12820, at byte 51280.
                    const std::size_t e = static_cast<std::size_t>(((i2 * 16 + i1) * 16 + i0) * 16 + i3);
                    const std::uint8_t* entry = bytes + 4 * e;
                    float* node = grid->node_ptr(i0, i1, i2, i3);
                    for (std::size_t k = 0; k < 4; ++k) {
                        node[k] = static_cast<float>(entry[record_of_pixel[k]]) / byte_percent;
                    }
                }
            }
        }
    }
    if (axis_flag_out != nullptr) {
        *axis_flag_out = axis_flag_;
    }
    return 1;
}

// The reverse of LoadGrid. The grid's own axes are not read, so its nodes must already lie at the
// positions that axis_flag selects.
Cond_value CCalibrationFile::StoreGrid(const Grid_4d& grid, std::int32_t n, std::int32_t axis_flag)
{
    if (n != cal_grid_points || grid.n() != cal_grid_points) {
        return zazo_paramerr;
    }
    axis_flag_ = axis_flag;
    std::uint8_t* entry = Grid();
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = 0; b < n; ++b) {
            for (std::int32_t c = 0; c < n; ++c) {
                for (std::int32_t d = 0; d < n; ++d, entry += 4) {
                    // The loops follow the block's storage order so that entry can simply advance
                    // by four bytes; a runs slowest and is therefore the grid's third index.
                    const float* node = grid.node_ptr(c, b, a, d);
                    for (std::size_t k = 0; k < 4; ++k) {
                        entry[k] = static_cast<std::uint8_t>(cal_percent_to_byte_clamped(node[record_of_pixel[k]]));
                    }
                }
            }
        }
    }
    return 1;
}

Cond_value CCalibrationFile::BuildInterpolation(All_linear_interpolation* interpolation) const
{
    // Positions come from the same axis_flag_ that LoadGrid and StoreGrid use, so nodes and axes
    // agree. The result is the build's own 1 or 0.
    return static_cast<Cond_value>(interpolation->build(block_.bytes(), cal_grid_points, GetAxisPositions()));
}

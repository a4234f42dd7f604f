// The calibration pixel actions, and the chain a calibration file builds from them.
#include "color/calib/calib_action.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "color/calib/nclr_ink_limit_action.h"

namespace {

using Pixel = std::array<std::uint16_t, pixel_max_channels>;

// Channels 4 .. channels - 1 copied.
void copy_extra_channels(const std::uint16_t* in, std::uint16_t* out, std::int32_t channels) noexcept
{
    // Pixels of four channels or fewer leave this loop with nothing to do.
    for (std::int32_t i = 4; i < channels; ++i) {
        out[i] = in[i];
    }
}

}  // namespace

// ---- Calib_by_lut.

Calib_by_lut::Calib_by_lut(const std::uint8_t* table, std::int32_t channels) noexcept
    : Eight_bit_fallback_pixel_action(channels), table_(table)
{
}

// The member shared_ is declared before table_ and so is initialised first, which lets table_ take
// its pointer from the moved-in owner. Swapping the two declarations would read shared_ before it
// exists.
Calib_by_lut::Calib_by_lut(std::shared_ptr<const std::uint8_t[]> table, std::int32_t channels) noexcept
    : Eight_bit_fallback_pixel_action(channels), shared_(std::move(table)), table_(shared_.get())
{
}

Calib_by_lut::~Calib_by_lut() = default;

// Four channels are read and written without a look at the channel count, so a pixel needs at
// least four. Each output depends on its own input channel alone, which is why in and out may be
// one buffer. Pixel channel 0 takes curve 2, which starts at byte 2 × 256 = 512.
void Calib_by_lut::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    constexpr std::size_t curve = Cmyk_lut_block::curve_bytes;
    out[0] = cal_lut16_lookup(table_ + 2 * curve, in[0]);
    out[1] = cal_lut16_lookup(table_ + 1 * curve, in[1]);
    out[2] = cal_lut16_lookup(table_ + 0 * curve, in[2]);
    out[3] = cal_lut16_lookup(table_ + 3 * curve, in[3]);
    copy_extra_channels(in, out, channel_count());
}

// ---- Calib_4d_pixel_action.

Calib_4d_pixel_action::Calib_4d_pixel_action(std::int32_t channels) noexcept : Eight_bit_fallback_pixel_action(channels)
{
}

Calib_4d_pixel_action::~Calib_4d_pixel_action() = default;

Cond_value Calib_4d_pixel_action::Build(const CCalibrationFile& file)
{
    return file.BuildInterpolation(&interpolation_);
}

void Calib_4d_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // The interpolation feeds pixel channels 2, 1, 0, 3 to the block's axes 0..3; given the pixel in
    // that order, it reads the calibration's pixel-order grid axis for axis.
    const std::array<std::uint16_t, 4> swapped = {in[2], in[1], in[0], in[3]};
    std::array<std::uint16_t, 4> result{};
    // This call also rewrites the last-pixel cache, so one action must not serve two threads at
    // once. For example, in[0] travels as swapped[2], feeds axis 0 and comes back as result[2],
    // which goes to out[0].
    interpolation_.convert_pixel(swapped.data(), result.data());
    copy_extra_channels(in, out, channel_count());
    out[0] = result[2];
    out[1] = result[1];
    out[2] = result[0];
    out[3] = result[3];
}

// ---- Nclr_grad_pixel_action.

Nclr_grad_pixel_action::Nclr_grad_pixel_action(std::int32_t channels) noexcept
    : Eight_bit_fallback_pixel_action(channels)
{
}

Nclr_grad_pixel_action::~Nclr_grad_pixel_action() = default;

Cond_value Nclr_grad_pixel_action::build(std::int32_t n, Knot_curve* curves, Pixel_action* inner)
{
    const std::int32_t m = std::clamp(n, std::int32_t{0}, channel_count());
    // Ownership passes before anything can fail, so the caller must not delete inner even when the
    // build returns an error.
    inner_.reset(inner);
    // Going back to zero first keeps convert16 away from tables of an earlier build while new ones
    // are made.
    tables_made_ = 0;
    for (std::int32_t i = 0; i < m; ++i) {
        auto& table = tables_[static_cast<std::size_t>(i)];
        table.reset(new (std::nothrow) std::uint16_t[grad_word_entries]);
        if (!table) {
            return zazo_vmgeterr;
        }
        Knot_curve& curve = curves[i];
        const Cond_value status = curve.prepare(1.0F);
        if (!cond_ok(status)) {
            // A table of an unprepared curve would send the channel to 0.
            return status;
        }
        // Adding 0.5 before the truncation rounds to the nearest word and absorbs the float error
        // of x: for j = 32768, a curve returning its input gives about 32768.5 and so 32768, not
        // 32767.
        for (std::int32_t j = 0; j < grad_word_entries; ++j) {
            const auto x = static_cast<float>(static_cast<double>(j) / 65535.0);
            table[static_cast<std::size_t>(j)] = pixel_trunc16(static_cast<double>(curve.evaluate(x)) * 65535.0 + 0.5);
        }
        // The count rises only once the table is filled, so after a failure at curve i, convert16
        // uses tables 0 to i - 1 and passes the other channels through.
        tables_made_ = i + 1;
    }
    return 1;
}

void Nclr_grad_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // The inner action writes into this local pixel, so the tables index its result and not the
    // caller's input.
    Pixel t{};
    const std::int32_t channels = channel_count();
    if (inner_) {
        inner_->convert16(in, t.data());
    } else {
        std::copy_n(in, channels, t.data());
    }
    for (std::int32_t i = 0; i < channels; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // The index test comes before the table access because slots at or past tables_made_ may
        // be null.
        out[i] = i < tables_made_ ? tables_[at][t[at]] : t[at];
    }
}

// ---- Ex_k100.

Ex_k100::Ex_k100(Pixel_action* wrapped, std::int32_t channels) noexcept
    : Eight_bit_fallback_pixel_action(channels), wrapped_(wrapped)
{
}

Ex_k100::~Ex_k100() = default;

void Ex_k100::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const std::int32_t channels = channel_count();
    // The channel test guards the read of in[3]; a pixel of fewer than four channels never counts
    // as pure black.
    bool pure_black = channels >= 4 && in[3] >= black_threshold;
    // Extra channels count too: (0, 0, 0, 0xFF80) stays pure black, while a 1 in any channel but 3
    // ends the loop and sends the pixel to the wrapped action.
    for (std::int32_t i = 0; pure_black && i < channels; ++i) {
        pure_black = i == 3 || in[i] == 0;
    }
    if (pure_black) {
        std::copy_n(in, channels, out);
    } else if (wrapped_) {
        wrapped_->convert16(in, out);
    }
}

// ---- The chain of a calibration file.

Cond_value CCalibrationFile::CreatePixelAction(std::int32_t channels, std::int32_t extra1, std::int32_t extra2,
                                               std::int32_t extra3, Pixel_action** out)
{
    if (channels > cal_grad_max_tables) {
        return zazo_paramerr;
    }
    std::unique_ptr<Calib_4d_pixel_action> grid(new (std::nothrow) Calib_4d_pixel_action(channels));
    if (!grid) {
        return zazo_vmgeterr;
    }
    // A failed build returns here, and the unique_ptr deletes the grid action.
    Cond_value status = grid->Build(*this);
    if (!cond_ok(status)) {
        return status;
    }
    const std::array<std::int32_t, 3> extras = {extra1, extra2, extra3};
    const auto extra_count =
        static_cast<std::int32_t>(std::count_if(extras.begin(), extras.end(), [](std::int32_t e) { return e != 0; }));
    if (!IsNColor() && extra_count == 0) {
        *out = grid.release();
        return 1;
    }
    // The channel curves: the file's own (none for four channels), identities up to the pixel's
    // channels less the extras, then the extra curves 1, 4 and 2 asked for.
    const std::int32_t first = IsNColor() ? curve_count() : 0;
    // With six channels, two extras and a four-channel file, first is 0 and b is max(6 - 2, 4) =
    // 4: curves 0 to 3 become identities, the extras take slots 4 and 5, and index ends at 6.
    const std::int32_t b = std::max(channels - extra_count, std::int32_t{4});
    // Checked before any slot is written, since the largest index used below is max(first, b) +
    // extra_count - 1.
    if (std::max(first, b) + extra_count > cal_max_channel_curves) {
        return zazo_paramerr;
    }
    std::int32_t index = first;
    if (first < b) {
        // These slots belong to the file object itself, so the call changes its channel curves as
        // it assembles the chain.
        for (std::int32_t i = first; i < b; ++i) {
            channel_curves_[static_cast<std::size_t>(i)].reset();
        }
        index = b;
    }
    constexpr std::array<std::int32_t, 3> extra_curve_of = {cal_extra_curve1, cal_extra_curve4, cal_extra_curve2};
    for (std::size_t e = 0; e < extras.size(); ++e) {
        if (extras[e] != 0) {
            // An extra the file does not hold becomes an identity in SetChannelCurve, so its
            // channel passes unchanged. The dereference is sound because each of the three
            // constants has a case in extra_curve.
            SetChannelCurve(index, extra_curve_of[e], *GetExtraCurve(extra_curve_of[e]));
            ++index;
        }
    }
    std::unique_ptr<Nclr_grad_pixel_action> gradation(new (std::nothrow) Nclr_grad_pixel_action(channels));
    if (!gradation) {
        return zazo_vmgeterr;
    }
    // The curves are sampled into tables during this call, so later changes to channel_curves_ do
    // not reach the action.
    status = gradation->build(index, channel_curves_.data(), grid.release());
    if (!cond_ok(status)) {
        return status;  // the gradation action owns the grid action and deletes it
    }
    if (!IsNColor()) {
        *out = gradation.release();
        return 1;
    }
    // On failure the gradation action stays with this call and goes with it.
    status = ink_create_nclr_action(nclr_, index, gradation.get(), out);
    if (cond_ok(status)) {
        (void)gradation.release();
    }
    return status;
}

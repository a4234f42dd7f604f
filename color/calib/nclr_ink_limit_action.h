// The pixel actions that apply an n-colour ink limit (CNClrInkLimit) to 16-bit pixels between the
// corners of its table:
//   - NClr_inklimit_pixel_action<1> and <0>: simplex interpolation on the simplex of the sorted
//     channels, for up to nclr_simplex_max_channels inks; <1> steps through rows of 8 floats on
//     32-byte boundaries with SSE2 vector operations, <0> with plain arithmetic, and both give the
//     same words;
//   - NClr_inklimit_legacy_pixel_action: multilinear interpolation, for any channel count of the
//     record.
// Channels 0..n-1 of the pixel are limited, channels n..pixel_channels-1 are copied, and the result
// goes through the next action into the output. The actions convert 16-bit pixels only: convert8 is
// the base's and leaves the output as it is.
//
// An action is unusable until setup succeeds; from then on it owns its next action and deletes it with
// itself. A failed setup takes nothing over. Working values live in the object: one thread at a time.
//
// Statuses of setup: 1; 0 for a limit with more inks than the method takes, a pixel channel count
// above pixel_max_channels (the working pixel) or below the ink count; zazo_vmgeterr when storage
// runs out.
#ifndef LUMORA_COLOR_CALIB_NCLR_INK_LIMIT_ACTION_H
#define LUMORA_COLOR_CALIB_NCLR_INK_LIMIT_ACTION_H

#include <cstdint>
#include <memory>

#include "color/calib/nclr_ink_limit.h"
#include "color/actions/pixel_action.h"
#include "rtl/text/cond_value.h"

// The most inks the simplex actions take: a table row is one 8-float vector.
inline constexpr int nclr_simplex_max_channels = 8;
inline constexpr int nclr_simplex_row_floats = 8;

class NClr_inklimit_pixel_action_base : public Pixel_action {
public:
    // Deletes the next action.
    ~NClr_inklimit_pixel_action_base() override;

    // Builds the action from the limit for pixels of pixel_channels 16-bit channels; on success the
    // action owns next (which may be null: the result then goes straight to the output).
    [[nodiscard]] virtual Cond_value setup(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next) = 0;

    int ink_count() const noexcept { return inks_; }
    int pixel_channel_count() const noexcept { return pixel_channels_; }
    Pixel_action* next() const noexcept { return next_.get(); }

protected:
    // Whether the counts suit the working pixel: pixel_channels within inks..pixel_max_channels.
    static bool counts_fit(int inks, int pixel_channels) noexcept;
    // Records the counts and takes next over (the old next, if any, is deleted).
    void adopt(int inks, int pixel_channels, Pixel_action* next) noexcept;
    // Copies channels inks..pixel_channels-1 of in into the working pixel, which holds the limited
    // channels already, and hands it to the next action (or copies it to out).
    void finish(const std::uint16_t* in, std::uint16_t* work, std::uint16_t* out);

private:
    std::uint16_t inks_ = 0;
    std::uint16_t pixel_channels_ = 0;
    std::unique_ptr<Pixel_action> next_;
};

// The word of a limited fraction: int(v × 65535 + 0.5) within 0..65535; a value that is not finite
// (from a table that is not) counts as 0.
std::uint16_t nclr_limit_word(float value) noexcept;

template <int Sse2>
class NClr_inklimit_pixel_action final : public NClr_inklimit_pixel_action_base {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    NClr_inklimit_pixel_action() noexcept = default;
    ~NClr_inklimit_pixel_action() override;

    // Status 0 for more than nclr_simplex_max_channels inks.
    [[nodiscard]] Cond_value setup(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    std::int32_t combination_count() const noexcept { return combinations_; }
    // The first table row: 8 floats per row on a 32-byte boundary for <1>, ink_count() floats for <0>.
    const float* table() const noexcept { return table_; }

private:
    static constexpr int row_stride(int inks) noexcept { return Sse2 != 0 ? nclr_simplex_row_floats : inks; }

    std::int32_t combinations_ = 0;
    std::unique_ptr<float[]> storage_;
    float* table_ = nullptr;  // inside storage_
    alignas(32) float acc_[nclr_simplex_row_floats] = {};
};

extern template class NClr_inklimit_pixel_action<0>;
extern template class NClr_inklimit_pixel_action<1>;

class NClr_inklimit_legacy_pixel_action final : public NClr_inklimit_pixel_action_base {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    NClr_inklimit_legacy_pixel_action() noexcept = default;
    ~NClr_inklimit_legacy_pixel_action() override;

    [[nodiscard]] Cond_value setup(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    std::int32_t combination_count() const noexcept { return combinations_; }
    // For each mask in increasing order, one coefficient for each of its channels in increasing
    // order: n × 2^(n-1) floats. Row c of the limit is the sum of the coefficients of channel j over
    // the masks inside c that contain j.
    const float* coefficients() const noexcept { return coef_.get(); }

private:
    std::int32_t combinations_ = 0;
    std::unique_ptr<float[]> coef_;
    std::unique_ptr<float[]> products_;  // 2^n
    std::unique_ptr<float[]> acc_;       // n
};

// A new action for the limit's method (bit 0 clear: legacy; set: simplex, the plain variant when bit
// 1 is set or the processor reports no SSE2), set up for the pixel channels and next. On success
// *out is the action (the caller's, owning next) and the result 1; on failure next stays with the
// caller, *out is untouched, and the result is setup's status or zazo_vmgeterr.
[[nodiscard]] Cond_value ink_create_nclr_action(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next,
                                                Pixel_action** out);

#endif  // LUMORA_COLOR_CALIB_NCLR_INK_LIMIT_ACTION_H

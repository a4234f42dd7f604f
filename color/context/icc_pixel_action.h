// Pixel actions over an ICC colour transform (color/icc/transform_handle.h): one pixel, or one row,
// per call of H_icc_s::translate, with the gray conventions of the pipeline and an optional follow-up
// action that runs in place on the result (how an ICC conversion into CMYK is followed by the CMYK
// correction of a conversion data file).
//
// Gray conventions: a gray source (device model 5) through a profile whose space is not 'GRAY' is
// black ink, the CMYK pixel (0, 0, 0, gray); a 'GRAY' destination is an amount of light, turned into
// black: for destination model 2 the pixel (0, 0, 0, full - gray), otherwise the first channel
// inverted.
//
// Each action owns one reference to its transform and its follow-up. A transform's scratch buffer
// is its own, so an action serves one thread at a time.
#ifndef LUMORA_COLOR_CONTEXT_ICC_PIXEL_ACTION_H
#define LUMORA_COLOR_CONTEXT_ICC_PIXEL_ACTION_H

#include <cstdint>
#include <memory>

#include "color/actions/pixel_action.h"
#include "color/icc/icc_read.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/ref_ptr.h"

class H_icc_s;

// What both widths share: the transform, the two device models, the two colour spaces and the
// follow-up. Not used on its own.
class Icc_pixel_action_base : public Pixel_action {
public:
    Icc_pixel_action_base(const Icc_pixel_action_base&) = delete;
    Icc_pixel_action_base& operator=(const Icc_pixel_action_base&) = delete;
    // Releases the transform and deletes the follow-up.
    ~Icc_pixel_action_base() override;

    // The follow-up action, owned from now on (null: none); a previous one is deleted.
    void set_next(Pixel_action* next) noexcept;

    [[nodiscard]] H_icc_s* transform() const noexcept { return transform_.get(); }
    [[nodiscard]] std::int32_t source_type() const noexcept { return source_type_; }
    [[nodiscard]] std::int32_t destination_model() const noexcept { return destination_model_; }
    [[nodiscard]] std::uint32_t source_space() const noexcept { return source_space_; }
    [[nodiscard]] std::uint32_t destination_space() const noexcept { return destination_space_; }
    [[nodiscard]] Pixel_action* next() const noexcept { return next_.get(); }

protected:
    Icc_pixel_action_base(std::int32_t source_type, std::int32_t destination_model) noexcept;
    // icc_get_transform with the sample size; on success the held transform is released and the new
    // one kept with the two spaces. 1 or 0 (the action is unchanged on failure).
    [[nodiscard]] int open_with(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                                const Profile_ref* proof, std::int32_t proof_intent, std::int16_t sample_size);
    // Whether the gray-as-black input or the gray destination applies.
    [[nodiscard]] bool gray_as_black() const noexcept;
    [[nodiscard]] bool gray_destination() const noexcept { return destination_space_ == icc_space_gray; }

    Ref_ptr<H_icc_s> transform_;
    std::int32_t source_type_;
    std::int32_t destination_model_;
    std::uint32_t source_space_ = 0;
    std::uint32_t destination_space_ = 0;
    std::unique_ptr<Pixel_action> next_;
};

// 8-bit transforms. 16-bit pixels are narrowed, converted through convert8 and widened (x 257): the
// result has 8-bit precision.
class Int_icc_pixel_action final : public Icc_pixel_action_base {
public:
    Int_icc_pixel_action(std::int32_t source_type, std::int32_t destination_model) noexcept
        : Icc_pixel_action_base(source_type, destination_model)
    {
    }
    ~Int_icc_pixel_action() override;

    // From source (null or empty: Lab) to destination with the intent, simulating the proof profile
    // (null: none) with its intent. 1 or 0.
    [[nodiscard]] int open(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                           const Profile_ref* proof, std::int32_t proof_intent);

    // Without a transform the output is left as it is.
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // One back-end call for the row (strides the transform cannot take: pixel by pixel), then the
    // gray conventions and the follow-up's row. The 16-bit row narrows a chunk at a time.
    void convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out, std::ptrdiff_t out_stride,
                      std::int32_t count) override;
    void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out, std::ptrdiff_t out_stride,
                       std::int32_t count) override;
};

// 16-bit transforms; convert8 is the base's (does nothing).
class Int_icc_pixel_action_16 final : public Icc_pixel_action_base {
public:
    Int_icc_pixel_action_16(std::int32_t source_type, std::int32_t destination_model) noexcept
        : Icc_pixel_action_base(source_type, destination_model)
    {
    }
    ~Int_icc_pixel_action_16() override;

    [[nodiscard]] int open(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                           const Profile_ref* proof, std::int32_t proof_intent);

    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out, std::ptrdiff_t out_stride,
                       std::int32_t count) override;
};

#endif  // LUMORA_COLOR_CONTEXT_ICC_PIXEL_ACTION_H

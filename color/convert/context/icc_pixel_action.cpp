/*
 * Converts single pixels through an ICC transform, with one class working on 8-bit samples and one
 * on 16-bit samples. A successful open stores the transform and its colour spaces in the shared
 * base; until then the conversions return without writing. Each conversion adapts gray input,
 * translates, adapts gray output and then runs the optional next action in place on the result.
 */
#include "color/convert/context/icc_pixel_action.h"

#include <algorithm>
#include <array>

#include "color/icc/transform_handle.h"

namespace {

// The transform's channel count held to what a pixel buffer of the pipeline holds.
std::int32_t held_channels(std::int32_t count) noexcept
{
    return std::clamp(count, 0, pixel_max_channels);
}

// One pixel through the gray conventions: input substitution, the transform, the gray destination.
template <class T, T Full>
void translate_pixel(H_icc_s& transform, bool gray_as_black, bool gray_destination, bool cmyk_destination,
                     const T* in, T* out)
{
    std::array<T, pixel_max_channels> black{};
    const T* input = in;
    if (gray_as_black) {
        // The single gray channel is an amount of black, so it becomes K of an otherwise empty
        // pixel: 200 is passed on as 0, 0, 0, 200.
        black[3] = in[0];
        input = black.data();
    }
    if (!transform.translate(input, out, 0, 0, 1)) {
        return;
    }
    if (gray_destination) {
        if (cmyk_destination) {
            // Read before out[0] is cleared, as both use the same slot. The transform's gray grows
            // with lightness and black with ink, so an 8-bit 200 ends as 0, 0, 0, 55.
            const T gray = out[0];
            out[0] = 0;
            out[1] = 0;
            out[2] = 0;
            out[3] = static_cast<T>(Full - gray);
        } else {
            out[0] = static_cast<T>(Full - out[0]);
        }
    }
}

}  // namespace

Icc_pixel_action_base::Icc_pixel_action_base(std::int32_t source_type, std::int32_t destination_model) noexcept
    : source_type_(source_type), destination_model_(destination_model)
{
}

Icc_pixel_action_base::~Icc_pixel_action_base()
{
    icc_release_transform(transform_);
}

void Icc_pixel_action_base::set_next(Pixel_action* next) noexcept
{
    next_.reset(next);
}

// The old transform is released only once the new one exists. A failed open therefore returns 0
// and leaves the previous transform and spaces in use.
int Icc_pixel_action_base::open_with(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                                     const Profile_ref* proof, std::int32_t proof_intent, std::int16_t sample_size)
{
    std::uint32_t in_space = 0;
    std::uint32_t out_space = 0;
    H_icc_s* made = icc_get_transform(source, destination, intent, proof, proof_intent, 2, sample_size, &in_space,
                                      &out_space);
    if (made == nullptr) {
        return 0;
    }
    icc_release_transform(transform_);
    transform_ = made;
    source_space_ = in_space;
    destination_space_ = out_space;
    return 1;
}

bool Icc_pixel_action_base::gray_as_black() const noexcept
{
    // Rests on the space stored by the last successful open_with; a transform that takes gray
    // itself gets the channel unchanged.
    return source_type_ == 5 && source_space_ != icc_space_gray;
}

// ---- 8-bit.

Int_icc_pixel_action::~Int_icc_pixel_action() = default;

int Int_icc_pixel_action::open(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                               const Profile_ref* proof, std::int32_t proof_intent)
{
    return open_with(source, destination, intent, proof, proof_intent, 1);
}

// out may be in, which convert16 below relies on.
void Int_icc_pixel_action::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    if (transform_ == nullptr) {
        return;
    }
    translate_pixel<std::uint8_t, 255>(*transform_, gray_as_black(), gray_destination(), destination_model_ == 2, in,
                                       out);
    if (next_) {
        next_->convert8(out, out);
    }
}

// Goes through convert8, next action included, so the result has 8-bit precision: a channel of
// 4660 narrows to 18, and 18 widens to 4626.
void Int_icc_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (transform_ == nullptr) {
        return;
    }
    // A gray source reads one channel only: the transform's four come from convert8's substitution.
    std::array<std::uint8_t, pixel_max_channels> bytes{};
    const std::int32_t in_count = gray_as_black() ? 1 : held_channels(transform_->input_channels());
    for (std::int32_t i = 0; i < in_count; ++i) {
        bytes[static_cast<std::size_t>(i)] = pixel_narrow16(in[i]);
    }
    convert8(bytes.data(), bytes.data());
    std::int32_t out_count = held_channels(transform_->output_channels());
    // In this case translate_pixel has spread the gray over four channels, so four are copied
    // whatever count the transform reports.
    if (gray_destination() && destination_model_ == 2) {
        out_count = 4;
    }
    for (std::int32_t i = 0; i < out_count; ++i) {
        out[i] = pixel_widen8(bytes[static_cast<std::size_t>(i)]);
    }
}

// ---- 16-bit.

Int_icc_pixel_action_16::~Int_icc_pixel_action_16() = default;

int Int_icc_pixel_action_16::open(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                                  const Profile_ref* proof, std::int32_t proof_intent)
{
    return open_with(source, destination, intent, proof, proof_intent, 2);
}

// Samples reach the transform and the next action at full 16-bit width, without the narrowing of
// the 8-bit class.
void Int_icc_pixel_action_16::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (transform_ == nullptr) {
        return;
    }
    translate_pixel<std::uint16_t, 65535>(*transform_, gray_as_black(), gray_destination(), destination_model_ == 2,
                                          in, out);
    if (next_) {
        next_->convert16(out, out);
    }
}

// The base operations of Pixel_action and the three generic actions: the 8-bit fallback, the link
// and the merger.
#include "color/convert/action/pixel_action.h"

#include <algorithm>
#include <array>

namespace {

using Pixel16 = std::array<std::uint16_t, pixel_max_channels>;
using Pixel8 = std::array<std::uint8_t, pixel_max_channels>;

// Holds a count within the fixed pixel buffers: 40 becomes 34 and -1 becomes 0, so a loop up to
// the result stays inside a Pixel16.
std::int32_t held_count(std::int32_t count) noexcept
{
    return std::clamp(count, std::int32_t{0}, std::int32_t{pixel_max_channels});
}

void write_unit_floats(const std::uint16_t* pixel, std::int32_t count, float* out) noexcept
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = pixel_16_to_unit(pixel[i]);
    }
}

}  // namespace

void pixel_lab_to16(float l, float a, float b, std::uint16_t out[3]) noexcept
{
    out[0] = pixel_trunc16(static_cast<double>(l) * 655.35 + 0.5);
    // Neutral a = 0 gives 128 × 257 = 32896; -128 gives 0 and 127 gives 65535. Values further out
    // are held at those ends by pixel_trunc16.
    out[1] = pixel_trunc16((static_cast<double>(a) + 128.0) * 257.0 + 0.5);
    out[2] = pixel_trunc16((static_cast<double>(b) + 128.0) * 257.0 + 0.5);
}

// ---- Pixel_action

Pixel_action::~Pixel_action() = default;

void Pixel_action::convert8(const std::uint8_t*, std::uint8_t*) {}

void Pixel_action::convert16(const std::uint16_t*, std::uint16_t*) {}

std::int32_t Pixel_action::convert_float(std::int32_t in_count, std::int32_t out_count, const float* in, float* out)
{
    if (out_count <= 0) {
        return 0;
    }
    // A negative input count becomes 0, so convert16 then sees an all-zero pixel.
    const std::int32_t inputs = held_count(in_count);
    const std::int32_t outputs = held_count(out_count);
    Pixel16 pixel{};
    for (std::int32_t i = 0; i < inputs; ++i) {
        pixel[static_cast<std::size_t>(i)] = pixel_unit_to16(in[i]);
    }
    // Because this runs in place, a channel that convert16 does not write comes back as its own
    // input. With the base's empty convert16, 0.5 goes to 32768 and returns as about 0.500008.
    convert16(pixel.data(), pixel.data());
    write_unit_floats(pixel.data(), outputs, out);
    // This is the held count, so a request for 40 channels returns 34.
    return outputs;
}

void Pixel_action::convert_cmyk_float(const float in[4], float out[4])
{
    // The buffer has room for four channels only, so convert16 must not write a fifth when it is
    // reached this way.
    std::array<std::uint16_t, 4> pixel{};
    for (std::size_t i = 0; i < pixel.size(); ++i) {
        pixel[i] = pixel_unit_to16(in[i]);
    }
    convert16(pixel.data(), pixel.data());
    write_unit_floats(pixel.data(), 4, out);
}

std::int32_t Pixel_action::convert_float_n(std::int32_t count, const float* in, float* out)
{
    // convert_cmyk_float is not virtual, so an override of convert_float is not reached for a
    // count of 4; such an action has to give the same result through convert16.
    if (count == 4) {
        convert_cmyk_float(in, out);
        return 4;
    }
    return convert_float(count, count, in, out);
}

std::int32_t Pixel_action::convert_lab_float(std::int32_t out_count, float l, float a, float b, float* out)
{
    if (out_count <= 0) {
        return 0;
    }
    // Only three channels can be read from this buffer. As the output is a separate zeroed pixel,
    // channels that convert16 leaves alone come back as 0, not as Lab values.
    std::array<std::uint16_t, 3> lab{};
    pixel_lab_to16(l, a, b, lab.data());
    Pixel16 pixel{};
    convert16(lab.data(), pixel.data());
    const std::int32_t outputs = held_count(out_count);
    write_unit_floats(pixel.data(), outputs, out);
    return outputs;
}

// ---- Eight_bit_fallback_pixel_action

Eight_bit_fallback_pixel_action::Eight_bit_fallback_pixel_action(std::int32_t channels) noexcept
    : channel_count_(held_count(channels))
{
}

Eight_bit_fallback_pixel_action::~Eight_bit_fallback_pixel_action() = default;

void Eight_bit_fallback_pixel_action::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    // A full-width pixel, not channel_count_ entries, leaves room for a convert16 that touches
    // more channels than are copied back.
    Pixel16 pixel{};
    for (std::int32_t i = 0; i < channel_count_; ++i) {
        pixel[static_cast<std::size_t>(i)] = pixel_widen8(in[i]);
    }
    convert16(pixel.data(), pixel.data());
    for (std::int32_t i = 0; i < channel_count_; ++i) {
        out[i] = pixel_narrow16(pixel[static_cast<std::size_t>(i)]);
    }
}

// ---- Link_pixel_action

Link_pixel_action::Link_pixel_action(Pixel_action* first, Pixel_action* second) noexcept
    : first_(first), second_(second)
{
}

// Both are deleted without any flag, so the two must be different objects that nobody else
// deletes.
Link_pixel_action::~Link_pixel_action()
{
    delete first_;
    delete second_;
}

void Link_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // Tested before first_ is used, so without a second action the first does not run either.
    if (second_ == nullptr) {
        return;
    }
    if (first_ == nullptr) {
        second_->convert16(in, out);
        return;
    }
    // The link carries four channels; the temporary is a full pixel so that a first action writing
    // more cannot run past it.
    Pixel16 between{};
    first_->convert16(in, between.data());
    second_->convert16(between.data(), out);
}

// ---- Pixel_action_merger

Pixel_action_merger::Pixel_action_merger(Pixel_action* first, Pixel_action* second, std::uint32_t flags) noexcept
    : first_(first), second_(second), flags_(flags)
{
}

Pixel_action_merger::~Pixel_action_merger()
{
    delete_owned();
}

// Each bit is tested by itself, so 0xFF frees both actions and 2 frees only the second.
void Pixel_action_merger::delete_owned() noexcept
{
    if ((flags_ & owns_first) != 0) {
        delete first_;
    }
    if ((flags_ & owns_second) != 0) {
        delete second_;
    }
}

// The unchanged flags now decide the ownership of the new pair. An action held as owned must not
// be passed in again, since it is deleted before the new pointers are stored.
void Pixel_action_merger::replace(Pixel_action* first, Pixel_action* second) noexcept
{
    delete_owned();
    first_ = first;
    second_ = second;
}

void Pixel_action_merger::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    if (second_ == nullptr) {
        return;
    }
    if (first_ == nullptr) {
        second_->convert8(in, out);
        return;
    }
    // The separate buffer keeps in intact while first_ runs, and its zero fill gives second_
    // defined values in channels that first_ does not write.
    Pixel8 between{};
    first_->convert8(in, between.data());
    second_->convert8(between.data(), out);
}

void Pixel_action_merger::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (second_ == nullptr) {
        return;
    }
    if (first_ == nullptr) {
        second_->convert16(in, out);
        return;
    }
    Pixel16 between{};
    first_->convert16(in, between.data());
    second_->convert16(between.data(), out);
}

// The base operations of Pixel_action and the three generic actions: the 8-bit fallback, the link
// and the merger.
#include "color/actions/pixel_action.h"

#include <algorithm>
#include <array>

namespace {

using Pixel16 = std::array<std::uint16_t, pixel_max_channels>;
using Pixel8 = std::array<std::uint8_t, pixel_max_channels>;

// Every count that sizes a loop over a pixel buffer passes through here first, so -3 becomes 0 and
// 40 becomes 34. std::clamp needs one type for all three arguments, hence the explicit
// std::int32_t bounds.
std::int32_t held_count(std::int32_t count) noexcept
{
    return std::clamp(count, std::int32_t{0}, std::int32_t{pixel_max_channels});
}

using Chunk16 = std::array<std::uint16_t, static_cast<std::size_t>(pixel_max_channels) * pixel_row_chunk>;
using Chunk8 = std::array<std::uint8_t, static_cast<std::size_t>(pixel_max_channels) * pixel_row_chunk>;

// Two actions in series over a row, as the link and the merger chain them: without second nothing,
// without first second alone; otherwise each chunk goes through first into zero-filled pixel buffers
// (as the pixel entries' temporary) and from there through second.
template <class T, class Chunk>
void chain_rows(Pixel_action* first, Pixel_action* second, const T* in, std::ptrdiff_t in_stride, T* out,
                std::ptrdiff_t out_stride, std::int32_t count,
                void (Pixel_action::*row)(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, std::int32_t))
{
    // Tested before first, so a chain without second never runs first either and out stays
    // untouched.
    if (second == nullptr) {
        return;
    }
    if (first == nullptr) {
        (second->*row)(in, in_stride, out, out_stride, count);
        return;
    }
    // Left uninitialised because each step clears the part it uses; a full chunk is 64 pixels of
    // 34 channels, 2176 values.
    Chunk between;
    for (std::int32_t done = 0; done < count;) {
        // A row of 150 pixels runs as chunks of 64, 64 and 22; a count of 0 or less never enters
        // the loop.
        const std::int32_t n = std::min(count - done, pixel_row_chunk);
        // Needed on each step, not just the first: otherwise channels that first leaves unwritten
        // would carry values of the previous chunk into second, and the row would differ from the
        // pixel entries, whose temporary starts at zero.
        std::fill_n(between.begin(), static_cast<std::size_t>(n) * pixel_max_channels, T{0});
        (first->*row)(in + done * in_stride, in_stride, between.data(), pixel_max_channels, n);
        (second->*row)(between.data(), pixel_max_channels, out + done * out_stride, out_stride, n);
        done += n;
    }
}

// The caller keeps count within the pixel buffer; nothing is checked here.
void write_unit_floats(const std::uint16_t* pixel, std::int32_t count, float* out) noexcept
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = pixel_16_to_unit(pixel[i]);
    }
}

}  // namespace

// Works in double until the final truncation. L = 100 gives 65535, a = 0 gives 32896, and b = 128
// would give 65792 but is held at 65535.
void pixel_lab_to16(float l, float a, float b, std::uint16_t out[3]) noexcept
{
    out[0] = pixel_trunc16(static_cast<double>(l) * 655.35 + 0.5);
    out[1] = pixel_trunc16((static_cast<double>(a) + 128.0) * 257.0 + 0.5);
    out[2] = pixel_trunc16((static_cast<double>(b) + 128.0) * 257.0 + 0.5);
}

// ---- Pixel_action

Pixel_action::~Pixel_action() = default;

void Pixel_action::convert8(const std::uint8_t*, std::uint8_t*) {}

// Because this writes nothing, convert_float on the base returns its inputs rounded to 16 bits (it
// converts in place), while convert_lab_float returns zeros (its output buffer is separate).
void Pixel_action::convert16(const std::uint16_t*, std::uint16_t*) {}

// All inputs are copied into the local pixel before out is written, so in and out may be the same
// array. Outputs beyond in_count that convert16 leaves alone come back as 0.
std::int32_t Pixel_action::convert_float(std::int32_t in_count, std::int32_t out_count, const float* in, float* out)
{
    if (out_count <= 0) {
        return 0;
    }
    const std::int32_t inputs = held_count(in_count);
    const std::int32_t outputs = held_count(out_count);
    Pixel16 pixel{};
    for (std::int32_t i = 0; i < inputs; ++i) {
        pixel[static_cast<std::size_t>(i)] = pixel_unit_to16(in[i]);
    }
    convert16(pixel.data(), pixel.data());
    write_unit_floats(pixel.data(), outputs, out);
    return outputs;
}

void Pixel_action::convert_cmyk_float(const float in[4], float out[4])
{
    // A whole pixel's buffer, as convert_float has: an action of more than four channels reads and
    // writes beyond the four given here.
    Pixel16 pixel{};
    for (std::size_t i = 0; i < 4; ++i) {
        pixel[i] = pixel_unit_to16(in[i]);
    }
    convert16(pixel.data(), pixel.data());
    write_unit_floats(pixel.data(), 4, out);
}

std::int32_t Pixel_action::convert_float_n(std::int32_t count, const float* in, float* out)
{
    // This path bypasses the virtual convert_float, so an override of that method is not reached
    // for a count of 4. Other counts, including zero and negative ones, are left to convert_float.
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
    // The action may read more than three inputs: the ones past Lab are 0.
    Pixel16 lab{};
    pixel_lab_to16(l, a, b, lab.data());
    // Separate from lab so that output channels the action does not write read as 0 instead of
    // showing leftover Lab codes.
    Pixel16 pixel{};
    convert16(lab.data(), pixel.data());
    const std::int32_t outputs = held_count(out_count);
    write_unit_floats(pixel.data(), outputs, out);
    return outputs;
}

void Pixel_action::convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                                std::ptrdiff_t out_stride, std::int32_t count)
{
    // Here the action's static type is Pixel_action, which is not final, so the loop calls
    // convert8 virtually and a subclass that overrides just the pixel entry still gets a working
    // row entry.
    pixel_row_loop8(*this, in, in_stride, out, out_stride, count);
}

void Pixel_action::convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                                 std::ptrdiff_t out_stride, std::int32_t count)
{
    pixel_row_loop16(*this, in, in_stride, out, out_stride, count);
}

// ---- Eight_bit_fallback_pixel_action

Eight_bit_fallback_pixel_action::Eight_bit_fallback_pixel_action(std::int32_t channels) noexcept
    : channel_count_(held_count(channels))
{
}

Eight_bit_fallback_pixel_action::~Eight_bit_fallback_pixel_action() = default;

// Widening then narrowing is lossless when convert16 changes nothing: 128 widens to 32896, and
// (32896 + 129) × 255 >> 16 is 128 again. Bytes of out past channel_count_ are not touched.
void Eight_bit_fallback_pixel_action::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    Pixel16 pixel{};
    for (std::int32_t i = 0; i < channel_count_; ++i) {
        pixel[static_cast<std::size_t>(i)] = pixel_widen8(in[i]);
    }
    convert16(pixel.data(), pixel.data());
    for (std::int32_t i = 0; i < channel_count_; ++i) {
        out[i] = pixel_narrow16(pixel[static_cast<std::size_t>(i)]);
    }
}

void Eight_bit_fallback_pixel_action::convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                                                   std::ptrdiff_t out_stride, std::int32_t count)
{
    Chunk16 pixels;
    const auto channels = static_cast<std::size_t>(channel_count_);
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = std::min(count - done, pixel_row_chunk);
        // The buffer still holds the previous chunk's results, as convert_row16 works in place;
        // clearing it gives channels past channel_count_ the zeros that convert8 would give them.
        std::fill_n(pixels.begin(), static_cast<std::size_t>(n) * pixel_max_channels, std::uint16_t{0});
        for (std::int32_t p = 0; p < n; ++p) {
            const std::uint8_t* from = in + (done + p) * in_stride;
            std::uint16_t* to = pixels.data() + static_cast<std::size_t>(p) * pixel_max_channels;
            for (std::size_t c = 0; c < channels; ++c) {
                to[c] = pixel_widen8(from[c]);
            }
        }
        // A virtual call: a subclass with its own row entry does the chunk at once, and one with
        // just convert16 gets the base's loop. Both strides are pixel_max_channels, which meets
        // the equal-stride rule for in-place rows.
        convert_row16(pixels.data(), pixel_max_channels, pixels.data(), pixel_max_channels, n);
        // Narrowing starts after the whole chunk has been read, so out may be in when the strides
        // are equal.
        for (std::int32_t p = 0; p < n; ++p) {
            const std::uint16_t* from = pixels.data() + static_cast<std::size_t>(p) * pixel_max_channels;
            std::uint8_t* to = out + (done + p) * out_stride;
            for (std::size_t c = 0; c < channels; ++c) {
                to[c] = pixel_narrow16(from[c]);
            }
        }
        done += n;
    }
}

// ---- Link_pixel_action

Link_pixel_action::Link_pixel_action(Pixel_action* first, Pixel_action* second) noexcept
    : first_(first), second_(second)
{
}

// Both pointers must come from new and must not be the same object, since each is deleted; null is
// harmless.
Link_pixel_action::~Link_pixel_action()
{
    delete first_;
    delete second_;
}

void Link_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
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

void Link_pixel_action::convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                                      std::ptrdiff_t out_stride, std::int32_t count)
{
    // Calling through a pointer to a virtual member still dispatches to each action's override.
    chain_rows<std::uint16_t, Chunk16>(first_, second_, in, in_stride, out, out_stride, count,
                                       &Pixel_action::convert_row16);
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

// Leaves the pointers as they were, so the caller must overwrite them or be ending the object's
// life. Each bit is tested on its own, which is why 0xFF counts as owning both.
void Pixel_action_merger::delete_owned() noexcept
{
    if ((flags_ & owns_first) != 0) {
        delete first_;
    }
    if ((flags_ & owns_second) != 0) {
        delete second_;
    }
}

// The old pair is deleted before the new one is stored, so an action the merger already owns must
// not be passed back in. The unchanged flags decide ownership of the new pair too.
void Pixel_action_merger::replace(Pixel_action* first, Pixel_action* second) noexcept
{
    delete_owned();
    first_ = first;
    second_ = second;
}

// The bytes stay 8-bit throughout, with no widening to convert16, so both actions need a convert8
// of their own: a first whose convert8 does nothing would hand second a pixel of zeros.
void Pixel_action_merger::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    if (second_ == nullptr) {
        return;
    }
    if (first_ == nullptr) {
        second_->convert8(in, out);
        return;
    }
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
    // Full pixel size whatever the actions' channel counts, so first may write up to 34 channels
    // and second may read as many, finding 0 where first wrote nothing.
    Pixel16 between{};
    first_->convert16(in, between.data());
    second_->convert16(between.data(), out);
}

void Pixel_action_merger::convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                                       std::ptrdiff_t out_stride, std::int32_t count)
{
    // Chunk appears in no parameter of chain_rows and cannot be deduced, so the template arguments
    // are spelled out; the element type must match the row entry passed.
    chain_rows<std::uint8_t, Chunk8>(first_, second_, in, in_stride, out, out_stride, count,
                                     &Pixel_action::convert_row8);
}

void Pixel_action_merger::convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                                        std::ptrdiff_t out_stride, std::int32_t count)
{
    chain_rows<std::uint16_t, Chunk16>(first_, second_, in, in_stride, out, out_stride, count,
                                       &Pixel_action::convert_row16);
}

/*
 * Holds a table of colorant values at the 16 ink corners and blends between them for a CMYK input.
 * set_channels must succeed first, as it allocates both arrays; parse and set then overwrite
 * single corner values. The eval variants bring their input to four floats in C, M, Y, K order,
 * run eval and deliver the shared result buffer in their own number format. Each evaluation
 * overwrites that buffer, so calls on one model must not overlap.
 */
#include "color/profiles/cmyk_corner_model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "color/actions/pixel_action.h"
#include "rtl/text/number_text.h"

namespace {

// The corner bit of input k: 8 for C, 4 for M, 2 for Y, 1 for K.
constexpr std::int32_t input_bits[4] = {8, 4, 2, 1};

// The corner bit of a corner letter, or 0 for any other character.
std::int32_t letter_bit(char c) noexcept
{
    switch (c) {
    case 'C':
    case 'c':
        return 8;
    case 'M':
    case 'm':
        return 4;
    case 'Y':
    case 'y':
        return 2;
    case 'K':
    case 'k':
        return 1;
    default:
        return 0;
    }
}

// v x 255 rounded half away from zero, held within 0..255 (NaN gives 0).
std::uint8_t unit_to_byte(float v) noexcept
{
    const double scaled = std::round(static_cast<double>(v) * 255.0);
    // The negated comparison also catches NaN, which fails every ordering test and would otherwise
    // reach the cast.
    if (!(scaled > 0.0)) {
        return 0;
    }
    return scaled >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(scaled);
}

}  // namespace

Cond_value Cmyk_corner_model::set_channels(std::int32_t count)
{
    if (count < 1 || count > max_channels) {
        return zazo_paramerr;
    }
    release();
    const auto values = static_cast<std::size_t>(count) * corner_count;
    // The trailing parentheses zero the values, which is what outputs past the fourth hold until
    // parse or set fills them.
    corners_.reset(new (std::nothrow) float[values]());
    result_.reset(new (std::nothrow) float[static_cast<std::size_t>(count)]());
    if (!corners_ || !result_) {
        release();
        return zazo_vmgeterr;
    }
    channels_ = count;
    // Starts as an identity: output 0 is 1 at corners 8 to 15, output 3 at the odd corners.
    for (std::int32_t j = 0; j < std::min(count, std::int32_t{4}); ++j) {
        for (std::int32_t c = 0; c < corner_count; ++c) {
            corners_[static_cast<std::size_t>(j * corner_count + c)] = (c & input_bits[j]) != 0 ? 1.0F : 0.0F;
        }
    }
    return 1;
}

void Cmyk_corner_model::parse(const String_desc* text)
{
    if (text == nullptr || !corners_) {
        return;
    }
    const std::size_t length = dsc_length_n(text);
    const char* chars = text->text_n();
    std::size_t at = 0;
    while (at < length) {
        std::int32_t corner = 0;
        while (at < length && letter_bit(chars[at]) != 0) {
            // Letters add up, so CM gives 8 + 4 = 12 and CMYK gives 15.
            corner += letter_bit(chars[at]);
            ++at;
        }
        // A group may hold fewer values than there are channels; the outputs it does not reach
        // keep their earlier values.
        for (std::int32_t j = 0; j < channels_ && at < length; ++j) {
            String_desc rest;
            dsc_view_buf_n(&rest, chars + at, length - at);
            float value = 0.0F;
            std::size_t used = 0;
            if (num_parse_float(&rest, &value, &used) == 0 || used == 0) {
                break;
            }
            set(corner, j, value * 0.01F);
            at += used;
        }
        // Also drops surplus numbers, such as a third one in a two-channel model. The next turn
        // then starts on a letter, so the outer loop moves forward each time.
        while (at < length && letter_bit(chars[at]) == 0) {
            ++at;
        }
    }
}

float Cmyk_corner_model::get(std::int32_t corner, std::int32_t channel) const noexcept
{
    if (!corners_ || corner < 0 || corner >= corner_count || channel < 0 || channel >= channels_) {
        return 0.0F;
    }
    return corners_[static_cast<std::size_t>(channel * corner_count + corner)];
}

void Cmyk_corner_model::set(std::int32_t corner, std::int32_t channel, float value) noexcept
{
    if (!corners_ || corner < 0 || corner >= corner_count || channel < 0 || channel >= channels_) {
        return;
    }
    corners_[static_cast<std::size_t>(channel * corner_count + corner)] = value;
}

void Cmyk_corner_model::eval(const float* cmyk) noexcept
{
    if (!corners_) {
        return;
    }
    // The weight of corner c: the product over the inputs of x or 1 - x by the corner's bit, formed
    // in single precision in input order.
    float weights[corner_count];
    // The weights add up to 1 apart from rounding. With C = 0.25 and the other inks 0, corner 0
    // weighs 0.75, corner 8 weighs 0.25 and the others nothing. Inputs are not clamped, so values
    // outside 0..1 extrapolate.
    for (std::int32_t c = 0; c < corner_count; ++c) {
        float w = 1.0F;
        for (std::int32_t k = 0; k < 4; ++k) {
            w *= (c & input_bits[k]) != 0 ? cmyk[k] : 1.0F - cmyk[k];
        }
        weights[c] = w;
    }
    for (std::int32_t j = 0; j < channels_; ++j) {
        const float* row = corners_.get() + static_cast<std::size_t>(j * corner_count);
        float sum = 0.0F;
        for (std::int32_t c = 0; c < corner_count; ++c) {
            sum += weights[c] * row[c];
        }
        result_[static_cast<std::size_t>(j)] = sum;
    }
}

void Cmyk_corner_model::eval_float(const float* cmyk, float* out) noexcept
{
    eval(cmyk);
    // Without arrays out keeps its previous contents.
    if (result_) {
        std::copy(result_.get(), result_.get() + channels_, out);
    }
}

void Cmyk_corner_model::eval_words(const float* record, std::uint16_t*& cursor) noexcept
{
    const float cmyk[4] = {record[2], record[1], record[0], record[3]};
    eval(cmyk);
    // The caller needs room for channels_ words at the cursor; an empty model writes none and
    // leaves the cursor in place.
    for (std::int32_t j = 0; result_ && j < channels_; ++j) {
        *cursor++ = pixel_unit_to16(result_[static_cast<std::size_t>(j)]);
    }
}

void Cmyk_corner_model::eval_bytes(const std::uint8_t* bytes, std::uint8_t* out) noexcept
{
    const float cmyk[4] = {bytes[0] / 255.0F, bytes[1] / 255.0F, bytes[2] / 255.0F, bytes[3] / 255.0F};
    eval(cmyk);
    for (std::int32_t j = 0; result_ && j < channels_; ++j) {
        out[j] = unit_to_byte(result_[static_cast<std::size_t>(j)]);
    }
}

void Cmyk_corner_model::release() noexcept
{
    corners_.reset();
    result_.reset();
    channels_ = 0;
}

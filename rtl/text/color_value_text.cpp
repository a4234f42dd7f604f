// Colour values as letter-and-number texts.
#include "rtl/text/color_value_text.h"

#include <array>
#include <cmath>
#include <string_view>

#include "rtl/text/number_text.h"
#include "rtl/text/number_text_internal.h"

namespace {

using num_detail::put;

// The number writers of both widths under one name, so each form is written once for both twins.
char* float_default(float value, char* out)
{
    return num_float_to_chars_default(value, out);
}

char16_t* float_default(float value, char16_t* out)
{
    return num_float_to_chars_default_w(value, out);
}

char* int_chars(std::int32_t value, char* out)
{
    return num_int_to_chars(value, out);
}

char16_t* int_chars(std::int32_t value, char16_t* out)
{
    return num_int_to_chars_w(value, out);
}

// HSB and Lab: every channel, each a letter and a three-decimal real. A channel that rounds to zero
// at three decimals is written as 0: "-0." would read back as -0, which writes "0.", so the text
// would not read back into a colour that writes the same text.
template <typename Unit>
void triple_to_chars(std::span<const float, 3> values, std::string_view letters, Unit** cursor)
{
    constexpr float rounds_to_zero = 0.0005F;
    Unit* out = *cursor;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float value = std::fabs(values[i]) < rounds_to_zero ? 0.0F : values[i];
        out = float_default(value, put(out, letters.substr(i, 1)));
    }
    *cursor = out;
}

// CMYK and RGB: the channels that are not 0, each a letter and the value rounded half up (toward
// zero after adding 0.5), or the marker letter; `none` when no channel was written.
struct Channel {
    char letter;
    float value;
};

template <typename Unit, std::size_t N>
void whole_channels_to_chars(const std::array<Channel, N>& channels, bool markers, std::string_view none, Unit** cursor)
{
    Unit* out = *cursor;
    bool written = false;
    for (const Channel& channel : channels) {
        // NaN compares unequal to 0 and so is written.
        if (channel.value == 0.0F) {
            continue;
        }
        out = put(out, std::string_view(&channel.letter, 1));
        written = true;
        if (markers && channel.value == -100.0F) {
            out = put(out, "*");
        } else if (markers && channel.value == -200.0F) {
            out = put(out, "T");
        } else {
            out = int_chars(num_detail::saturate_to_int32(static_cast<double>(channel.value) + 0.5), out);
        }
    }
    if (!written) {
        out = put(out, none);
    }
    *cursor = out;
}

// The four floats are stored Y, M, C, K and written C, M, Y, K.
template <typename Unit>
void cmyk_to_chars(std::span<const float, 4> ymck, Unit** cursor)
{
    const std::array<Channel, 4> channels{{{'C', ymck[2]}, {'M', ymck[1]}, {'Y', ymck[0]}, {'K', ymck[3]}}};
    whole_channels_to_chars(channels, true, "K0", cursor);
}

// A group that would start with "B" reads back as Lab, whose key word also holds B: when red and green
// are both left out, "R0" leads the group so that it stays RGB ("R0B255").
template <typename Unit>
void rgb_to_chars(std::span<const float, 3> rgb, Unit** cursor)
{
    if (rgb[0] == 0.0F && rgb[1] == 0.0F) {
        *cursor = put(*cursor, "R0");
        const std::array<Channel, 1> blue{{{'B', rgb[2]}}};
        whole_channels_to_chars(blue, false, "", cursor);
        return;
    }
    const std::array<Channel, 3> channels{{{'R', rgb[0]}, {'G', rgb[1]}, {'B', rgb[2]}}};
    whole_channels_to_chars(channels, false, "R0", cursor);
}

}  // namespace

void num_hsb_to_chars(std::span<const float, 3> hsb, char** cursor)
{
    triple_to_chars(hsb, "HSB", cursor);
}

void num_hsb_to_chars_w(std::span<const float, 3> hsb, char16_t** cursor)
{
    triple_to_chars(hsb, "HSB", cursor);
}

void num_lab_to_chars(std::span<const float, 3> lab, char** cursor)
{
    triple_to_chars(lab, "LAB", cursor);
}

void num_lab_to_chars_w(std::span<const float, 3> lab, char16_t** cursor)
{
    triple_to_chars(lab, "LAB", cursor);
}

void num_cmyk_to_chars(std::span<const float, 4> ymck, char** cursor)
{
    cmyk_to_chars(ymck, cursor);
}

void num_cmyk_to_chars_w(std::span<const float, 4> ymck, char16_t** cursor)
{
    cmyk_to_chars(ymck, cursor);
}

void num_rgb_to_chars(std::span<const float, 3> rgb, char** cursor)
{
    rgb_to_chars(rgb, cursor);
}

void num_rgb_to_chars_w(std::span<const float, 3> rgb, char16_t** cursor)
{
    rgb_to_chars(rgb, cursor);
}

// The conversion of one colour value in place through the context's 16-bit actions, and of a spot
// colour's alternate.
#include <algorithm>
#include <cmath>

#include "color/context/cc_context.h"
#include "color/context/cc_context_color_internal.h"
#include "color/values/color_value.h"

namespace {

// The object kind of spot colours and of RGB colours that go through a chained CMYK correction.
constexpr int cc_object_kind_colour = 10;

// The scale of the 16-bit encodings: 257 per step of 0..255, 655.35 per percent. The Lab lightness
// factor 2.55 is the single-precision value the stored pixels were made with.
constexpr double per_byte = 257.0;
constexpr double per_percent = 655.35;
constexpr double lightness_factor = static_cast<double>(2.55F);

// Truncated into 0..65535; values outside the range (and NaN) saturate instead of overflowing.
std::uint16_t to_word(double value) noexcept
{
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 65535.0 ? std::uint16_t{65535} : static_cast<std::uint16_t>(value);
}

// trunc(trunc(p x 65535 + 50) / 100): a percent rounded onto 0..65535.
std::uint16_t percent_to_word(float percent) noexcept
{
    return to_word(std::trunc(static_cast<double>(percent) * 65535.0 + 50.0) / 100.0);
}

std::uint16_t byte_value_to_word(float value) noexcept
{
    return to_word(static_cast<double>(value) * per_byte + 0.5);
}

float word_to_percent(std::uint16_t word) noexcept
{
    return static_cast<float>(word / per_percent);
}

}  // namespace

Cc_pixel16 cc_colour_pixel16(const Color_value* colour, std::int32_t source_type) noexcept
{
    Cc_pixel16 pixel{};
    Cval_four ymck = colour->channels;
    if (cval_kind(colour) == cval_kind_spot) {
        cval_get_full_cmyk(colour, ymck);
    }
    const Cval_four& definition = colour->definition;
    switch (source_type) {
    case cc_source_rgb:
        for (std::size_t i = 0; i < 3; ++i) {
            pixel[i] = byte_value_to_word(definition[i]);
        }
        break;
    case cc_source_lab:
        pixel[0] = to_word(static_cast<double>(definition[0]) * per_byte * lightness_factor + 0.5);
        pixel[1] = to_word((static_cast<double>(definition[1]) + 128.0) * per_byte + 0.5);
        pixel[2] = to_word((static_cast<double>(definition[2]) + 128.0) * per_byte + 0.5);
        break;
    case cc_source_gray:
        pixel[0] = percent_to_word(ymck[3]);
        break;
    default:
        // C, M, Y, K from the record's Y, M, C, K.
        pixel[0] = percent_to_word(ymck[2]);
        pixel[1] = percent_to_word(ymck[1]);
        pixel[2] = percent_to_word(ymck[0]);
        pixel[3] = percent_to_word(ymck[3]);
        break;
    }
    return pixel;
}

int Cc_context::convert_color(int object_kind, Color_value* colour, Profile_block_ptr embedded, std::int32_t intent,
                              int convert_spots, int* converted)
{
    if (converted != nullptr) {
        *converted = 0;
    }
    const bool named = cval_kind(colour) == cval_kind_spot;
    std::int32_t source_type = cc_source_cmyk;
    switch (cval_kind(colour)) {
    case cval_kind_spot:
        if (convert_spots == 0) {
            return 0;
        }
        object_kind = cc_object_kind_colour;
        if (cval_is_spot_with_rgb(colour)) {
            source_type = cc_source_rgb;
        } else if (cval_is_spot_with_lab(colour)) {
            source_type = cc_source_lab;
        } else if (setup_.cctints == 0 || setup_.ccymck == 0) {
            return 1;
        }
        break;
    case cval_kind_lab:
        source_type = cc_source_lab;
        break;
    case cval_kind_rgb:
        source_type = cc_source_rgb;
        if (destination_ == cc_model_cmyk && setup_.col_scale != 0 && converter_.chains_cmyk_correction()) {
            object_kind = cc_object_kind_colour;
        }
        break;
    case cval_kind_single:
        source_type = cc_source_gray;
        break;
    case cval_kind_registration:
        return 0;
    default:
        break;
    }
    if (setup_.should_convert(object_kind, colour, nullptr, nullptr) == 0) {
        return 0;
    }
    Pixel_action* action = nullptr;
    Colorant_list output;
    std::int32_t channels = 0;
    // Without an input list no separation mapper is made, so none comes back to be deleted.
    static_cast<void>(object_action(source_type, std::move(embedded), intent, object_kind, &action, cc_option_16bit,
                                    nullptr, nullptr, &output, nullptr, &channels));
    if (!cond_ok(last_status_)) {
        return 0;
    }
    if (action == nullptr) {
        return 1;
    }
    Cc_pixel16 pixel = cc_colour_pixel16(colour, source_type);
    action->convert16(pixel.data(), pixel.data());

    const std::int32_t model = override_switch_ != 0 ? override_model_ : destination_;
    if (model == cc_model_gray) {
        if (!named) {
            cval_set_single(colour, word_to_percent(pixel[0]));
        }
    } else if (model == cc_model_rgb) {
        const std::array<float, 3> rgb = {static_cast<float>(pixel[0] / per_byte),
                                          static_cast<float>(pixel[1] / per_byte),
                                          static_cast<float>(pixel[2] / per_byte)};
        if (named) {
            cval_set_rgb_alternate(colour, rgb);
        } else {
            static_cast<void>(cval_set_rgb_float(colour, rgb, nullptr));
        }
    } else {
        const Cval_four result = {word_to_percent(pixel[2]), word_to_percent(pixel[1]), word_to_percent(pixel[0]),
                                  word_to_percent(pixel[3])};
        if (named) {
            cval_set_definition_cmyk(colour, result);
        } else {
            cval_set_cmyk(colour, result);
        }
        // Channels past the process ones are the context's further colorants; a profile may have more
        // channels than the list names, and those have no colorant to be named after.
        const std::int32_t extra_end = std::min({channels, colorants_.count(), pixel_max_channels});
        for (std::int32_t i = 4; i < extra_end; ++i) {
            const Color_value* colorant = colorants_.item(i);
            Cval_four process{};
            cval_sum_chain(colorant, process);
            Color_value alternate;
            cval_set_named_cmyk(&alternate, cval_name(colorant), word_to_percent(pixel[static_cast<std::size_t>(i)]),
                                process);
            static_cast<void>(cval_add_alternate(colour, &alternate, true));
        }
    }
    if (converted != nullptr) {
        *converted = 1;
    }
    return 1;
}

int Cc_context::convert_spot_alternate(Color_value* colour, Profile_block_ptr embedded, std::int32_t intent,
                                       int* converted)
{
    if (cval_kind(colour) != cval_kind_spot) {
        return 1;
    }
    if (embedded || cval_is_spot_with_lab(colour)) {
        int done = 0;
        static_cast<void>(convert_color(cc_object_kind_colour, colour, std::move(embedded), intent, 1, &done));
        if (!cond_ok(last_status_)) {
            return 0;
        }
        if (done != 0 && converted != nullptr) {
            *converted = 1;
        }
    }
    return 1;
}

// The layout checks of a chart and the short text that names a patch by its device values.
#include "color/measurement/meas_chart.h"

#include <algorithm>
#include <string_view>

#include "rtl/text/fao_format.h"

namespace {

// The letters of each colour type's channels, in channel order; an n-colour text shows at most as
// many channels as it has letters.
std::string_view channel_letters(std::uint32_t color_type) noexcept
{
    switch (color_type) {
    case meas_color_rgb:
        return "RGB";
    case meas_color_cmyk:
        return "CMYK";
    case meas_color_ncolor:
        return "CMYKOG789abcdef";
    case meas_color_gray:
        return "K";
    default:
        return {};
    }
}

// The black channel always reads K, whatever its ink is called.
constexpr std::int32_t black_channel = 3;

}  // namespace

std::int32_t Meas_chart::last_strip_row_length() const noexcept
{
    if (row_count > 1 && strip_count > 1) {
        const std::int64_t earlier = (std::int64_t{strip_count} - 1) * row_length * row_count;
        const std::int64_t length = (std::int64_t{patch_count_} - earlier) / row_count;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, INT32_MIN, INT32_MAX));
    }
    return row_length;
}

bool Meas_chart::layout_is_valid() const noexcept
{
    if (patch_count_ <= 0) {
        return false;
    }
    const std::int64_t length = std::max(row_length, 1);
    const std::int64_t rows = (std::int64_t{patch_count_} + length - 1) / length;
    for (std::int32_t i = 0; i < patch_count_; ++i) {
        const Meas_patch& patch = patches_[static_cast<std::size_t>(i)];
        if (patch.row < 1 || patch.row > rows || patch.position < 1 || patch.position > length) {
            return false;
        }
    }
    return true;
}

void Meas_chart::device_value_text(std::span<const float> device_values, String_desc* out) const
{
    const std::string_view letters = channel_letters(color_type);
    const std::size_t count =
        std::min({letters.size(), static_cast<std::size_t>(channel_count()), device_values.size()});
    dsc_clear_n(out);
    bool any = false;
    for (std::size_t c = 0; c < count; ++c) {
        const float value = device_values[c];
        if (value == 0.0F) {
            continue;
        }
        any = true;
        const String_desc& channel = channel_names[c];
        const char letter = static_cast<std::int32_t>(c) == black_channel || dsc_is_empty_n(&channel)
                                ? letters[c]
                                : channel.text_n()[0];
        const char text[2] = {letter, '\0'};
        String_desc part;
        fao_format(&part, "!AZ!G ", text, value);
        dsc_append_n(out, &part);
    }
    if (!any) {
        dsc_assign_cstr_n(out, color_type == meas_color_rgb ? "RGB0" : "K0");
    }
}

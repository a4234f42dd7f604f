// The depth bridge the pipeline's actions share.
#ifndef LUMORA_COLOR_PIPELINE_PIPELINE_DEPTH_INTERNAL_H
#define LUMORA_COLOR_PIPELINE_PIPELINE_DEPTH_INTERNAL_H

#include <algorithm>
#include <array>
#include <cstdint>

#include "color/actions/pixel_action.h"

// One 8-bit pixel through the action's own convert16: in_count bytes widened into a zero-filled
// buffer, convert16 in place, out_count results narrowed. Counts are held to pixel_max_channels.
inline void pipeline_convert8_via16(Pixel_action& action, const std::uint8_t* in, std::int32_t in_count,
                                    std::uint8_t* out, std::int32_t out_count)
{
    std::array<std::uint16_t, pixel_max_channels> buffer{};
    const std::int32_t n_in = std::clamp(in_count, 0, pixel_max_channels);
    const std::int32_t n_out = std::clamp(out_count, 0, pixel_max_channels);
    for (std::int32_t i = 0; i < n_in; ++i) {
        buffer[static_cast<std::size_t>(i)] = pixel_widen8(in[i]);
    }
    action.convert16(buffer.data(), buffer.data());
    for (std::int32_t i = 0; i < n_out; ++i) {
        out[i] = pixel_narrow16(buffer[static_cast<std::size_t>(i)]);
    }
}

#endif  // LUMORA_COLOR_PIPELINE_PIPELINE_DEPTH_INTERNAL_H

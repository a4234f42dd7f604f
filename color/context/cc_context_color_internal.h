// Private to the conversion context and its tests: the 16-bit pixel a colour value enters its
// conversion as.
#ifndef LUMORA_COLOR_CONTEXT_CC_CONTEXT_COLOR_INTERNAL_H
#define LUMORA_COLOR_CONTEXT_CC_CONTEXT_COLOR_INTERNAL_H

#include <array>
#include <cstdint>

#include "color/actions/pixel_action.h"
#include "color/values/color_value.h"

using Cc_pixel16 = std::array<std::uint16_t, pixel_max_channels>;

// The pixel of the colour for the source type, the unused channels 0: RGB definition values v as
// trunc(v x 257 + 0.5); Lab as trunc(L x 257 x 2.55 + 0.5) (2.55 in single precision) and
// trunc((a + 128) x 257 + 0.5), likewise b; gray the K percent p as trunc(trunc(p x 65535 + 50) / 100);
// CMYK likewise for C, M, Y, K, a named colour's at full tint. Values beyond the 16-bit range saturate.
[[nodiscard]] Cc_pixel16 cc_colour_pixel16(const Color_value* colour, std::int32_t source_type) noexcept;

#endif  // LUMORA_COLOR_CONTEXT_CC_CONTEXT_COLOR_INTERNAL_H

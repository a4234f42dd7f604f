// Channel arithmetic the separation mappers share: sums held at full scale, per depth.
#ifndef LUMORA_COLOR_PIPELINE_SEPARATION_MAPPER_INTERNAL_H
#define LUMORA_COLOR_PIPELINE_SEPARATION_MAPPER_INTERNAL_H

#include <cstdint>
#include <limits>

template <class Channel>
inline constexpr std::int32_t sep_full_scale = std::numeric_limits<Channel>::max();

// channel + v, held at full scale; v is 0 or more.
template <class Channel>
inline void sep_add_saturated(Channel& channel, std::int32_t v) noexcept
{
    const std::int32_t sum = static_cast<std::int32_t>(channel) + v;
    channel = static_cast<Channel>(sum < sep_full_scale<Channel> ? sum : sep_full_scale<Channel>);
}

#endif  // LUMORA_COLOR_PIPELINE_SEPARATION_MAPPER_INTERNAL_H

// The channel kind of a colorant: which process position a named channel stands for, so that the
// DeviceN mapper and the spot-colour merger put cyan, magenta, yellow, black and the extra process
// inks of six- and seven-colour printing on the same positions.
//
// Channel kinds: cyan 0, magenta 1, yellow 2, black 3, orange or pink 8, green 9, violet 10; -1 for
// anything else. Their positions are those in the sequence 0, 1, 2, 3, 8, 9, 10.
#ifndef LUMORA_COLOR_PIPELINE_SPOT_CHANNEL_KINDS_H
#define LUMORA_COLOR_PIPELINE_SPOT_CHANNEL_KINDS_H

#include <array>
#include <cstdint>

struct Color_value;
class Colorant_list;

inline constexpr std::int32_t spot_channel_kind_none = -1;
inline constexpr std::int32_t spot_channel_kind_fifth = 8;     // orange or pink
inline constexpr std::int32_t spot_channel_kind_sixth = 9;     // green
inline constexpr std::int32_t spot_channel_kind_seventh = 10;  // violet

// The process kinds in position order.
inline constexpr std::array<std::int32_t, 7> spot_channel_process_kinds{
    0, 1, 2, 3, spot_channel_kind_fifth, spot_channel_kind_sixth, spot_channel_kind_seventh};

// The colour's kind: with a list by its position there (through the process kinds), without by its
// name or process ink; -1 for anything else.
[[nodiscard]] std::int32_t spot_channel_kind_of(const Color_value& colour, const Colorant_list* list);
// The kind's position among the process kinds, or -1.
[[nodiscard]] std::int32_t spot_channel_kind_index(std::int32_t kind) noexcept;

#endif  // LUMORA_COLOR_PIPELINE_SPOT_CHANNEL_KINDS_H

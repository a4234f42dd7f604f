// What the pipeline needs of the spot-colour conversion above it: the channel kind of a colorant,
// which the DeviceN mapper uses to put named channels on process positions. The spot-colour
// conversion fills the record and registers it through one explicit call at start-up.
//
// Channel kinds: cyan 0, magenta 1, yellow 2, black 3, orange or pink 8, green 9, violet 10; -1 for
// anything else. Their positions are those in the sequence 0, 1, 2, 3, 8, 9, 10.
//
// Until a record is registered every colour is of no known kind (-1), so a mapper puts every channel
// after the process positions; nothing crashes.
#ifndef LUMORA_COLOR_CONVERT_PIPELINE_SPOT_CHANNEL_KINDS_H
#define LUMORA_COLOR_CONVERT_PIPELINE_SPOT_CHANNEL_KINDS_H

#include <cstdint>

struct Color_value;
class Colorant_list;

inline constexpr std::int32_t spot_channel_kind_none = -1;

struct Spot_channel_kinds {
    // The colour's kind: with a list, by its index there; without, by its name or process ink.
    std::int32_t (*kind_of)(const Color_value& colour, const Colorant_list* list);
    // The kind's position in the sequence 0, 1, 2, 3, 8, 9, 10, or -1.
    std::int32_t (*kind_index)(std::int32_t kind);
};

// Register for the life of the process (the record is borrowed); null unregisters. A record with a
// missing entry is refused with false.
bool cc_register_spot_channel_kinds(const Spot_channel_kinds* record) noexcept;

// Through the registered record; -1 when none is registered.
std::int32_t cc_spot_channel_kind_of(const Color_value& colour, const Colorant_list* list) noexcept;
std::int32_t cc_spot_channel_kind_index(std::int32_t kind) noexcept;

#endif  // LUMORA_COLOR_CONVERT_PIPELINE_SPOT_CHANNEL_KINDS_H

// The stand-in of the outside colour-management library "LOGOSYNC.DLL", built from this folder. It
// exports the entries its callers bind (color/icc/logosync_entries.h) with exactly those types, on
// Little CMS. Of the link options it compensates black points when the int32 at 8 is 1 and refuses
// options whose int32 at 0 is above 3; the rest it keeps without use.
//
// The stand-in only: what the last creating call received, for tests that check what a caller hands
// over. Exported as "LgoStandInLastCall".
#ifndef LUMORA_PLATFORM_LOGOSYNC_LOGOSYNC_STAND_IN_H
#define LUMORA_PLATFORM_LOGOSYNC_LOGOSYNC_STAND_IN_H

#include <cstdint>

#include "color/icc/logosync_entries.h"

enum class Lgo_call : std::int32_t { none = 0, link = 1, device_link = 2, concat = 3 };

struct Lgo_call_record {
    Lgo_call call = Lgo_call::none;
    std::uint32_t input_space = 0;
    std::uint32_t output_space = 0;
    std::int32_t count = 0;
    char places[lgo_max_places][lgo_place_bytes] = {};
    std::int16_t intents[lgo_max_places] = {};
    std::uint32_t options = 0;
    unsigned char link_options[lgo_link_options_bytes] = {};
};

using LgoStandInLastCall_proc = void (*)(Lgo_call_record* out);

#endif  // LUMORA_PLATFORM_LOGOSYNC_LOGOSYNC_STAND_IN_H

// The rendering-intent name table: the short names under which conversion set-ups and the provenance
// records of conversion data files write rendering intents, with the message of each intent's display
// name and a suffix for the variants with black-point compensation or the press-matching gamut.
#ifndef LUMORA_COLOR_CONVDATA_RENDERING_INTENT_NAMES_H
#define LUMORA_COLOR_CONVDATA_RENDERING_INTENT_NAMES_H

#include <array>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

struct Dat_intent {
    std::int32_t key;
    const char16_t* short_name;
    Cond_value message;  // the display name's message
    const char16_t* suffix;
};

// The eight intents in table order: PERC, REL, SAT, ABS, MEDIA_REL (keys 0-4), PERC_BPC, REL_BPC
// (16, 17) and PERC_PRMG (18). Static; any thread may read it.
extern const std::array<Dat_intent, 8> Rendering_intent_names;

// The intent key that stands for a name or key that is not in the table: absolute colorimetric.
inline constexpr std::int32_t dat_intent_fallback = 3;

// The short name of a key; "ABS" for a key that is not in the table. Static text.
const char16_t* dat_intent_name(std::int32_t key) noexcept;
// The key of a short name (exact, case-sensitive); dat_intent_fallback for an empty or unknown name.
std::int32_t dat_intent_by_name(const String_desc* name);
// The display text of a key: its message text followed by its suffix, or "# " and the key in decimal
// for a key that is not in the table.
void dat_intent_text(String_desc* out, std::int32_t key);

#endif  // LUMORA_COLOR_CONVDATA_RENDERING_INTENT_NAMES_H

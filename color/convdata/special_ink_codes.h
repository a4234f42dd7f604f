// Special-ink codes: five-character codes under which the process inks may arrive as colorant names,
// and their translation into the process colours' own names, so that the colorant-name tests
// (color/values/colorant_names.h) and the spot-colour code see "Cyan", "Magenta", "Yellow" or
// "Black".
//
//   "P0083" Cyan   "P0053" Magenta   "P0014" Yellow   "P0097" Black
//
// Every test compares the whole 8-bit text exactly, case included.
#ifndef LUMORA_COLOR_CONVDATA_SPECIAL_INK_CODES_H
#define LUMORA_COLOR_CONVDATA_SPECIAL_INK_CODES_H

#include "rtl/text/string_desc.h"

// True when the zero-terminated text is that ink's code; a null text is no code.
[[nodiscard]] bool clr_is_ink_code_cyan(const char* text) noexcept;
[[nodiscard]] bool clr_is_ink_code_magenta(const char* text) noexcept;
[[nodiscard]] bool clr_is_ink_code_yellow(const char* text) noexcept;
[[nodiscard]] bool clr_is_ink_code_black(const char* text) noexcept;

// Replaces an 8-bit text that is one of the codes by its process colour's name; any other text stays
// as it was. A borrowed text is first made an owned, terminated copy, so the caller's buffer is never
// written. True when the text was replaced.
bool clr_map_ink_code(String_desc* text);

#endif  // LUMORA_COLOR_CONVDATA_SPECIAL_INK_CODES_H

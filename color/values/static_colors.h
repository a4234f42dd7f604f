// The library's static colours: the four process inks, the no-colour value, the registration
// definition, and named colours for the special inks of printing presses and three extra process inks,
// which the spot-colour merger and libraries take as these inks' default definitions. They are built
// on first use, shared read-only by every thread afterwards, and destroyed when the process ends.
#ifndef LUMORA_COLOR_VALUES_STATIC_COLORS_H
#define LUMORA_COLOR_VALUES_STATIC_COLORS_H

#include <cstddef>
#include <span>

#include "color/values/color_value.h"

// The registration colour's definition at full tint: every ink 100 %.
inline constexpr Cval_four cval_registration_definition{100.0F, 100.0F, 100.0F, 100.0F};

struct Cval_static_colors {
    Color_value cyan;       // process 0, 0, 100, 0 (Y, M, C, K), no name
    Color_value magenta;    // process 0, 100, 0, 0
    Color_value yellow;     // process 100, 0, 0, 0
    Color_value black;      // process 0, 0, 0, 100
    Color_value no_colour;  // process 0, 0, 0, 0
    // Named at tint 100 with a CMYK definition (Y, M, C, K).
    Color_value orange;    // 85, 50, 0, 0
    Color_value green;     // 55, 0, 100, 0
    Color_value violet;    // 0, 50, 85, 0
    Color_value silver;    // 0, 0, 0, 20
    Color_value white;     // 10, 10, 10, 10
    Color_value varnish;   // 5, 5, 10, 0
    Color_value coldfoil;  // 5, 5, 10, 0
};

[[nodiscard]] const Cval_static_colors& cval_static_colors();

// The process and special colour table: deep copies of cyan, magenta, yellow, black, "Orange",
// "Green", "Violet", "Silver", "White", "Varnish" and "Coldfoil", in that order. The measurement charts
// take an unnamed channel's colorant (or its name) from the entry at the channel's position, and match
// named channels against the last seven entries; this is the library's one default colour table.
inline constexpr std::size_t cval_special_color_count = 11;
[[nodiscard]] std::span<const Color_value, cval_special_color_count> cval_special_colors();

#endif  // LUMORA_COLOR_VALUES_STATIC_COLORS_H

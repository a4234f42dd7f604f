// The colour a colorant name stands for: a process ink by its name, any other name the catalogue of
// named colours' colour of it (color_catalogue.h). The spot-colour caches take the colour of an ink
// name this way.
#ifndef LUMORA_COLOR_SPOTLIB_COLORANT_NAME_COLOR_H
#define LUMORA_COLOR_SPOTLIB_COLORANT_NAME_COLOR_H

#include <string_view>

#include "color/values/color_value.h"
#include "rtl/text/cond_value.h"

// The process colour of a colorant name (ignoring case): yellow or gelb, magenta, cyan, black, key or
// schwarz, and names starting with gray, grey or grau (black); 1. Any other name goes to book_lookup
// (fuzzy match allowed, no name cache), whose status is returned: *v then holds the catalogue colour,
// or stays as it was. Running out of storage answers zazo_vmgeterr.
[[nodiscard]] Cond_value cval_from_colorant_name(Color_value* v, std::string_view name) noexcept;

#endif  // LUMORA_COLOR_SPOTLIB_COLORANT_NAME_COLOR_H

/*
 * Turns an ink name into a colour in two steps: a fixed set of English and German process names is
 * tried first, and a name that fits none of them goes to the catalogue lookup. A process name
 * therefore never reaches the catalogue, even if an entry there has the same name.
 */
#include "color/spotlib/colorant_name_color.h"

#include <algorithm>
#include <new>

#include "color/spotlib/color_catalogue.h"
#include "color/values/color_value_parse.h"
#include "color/values/static_colors.h"

namespace {

// ASCII letters compared without regard to case; every other byte as it stands.
bool equal_nocase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return cval_upper_ascii(static_cast<unsigned char>(x)) ==
                      cval_upper_ascii(static_cast<unsigned char>(y));
           });
}

// The process colour the name stands for, or null.
const Color_value* process_colour_of(std::string_view name) noexcept
{
    const Cval_static_colors& s = cval_static_colors();
    if (equal_nocase(name, "yellow") || equal_nocase(name, "gelb")) {
        return &s.yellow;
    }
    if (equal_nocase(name, "magenta")) {
        return &s.magenta;
    }
    if (equal_nocase(name, "cyan")) {
        return &s.cyan;
    }
    if (equal_nocase(name, "black") || equal_nocase(name, "key") || equal_nocase(name, "schwarz")) {
        return &s.black;
    }
    // Just the first four bytes are compared, so "Gray 50" and "Greyhound" both give black. A
    // shorter name falls through to null.
    if (name.size() >= 4) {
        const std::string_view head = name.substr(0, 4);
        if (equal_nocase(head, "gray") || equal_nocase(head, "grey") || equal_nocase(head, "grau")) {
            return &s.black;
        }
    }
    return nullptr;
}

}  // namespace

Cond_value cval_from_colorant_name(Color_value* v, std::string_view name) noexcept
{
    if (const Color_value* process = process_colour_of(name)) {
        cval_copy(v, process);
        return 1;
    }
    // An exception leaving a noexcept function ends the program, so bad_alloc becomes a status
    // here.
    try {
        return book_lookup(name, v, false, false);
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
}

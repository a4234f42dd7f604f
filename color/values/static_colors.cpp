/*
 * Builds the library's default colours on first use and hands them out read-only. Two small
 * builders turn ink mixes into process or named values, which fill one static record; a second
 * static table holds copies of eleven of its members for lookup by position.
 */
#include "color/values/static_colors.h"

#include <array>

namespace {

Color_value process(const Cval_four& ymck)
{
    Color_value v;
    cval_set_cmyk(&v, ymck);
    return v;
}

Color_value named(std::string_view name, const Cval_four& ymck)
{
    Color_value v;
    cval_set_named_cmyk(&v, name, 100.0F, ymck);
    return v;
}

Cval_static_colors build_static_colors()
{
    // The initialisers are positional and must follow the member order of Cval_static_colors;
    // swapping two would compile and exchange the colours.
    return Cval_static_colors{
        process({0, 0, 100, 0}),          process({0, 100, 0, 0}),         process({100, 0, 0, 0}),
        process({0, 0, 0, 100}),          process({0, 0, 0, 0}),           named("Orange", {85, 50, 0, 0}),
        named("Green", {55, 0, 100, 0}),  named("Violet", {0, 50, 85, 0}), named("Silver", {0, 0, 0, 20}),
        named("White", {10, 10, 10, 10}), named("Varnish", {5, 5, 10, 0}), named("Coldfoil", {5, 5, 10, 0}),
    };
}

}  // namespace

const Cval_static_colors& cval_static_colors()
{
    static const Cval_static_colors colors = build_static_colors();
    return colors;
}

std::span<const Color_value, cval_special_color_count> cval_special_colors()
{
    // Copies made after the static colours exist, so they are built (and destroyed) inside their life.
    static const std::array<Color_value, cval_special_color_count> table = [] {
        // no_colour is left out, so positions shift after black: orange is the sixth member of the
        // record but entry 4 here.
        const Cval_static_colors& s = cval_static_colors();
        return std::array<Color_value, cval_special_color_count>{s.cyan,   s.magenta, s.yellow,  s.black,
                                                                 s.orange, s.green,   s.violet,  s.silver,
                                                                 s.white,  s.varnish, s.coldfoil};
    }();
    return table;
}

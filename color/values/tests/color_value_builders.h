// Small builders of colour values for the tests.
#ifndef LUMORA_COLOR_VALUES_TESTS_COLOR_VALUE_BUILDERS_H
#define LUMORA_COLOR_VALUES_TESTS_COLOR_VALUE_BUILDERS_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "color/values/color_value.h"

namespace cval_test {

// The address of a temporary, for the length of the full expression.
inline const Color_value* addr(const Color_value& v)
{
    return &v;
}

inline Color_value spot(std::string_view name, float tint = 100.0F, Cval_four ymck = {})
{
    Color_value v;
    cval_set_named_cmyk(&v, name, tint, ymck);
    return v;
}

inline Color_value process(Cval_four ymck)
{
    Color_value v;
    cval_set_cmyk(&v, ymck);
    return v;
}

// The parts in order: each further part appended at the end of the chain.
inline Color_value chain(std::initializer_list<Color_value> parts)
{
    auto it = parts.begin();
    Color_value head = *it;
    for (++it; it != parts.end(); ++it) {
        EXPECT_TRUE(cval_add_alternate(&head, &*it, true));
    }
    return head;
}

}  // namespace cval_test

#endif  // LUMORA_COLOR_VALUES_TESTS_COLOR_VALUE_BUILDERS_H

// What a descriptor array holds, as standard texts the expectations compare.
#ifndef LUMORA_RTL_TEXT_TESTS_DESC_ARRAY_TEXTS_H
#define LUMORA_RTL_TEXT_TESTS_DESC_ARRAY_TEXTS_H

#include <string>
#include <vector>

#include "rtl/text/dyn_array.h"
#include "tests/support/desc_literals.h"

// The elements' texts, in order.
inline std::vector<std::u16string> texts_of(const Desc_array& array)
{
    std::vector<std::u16string> out;
    for (const String_desc& d : array) {
        out.push_back(text_test::str_w(d));
    }
    return out;
}

#endif  // LUMORA_RTL_TEXT_TESTS_DESC_ARRAY_TEXTS_H

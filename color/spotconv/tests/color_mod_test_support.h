// Small builders the colour-modification tests share: colours from their text form, the text of a
// colour, rule sets read from a qualifier command line, and colorant lists.
#ifndef LUMORA_COLOR_SPOTCONV_TESTS_COLOR_MOD_TEST_SUPPORT_H
#define LUMORA_COLOR_SPOTCONV_TESTS_COLOR_MOD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "color/convdata/colorant_list.h"
#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/values/color_value.h"
#include "color/values/color_value_format.h"
#include "color/values/color_value_parse.h"
#include "tests/support/desc_literals.h"

namespace cmod_test {

// The colour of an 8-bit colour text ("C255", "PANTONE 185 C", ...); a text that does not parse fails
// the calling test.
inline Color_value colour(const std::string& text)
{
    Color_value v;
    const String_desc t = text_test::view_n(text);
    EXPECT_NE(cval_parse8_update(&v, &t), 0) << text;
    return v;
}

inline std::string text_of(const Color_value& v)
{
    String_desc out(dsc_type_n);
    cval_format8(&v, &out);
    return text_test::str_n(out);
}

inline std::u16string widen(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Reads the rule set from a qualifier command line such as u"/MODIFY=(COLOR=(ALL=(OMIT)))".
inline Cond_value read_rules(Color_mod_rules* rules, const std::u16string& command, Color_mod_rules* second = nullptr)
{
    setup_test::Qualifier_text_source source(command);
    return cmod_read_settings(rules, source, second);
}

// A list without a count limit: cyan, magenta, yellow and black first when asked, then the colours.
inline Colorant_list colorants(std::initializer_list<Color_value> colours, bool with_process = false)
{
    Colorant_list list;
    list.unlimited = 1;
    if (with_process) {
        list.set_cmyk();
    }
    for (const Color_value& c : colours) {
        list.add(&c);
    }
    return list;
}

}  // namespace cmod_test

#endif  // LUMORA_COLOR_SPOTCONV_TESTS_COLOR_MOD_TEST_SUPPORT_H

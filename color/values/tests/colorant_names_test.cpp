/*
 * Checks how ink names are sorted into colour families, through clr_family_of_name and through the
 * ten separate name tests. Both routes run over one table of names, so they cannot drift apart for
 * a listed name without a failure.
 */
#include "color/values/colorant_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

// The optional is compared directly with the lookup's result, so an empty one demands that no
// family is found.
struct Name_case {
    std::string_view name;
    std::optional<Colorant_family> family;  // none: no family accepts it
};

// Exact bytes: case, blank and underscore matter, and the Hexachrome process inks are inks of their own.
constexpr Name_case name_cases[] = {
    {"Cyan", Colorant_family::cyan},
    {"Spektacolor Cyan", Colorant_family::cyan},
    {"Spektacolor_Cyan", Colorant_family::cyan},
    {"Spektacolor_Magenta", Colorant_family::magenta},
    {"Spektacolor Yellow", Colorant_family::yellow},
    {"Black", Colorant_family::black},
    {"Hexachrome Green", Colorant_family::green},
    {"Spektacolor_Green", Colorant_family::green},
    {"Hexachrome Orange", Colorant_family::orange},
    {"Spektacolor Orange", Colorant_family::orange},
    {"Spektacolor Red", Colorant_family::red},
    {"Spektacolor Blue", Colorant_family::blue},
    {"Hexachrome Violet", Colorant_family::violet},
    {"Pink", Colorant_family::pink},
    {"Hexachrome Cyan", std::nullopt},
    {"Hexachrome Black", std::nullopt},
    {"Spektacolor_Red", std::nullopt},
    {"Spektacolor_Blue", std::nullopt},
    {"Spektacolor Violet", std::nullopt},
    {"Spektacolor Pink", std::nullopt},
    {"cyan", std::nullopt},
    {"pink", std::nullopt},
    {"Cyan ", std::nullopt},
    {"SpektacolorCyan", std::nullopt},
    {"", std::nullopt},
};

using Name_test = bool (*)(std::string_view) noexcept;

// The order must match the numeric values of Colorant_family, because the index is compared with
// the enum value. A new family needs an entry here and a higher loop bound.
constexpr Name_test tests_by_family[] = {clr_is_cyan_name,   clr_is_magenta_name, clr_is_yellow_name, clr_is_black_name,
                                         clr_is_green_name,  clr_is_orange_name,  clr_is_red_name,    clr_is_blue_name,
                                         clr_is_violet_name, clr_is_pink_name};

TEST(ColorantNames, EachNameBelongsToExactlyItsFamily)
{
    for (const Name_case& c : name_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clr_family_of_name(c.name), c.family);
        // Trying all ten tests also catches a name accepted twice: "Pink" must pass the last test
        // and fail the other nine.
        for (int f = 0; f < 10; ++f) {
            const bool expected = c.family.has_value() && static_cast<int>(*c.family) == f;
            EXPECT_EQ(tests_by_family[f](c.name), expected) << "family " << f;
        }
    }
}

}  // namespace

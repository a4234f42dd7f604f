/*
 * Matches colorant names against fixed lists of spellings, one list per ink family. Both public
 * lookups rest on clr_is_family_name, which uses the family's enum value as an index into a table
 * of lists; clr_family_of_name tries the families in turn, and the single-family tests just fix
 * the family. All data is constant, so calls share no changing state.
 */
#include "color/values/colorant_names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace {

// The spellings of each family, in the order of Colorant_family.
constexpr std::array<std::string_view, 3> cyan_names{"Cyan", "Spektacolor Cyan", "Spektacolor_Cyan"};
constexpr std::array<std::string_view, 3> magenta_names{"Magenta", "Spektacolor Magenta", "Spektacolor_Magenta"};
constexpr std::array<std::string_view, 3> yellow_names{"Yellow", "Spektacolor Yellow", "Spektacolor_Yellow"};
constexpr std::array<std::string_view, 3> black_names{"Black", "Spektacolor Black", "Spektacolor_Black"};
// Green and orange have a Hexachrome spelling beside the Spektacolor ones; the four process inks
// above leave it out because their Hexachrome versions count as separate inks.
constexpr std::array<std::string_view, 4> green_names{"Green", "Hexachrome Green", "Spektacolor Green",
                                                      "Spektacolor_Green"};
constexpr std::array<std::string_view, 4> orange_names{"Orange", "Hexachrome Orange", "Spektacolor Orange",
                                                       "Spektacolor_Orange"};
// Red and blue have no underscore spelling, so "Spektacolor_Red" belongs to no family.
constexpr std::array<std::string_view, 2> red_names{"Red", "Spektacolor Red"};
constexpr std::array<std::string_view, 2> blue_names{"Blue", "Spektacolor Blue"};
constexpr std::array<std::string_view, 2> violet_names{"Violet", "Hexachrome Violet"};
constexpr std::array<std::string_view, 1> pink_names{"Pink"};

// Indexed by the enum's numeric value, so the order must match Colorant_family exactly: green is 4
// and finds green_names. Swapping two entries would still compile but would answer for the wrong
// ink. The spans only point at the arrays above.
constexpr std::array<std::span<const std::string_view>, 10> family_names{
    cyan_names,   magenta_names, yellow_names, black_names,  green_names,
    orange_names, red_names,     blue_names,   violet_names, pink_names};

// The families to search, since an enum cannot be iterated. A new family needs an entry here and
// in family_names, with both sizes raised; missing here, it would never be returned by
// clr_family_of_name.
constexpr std::array<Colorant_family, 10> families{
    Colorant_family::cyan,   Colorant_family::magenta, Colorant_family::yellow, Colorant_family::black,
    Colorant_family::green,  Colorant_family::orange,  Colorant_family::red,    Colorant_family::blue,
    Colorant_family::violet, Colorant_family::pink};

}  // namespace

bool clr_is_family_name(Colorant_family family, std::string_view name) noexcept
{
    if (name.empty()) {
        return false;
    }
    // The index is not range-checked, so the family must be one of the declared enumerators.
    const std::span<const std::string_view> names = family_names[static_cast<std::size_t>(family)];
    // Whole-string, case-sensitive comparison: "Cyan" matches, "cyan" and "Cyan " do not.
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<Colorant_family> clr_family_of_name(std::string_view name) noexcept
{
    // "Hexachrome Violet" fails the first eight families and returns violet. No spelling appears
    // in two lists, so the order affects only the number of comparisons, not the answer.
    for (const Colorant_family family : families) {
        if (clr_is_family_name(family, name)) {
            return family;
        }
    }
    return std::nullopt;
}

bool clr_is_cyan_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::cyan, name);
}

bool clr_is_magenta_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::magenta, name);
}

bool clr_is_yellow_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::yellow, name);
}

bool clr_is_black_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::black, name);
}

bool clr_is_green_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::green, name);
}

bool clr_is_orange_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::orange, name);
}

bool clr_is_red_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::red, name);
}

bool clr_is_blue_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::blue, name);
}

bool clr_is_violet_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::violet, name);
}

bool clr_is_pink_name(std::string_view name) noexcept
{
    return clr_is_family_name(Colorant_family::pink, name);
}

// Colorant names: the spellings under which a process ink or an extra ink of printing presses is
// recognised in colorant lists, separation names and spot-colour classification.
//
// Every test compares the whole 8-bit name exactly, case included; an empty (missing) name matches
// nothing. "Hexachrome Cyan", "Hexachrome Magenta", "Hexachrome Yellow" and "Hexachrome Black" are
// inks of their own, not spellings of the process inks.
#ifndef LUMORA_COLOR_VALUES_COLORANT_NAMES_H
#define LUMORA_COLOR_VALUES_COLORANT_NAMES_H

#include <optional>
#include <string_view>

// The families in the order in which a name is tried against them.
enum class Colorant_family { cyan, magenta, yellow, black, green, orange, red, blue, violet, pink };

// True when the name is one of the family's spellings.
[[nodiscard]] bool clr_is_family_name(Colorant_family family, std::string_view name) noexcept;
// The first family, in the order above, that accepts the name; none for any other name.
[[nodiscard]] std::optional<Colorant_family> clr_family_of_name(std::string_view name) noexcept;

// "Cyan", "Spektacolor Cyan", "Spektacolor_Cyan"; the same pattern for magenta, yellow and black.
[[nodiscard]] bool clr_is_cyan_name(std::string_view name) noexcept;
[[nodiscard]] bool clr_is_magenta_name(std::string_view name) noexcept;
[[nodiscard]] bool clr_is_yellow_name(std::string_view name) noexcept;
[[nodiscard]] bool clr_is_black_name(std::string_view name) noexcept;
// "Green", "Hexachrome Green", "Spektacolor Green", "Spektacolor_Green"; orange likewise.
[[nodiscard]] bool clr_is_green_name(std::string_view name) noexcept;
[[nodiscard]] bool clr_is_orange_name(std::string_view name) noexcept;
// "Red", "Spektacolor Red"; "Blue", "Spektacolor Blue".
[[nodiscard]] bool clr_is_red_name(std::string_view name) noexcept;
[[nodiscard]] bool clr_is_blue_name(std::string_view name) noexcept;
// "Violet", "Hexachrome Violet".
[[nodiscard]] bool clr_is_violet_name(std::string_view name) noexcept;
// "Pink".
[[nodiscard]] bool clr_is_pink_name(std::string_view name) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLORANT_NAMES_H

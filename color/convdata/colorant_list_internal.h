// Shared by the colorant-list sources only.
#ifndef LUMORA_COLOR_CONVDATA_COLORANT_LIST_INTERNAL_H
#define LUMORA_COLOR_CONVDATA_COLORANT_LIST_INTERNAL_H

#include <cstdint>

#include "color/convdata/colorant_list.h"

namespace clr_detail {

// The process inks in the order cyan 0, magenta 1, yellow 2, black 3.
inline constexpr int ink_count = 4;
const Color_value& process_ink(int ink) noexcept;
// The ink entry i of the list is (equal to its static value), or -1.
int ink_of_entry(const Colorant_list& list, std::int32_t i) noexcept;
// Kind 0.
bool is_spot(const Color_value* v) noexcept;
// Bit i of a channel mask; 0 from colorant_list_mask_bits on.
std::uint32_t mask_bit(std::int32_t i) noexcept;

}  // namespace clr_detail

#endif  // LUMORA_COLOR_CONVDATA_COLORANT_LIST_INTERNAL_H

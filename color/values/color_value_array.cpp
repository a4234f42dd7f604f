/*
 * Deep-copies a span into a fresh array and moves that in as the last step, refusing more than
 * max_size values before the count is narrowed.
 */
#include "color/values/color_value_array.h"

#include <cstddef>
#include <utility>

void Color_value_array::copy_values(std::span<const Color_value> values)
{
    if (values.size() > static_cast<std::size_t>(max_size)) {
        throw std::bad_alloc();
    }
    const auto count = static_cast<std::int32_t>(values.size());
    Base copy;
    copy.set_size(count, grow_by());
    for (std::int32_t i = 0; i < count; ++i) {
        cval_copy(copy.element(i), &values[static_cast<std::size_t>(i)]);
    }
    Base::operator=(std::move(copy));
}

// Operations on the library's arrays of descriptors and pointers (dyn_array.h) that the records
// holding them share: taking elements out of the middle, and finding a text among 16-bit
// descriptors.
#ifndef LUMORA_RTL_TEXT_DESC_ARRAY_OPS_H
#define LUMORA_RTL_TEXT_DESC_ARRAY_OPS_H

#include <cstdint>
#include <cstring>

#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// Removes `count` elements from `index` on: they are dropped (a descriptor freed, a pointer merely
// forgotten), the later elements move down and the size shrinks by the number removed. A count that
// runs past the end is cut there; a negative index, an index at or past the size, or a count below 1
// does nothing. The storage stays, unless no element is left (an empty array holds none).
template <class T, class Traits>
void dyn_array_remove_at(Dyn_array<T, Traits>& array, std::int32_t index, std::int32_t count = 1)
{
    const std::int32_t size = array.size();
    if (index < 0 || index >= size || count <= 0) {
        return;
    }
    if (count > size - index) {
        count = size - index;
    }
    T* data = array.data();
    for (std::int32_t i = index; i < index + count; ++i) {
        Traits::destroy(data + i);
    }
    const std::int32_t tail = size - index - count;
    std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + count),
                 static_cast<std::size_t>(tail) * sizeof(T));
    // The last `count` slots still hold the bytes of elements that moved down: give them fresh
    // elements for the shrink to drop, so nothing is dropped twice.
    std::memset(static_cast<void*>(data + size - count), 0, static_cast<std::size_t>(count) * sizeof(T));
    for (std::int32_t i = size - count; i < size; ++i) {
        Traits::construct(data + i);
    }
    array.set_size(size - count);
}

// The index of the first 16-bit descriptor whose text equals the given one unit for unit, or -1.
std::int32_t desc_array_find_w(const Desc_array& array, const String_desc* text) noexcept;

#endif  // LUMORA_RTL_TEXT_DESC_ARRAY_OPS_H

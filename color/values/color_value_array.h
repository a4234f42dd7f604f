// Color_value_array: the library's growable array (rtl/text/dyn_array.h) of colour values stored by
// value. New elements are default colour values (process CMYK 0, 0, 0, 0, tint 100); dropping an
// element frees its chain of alternates; copying an element copies its chain (cval_copy). A value
// holds no pointer into itself (its chain lives on the heap), so its bytes may move when the array
// grows; a pointer to an element is valid until the array next changes size.
//
// Storage comes from operator new: running out raises std::bad_alloc, as everywhere in the library.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_ARRAY_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_ARRAY_H

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "color/values/color_value.h"
#include "rtl/text/dyn_array.h"

struct Color_value_traits {
    static constexpr bool trivially_relocatable = true;  // the chain is on the heap, not in the value
    static void construct(Color_value* e) noexcept { ::new (static_cast<void*>(e)) Color_value(); }
    static void destroy(Color_value* e) noexcept { std::destroy_at(e); }
    static void assign(Color_value& target, const Color_value& source) noexcept { cval_copy(&target, &source); }
};

// The array operations of Dyn_array (set_size, set_at_grow, add, insert_at, remove_all, size, empty,
// element) with deep copies of whole arrays.
class Color_value_array : public Dyn_array<Color_value, Color_value_traits> {
    using Base = Dyn_array<Color_value, Color_value_traits>;

public:
    Color_value_array() noexcept = default;

    // Frees the alternates of count elements from index on and moves the rest down; a range outside
    // the array does nothing, one reaching past the end stops there.
    void remove_at(std::int32_t index, std::int32_t count = 1) noexcept { remove_range(index, count); }

    // Becomes deep copies of the values, keeping its own growth step. The copy is built apart, so the
    // values may be elements of this array, and running out of storage leaves the array as it was.
    void copy_values(std::span<const Color_value> values);
    // copy_values of the other array's elements.
    void assign(const Color_value_array& other)
    {
        copy_values(std::span<const Color_value>(other.begin(), other.end()));
    }
};

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_ARRAY_H

// The `_n` and `_w` descriptor routines under one name per unit type, so that the tests and the fuzz
// target check both twins with one body of code.
#ifndef LUMORA_RTL_TEXT_TESTS_STRING_DESC_TWINS_H
#define LUMORA_RTL_TEXT_TESTS_STRING_DESC_TWINS_H

#include "rtl/text/string_desc.h"

#include <cstdint>

namespace string_desc_twins {

// Maps a text unit type to the descriptor routines for that width, so a test templated on `U`
// calls `Twin<U>::assign` and reaches `dsc_assign_n` or `dsc_assign_w` at compile time. The
// primary template is declared but not defined, so a unit type without a specialization fails to
// compile instead of picking a wrong width.
template <typename U>
struct Twin;

template <>
struct Twin<char> {
    // A value, not a function pointer: shared code can pass it to the `String_desc` constructor to
    // get an empty descriptor of the matching width.
    static constexpr std::uint8_t type = dsc_type_n;
    // A function pointer carries no default arguments, so calls through these members must pass
    // every parameter. `auto` also needs each name to have a single overload, or the address is
    // ambiguous.
    static constexpr auto init_empty = &dsc_init_empty_n;
    static constexpr auto view_cstr = &dsc_view_cstr_n;
    static constexpr auto view_buf = &dsc_view_buf_n;
    static constexpr auto make_long = &dsc_make_long_n;
    static constexpr auto init_copy = &dsc_init_copy_n;
    static constexpr auto init_concat = &dsc_init_concat_n;
    static constexpr auto init_concat_cstr = &dsc_init_concat_cstr_n;
    static constexpr auto init_cstr_concat = &dsc_init_cstr_concat_n;
    static constexpr auto assign = &dsc_assign_n;
    static constexpr auto assign_cstr = &dsc_assign_cstr_n;
    static constexpr auto copy = &dsc_copy_n;
    static constexpr auto swap = &dsc_swap_n;
    static constexpr auto free = &dsc_free_n;
    static constexpr auto clear = &dsc_clear_n;
    static constexpr auto alloc = &dsc_alloc_n;
    static constexpr auto truncate = &dsc_truncate_n;
    static constexpr auto concat = &dsc_concat_n;
    static constexpr auto set_concat = &dsc_set_concat_n;
    static constexpr auto append = &dsc_append_n;
    static constexpr auto append_cstr = &dsc_append_cstr_n;
    static constexpr auto length = &dsc_length_n;
    static constexpr auto is_empty = &dsc_is_empty_n;
    static constexpr auto is_borrowed = &dsc_is_borrowed_n;
    static constexpr auto cstr = &dsc_cstr_n;
    static constexpr auto is_view_of = &dsc_is_view_of_n;
};

// `char16_t` is a distinct type, so neither `wchar_t` nor `std::uint16_t` selects this
// specialization, even at the same size.
template <>
struct Twin<char16_t> {
    static constexpr std::uint8_t type = dsc_type_w;
    // Each pointer type is deduced separately from its own function, so a signature that differs
    // from the narrow twin shows up only where shared code uses it.
    static constexpr auto init_empty = &dsc_init_empty_w;
    static constexpr auto view_cstr = &dsc_view_cstr_w;
    static constexpr auto view_buf = &dsc_view_buf_w;
    static constexpr auto make_long = &dsc_make_long_w;
    static constexpr auto init_copy = &dsc_init_copy_w;
    static constexpr auto init_concat = &dsc_init_concat_w;
    static constexpr auto init_concat_cstr = &dsc_init_concat_cstr_w;
    static constexpr auto init_cstr_concat = &dsc_init_cstr_concat_w;
    static constexpr auto assign = &dsc_assign_w;
    static constexpr auto assign_cstr = &dsc_assign_cstr_w;
    static constexpr auto copy = &dsc_copy_w;
    static constexpr auto swap = &dsc_swap_w;
    static constexpr auto free = &dsc_free_w;
    static constexpr auto clear = &dsc_clear_w;
    static constexpr auto alloc = &dsc_alloc_w;
    static constexpr auto truncate = &dsc_truncate_w;
    static constexpr auto concat = &dsc_concat_w;
    static constexpr auto set_concat = &dsc_set_concat_w;
    static constexpr auto append = &dsc_append_w;
    static constexpr auto append_cstr = &dsc_append_cstr_w;
    static constexpr auto length = &dsc_length_w;
    static constexpr auto is_empty = &dsc_is_empty_w;
    static constexpr auto is_borrowed = &dsc_is_borrowed_w;
    static constexpr auto cstr = &dsc_cstr_w;
    // A routine added to one specialization needs its counterpart in the other, or shared code
    // naming it will not compile for both units.
    static constexpr auto is_view_of = &dsc_is_view_of_w;
};

}  // namespace string_desc_twins

#endif  // LUMORA_RTL_TEXT_TESTS_STRING_DESC_TWINS_H

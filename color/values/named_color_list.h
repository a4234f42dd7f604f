// Named_color_list: labelled colours. Each entry pairs a 16-bit label with a colour value; the list
// maps the process-ink names onto the static process values. Handing its colours on as a colorant
// list (named_list_to_colorants) belongs to color/convdata, the colorant list's home.
//
// Ownership: the list owns its entries, an entry its label and its value with the value's chain.
// Entry and value addresses are borrowed until the next call that changes the list's size.
#ifndef LUMORA_COLOR_VALUES_NAMED_COLOR_LIST_H
#define LUMORA_COLOR_VALUES_NAMED_COLOR_LIST_H

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "color/values/color_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

struct Named_color_entry {
    String_desc label{dsc_type_w};  // 16-bit, owned
    Color_value value;              // with its chain, owned

    // An empty label and the default value (cval_init_default).
    Named_color_entry() noexcept = default;
    // Copies of the label and of the value with its chain.
    Named_color_entry(const String_desc* label_w, const Color_value* colour) : label(*label_w), value(*colour) {}
    // Label and deep value copies; assignment frees the target's old chain.
    Named_color_entry(const Named_color_entry& other) = default;
    Named_color_entry& operator=(const Named_color_entry& other) = default;
    // Frees the label and the value's chain.
    ~Named_color_entry() = default;
};

// A label and a colour value hold no pointer into themselves, so entries may move by their bytes.
struct Named_color_entry_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(Named_color_entry* e) noexcept { ::new (static_cast<void*>(e)) Named_color_entry(); }
    static void destroy(Named_color_entry* e) noexcept { std::destroy_at(e); }
    static void assign(Named_color_entry& target, const Named_color_entry& source) { target = source; }
};

// The entries a limited list takes through named_list_add_cmyk and named_list_add_value.
inline constexpr std::int32_t named_list_limit = 32;

// Count, capacity and growth step are the array's: a step of 0 grows by an eighth of the count, held
// within 4..1024.
struct Named_color_list {
    Dyn_array<Named_color_entry, Named_color_entry_traits> entries;
    std::int32_t unlimited = 0;  // 0: the adds stop at named_list_limit entries
};

// Resizes to count entries, storing a step other than -1 first. New entries have an empty label and
// the default value; dropped entries free their label and their value's chain; 0 frees the storage.
void named_list_set_size(Named_color_list* list, std::int32_t count, std::int32_t step = -1);
// Makes the list at least i + 1 entries long and copies the entry into place i. A negative i does
// nothing.
void named_list_set(Named_color_list* list, std::int32_t i, const Named_color_entry* entry);
// Appends a copy of the entry; its index (-1 when the array cannot grow further).
std::int32_t named_list_append(Named_color_list* list, const Named_color_entry* entry);

[[nodiscard]] std::int32_t named_list_count(const Named_color_list* list) noexcept;
// Entry i and its value; i must lie below the count.
[[nodiscard]] Named_color_entry* named_list_entry(Named_color_list* list, std::int32_t i) noexcept;
[[nodiscard]] const Named_color_entry* named_list_entry(const Named_color_list* list, std::int32_t i) noexcept;
[[nodiscard]] Color_value* named_list_value(Named_color_list* list, std::int32_t i) noexcept;
[[nodiscard]] const Color_value* named_list_value(const Named_color_list* list, std::int32_t i) noexcept;

// A copy of entry i's label into the 16-bit out. False, out untouched, when i is not an entry.
[[nodiscard]] bool named_list_item_label(const Named_color_list* list, std::int32_t i, String_desc* out);
// The index of the first entry whose label equals the 16-bit label ignoring case
// (dsc_compare_nocase_w); -1 when none.
[[nodiscard]] std::int32_t named_list_find(const Named_color_list* list, const String_desc* label);

// Appends (label, colour): a colour name of exactly "Cyan", "Magenta", "Yellow" or "Black" takes that
// static process value and ignores the values; any other name makes a named CMYK colour at tint 100
// with ymck (Y, M, C, K), or all zero when ymck is null. False when the list is limited and full.
[[nodiscard]] bool named_list_add_cmyk(Named_color_list* list, const String_desc* label, std::string_view colour_name,
                                       const Cval_four* ymck);
// Appends (label, value): when the value's name (cval_get_name) is exactly "Cyan", "Magenta", "Yellow"
// or "Black", that static process value; otherwise a deep copy of the value. False when the list is
// limited and full.
[[nodiscard]] bool named_list_add_value(Named_color_list* list, const String_desc* label, const Color_value* value);

#endif  // LUMORA_COLOR_VALUES_NAMED_COLOR_LIST_H

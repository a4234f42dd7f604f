// Labelled colour lists: size, entries, lookup by label and the limited adds.
#include "color/values/named_color_list.h"

#include <array>
#include <utility>

#include "color/values/static_colors.h"
#include "rtl/text/desc_compare.h"

namespace {

// The static process value that an ink name stands for, or null for any other name (compared
// exactly: "cyan" is a colour of its own).
const Color_value* static_process_value(std::string_view name) noexcept
{
    // The pointers lead into the static colour record, which lives until the process ends, so the
    // result stays valid after this local table of pairs is gone.
    const Cval_static_colors& s = cval_static_colors();
    const std::array<std::pair<std::string_view, const Color_value*>, 4> inks{
        {{"Cyan", &s.cyan}, {"Magenta", &s.magenta}, {"Yellow", &s.yellow}, {"Black", &s.black}}};
    for (const auto& [ink, value] : inks) {
        if (name == ink) {
            return value;
        }
    }
    return nullptr;
}

// Tests with >= rather than == because named_list_set_size, named_list_set and named_list_append
// never consult the limit and can take the count past 32. With 31 entries one more limited add
// succeeds; with 32 the next is refused.
bool is_full(const Named_color_list* list) noexcept
{
    return list->unlimited == 0 && list->entries.size() >= named_list_limit;
}

// Builds a temporary entry with its own label and chain, which the append copies again, so the
// caller keeps ownership of both arguments. The append's -1 becomes false.
bool append_entry(Named_color_list* list, const String_desc* label, const Color_value* value)
{
    const Named_color_entry entry(label, value);
    return named_list_append(list, &entry) >= 0;
}

}  // namespace

void named_list_set_size(Named_color_list* list, std::int32_t count, std::int32_t step)
{
    list->entries.set_size(count, step);
}

void named_list_set(Named_color_list* list, std::int32_t i, const Named_color_entry* entry)
{
    list->entries.set_at_grow(i, *entry);
}

std::int32_t named_list_append(Named_color_list* list, const Named_color_entry* entry)
{
    return list->entries.add(*entry);
}

std::int32_t named_list_count(const Named_color_list* list) noexcept
{
    return list->entries.size();
}

Named_color_entry* named_list_entry(Named_color_list* list, std::int32_t i) noexcept
{
    return list->entries.element(i);
}

const Named_color_entry* named_list_entry(const Named_color_list* list, std::int32_t i) noexcept
{
    return list->entries.element(i);
}

Color_value* named_list_value(Named_color_list* list, std::int32_t i) noexcept
{
    return &list->entries.element(i)->value;
}

const Color_value* named_list_value(const Named_color_list* list, std::int32_t i) noexcept
{
    return &list->entries.element(i)->value;
}

bool named_list_item_label(const Named_color_list* list, std::int32_t i, String_desc* out)
{
    // The range test comes before the element access and the assignment, which is what keeps out
    // untouched on failure.
    if (i < 0 || i >= list->entries.size()) {
        return false;
    }
    dsc_assign_w(out, &list->entries[i].label);
    return true;
}

// Scans from the front, so among duplicate labels the lowest index wins; the adds do not check for
// duplicates.
std::int32_t named_list_find(const Named_color_list* list, const String_desc* label)
{
    for (std::int32_t i = 0; i < list->entries.size(); ++i) {
        if (dsc_compare_nocase_w(&list->entries[i].label, label) == 0) {
            return i;
        }
    }
    return -1;
}

bool named_list_add_cmyk(Named_color_list* list, const String_desc* label, std::string_view colour_name,
                         const Cval_four* ymck)
{
    // A full list refuses the add before any value is built.
    if (is_full(list)) {
        return false;
    }
    if (const Color_value* process = static_process_value(colour_name); process != nullptr) {
        return append_entry(list, label, process);
    }
    Color_value named;
    cval_set_named_cmyk(&named, colour_name, 100.0F, ymck != nullptr ? *ymck : Cval_four{});
    return append_entry(list, label, &named);
}

bool named_list_add_value(Named_color_list* list, const String_desc* label, const Color_value* value)
{
    if (is_full(list)) {
        return false;
    }
    // An 8-bit descriptor, because the ink names are compared as plain char text.
    String_desc name(dsc_type_n);
    const Color_value* process = nullptr;
    // Without a name, process stays null and the value itself is copied. With an ink name only the
    // name decides: a value named "Black" at tint 40 is stored as the static 0, 0, 0, 100.
    if (cval_get_name(value, &name)) {
        process = static_process_value(std::string_view(name.text_n(), dsc_length_n(&name)));
    }
    return append_entry(list, label, process != nullptr ? process : value);
}

/*
 * Fills and searches the list of spot ids: set_or_add looks an id up with find, renames a hit in
 * place, keeping its column, and appends a new entry otherwise.
 */
#include "color/measurement/spot_column.h"

#include "color/measurement/meas_scan_internal.h"

Spot_column::Spot_column(const char* spot_id, const char* spot_color_name)
{
    dsc_assign_cstr_n(&id, spot_id);
    dsc_assign_cstr_n(&color_name, spot_color_name);
}

void Spot_column::assign(const Spot_column& other)
{
    dsc_assign_n(&id, &other.id);
    dsc_assign_n(&color_name, &other.color_name);
    column = other.column;
}

void Spot_column_array::set_or_add(const char* spot_id, const char* spot_color_name)
{
    // A string_view must not be built from a null pointer, so a null id is looked up as the empty
    // text.
    if (Spot_column* existing = find(spot_id == nullptr ? std::string_view{} : std::string_view(spot_id))) {
        dsc_assign_cstr_n(&existing->color_name, spot_color_name);
        return;
    }
    const Spot_column entry(spot_id, spot_color_name);
    add(entry);
}

Spot_column* Spot_column_array::find(std::string_view spot_id) noexcept
{
    for (Spot_column& entry : *this) {
        if (meas_text_view(&entry.id) == spot_id) {
            return &entry;
        }
    }
    return nullptr;
}

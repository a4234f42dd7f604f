// The spot columns of a CGATS data format: each "SPOT_ID" line names a spot id and the spot colour it
// stands for, and the data format's column "SPOT_" + id then carries that colour's tint per patch.
#ifndef LUMORA_COLOR_MEASUREMENT_SPOT_COLUMN_H
#define LUMORA_COLOR_MEASUREMENT_SPOT_COLUMN_H

#include <cstdint>
#include <memory>
#include <new>

#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

struct Spot_column {
    String_desc id;            // 8-bit, compared exactly
    String_desc color_name;    // 8-bit, the patches' spot name
    std::int32_t column = -1;  // the data column, -1 until the format names it

    Spot_column() noexcept = default;
    // From two NUL-terminated texts (null: empty).
    Spot_column(const char* spot_id, const char* spot_color_name);
    // Copies both texts and the column.
    void assign(const Spot_column& other);
};

// Descriptors hold no pointer into themselves, so the records move by their bytes.
struct Spot_column_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(Spot_column* e) noexcept { ::new (static_cast<void*>(e)) Spot_column(); }
    static void destroy(Spot_column* e) noexcept { std::destroy_at(e); }
    static void assign(Spot_column& target, const Spot_column& source) { target.assign(source); }
};

class Spot_column_array : public Dyn_array<Spot_column, Spot_column_traits> {
public:
    // An existing id gets the new colour name; otherwise a new entry (column -1) is appended.
    void set_or_add(const char* spot_id, const char* spot_color_name);
    // The entry with exactly this id, or null.
    Spot_column* find(std::string_view spot_id) noexcept;
    void clear() noexcept { remove_all(); }
};

#endif  // LUMORA_COLOR_MEASUREMENT_SPOT_COLUMN_H

// Private to the resource stand-ins: finding a module's resource directory and the best entry for a
// type and name.
#ifndef LUMORA_PLATFORM_WIN_SRC_RESOURCES_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_RESOURCES_INTERNAL_H

#include <cstdint>
#include <span>
#include <string>

#include "win/resources.h"

namespace win::detail {

// A resource type or name as the lookups compare it: a number, or an upper-case text.
struct Res_key {
    bool is_id = true;
    WORD id = 0;
    std::u16string name;
};

// From a name argument: MAKEINTRESOURCE, "#123", or a text (the A form read as Windows-1252).
// False for a null or empty text.
bool res_key_from(const char* name, Res_key& out);
bool res_key_from(const char16_t* name, Res_key& out);

// The module's directory (null: the program's); null when it exports none or one of another format.
const Resource_directory* find_directory(HMODULE module);

// The entry of the preferred language; null with the last error set as FindResource sets it.
const Resource_entry* find_entry(HMODULE module, const Res_key& type, const Res_key& name);

inline std::span<const std::uint8_t> entry_bytes(const Resource_entry& entry)
{
    return {entry.data, entry.size};
}

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_RESOURCES_INTERNAL_H

// The keyed maps behind the message catalogue, lent by a higher subsystem.
//
// The catalogue keeps its facility key index and its placeholders in the library's hash map, which
// belongs to the colour-value subsystem above this one. That subsystem registers these operations at
// start-up (spot_register_services); until it has, no message file can be loaded and msg_init says so.
//
// A map is keyed by 8-bit or 16-bit texts (compared exactly) and holds one pointer-sized value per
// key, which the map never interprets or frees.
#ifndef LUMORA_RTL_TEXT_MESSAGE_CATALOGUE_KEYS_H
#define LUMORA_RTL_TEXT_MESSAGE_CATALOGUE_KEYS_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// Opaque: defined by whoever implements the operations.
struct Msg_key_map;

using Msg_key_visitor = void (*)(void* context, const String_desc* key, std::uintptr_t value);

struct Msg_key_map_ops {
    // A new empty map for keys of the text type (dsc_type_n or dsc_type_w), taking its nodes in blocks
    // of block_size, with bucket_count buckets made now when `allocate` is set (else at the first
    // insertion). Owned by the caller, who gives it back to destroy. Raises std::bad_alloc.
    Msg_key_map* (*create)(std::uint8_t key_type, std::int32_t block_size, std::uint32_t bucket_count,
                           bool allocate);
    // Frees the map and its copies of the keys (not what the values point to). Null does nothing.
    void (*destroy)(Msg_key_map* map) noexcept;
    // 1 with *value when the key is present, else 0 with *value untouched.
    int (*lookup)(const Msg_key_map* map, const String_desc* key, std::uintptr_t* value) noexcept;
    // Stores the value under the key, adding the key when it is absent. Raises std::bad_alloc.
    void (*set)(Msg_key_map* map, const String_desc* key, std::uintptr_t value);
    // Calls the visitor once per entry; the map must not change meanwhile.
    void (*iterate)(const Msg_key_map* map, Msg_key_visitor visit, void* context);
};

// Registers the operations, which are borrowed: they must stay alive and unchanged for the rest of
// the process (maps made with them are destroyed with them). 1; 0 when an entry is null, and what
// was registered stays. Null removes the registration: loading then fails again, while the maps
// already built keep working. Call it at start-up, before any message file is loaded.
int msg_register_key_index(const Msg_key_map_ops* ops) noexcept;

// The registered operations, or null.
const Msg_key_map_ops* msg_key_index_ops() noexcept;

#endif  // LUMORA_RTL_TEXT_MESSAGE_CATALOGUE_KEYS_H

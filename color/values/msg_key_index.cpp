/*
 * Supplies a message-key index as a table of functions over an opaque map from text keys to
 * pointer-sized values. The key width is fixed when a map is created; from then on lookup, set and
 * iterate choose the narrow or the wide hash map by it. Callers get the table from
 * spot_msg_key_index and pass the map from create to the other operations, ending with destroy.
 */
#include "color/values/msg_key_index.h"

#include <cstdint>

#include "color/values/hash_map.h"

// Defined here, opaque to the text run-time: one map of the text type it was made for.
struct Msg_key_map {
    // Both maps are constructed, but create sets up a hash table only for the one that key_type
    // selects; the other stays unused.
    Msg_key_map(std::uint8_t type, std::int32_t block_size) : key_type(type), narrow(block_size), wide(block_size) {}

    std::uint8_t key_type;
    Hash_map<std::uintptr_t> narrow;
    Hash_map_w<std::uintptr_t> wide;
};

namespace {

// A key of the other width than the map's is never hashed as one of its own: it is simply absent.
bool fits(const Msg_key_map* map, const String_desc* key) noexcept
{
    return map != nullptr && key != nullptr && key->type == map->key_type;
}

Msg_key_map* create(std::uint8_t key_type, std::int32_t block_size, std::uint32_t bucket_count, bool allocate)
{
    // Any type other than dsc_type_w becomes dsc_type_n, so the later two-way choices on key_type
    // cover every map.
    auto* map = new Msg_key_map(key_type == dsc_type_w ? dsc_type_w : dsc_type_n, block_size);
    try {
        if (map->key_type == dsc_type_w) {
            map->wide.init_hash_table(bucket_count, allocate);
        } else {
            map->narrow.init_hash_table(bucket_count, allocate);
        }
    } catch (...) {
        // The map is still a raw pointer here, so it must be freed by hand before the exception
        // goes on to the caller.
        delete map;
        throw;
    }
    return map;
}

void destroy(Msg_key_map* map) noexcept { delete map; }

int lookup(const Msg_key_map* map, const String_desc* key, std::uintptr_t* value) noexcept
{
    if (!fits(map, key)) {
        return 0;
    }
    // The result goes to a local first, so *value is written only on a hit. A null value pointer
    // turns the call into a plain presence test.
    std::uintptr_t found = 0;
    const int hit = map->key_type == dsc_type_w ? map->wide.lookup(*key, found) : map->narrow.lookup(*key, found);
    if (hit != 0 && value != nullptr) {
        *value = found;
    }
    return hit;
}

void set(Msg_key_map* map, const String_desc* key, std::uintptr_t value)
{
    // Nothing is returned, so a key of the wrong width is dropped without the caller being told.
    if (!fits(map, key)) {
        return;
    }
    if (map->key_type == dsc_type_w) {
        map->wide.set_value(*key, value);
    } else {
        map->narrow.set_value(*key, value);
    }
}

template <class Map>
void visit_all(const Map& m, std::uint8_t key_type, Msg_key_visitor visit, void* context)
{
    // One descriptor of the map's own width is refilled for each entry and destroyed after the
    // walk, so a visitor that wants to keep a key must copy it.
    String_desc key(key_type);
    std::uintptr_t value = 0;
    for (auto position = m.start_position(); position;) {
        // Also moves position to the next entry, which is what ends the loop.
        m.next_assoc(position, key, &value);
        visit(context, &key, value);
    }
}

void iterate(const Msg_key_map* map, Msg_key_visitor visit, void* context)
{
    if (map == nullptr || visit == nullptr) {
        return;
    }
    if (map->key_type == dsc_type_w) {
        visit_all(map->wide, dsc_type_w, visit, context);
    } else {
        visit_all(map->narrow, dsc_type_n, visit, context);
    }
}

// The initialisers are positional and must follow the member order of Msg_key_map_ops.
constinit const Msg_key_map_ops hash_map_ops{create, destroy, lookup, set, iterate};

}  // namespace

const Msg_key_map_ops* spot_msg_key_index() noexcept { return &hash_map_ops; }

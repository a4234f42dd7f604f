// The message catalogue: the texts message files give each facility table, the index from message
// keys to table positions, and the placeholders that texts may hold.
//
// One process-wide instance of each, filled by the loaders of message_files.h; the lookups of
// message_lookup.h read the catalogue through Msg_catalogue once a load has registered it. All of it
// is unlocked: load at start-up, before other threads ask for texts.
#ifndef LUMORA_RTL_TEXT_MESSAGE_CATALOGUE_H
#define LUMORA_RTL_TEXT_MESSAGE_CATALOGUE_H

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/hash_map.h"
#include "rtl/text/string_desc.h"

// The texts of one facility table: one slot per key and a flag per slot that says a text was stored
// (an empty text is a text too).
class Msg_text_table {
public:
    Cond_value base = 0;
    Desc_array texts;                 // 16-bit, one per key
    Dyn_array<std::uint8_t> present;  // 1 where a text was stored

    // Sized to the table's keys, every slot empty and absent.
    void init(const Msg_facility& facility);

    // The stored text of message `number` of the facility, or null when the facility is another, the
    // number lies outside the table or no text was stored. Borrowed: valid until the table changes.
    const String_desc* find_text(std::uint32_t facility, std::uint32_t number) const noexcept;
};

// Tables are moved by their bytes when the array grows; they hold no pointer into themselves.
struct Msg_text_table_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(Msg_text_table* table) noexcept { ::new (static_cast<void*>(table)) Msg_text_table(); }
    static void destroy(Msg_text_table* table) noexcept { std::destroy_at(table); }
};

// The catalogue's tables, in the order of msg_facility_list.
class Msg_table_array {
public:
    // One empty table per facility table of the list, when the array is still empty.
    void create_tables(std::span<const Msg_facility* const> facilities);

    // The first table's stored text of the value (any severity), or null. Borrowed.
    const String_desc* find_text(Cond_value value) const noexcept;

    bool empty() const noexcept { return tables_.empty(); }
    std::int32_t size() const noexcept { return tables_.size(); }
    Msg_text_table& operator[](std::int32_t i) noexcept { return tables_[i]; }
    const Msg_text_table& operator[](std::int32_t i) const noexcept { return tables_[i]; }
    void remove_all() noexcept { tables_.remove_all(); }

private:
    Dyn_array<Msg_text_table, Msg_text_table_traits> tables_;
};

// Facility prefix ("zazo_") to an inner map of message keys ("vmgeterr") to entries
// (table index << 16) | key index. Both levels take their nodes in blocks of 10 and start with 17
// buckets, made at the first insertion.
class Msg_key_index_map {
public:
    static constexpr std::int32_t block_size = 10;
    using Inner_map = Hash_map<std::uint32_t>;

    Msg_key_index_map() = default;
    ~Msg_key_index_map() { remove_all(); }
    Msg_key_index_map(const Msg_key_index_map&) = delete;
    Msg_key_index_map& operator=(const Msg_key_index_map&) = delete;

    bool empty() const noexcept { return outer_.count() == 0; }

    // The inner map of the prefix, inserted empty when missing. Owned by this map. Raises
    // std::bad_alloc, with the map as it was.
    Inner_map* at(const String_desc* prefix);

    // The entry of the key under the prefix: true with *entry, else false.
    bool find(std::string_view prefix, std::string_view key, std::uint32_t* entry) const noexcept;

    void remove_all() noexcept;

private:
    Hash_map<Inner_map*> outer_{block_size};
};

// Placeholder name with its delimiters ("!{year}", 16-bit) to its replacement text (16-bit, owned).
class Msg_placeholder_map {
public:
    static constexpr std::int32_t block_size = 10;
    static constexpr std::uint32_t bucket_count = 127;

    Msg_placeholder_map() { static_cast<void>(map_.init_hash_table(bucket_count, false)); }
    ~Msg_placeholder_map() { remove_all(); }
    Msg_placeholder_map(const Msg_placeholder_map&) = delete;
    Msg_placeholder_map& operator=(const Msg_placeholder_map&) = delete;

    // The value slot of the name, inserted empty when missing. Borrowed: valid until remove_all.
    // Raises std::bad_alloc, with the map as it was.
    String_desc* at(const String_desc* name);

    // 1 and a copy of the value in *value when the name is present, else 0.
    int lookup(const String_desc* name, String_desc* value) const;
    // The stored value, or null. Borrowed: valid until remove_all.
    const String_desc* find(const String_desc* name) const noexcept;

    // Sets the bucket count of an empty map (buckets made now when asked). False when entries are
    // held, or for 0 buckets.
    bool init_hash_table(std::uint32_t buckets, bool allocate);

    // Frees every entry and the bucket array; the bucket count stays.
    void remove_all() noexcept;

    std::int32_t count() const noexcept { return map_.count(); }

    // Beside the entries: how many of them the loader defined itself, and whether message files may no
    // longer add their own. Neither is touched by the map operations above.
    std::int32_t builtin_count = 0;
    bool file_placeholders_fixed = false;

private:
    Hash_map_w<String_desc*> map_{block_size};
};

// ---- The process-wide catalogue.

Msg_table_array& msg_catalogue_tables() noexcept;
Msg_key_index_map& msg_key_index() noexcept;
Msg_placeholder_map& msg_placeholders() noexcept;

// Fills the key index from the facility tables when it is still empty: every key of every table
// under its prefix; a key in several tables of one prefix keeps the last table's entry. Raises
// std::bad_alloc, with the index left empty.
void msg_build_key_index(std::span<const Msg_facility* const> facilities);

// Lets the lookups of message_lookup.h read the process-wide catalogue.
void msg_install_catalogue() noexcept;

// Empties the tables and the placeholders (127 buckets again, nothing fixed, no built-in count),
// clears the loaded flag and the language. The key index stays.
void msg_reset_catalogue();

#endif  // LUMORA_RTL_TEXT_MESSAGE_CATALOGUE_H

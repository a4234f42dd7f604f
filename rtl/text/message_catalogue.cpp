/*
 * Holds message texts, a two-level key index and placeholder texts in function-local statics, and
 * answers queries on them. A message key leads through the index to a packed table and key
 * position, while a condition value is matched by facility and number against the tables in turn.
 * Index entries and tables are both numbered by position in the facility list passed in, so both
 * must be built from the same list. The maps store bare pointers, so the values are allocated here
 * and deleted before a map is emptied.
 */
#include "rtl/text/message_catalogue.h"

#include <memory>
#include <string>

#include "rtl/text/message_lookup.h"
#include "rtl/text/text_ops_internal.h"

namespace {

// The result borrows the characters, so they must outlive it; the length is passed along, so no
// terminator is needed.
String_desc view_n(std::string_view text) noexcept
{
    return text_ops::view_of<char>(std::span<const char>(text.data(), text.size()));
}

// The lookups' view of the process-wide catalogue.
class Catalogue_view final : public Msg_catalogue {
public:
    const String_desc* find_text(Cond_value value) const override { return msg_catalogue_tables().find_text(value); }

    bool find_key(std::string_view prefix, std::string_view key, std::uint32_t* entry) const override
    {
        return msg_key_index().find(prefix, key, entry);
    }
};

}  // namespace

// ---- Tables.

void Msg_text_table::init(const Msg_facility& facility)
{
    base = facility.base;
    texts.remove_all();
    present.remove_all();
    const auto n = static_cast<std::int32_t>(facility.key_count);
    texts.set_size(n);
    present.set_size(n);
}

const String_desc* Msg_text_table::find_text(std::uint32_t facility, std::uint32_t number) const noexcept
{
    const std::uint32_t first = cond_message_number(base);
    // The lower bound is tested first because the unsigned subtraction would wrap. With first =
    // 100 and 5 slots, numbers 100 to 104 pass and 105 gives 5 >= 5, so null.
    if (facility != cond_facility(base) || number < first ||
        number - first >= static_cast<std::uint32_t>(texts.size())) {
        return nullptr;
    }
    const auto i = static_cast<std::int32_t>(number - first);
    return present[i] != 0 ? &texts[i] : nullptr;
}

void Msg_table_array::create_tables(std::span<const Msg_facility* const> facilities)
{
    // Tables that already exist keep their texts, even when another list is passed.
    if (!tables_.empty()) {
        return;
    }
    tables_.set_size(static_cast<std::int32_t>(facilities.size()));
    try {
        for (std::int32_t i = 0; i < tables_.size(); ++i) {
            tables_[i].init(*facilities[static_cast<std::size_t>(i)]);
        }
    } catch (...) {
        // Half-made tables would pass for a catalogue that is there.
        tables_.remove_all();
        throw;
    }
}

const String_desc* Msg_table_array::find_text(Cond_value value) const noexcept
{
    // A table of the right facility without a stored text does not end the search, so a later
    // table of the same facility can still supply one.
    for (const Msg_text_table& table : tables_) {
        if (const String_desc* text = table.find_text(cond_facility(value), cond_message_number(value))) {
            return text;
        }
    }
    return nullptr;
}

// ---- Key index.

Msg_key_index_map::Inner_map* Msg_key_index_map::at(const String_desc* prefix)
{
    Inner_map* inner = nullptr;
    if (outer_.lookup(*prefix, inner) != 0) {
        return inner;
    }
    auto fresh = std::make_unique<Inner_map>(block_size);
    // The unique_ptr keeps ownership until the insertion has succeeded; if set_value throws, the
    // new inner map is freed and no entry points to it.
    outer_.set_value(*prefix, fresh.get());
    return fresh.release();
}

bool Msg_key_index_map::find(std::string_view prefix, std::string_view key, std::uint32_t* entry) const noexcept
{
    Inner_map* inner = nullptr;
    if (outer_.lookup(view_n(prefix), inner) == 0) {
        return false;
    }
    std::uint32_t value = 0;
    if (inner->lookup(view_n(key), value) == 0) {
        return false;
    }
    if (entry != nullptr) {
        *entry = value;
    }
    return true;
}

void Msg_key_index_map::remove_all() noexcept
{
    // The inner maps go first: outer_.remove_all frees only its keys and nodes, and the pointers
    // would be lost with them.
    outer_.for_each_value([](Inner_map* inner) noexcept { delete inner; });
    outer_.remove_all();
}

// ---- Placeholders.

bool Msg_placeholder_map::init_hash_table(std::uint32_t buckets, bool allocate)
{
    return map_.init_hash_table(buckets, allocate);
}

String_desc* Msg_placeholder_map::at(const String_desc* name)
{
    String_desc* value = nullptr;
    if (map_.lookup(*name, value) != 0) {
        return value;
    }
    auto text = std::make_unique<String_desc>(dsc_type_w);
    map_.set_value(*name, text.get());
    return text.release();
}

const String_desc* Msg_placeholder_map::find(const String_desc* name) const noexcept
{
    String_desc* value = nullptr;
    return map_.lookup(*name, value) != 0 ? value : nullptr;
}

// A null value pointer turns this into a test for presence; when the name is absent, *value is
// left untouched.
int Msg_placeholder_map::lookup(const String_desc* name, String_desc* value) const
{
    const String_desc* found = find(name);
    if (found == nullptr) {
        return 0;
    }
    if (value != nullptr) {
        dsc_assign_w(value, found);
    }
    return 1;
}

void Msg_placeholder_map::remove_all() noexcept
{
    map_.for_each_value([](String_desc* value) noexcept { delete value; });
    map_.remove_all();
}

// ---- The process-wide catalogue.

Msg_table_array& msg_catalogue_tables() noexcept
{
    static Msg_table_array tables;
    return tables;
}

Msg_key_index_map& msg_key_index() noexcept
{
    static Msg_key_index_map index;
    return index;
}

Msg_placeholder_map& msg_placeholders() noexcept
{
    static Msg_placeholder_map placeholders;
    return placeholders;
}

void msg_build_key_index(std::span<const Msg_facility* const> facilities)
{
    Msg_key_index_map& index = msg_key_index();
    if (!index.empty()) {
        return;
    }
    try {
        for (std::size_t t = 0; t < facilities.size(); ++t) {
            const Msg_facility& table = *facilities[t];
            const String_desc prefix = view_n(table.prefix);
            Msg_key_index_map::Inner_map* inner = index.at(&prefix);
            for (std::uint32_t j = 0; j < table.key_count; ++j) {
                // Table 2, key 5 gives 0x20005. The key index must stay below 65536, or it would
                // run into the table bits.
                inner->set_value(view_n(table.keys[j]), static_cast<std::uint32_t>(t << 16) | j);
            }
        }
    } catch (...) {
        // A half-built index would count as built and never be completed.
        index.remove_all();
        throw;
    }
}

void msg_install_catalogue() noexcept
{
    // Static, so the address handed over stays valid after the return. The view holds no state and
    // asks for the process-wide objects at each call, so it also sees tables reloaded later.
    static const Catalogue_view view;
    msg_set_catalogue(&view);
}

void msg_reset_catalogue()
{
    msg_catalogue_tables().remove_all();
    Msg_placeholder_map& placeholders = msg_placeholders();
    // Must come before init_hash_table, which refuses a map that still holds entries.
    placeholders.remove_all();
    static_cast<void>(placeholders.init_hash_table(Msg_placeholder_map::bucket_count, true));
    placeholders.builtin_count = 0;
    placeholders.file_placeholders_fixed = false;
    msg_set_loaded(false);
    msg_set_language(nullptr);
}

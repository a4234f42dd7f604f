#include "rtl/text/message_catalogue.h"

#include <atomic>
#include <memory>
#include <string>

#include "rtl/text/message_lookup.h"
#include "rtl/text/text_ops_internal.h"

namespace {

std::atomic<const Msg_key_map_ops*> registered_ops{nullptr};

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

int msg_register_key_index(const Msg_key_map_ops* ops) noexcept
{
    if (ops != nullptr && (ops->create == nullptr || ops->destroy == nullptr || ops->lookup == nullptr ||
                           ops->set == nullptr || ops->iterate == nullptr)) {
        return 0;
    }
    registered_ops.store(ops, std::memory_order_release);
    return 1;
}

const Msg_key_map_ops* msg_key_index_ops() noexcept { return registered_ops.load(std::memory_order_acquire); }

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
    if (facility != cond_facility(base) || number < first ||
        number - first >= static_cast<std::uint32_t>(texts.size())) {
        return nullptr;
    }
    const auto i = static_cast<std::int32_t>(number - first);
    return present[i] != 0 ? &texts[i] : nullptr;
}

void Msg_table_array::create_tables(std::span<const Msg_facility* const> facilities)
{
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
    for (const Msg_text_table& table : tables_) {
        if (const String_desc* text = table.find_text(cond_facility(value), cond_message_number(value))) {
            return text;
        }
    }
    return nullptr;
}

// ---- Key index.

Msg_key_map* Msg_key_index_map::at(const String_desc* prefix)
{
    if (outer_ == nullptr) {
        const Msg_key_map_ops* ops = msg_key_index_ops();
        if (ops == nullptr) {
            return nullptr;
        }
        outer_ = ops->create(dsc_type_n, block_size, 17, false);
        ops_ = ops;
    }
    std::uintptr_t value = 0;
    if (ops_->lookup(outer_, prefix, &value) != 0) {
        return reinterpret_cast<Msg_key_map*>(value);
    }
    Msg_key_map* inner = ops_->create(dsc_type_n, block_size, 17, false);
    try {
        ops_->set(outer_, prefix, reinterpret_cast<std::uintptr_t>(inner));
    } catch (...) {
        ops_->destroy(inner);
        throw;
    }
    return inner;
}

bool Msg_key_index_map::find(std::string_view prefix, std::string_view key, std::uint32_t* entry) const noexcept
{
    if (outer_ == nullptr) {
        return false;
    }
    const String_desc prefix_view = view_n(prefix);
    std::uintptr_t inner = 0;
    if (ops_->lookup(outer_, &prefix_view, &inner) == 0) {
        return false;
    }
    const String_desc key_view = view_n(key);
    std::uintptr_t value = 0;
    if (ops_->lookup(reinterpret_cast<const Msg_key_map*>(inner), &key_view, &value) == 0) {
        return false;
    }
    if (entry != nullptr) {
        *entry = static_cast<std::uint32_t>(value);
    }
    return true;
}

void Msg_key_index_map::set(Msg_key_map* inner, const String_desc* key, std::uint32_t entry)
{
    ops_->set(inner, key, entry);
}

void Msg_key_index_map::remove_all() noexcept
{
    if (outer_ == nullptr) {
        return;
    }
    ops_->iterate(
        outer_,
        [](void* context, const String_desc*, std::uintptr_t value) {
            static_cast<const Msg_key_map_ops*>(context)->destroy(reinterpret_cast<Msg_key_map*>(value));
        },
        const_cast<Msg_key_map_ops*>(ops_));
    ops_->destroy(outer_);
    outer_ = nullptr;
    ops_ = nullptr;
}

// ---- Placeholders.

bool Msg_placeholder_map::init_hash_table(std::uint32_t buckets, bool allocate)
{
    const Msg_key_map_ops* ops = msg_key_index_ops();
    if (count_ > 0 || ops == nullptr) {
        return false;
    }
    Msg_key_map* fresh = ops->create(dsc_type_w, block_size, buckets, allocate);
    if (map_ != nullptr) {
        ops_->destroy(map_);
    }
    map_ = fresh;
    ops_ = ops;
    return true;
}

String_desc* Msg_placeholder_map::at(const String_desc* name)
{
    if (map_ == nullptr && !init_hash_table(bucket_count, true)) {
        return nullptr;
    }
    std::uintptr_t value = 0;
    if (ops_->lookup(map_, name, &value) != 0) {
        return reinterpret_cast<String_desc*>(value);
    }
    auto text = std::make_unique<String_desc>(dsc_type_w);
    ops_->set(map_, name, reinterpret_cast<std::uintptr_t>(text.get()));
    ++count_;
    return text.release();
}

const String_desc* Msg_placeholder_map::find(const String_desc* name) const noexcept
{
    std::uintptr_t value = 0;
    if (map_ == nullptr || ops_->lookup(map_, name, &value) == 0) {
        return nullptr;
    }
    return reinterpret_cast<const String_desc*>(value);
}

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
    if (map_ != nullptr) {
        ops_->iterate(
            map_, [](void*, const String_desc*, std::uintptr_t value) { delete reinterpret_cast<String_desc*>(value); },
            nullptr);
        ops_->destroy(map_);
    }
    map_ = nullptr;
    ops_ = nullptr;
    count_ = 0;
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

bool msg_build_key_index(std::span<const Msg_facility* const> facilities)
{
    Msg_key_index_map& index = msg_key_index();
    if (!index.empty()) {
        return true;
    }
    if (msg_key_index_ops() == nullptr) {
        return false;
    }
    try {
        for (std::size_t t = 0; t < facilities.size(); ++t) {
            const Msg_facility& table = *facilities[t];
            const String_desc prefix = view_n(table.prefix);
            Msg_key_map* inner = index.at(&prefix);
            for (std::uint32_t j = 0; j < table.key_count; ++j) {
                const String_desc key = view_n(table.keys[j]);
                index.set(inner, &key, static_cast<std::uint32_t>(t << 16) | j);
            }
        }
    } catch (...) {
        // A half-built index would count as built and never be completed.
        index.remove_all();
        throw;
    }
    return true;
}

void msg_install_catalogue() noexcept
{
    static const Catalogue_view view;
    msg_set_catalogue(&view);
}

void msg_reset_catalogue()
{
    msg_catalogue_tables().remove_all();
    Msg_placeholder_map& placeholders = msg_placeholders();
    placeholders.remove_all();
    placeholders.init_hash_table(Msg_placeholder_map::bucket_count, true);
    placeholders.builtin_count = 0;
    placeholders.file_placeholders_fixed = false;
    msg_set_loaded(false);
    msg_set_language(nullptr);
}

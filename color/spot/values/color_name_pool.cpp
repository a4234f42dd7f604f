#include "color/spot/values/color_name_pool.h"

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Name bytes are kept in blocks, so that interning many short names costs one allocation per block
// rather than one per name. A block never moves, which keeps every entry's text pointer valid.
constexpr std::size_t text_block_bytes = 64 * 1024;

class Name_pool {
public:
    Name_pool() = default;
    Name_pool(const Name_pool&) = delete;
    Name_pool& operator=(const Name_pool&) = delete;
    ~Name_pool() { free_all(); }

    const Cval_pool_entry* intern(std::string_view name)
    {
        if (name.size() > cval_name_length_max) {
            name = name.substr(0, cval_name_length_max);
        }
        const std::size_t bucket = bucket_of(name);
        const std::scoped_lock lock(mutex_);
        // The bucket is sorted by length, then bytes: the walk ends at the first entry that is not
        // smaller than the name, which is either the name itself or the place to insert it.
        Cval_pool_entry** place = &buckets_[bucket];
        while (*place != nullptr && !name_before_or_equal(name, **place)) {
            place = &(*place)->next;
        }
        if (*place != nullptr && cval_entry_name(*place) == name) {
            return *place;
        }
        Cval_pool_entry& entry = entries_.emplace_back();
        entry.length = static_cast<std::uint8_t>(name.size());
        entry.text = store_text(name);
        entry.next = *place;
        *place = &entry;
        return &entry;
    }

    void free_all() noexcept
    {
        const std::scoped_lock lock(mutex_);
        buckets_.fill(nullptr);
        entries_.clear();
        blocks_.clear();
        block_used_ = text_block_bytes;
    }

private:
    static std::size_t bucket_of(std::string_view name) noexcept
    {
        std::size_t sum = 0;
        for (const char c : name) {
            sum += static_cast<unsigned char>(c);
        }
        return sum % cval_pool_buckets;
    }

    // True when the name sorts before the entry or equals it (length first, then unsigned bytes).
    static bool name_before_or_equal(std::string_view name, const Cval_pool_entry& entry) noexcept
    {
        if (name.size() != entry.length) {
            return name.size() < entry.length;
        }
        return name.empty() || std::memcmp(name.data(), entry.text, name.size()) <= 0;
    }

    const char* store_text(std::string_view name)
    {
        const std::size_t need = name.size() + 1;
        if (text_block_bytes - block_used_ < need) {
            blocks_.push_back(std::make_unique<char[]>(text_block_bytes));
            block_used_ = 0;
        }
        char* text = blocks_.back().get() + block_used_;
        std::memcpy(text, name.data(), name.size());
        text[name.size()] = '\0';
        block_used_ += need;
        return text;
    }

    std::mutex mutex_;
    std::array<Cval_pool_entry*, cval_pool_buckets> buckets_{};
    std::deque<Cval_pool_entry> entries_;  // a deque never moves its elements
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = text_block_bytes;
};

// Built on first use and destroyed when the process ends. The static colours intern their names while
// they are built, so the pool is built before them and outlives them.
Name_pool& pool()
{
    static Name_pool the_pool;
    return the_pool;
}

}  // namespace

const Cval_pool_entry* cval_pool_intern(std::string_view name) noexcept
{
    try {
        return pool().intern(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void cval_pool_free() noexcept
{
    pool().free_all();
}

const char* cval_entry_text(const Cval_pool_entry* entry) noexcept
{
    return entry != nullptr ? entry->text : nullptr;
}

std::size_t cval_entry_length(const Cval_pool_entry* entry) noexcept
{
    return entry != nullptr ? entry->length : 0;
}

std::string_view cval_entry_name(const Cval_pool_entry* entry) noexcept
{
    return entry != nullptr ? std::string_view(entry->text, entry->length) : std::string_view();
}

bool cval_name_ref_set(Cval_name_ref* ref, std::string_view name) noexcept
{
    ref->entry = cval_pool_intern(name);
    return ref->entry != nullptr;
}

void cval_name_ref_clear(Cval_name_ref* ref) noexcept
{
    ref->entry = nullptr;
}

bool cval_name_ref_equal(const Cval_name_ref* a, const Cval_name_ref* b) noexcept
{
    return a->entry == b->entry;
}

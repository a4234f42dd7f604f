#include "color/values/color_name_pool.h"

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <iterator>
#include <map>
#include <vector>

namespace {

// Name bytes are kept in blocks, so that interning many short names costs one allocation per block
// rather than one per name. A block never moves, which keeps every entry's text pointer valid.
constexpr std::size_t text_block_bytes = 64 * 1024;

// A bucket's order: by length, then by bytes in ascending unsigned order.
struct Pool_order {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        return a.size() != b.size() ? a.size() < b.size() : a.compare(b) < 0;
    }
};

// Keys view the pool's own copies of the names.
using Bucket_order = std::map<std::string_view, Cval_pool_entry*, Pool_order>;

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
        // The bucket's order, kept as a search tree beside its list: the first entry not before the
        // name is the name itself or the one the new entry goes in front of.
        Bucket_order& order = orders_[bucket];
        const auto next = order.lower_bound(name);
        if (next != order.end() && next->first == name) {
            return next->second;
        }
        Cval_pool_entry** place = next == order.begin() ? &buckets_[bucket] : &std::prev(next)->second->next;
        Cval_pool_entry& entry = entries_.emplace_back();
        entry.length = static_cast<std::uint8_t>(name.size());
        entry.text = store_text(name);
        entry.next = *place;
        *place = &entry;
        order.emplace_hint(next, cval_entry_name(&entry), &entry);
        return &entry;
    }

    void free_all() noexcept
    {
        const std::scoped_lock lock(mutex_);
        buckets_.fill(nullptr);
        for (Bucket_order& order : orders_) {
            order.clear();
        }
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
    // Byte sums of similar names crowd into few buckets, so walking a bucket's list would make finding
    // a name slow once thousands are pooled: each bucket's order is also held as a search tree.
    std::array<Bucket_order, cval_pool_buckets> orders_;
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

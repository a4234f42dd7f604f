#include "color/icc/profile_cache.h"

#include <utility>

#include "rtl/text/desc_hash.h"

Profile_cache::Profile_cache(std::int32_t entries_per_block) noexcept
    : entries_per_block_(entries_per_block > 0 ? entries_per_block : 1)
{
}

Profile_cache::~Profile_cache()
{
    clear();
}

bool Profile_cache::init_buckets(std::uint32_t count, bool allocate_now)
{
    // Dropping the heads of live entries would lose them, and a count of 0 has no bucket to hash to.
    if (count == 0 || count_ != 0) {
        return false;
    }
    std::vector<Entry*> heads;
    if (allocate_now) {
        heads.assign(count, nullptr);
    }
    buckets_.swap(heads);
    bucket_count_ = count;
    return true;
}

Profile_cache::Entry* Profile_cache::find(const String_desc* name, std::uint32_t* bucket,
                                          std::uint32_t* hash) const noexcept
{
    const std::uint32_t h = dsc_hash_w(name);
    const std::uint32_t b = h % bucket_count_;
    if (bucket != nullptr) {
        *bucket = b;
    }
    if (hash != nullptr) {
        *hash = h;
    }
    if (buckets_.empty()) {
        return nullptr;
    }
    for (Entry* entry = buckets_[b]; entry != nullptr; entry = entry->next) {
        if (entry->hash == h && dsc_equals_w(&entry->name, name) != 0) {
            return entry;
        }
    }
    return nullptr;
}

int Profile_cache::lookup(const String_desc* name, Profile_block_ptr& out) const noexcept
{
    const Entry* entry = find(name);
    if (entry == nullptr) {
        return 0;
    }
    out = entry->block;
    return 1;
}

Profile_block_ptr& Profile_cache::slot(const String_desc* name)
{
    std::uint32_t bucket = 0;
    std::uint32_t hash = 0;
    if (Entry* found = find(name, &bucket, &hash)) {
        return found->block;
    }
    if (buckets_.empty()) {
        buckets_.assign(bucket_count_, nullptr);
    }
    // The name is copied before an entry is taken, so a failed copy leaves the table as it was.
    String_desc copy{dsc_type_w};
    dsc_assign_w(&copy, name);
    Entry* entry = take_entry();
    dsc_swap_w(&entry->name, &copy);
    entry->hash = hash;
    entry->next = buckets_[bucket];
    buckets_[bucket] = entry;
    return entry->block;
}

void Profile_cache::insert(const String_desc* name, const Profile_block_ptr& block)
{
    slot(name) = block;
}

void Profile_cache::clear() noexcept
{
    // Every entry handed out is in some bucket; the free ones hold nothing.
    for (Entry* head : buckets_) {
        for (Entry* entry = head; entry != nullptr; entry = entry->next) {
            entry->block.reset();
            dsc_free_w(&entry->name);
        }
    }
    buckets_.clear();
    buckets_.shrink_to_fit();
    blocks_.clear();
    free_ = nullptr;
    count_ = 0;
}

Profile_cache::Entry* Profile_cache::take_entry()
{
    if (free_ == nullptr) {
        const auto n = static_cast<std::size_t>(entries_per_block_);
        auto block = std::make_unique<Entry[]>(n);
        blocks_.reserve(blocks_.size() + 1);
        // Pushed last to first, so the lowest entry of the block comes out first.
        for (std::size_t i = n; i-- > 0;) {
            block[i].next = free_;
            free_ = &block[i];
        }
        blocks_.push_back(std::move(block));
    }
    Entry* entry = free_;
    free_ = entry->next;
    entry->next = nullptr;
    ++count_;
    return entry;
}

Profile_cache& prof_profile_cache() noexcept
{
    static Profile_cache cache(10);
    return cache;
}

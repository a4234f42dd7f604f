// The profile cache: loaded profile blocks keyed by the file name they were loaded under.
//
// A chained hash table from 16-bit names to Profile_block_ptr values: the name hashes as
// h = h * 33 + unit (dsc_hash_w), its bucket is h modulo the bucket count, and an entry matches on the
// stored hash and the name unit for unit (case-sensitive: names differing only in case are different
// entries). New entries go to the head of their bucket. Entries come from blocks of a fixed number of
// entries and are never removed one by one; clear() releases everything.
//
// One process-wide instance (prof_profile_cache) serves the loader (profile_load.h). It has no lock:
// it is used from one thread at a time. Out of memory raises std::bad_alloc, the cache unchanged.
#ifndef LUMORA_COLOR_ICC_PROFILE_CACHE_H
#define LUMORA_COLOR_ICC_PROFILE_CACHE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "color/icc/profile_block.h"
#include "rtl/text/string_desc.h"

class Profile_cache {
public:
    static constexpr std::uint32_t default_bucket_count = 17;

    struct Entry {
        String_desc name{dsc_type_w};  // owned copy of the name as passed to the loader
        Profile_block_ptr block;       // may be null: the name was tried and gave no profile
        Entry* next = nullptr;         // next entry of the same bucket, or of the free list
        std::uint32_t hash = 0;
    };

    // An empty table of 17 buckets with no bucket array yet; entries are taken in blocks of
    // `entries_per_block` (at least 1).
    explicit Profile_cache(std::int32_t entries_per_block) noexcept;
    ~Profile_cache();
    Profile_cache(const Profile_cache&) = delete;
    Profile_cache& operator=(const Profile_cache&) = delete;

    // Sets the bucket count, allocating that many empty heads now when asked (else at the first
    // insertion). Entries are not rehashed, so this is refused (false, nothing changed) while the
    // table holds entries, and for a count of 0.
    bool init_buckets(std::uint32_t count, bool allocate_now);

    // The name's entry or null; the name's bucket index and hash when asked.
    Entry* find(const String_desc* name, std::uint32_t* bucket = nullptr, std::uint32_t* hash = nullptr) const noexcept;
    // 1 and the entry's block (counted) in `out` when the name is present, else 0 with `out` untouched.
    int lookup(const String_desc* name, Profile_block_ptr& out) const noexcept;
    // The name's block pointer, making an entry with a null block when the name is absent. The slot
    // stays valid until clear().
    Profile_block_ptr& slot(const String_desc* name);
    // slot(name) assigned the block.
    void insert(const String_desc* name, const Profile_block_ptr& block);
    // Releases every entry's block and name, the bucket array and the entry blocks.
    void clear() noexcept;

    std::int32_t count() const noexcept { return count_; }
    std::uint32_t bucket_count() const noexcept { return bucket_count_; }
    bool has_bucket_array() const noexcept { return !buckets_.empty(); }

private:
    Entry* take_entry();

    std::vector<Entry*> buckets_;  // empty until the first insertion
    std::uint32_t bucket_count_ = default_bucket_count;
    std::int32_t count_ = 0;
    Entry* free_ = nullptr;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::int32_t entries_per_block_;
};

// The process-wide cache (10 entries per block), emptied at process exit.
Profile_cache& prof_profile_cache() noexcept;

#endif  // LUMORA_COLOR_ICC_PROFILE_CACHE_H

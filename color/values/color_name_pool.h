// The process-wide pool of colour names. Every name a colour value carries is interned here once, so
// two values name the same ink exactly when they hold the same pool entry: names compare by identity.
//
// The pool has cval_pool_buckets buckets; a name's bucket is the sum of its bytes (unsigned) modulo
// that count, and each bucket is kept sorted by length, then by bytes in ascending unsigned order.
// Names are 8-bit text (Windows-1252), case-sensitive, and cut to cval_name_length_max bytes.
//
// Entries are never removed while the process runs, so an entry pointer, and the text it holds, stays
// valid until the pool is freed at process end. Interning takes a lock, since readers and conversions
// run on worker threads; reading an entry's text needs none.
#ifndef LUMORA_COLOR_VALUES_COLOR_NAME_POOL_H
#define LUMORA_COLOR_VALUES_COLOR_NAME_POOL_H

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t cval_pool_buckets = 512;
// Longer names are cut: the length is one byte.
inline constexpr std::size_t cval_name_length_max = 255;

// One pooled name. `text` points at `length` bytes followed by a zero byte, owned by the pool.
struct Cval_pool_entry {
    Cval_pool_entry* next = nullptr;  // next entry of the bucket
    std::uint32_t reserved[2] = {0, 0};
    std::uint8_t length = 0;
    const char* text = nullptr;
};

// The entry of the name (cut to cval_name_length_max bytes), created and linked at its sorted place
// in its bucket when new. The empty name has one entry of its own in bucket 0. Null only when no
// storage could be had. Safe to call from any thread.
[[nodiscard]] const Cval_pool_entry* cval_pool_intern(std::string_view name) noexcept;

// Frees every entry of every bucket. Runs by itself when the process ends; calling it earlier leaves
// every colour value that holds a name with a dangling entry, so only the exit path may.
void cval_pool_free() noexcept;

// Text and length of an entry; null text and 0 without an entry. Borrowed from the pool.
[[nodiscard]] const char* cval_entry_text(const Cval_pool_entry* entry) noexcept;
[[nodiscard]] std::size_t cval_entry_length(const Cval_pool_entry* entry) noexcept;
// The entry's name as a view (empty without an entry).
[[nodiscard]] std::string_view cval_entry_name(const Cval_pool_entry* entry) noexcept;

// A name reference: a single pool-entry pointer, compared by identity.
struct Cval_name_ref {
    const Cval_pool_entry* entry = nullptr;
};

// Sets the reference from a text (through cval_pool_intern); false when no storage could be had,
// and the reference is then empty.
[[nodiscard]] bool cval_name_ref_set(Cval_name_ref* ref, std::string_view name) noexcept;
void cval_name_ref_clear(Cval_name_ref* ref) noexcept;
[[nodiscard]] bool cval_name_ref_equal(const Cval_name_ref* a, const Cval_name_ref* b) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLOR_NAME_POOL_H

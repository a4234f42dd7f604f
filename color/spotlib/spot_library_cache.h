// The process-wide cache of spot-colour libraries: every library loaded from a file, copied under a
// key or built from CxF streams is made once per process and shared by reference count.
//
// Keys are 16-bit texts compared exactly (paths differing only in case are two entries). The cache
// holds one reference to each library it stores; entries are replaced under the same key but never
// removed before process exit, when the cache releases them all. A failed load or build is not
// remembered: the next request tries again.
//
// Threads: the cache takes no lock. instance() and the slib_cache_ calls below share one cache, and
// every call must come from one thread at a time, the thread that sets up conversions. Two threads that
// use it at once without a lock of their own race on the map and the reference counts and can crash;
// a caller that opens libraries on several threads guards every call with one lock. The libraries it
// hands out are no more thread-safe than the cache.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_CACHE_H
#define LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_CACHE_H

#include <cstdint>
#include <span>

#include "rtl/text/hash_map.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/string_desc.h"

class Spot_library_cache {
public:
    // Nodes come from blocks of this many.
    static constexpr std::int32_t node_block_size = 10;

    Spot_library_cache() noexcept = default;
    // Releases every stored library (remove_all).
    ~Spot_library_cache();
    Spot_library_cache(const Spot_library_cache&) = delete;
    Spot_library_cache& operator=(const Spot_library_cache&) = delete;

    // The one cache of the process: one thread at a time (see the top of this header).
    static Spot_library_cache& instance();

    // The library stored under the key, with a reference for the caller; empty when there is none.
    [[nodiscard]] Spot_library_ptr lookup(const String_desc* key) const;
    // Stores the library under the key: it gains the cache's reference, and the library stored before
    // under that key (if any) loses one.
    void set(const String_desc* key, CSpotcolorGradFileBase* library);
    // Releases every library and key and frees the buckets and node blocks.
    void remove_all() noexcept;

    [[nodiscard]] std::int32_t count() const noexcept { return map_.count(); }

private:
    // Each value keeps one reference, detached from a Spot_library_ptr and adopted by one when it goes.
    Hash_map_w<CSpotcolorGradFileBase*> map_{node_block_size};
};

// The library cached under the path; otherwise a new library loaded from the file (LoadFile, by its
// file kind) and cached under the path. Empty when the load fails (nothing is cached).
[[nodiscard]] Spot_library_ptr slib_cache_open(const String_desc* path);

// The library cached under the key; otherwise a copy of the source (required) cached under the key.
// An empty key is never looked up: each call makes a new copy and stores it under the empty key.
[[nodiscard]] Spot_library_ptr slib_cache_get_or_copy(const String_desc* key, const CSpotcolorGradFileBase& source);

// The library cached under the key; otherwise a new library built from the CxF streams
// (CSpotcolorGradFileBase::BuildFromCxf with the same arguments) and cached under the key. Empty when
// the build fails.
[[nodiscard]] Spot_library_ptr slib_cache_get_or_build(const String_desc* key, std::span<const String_desc> names,
                                                       std::span<const String_desc> buffers,
                                                       std::span<const String_desc> colour_names);

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_CACHE_H

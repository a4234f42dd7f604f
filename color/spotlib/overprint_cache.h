// The process-wide ring of the last 200 overprint computations: for a background colour, a spot and a
// tint, the colours of the spot on the substrate, of the background and of the spot printed over it.
// The XYZ merge step looks a combination up before computing it and stores what it computed.
//
// The ring fills up to its limit and then overwrites its oldest entry; lookups search from the newest
// entry backwards.
//
// Threads: the cache takes no lock. instance() is the one cache of the process, and every call on it
// (add, the lookups, dump) must come from one thread at a time, the thread that sets up and runs the
// conversions. Two threads that use it at once without a lock of their own race on the ring and can
// crash; a caller that merges on several threads guards every call with one lock.
#ifndef LUMORA_COLOR_SPOTLIB_OVERPRINT_CACHE_H
#define LUMORA_COLOR_SPOTLIB_OVERPRINT_CACHE_H

#include <array>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

struct Overprint_entry {
    // Key: the background in percent, stored yellow, magenta, cyan, black; the spot and its tint.
    std::array<float, 4> background_cmyk{};
    std::array<float, 3> background_lab{};
    std::array<float, 3> background_xyz{};
    String_desc spot_name{dsc_type_w};
    std::uint16_t tint = 0;  // 0..65535
    // Results.
    std::array<float, 3> spot_xyz{};  // the spot at the tint on the substrate
    std::array<float, 3> spot_lab{};
    std::array<float, 3> overprint_xyz{};  // the spot over the background
    std::array<float, 3> overprint_lab{};
    std::array<float, 4> overprint_cmyk{};  // stored yellow, magenta, cyan, black
};

struct Overprint_entry_traits {
    static constexpr bool trivially_relocatable = true;  // the name's storage is not inside the entry
    static void construct(Overprint_entry* entry) noexcept { ::new (static_cast<void*>(entry)) Overprint_entry(); }
    static void destroy(Overprint_entry* entry) noexcept { std::destroy_at(entry); }
    static void assign(Overprint_entry& target, const Overprint_entry& source) { target = source; }
};

using Overprint_entry_array = Dyn_array<Overprint_entry, Overprint_entry_traits>;

class Overprint_cache {
public:
    static constexpr std::int32_t ring_limit = 200;

    // The one cache of the process: one thread at a time (see the top of this header).
    static Overprint_cache& instance();

    // Stores a copy of the entry as the newest; past the limit it replaces the oldest. True when the
    // entry found its place.
    bool add(const Overprint_entry& entry);
    // The newest entry with the query's background CMYK, spot name and tint (all compared exactly):
    // its XYZ, Lab and CMYK results are copied into the query. False when none matches.
    bool lookup(Overprint_entry& query) const;
    // The same, keyed by the spot XYZ and the background XYZ.
    bool lookup_by_xyz(Overprint_entry& query) const;
    // Writes the entries as text to the path (null or empty: named after the first entry's spot) and
    // the overprint Lab values to the same name followed by "_2". Each file replaces a previous one of
    // its name only when it was written whole; a failed write leaves the previous file as it was. 1, or
    // the failure status of the second file (open, line, close or replacement); 0 when the ring is empty.
    Cond_value dump(const String_desc* path) const;

    [[nodiscard]] std::int32_t count() const noexcept { return entries_.size(); }
    [[nodiscard]] std::int32_t position() const noexcept { return position_; }
    [[nodiscard]] const Overprint_entry& at(std::int32_t index) const noexcept { return entries_[index]; }
    [[nodiscard]] std::uint32_t add_count_low() const noexcept { return add_count_low_; }
    [[nodiscard]] std::uint32_t add_count_high() const noexcept { return add_count_high_; }

private:
    template <class Match>
    bool find_newest(Overprint_entry& query, Match matches) const;

    friend struct Overprint_cache_test_access;

    Overprint_entry_array entries_;
    std::int32_t limit_ = ring_limit;
    std::int32_t position_ = ring_limit;  // the newest entry; the first add goes to index 0
    std::uint32_t add_count_low_ = 0;
    std::uint32_t add_count_high_ = 0;
};

#endif  // LUMORA_COLOR_SPOTLIB_OVERPRINT_CACHE_H

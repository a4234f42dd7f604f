// The process-wide spot caches the colour-modification rules use when they remap single colour values
// through a spot-colour library:
//   - Spot_grad_cache keeps, per spot name, the spot's own dot-gain curve sampled into 65536 floats, and
//     the library's default curve;
//   - Spot_lut_cache keeps up to 32 spot lookup records, computed on demand and reused least recently
//     used first, and the names found missing.
// Both are single static objects (spot_grad_cache_instance, spot_lut_cache_instance) that live until the
// process ends.
//
// Threads: neither takes a lock. Every call on them, and every use of a record or table they hand out,
// must come from one thread at a time (the one setting up and running a conversion). Two threads that
// use them at once without a lock of their own race on the maps and the record block and can crash
// (a record may be reused for another spot under a reader's hands); a caller that converts on several
// threads guards every use with one lock.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_CACHES_H
#define LUMORA_COLOR_SPOTCONV_SPOT_CACHES_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/convdata/colorant_list.h"
#include "rtl/text/hash_map.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_tint.h"
#include "rtl/text/cond_value.h"

class Pixel_action;

class Spot_grad_cache {
public:
    static constexpr std::uint32_t bucket_count = 257;
    static constexpr std::int32_t block_size = 10;

    Spot_grad_cache();
    Spot_grad_cache(const Spot_grad_cache&) = delete;
    Spot_grad_cache& operator=(const Spot_grad_cache&) = delete;
    // Frees the default table, every stored gradation and the map, and releases the library.
    ~Spot_grad_cache();

    // Holds the library (null: none) and samples its default dot gain into the default table (which stays
    // null when sampling fails). Another library than the one held also drops the per-name gradations,
    // which were sampled from the previous library's inks. 1 (also when the library is the one held), or
    // zazo_vmgeterr when the default table cannot be allocated.
    [[nodiscard]] Cond_value set_library(CSpotcolorGradFileBase* library);
    // The spot's gradation (65536 values 0..1 indexed by the 16-bit tint): its own dot-gain curve when
    // the library has the spot with its dot gain switched on, else the default table (which may be null).
    // Each name is looked up in the library once; the answer, null included, is kept. Borrowed for the
    // life of the cache, or until the library changes.
    [[nodiscard]] const float* get(const char* name);

    [[nodiscard]] CSpotcolorGradFileBase* library() const noexcept { return library_.get(); }
    [[nodiscard]] const float* default_gradation() const noexcept { return default_.get(); }
    // Names with an answer stored.
    [[nodiscard]] std::int32_t stored_count() const noexcept { return gradations_.count(); }

private:
    void free_gradations() noexcept;

    Spot_library_ptr library_;
    std::unique_ptr<float[]> default_;
    // Owned tables (new[]), null for a name without its own curve.
    Hash_map<float*> gradations_{block_size};
};

class Spot_lut_cache {
public:
    static constexpr std::int32_t slot_count = 32;
    static constexpr std::int32_t missing_block_size = 10;
    // The value of a name in the missing map.
    static constexpr std::int32_t missing_mark = -1;

    Spot_lut_cache();
    Spot_lut_cache(const Spot_lut_cache&) = delete;
    Spot_lut_cache& operator=(const Spot_lut_cache&) = delete;
    // Frees the record block, the names and the missing map, and releases the library.
    ~Spot_lut_cache();

    // Takes the library (null: none) when it is not the one held: the gradation cache gets it too, the
    // set-up words are stored, and the names, the missing map and every slot are emptied, so no record
    // computed from another library is given out. The gradation cache's status; 1 when the library is
    // already held (nothing changes then). The lut action is borrowed.
    [[nodiscard]] Cond_value set_library(CSpotcolorGradFileBase* library, std::int32_t mode, Pixel_action* lut_action,
                                         std::int32_t colorant_mode);
    // The spot's record, computed into the least recently used slot when no slot holds it; *ink_bits
    // (when given) its ink bits at 100 % (slib_ink_*), 0 for a null result. Null when the name is neither
    // a library spot nor (in colorant mode) one of the library's extra colorants (remembered: the name is
    // not looked up again), or when the record cannot be computed. Borrowed until its slot is reused:
    // the record is an element of the cache's block, never to be held by a Spot_lut_ptr.
    [[nodiscard]] Spot_lut* get(const char* name, std::int32_t* ink_bits = nullptr);

    // ---- Inner operations.
    [[nodiscard]] bool is_missing(const char* name) const;
    void mark_missing(const char* name);
    // Appends a named spot of tint 100 to the names; its index, or -1.
    std::int32_t add_name(const char* name);
    // Moves the slot to the front of the usage order.
    void touch(std::int32_t slot) noexcept;
    // The record of names entry `index`: the slot holding it, else computed into the least recently used
    // slot (emptied when the computation fails). Null on failure.
    [[nodiscard]] Spot_lut* build_slot(std::int32_t index, std::int32_t* ink_bits);

    // ---- Inspection.
    [[nodiscard]] CSpotcolorGradFileBase* library() const noexcept { return library_.get(); }
    [[nodiscard]] std::int32_t mode() const noexcept { return mode_; }
    [[nodiscard]] const Colorant_list& names() const noexcept { return names_; }
    // Slot numbers, most recently used first.
    [[nodiscard]] std::span<const std::int32_t, slot_count> usage_order() const noexcept { return order_; }
    // The names index a slot holds; -1 when empty.
    [[nodiscard]] std::int32_t slot_colour(std::int32_t slot) const noexcept { return slot_colour_.at(slot); }
    [[nodiscard]] const CSpotTint& slot_tint(std::int32_t slot) const { return slot_tint_.at(slot); }
    [[nodiscard]] bool has_block() const noexcept { return block_ != nullptr; }

private:
    void reset_slots() noexcept;

    Spot_library_ptr library_;
    std::int32_t mode_ = 0;
    Pixel_action* lut_action_ = nullptr;
    std::int32_t colorant_mode_ = 0;
    Colorant_list names_;
    Hash_map<std::int32_t> missing_{missing_block_size};
    std::array<std::int32_t, slot_count> order_{};
    std::array<std::int32_t, slot_count> slot_colour_{};
    std::array<std::int32_t, slot_count> slot_inks_{};
    std::array<CSpotTint, slot_count> slot_tint_;
    std::unique_ptr<Spot_lut[]> block_;
};

// The two static caches: one thread at a time (see the top of this header).
[[nodiscard]] Spot_grad_cache& spot_grad_cache_instance();
[[nodiscard]] Spot_lut_cache& spot_lut_cache_instance();

// The gradation of a spot (8-bit name, null as the empty name) from the process-wide gradation cache, or
// null; the curve lives as long as the cache holds its library.
[[nodiscard]] const float* spot_cache_get_gradation(const char* name);

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_CACHES_H

// Slib_ink_list: the inks of a spot-colour library in their order, with an index of their names kept
// beside them, so that a lookup by name costs about the same whatever the number of inks.
//
// The index files every ink under its name in upper case (the run-time's case tables, the ones the
// comparisons ignoring case use) and, when the name parses as a colour-book name (book_parse_name),
// under its book and number, and under its book, number and suffix. A key is a 64-bit hash of what it
// files by; the inks under one key form a chain in ascending order, so its first ink is the one a walk
// from the front of the list meets first. A lookup takes the first ink of its key's chain that really
// has the text, number or suffix asked for, so two texts of the same hash only cost a longer walk.
//
// The list keeps the index in step through its own operations: appending, renaming, removing and
// copying; appending and renaming update it, removing renumbers the inks that stay in one pass over the
// index (no name is hashed or parsed again), and copying builds it again. A removal moves the inks
// that stay in one pass too, so removing many inks at once costs about one walk of the list. An ink reached
// through a mutable reference may have its ramps and switches changed in place, but its name only
// through rename(): the index would go on filing it under the old name.
//
// Pointers and references to inks are borrowed until the list next changes size.
#ifndef LUMORA_COLOR_SPOTLIB_SLIB_INK_LIST_H
#define LUMORA_COLOR_SPOTLIB_SLIB_INK_LIST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "color/spotlib/spot_ink.h"
#include "rtl/text/string_desc.h"

// The best match of a name among the inks, scored as book_score scores it (100 the same text ignoring
// case, 75 the same book, number and suffix, 50 the same book and number), the earliest ink among
// those of the best score; index -1 and score 0 when no ink matches.
struct Slib_ink_match {
    std::int32_t index = -1;
    std::int32_t score = 0;
};

class Slib_ink_list {
public:
    Slib_ink_list() = default;
    Slib_ink_list(const Slib_ink_list&) = delete;
    Slib_ink_list& operator=(const Slib_ink_list&) = delete;
    ~Slib_ink_list() = default;

    // ---- The inks.
    [[nodiscard]] std::int32_t size() const noexcept { return inks_.size(); }
    [[nodiscard]] bool empty() const noexcept { return inks_.empty(); }
    // The index is the caller's to keep below size(). A mutable ink's name is changed through rename().
    [[nodiscard]] CSpotInk* element(std::int32_t i) noexcept { return inks_.element(i); }
    [[nodiscard]] const CSpotInk* element(std::int32_t i) const noexcept { return inks_.element(i); }
    CSpotInk& operator[](std::int32_t i) noexcept { return inks_[i]; }
    const CSpotInk& operator[](std::int32_t i) const noexcept { return inks_[i]; }
    CSpotInk* begin() noexcept { return inks_.begin(); }
    CSpotInk* end() noexcept { return inks_.end(); }
    [[nodiscard]] const CSpotInk* begin() const noexcept { return inks_.begin(); }
    [[nodiscard]] const CSpotInk* end() const noexcept { return inks_.end(); }

    // ---- Changes.

    // Appends a copy of the ink (which may be one of this list's); its index, or -1 when the list
    // cannot hold another.
    std::int32_t add(const CSpotInk& ink);
    // Ink i takes a copy of the name (which may be an ink's name of this list). An index outside the
    // list does nothing.
    void rename(std::int32_t i, const String_desc& name);
    // Removes count inks from index on (as Dyn_array::remove_range does).
    void remove_range(std::int32_t index, std::int32_t count = 1);
    // Removes the inks at the positions, given in any order: a repeated position counts once, one
    // outside the list is passed over. The list is left as removing each from the highest down would
    // leave it.
    void remove_at(std::span<const std::int32_t> positions);
    void remove_all() noexcept;
    // The list becomes a copy of the other's inks, in their order.
    void assign(const Slib_ink_list& other);
    // The two lists exchange their inks, each with its index.
    void swap(Slib_ink_list& other) noexcept
    {
        std::swap(inks_, other.inks_);
        std::swap(chains_, other.chains_);
        std::swap(next_, other.next_);
    }

    // ---- Lookups (16-bit names).

    // The best match of the name (see Slib_ink_match).
    [[nodiscard]] Slib_ink_match best_match(std::u16string_view name) const;
    // The first ink whose name equals the name ignoring case; -1 when none.
    [[nodiscard]] std::int32_t find_nocase(std::u16string_view name) const;
    // The first ink whose name equals the name exactly; -1 when none.
    [[nodiscard]] std::int32_t find_exact(std::u16string_view name) const;

private:
    // The kinds of key, each with its own links between inks.
    enum Key_kind : std::size_t { name_key, number_key, suffix_key, key_kinds };
    // The first and last ink of a key's chain; -1 for a key without inks.
    struct Chain {
        std::int32_t first = -1;
        std::int32_t last = -1;
    };
    // The chains of one kind of key: open addressing with linear probing over a power-of-two table
    // kept at most half full, so that growing it is one pass over one block. A key whose chain runs
    // empty keeps its slot, an empty chain, until the table is cleared.
    class Chain_table {
    public:
        // The key's chain; null when the key has none.
        [[nodiscard]] const Chain* find(std::uint64_t key) const noexcept;
        // The key's chain, made empty when the key has none.
        Chain& get(std::uint64_t key);
        void clear() noexcept;
        // relink(chain) on every chain that holds inks; the slots of chains left empty go when they
        // are most of the table.
        template <class Relink>
        void relink(Relink&& relink);

    private:
        struct Slot {
            std::uint64_t key = 0;  // 0: free (keys are never 0)
            Chain chain;
        };
        [[nodiscard]] std::size_t place_of(std::uint64_t key) const noexcept;

        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };
    struct Keys;

    // Files ink i at the end of the chains of its name's keys (every ink filed is before it).
    void file_last(std::int32_t i);
    // Takes ink i off its name's chains, or files it at its place in them.
    void unfile(std::int32_t i);
    void file_in_order(std::int32_t i);
    // After a removal: every chain keeps its inks that stay, under their new indexes (new_index[i] of
    // ink i before the removal, -1 for a removed ink), in their order; no name is read again.
    void renumber(std::span<const std::int32_t> new_index);
    // Builds the index again from the inks.
    void rebuild();
    // The first ink of the key's chain that `matches`; -1 when none.
    template <class Matches>
    std::int32_t first_in_chain(std::uint64_t key, Key_kind kind, Matches matches) const;

    Spot_ink_array inks_;
    // Per kind of key, the chain of each key.
    std::array<Chain_table, key_kinds> chains_;
    // Per kind of key, the next ink of ink i's chain; -1 at the end.
    std::array<std::vector<std::int32_t>, key_kinds> next_;
};

#endif  // LUMORA_COLOR_SPOTLIB_SLIB_INK_LIST_H

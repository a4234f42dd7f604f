/*
 * Answers name lookups by hashing a name into up to three keys and walking the chain of inks filed
 * under a key, comparing the real names on the way. Chain heads and tails sit in one hash table
 * per kind of key; the links between inks sit in next_, indexed by ink position. Chains run in
 * ascending position, and the lookups rely on it: the first ink that matches is the earliest in
 * the list. A change of inks must therefore be followed by file_last, file_in_order, renumber or
 * rebuild before the next lookup, and a name must be unfiled while it is still the old one.
 */
#include "color/spotlib/slib_ink_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>

#include "color/spotlib/book_name.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/text/ascending_positions.h"

namespace {

using spotlib_detail::equal_nocase_w;
using spotlib_detail::upper_ascii;
using spotlib_detail::upper_name;
using spotlib_detail::view_of_w;

// FNV-1a over 16-bit units, finished by a 64-bit mix so that the low bits the chain tables place by
// spread.
constexpr std::uint64_t fnv_offset = 14695981039346656037ULL;
constexpr std::uint64_t fnv_prime = 1099511628211ULL;

constexpr std::uint64_t hash_unit(std::uint64_t h, char16_t unit) noexcept
{
    return (h ^ unit) * fnv_prime;
}

// Never 0, which marks a free slot of the chain tables.
constexpr std::uint64_t finish(std::uint64_t h) noexcept
{
    // A result of 0 becomes 1. At worst that makes two texts share a key, which the comparison in
    // first_in_chain sorts out.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h == 0 ? 1 : h;
}

// The hash of the text in upper case, after the units that say what the key files by.
std::uint64_t upper_hash(std::initializer_list<char16_t> tag, std::u16string_view text)
{
    std::uint64_t h = fnv_offset;
    for (const char16_t unit : tag) {
        h = hash_unit(h, unit);
    }
    // Plain ASCII text is upper-cased unit by unit without a call to upper_name. Both branches
    // have to give the same units for names that equal_nocase_w finds equal, otherwise a lookup
    // would search the wrong chain.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        for (const char16_t unit : text) {
            h = hash_unit(h, upper_ascii(unit));
        }
    } else {
        for (const char16_t unit : upper_name(text)) {
            h = hash_unit(h, unit);
        }
    }
    return finish(h);
}

std::uint64_t name_hash(std::u16string_view name)
{
    return upper_hash({u'n'}, name);
}

std::uint64_t number_hash(const Book_name& parsed)
{
    // The cast may shorten the book's value; that is harmless in a hash, because same_number
    // compares the uncast values.
    return upper_hash({u'b', static_cast<char16_t>(parsed.book)}, parsed.number);
}

std::uint64_t suffix_hash(const Book_name& parsed)
{
    return upper_hash({u's', static_cast<char16_t>(parsed.book), static_cast<char16_t>(parsed.suffix)}, parsed.number);
}

// What book_compare finds of two parsed names: the same book and number, and of a known suffix the same.
bool same_number(const Book_name& a, const Book_name& b)
{
    return a.book == b.book && equal_nocase_w(a.number, b.number);
}

bool same_suffix(const Book_name& a, const Book_name& b)
{
    return same_number(a, b) && a.suffix == b.suffix;
}

// The return value of book_parse_name is not looked at; callers recognise a name of no book by
// book == book_none.
Book_name parse(std::u16string_view name)
{
    Book_name parsed;
    book_parse_name(&parsed, name);
    return parsed;
}

}  // namespace

// The keys of one name: always its name key; a book name's number key; with a known suffix its suffix key.
struct Slib_ink_list::Keys {
    // An entry of key means something only where present is true for the same kind.
    std::array<std::uint64_t, key_kinds> key{};
    std::array<bool, key_kinds> present{};

    explicit Keys(std::u16string_view name)
    {
        key[name_key] = name_hash(name);
        present[name_key] = true;
        const Book_name parsed = parse(name);
        if (parsed.book == book_none) {
            return;
        }
        key[number_key] = number_hash(parsed);
        present[number_key] = true;
        // A negative suffix gives no suffix key, but the name stays findable by book and number.
        if (parsed.suffix >= 0) {
            key[suffix_key] = suffix_hash(parsed);
            present[suffix_key] = true;
        }
    }
};

// Gives the slot that holds the key or, if there is none, the free slot where it belongs. The
// table must not be empty, and at least one slot must be free or the probe would not end; get()
// and relink() see to that by keeping it at most half full.
std::size_t Slib_ink_list::Chain_table::place_of(std::uint64_t key) const noexcept
{
    // The table's size is a power of two; the multiplication spreads every bit of the key into the
    // high bits taken.
    const std::size_t mask = slots_.size() - 1;
    // With 16 slots the shift is 64 - 4 = 60, leaving the top four bits as a place 0..15. A table
    // of one slot would shift by 64, which is undefined; the smallest size laid out is 16.
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - std::countr_zero(slots_.size())));
    while (slots_[at].key != 0 && slots_[at].key != key) {
        at = (at + 1) & mask;
    }
    return at;
}

const Slib_ink_list::Chain* Slib_ink_list::Chain_table::find(std::uint64_t key) const noexcept
{
    // place_of cannot work on a table without slots, as it is before the first get() and after
    // clear().
    if (slots_.empty()) {
        return nullptr;
    }
    const Slot& slot = slots_[place_of(key)];
    return slot.key == key && slot.chain.first >= 0 ? &slot.chain : nullptr;
}

Slib_ink_list::Chain& Slib_ink_list::Chain_table::get(std::uint64_t key)
{
    // Checked before the key is looked up, so even a known key may trigger growth. With 16 slots,
    // used_ = 7 gives 16 > 16 and stays; used_ = 8 gives 18 > 16 and the table doubles to 32.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
        // The swap comes before the refilling because place_of probes slots_. Slots with empty
        // chains are carried over too, so used_ remains right.
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.key != 0) {
                slots_[place_of(slot.key)] = slot;
            }
        }
    }
    Slot& slot = slots_[place_of(key)];
    if (slot.key == 0) {
        slot.key = key;
        ++used_;
    }
    // The reference lasts only until the next get(), relink() or clear() on this table, which may
    // replace the slots.
    return slot.chain;
}

void Slib_ink_list::Chain_table::clear() noexcept
{
    slots_.clear();
    used_ = 0;
}

template <class Relink>
void Slib_ink_list::Chain_table::relink(Relink&& relink)
{
    std::size_t live = 0;
    for (Slot& slot : slots_) {
        if (slot.key != 0 && slot.chain.first >= 0) {
            relink(slot.chain);
            // Counted after the callback, which may have just emptied the chain.
            live += slot.chain.first >= 0 ? 1 : 0;
        }
    }
    // Keys whose chains ran empty keep their slots; once they are most of the table, it is laid out
    // again with the live ones only, so that removals cannot leave it growing.
    if (2 * live >= used_) {
        return;
    }
    // Twice live + 1, rounded up to a power of two, leaves room for one more key at half full.
    // With used_ = 10, five live chains leave the table alone; four give bit_ceil(10) = 16 slots
    // and used_ = 4.
    std::vector<Slot> old(std::max<std::size_t>(16, std::bit_ceil(2 * (live + 1))));
    old.swap(slots_);
    used_ = live;
    for (const Slot& slot : old) {
        if (slot.key != 0 && slot.chain.first >= 0) {
            slots_[place_of(slot.key)] = slot;
        }
    }
}

std::int32_t Slib_ink_list::add(const CSpotInk& ink)
{
    // A library is filled by long runs of appends.
    const std::int32_t i = inks_.add_growing(ink);
    if (i >= 0) {
        // The name is read back from the stored copy, since ink may refer to an element of this
        // list that growing has moved.
        file_last(i);
    }
    return i;
}

void Slib_ink_list::rename(std::int32_t i, const String_desc& name)
{
    if (i < 0 || i >= inks_.size()) {
        return;
    }
    // The old name yields the keys under which the ink is filed, so it must be unfiled before the
    // name is overwritten.
    unfile(i);
    dsc_assign_w(&inks_[i].name, &name);
    file_in_order(i);
}

void Slib_ink_list::remove_range(std::int32_t index, std::int32_t count)
{
    if (index < 0 || index >= inks_.size() || count <= 0) {
        return;
    }
    // Clamping by subtraction keeps index + count within the list, so the sum below cannot
    // overflow.
    count = std::min(count, inks_.size() - index);
    std::vector<std::int32_t> new_index(static_cast<std::size_t>(inks_.size()));
    for (std::int32_t i = 0; i < inks_.size(); ++i) {
        // Of six inks, removing two from index 1 gives 0, -1, -1, 1, 2, 3.
        new_index[static_cast<std::size_t>(i)] = i < index ? i : (i < index + count ? -1 : i - count);
    }
    inks_.remove_range(index, count);
    renumber(new_index);
}

void Slib_ink_list::remove_at(std::span<const std::int32_t> positions)
{
    std::vector<std::int32_t> sorted;
    positions = ascending_positions(positions, sorted);
    std::vector<std::int32_t> new_index(static_cast<std::size_t>(inks_.size()));
    std::int32_t kept = 0;
    auto next = positions.begin();
    for (std::int32_t i = 0; i < inks_.size(); ++i) {
        // Skips negative positions and repeats of one already passed. For five inks and positions
        // 1, 3, 3 the map becomes 0, -1, 1, -1, 2 and kept ends at 3.
        while (next != positions.end() && *next < i) {
            ++next;
        }
        new_index[static_cast<std::size_t>(i)] = next != positions.end() && *next == i ? -1 : kept++;
    }
    if (kept == inks_.size()) {
        return;
    }
    inks_.remove_at(positions);
    renumber(new_index);
}

void Slib_ink_list::remove_all() noexcept
{
    inks_.remove_all();
    for (std::size_t kind = 0; kind < key_kinds; ++kind) {
        chains_[kind].clear();
        next_[kind].clear();
    }
}

void Slib_ink_list::assign(const Slib_ink_list& other)
{
    if (this == &other) {
        return;
    }
    inks_.set_size(other.size());
    for (std::int32_t i = 0; i < other.size(); ++i) {
        inks_[i] = other[i];
    }
    // Until here the index still describes the former inks, so nothing may look up a name in
    // between.
    rebuild();
}

void Slib_ink_list::file_last(std::int32_t i)
{
    const Keys keys(view_of_w(inks_[i].name));
    for (std::size_t kind = 0; kind < key_kinds; ++kind) {
        std::vector<std::int32_t>& next = next_[kind];
        if (next.size() <= static_cast<std::size_t>(i)) {
            next.resize(static_cast<std::size_t>(i) + 1, -1);
        }
        next[static_cast<std::size_t>(i)] = -1;
        if (!keys.present[kind]) {
            continue;
        }
        Chain& chain = chains_[kind].get(keys.key[kind]);
        if (chain.first < 0) {
            chain.first = i;
        } else {
            // Linking through chain.last makes an append independent of the chain's length, but
            // keeps the order only if i is greater than every index already there.
            next[static_cast<std::size_t>(chain.last)] = i;
        }
        chain.last = i;
    }
}

void Slib_ink_list::unfile(std::int32_t i)
{
    const Keys keys(view_of_w(inks_[i].name));
    for (std::size_t kind = 0; kind < key_kinds; ++kind) {
        // Asking find() first keeps get() from creating a slot for a key that has no inks.
        if (!keys.present[kind] || chains_[kind].find(keys.key[kind]) == nullptr) {
            continue;
        }
        std::vector<std::int32_t>& next = next_[kind];
        Chain& chain = chains_[kind].get(keys.key[kind]);
        std::int32_t before = -1;
        std::int32_t at = chain.first;
        // Links run forward only, so the predecessor has to be found by walking. Taking 5 out of
        // 2, 5, 9 sets next[2] = 9; taking out 9 instead makes 5 the last.
        while (at >= 0 && at != i) {
            before = at;
            at = next[static_cast<std::size_t>(at)];
        }
        if (at < 0) {
            continue;
        }
        const std::int32_t after = next[static_cast<std::size_t>(i)];
        if (before < 0) {
            chain.first = after;
        } else {
            next[static_cast<std::size_t>(before)] = after;
        }
        if (chain.last == i) {
            chain.last = before;
        }
        next[static_cast<std::size_t>(i)] = -1;
    }
}

void Slib_ink_list::file_in_order(std::int32_t i)
{
    const Keys keys(view_of_w(inks_[i].name));
    for (std::size_t kind = 0; kind < key_kinds; ++kind) {
        if (!keys.present[kind]) {
            continue;
        }
        std::vector<std::int32_t>& next = next_[kind];
        Chain& chain = chains_[kind].get(keys.key[kind]);
        // Covers the empty chain as well: first is then -1, which becomes the end mark in next[i].
        if (chain.first < 0 || i < chain.first) {
            next[static_cast<std::size_t>(i)] = chain.first;
            chain.first = i;
            if (chain.last < 0) {
                chain.last = i;
            }
            continue;
        }
        std::int32_t before = chain.first;
        // Stops at the last ink before i. Filing 5 into 2, 9 stops at 2 and gives 2, 5, 9; filing
        // 12 stops at 9, and 12 becomes the last.
        while (next[static_cast<std::size_t>(before)] >= 0 && next[static_cast<std::size_t>(before)] < i) {
            before = next[static_cast<std::size_t>(before)];
        }
        next[static_cast<std::size_t>(i)] = next[static_cast<std::size_t>(before)];
        next[static_cast<std::size_t>(before)] = i;
        if (chain.last == before) {
            chain.last = i;
        }
    }
}

// Must run after the inks are removed, because the new links are sized by the list as it is now.
// The old links are read until every chain of the kind is done, and only then swapped out. Inks
// that stay keep their relative order in new_index, so chains remain ascending without sorting.
void Slib_ink_list::renumber(std::span<const std::int32_t> new_index)
{
    for (std::size_t kind = 0; kind < key_kinds; ++kind) {
        const std::vector<std::int32_t>& old_next = next_[kind];
        std::vector<std::int32_t> next(static_cast<std::size_t>(inks_.size()), -1);
        chains_[kind].relink([&old_next, &next, new_index](Chain& chain) {
            Chain kept;
            for (std::int32_t i = chain.first; i >= 0; i = old_next[static_cast<std::size_t>(i)]) {
                const std::int32_t to = new_index[static_cast<std::size_t>(i)];
                if (to < 0) {
                    continue;
                }
                if (kept.first < 0) {
                    kept.first = to;
                } else {
                    next[static_cast<std::size_t>(kept.last)] = to;
                }
                kept.last = to;
            }
            chain = kept;
        });
        next_[kind].swap(next);
    }
}

void Slib_ink_list::rebuild()
{
    for (std::size_t kind = 0; kind < key_kinds; ++kind) {
        chains_[kind].clear();
        next_[kind].assign(static_cast<std::size_t>(inks_.size()), -1);
    }
    // Going upwards meets file_last's condition that each ink comes after those already filed.
    for (std::int32_t i = 0; i < inks_.size(); ++i) {
        file_last(i);
    }
}

template <class Matches>
std::int32_t Slib_ink_list::first_in_chain(std::uint64_t key, Key_kind kind, Matches matches) const
{
    const Chain* chain = chains_[kind].find(key);
    if (chain == nullptr) {
        return -1;
    }
    for (std::int32_t i = chain->first; i >= 0; i = next_[kind][static_cast<std::size_t>(i)]) {
        if (matches(view_of_w(inks_[i].name))) {
            return i;
        }
    }
    return -1;
}

// Tries the scores from the highest down and returns at the first hit, so a later ink with a
// better score wins over an earlier one with a lesser score. A wanted suffix that no ink has still
// falls through to the match by book and number.
Slib_ink_match Slib_ink_list::best_match(std::u16string_view name) const
{
    if (const std::int32_t i = find_nocase(name); i >= 0) {
        return {i, book_score_equal};
    }
    // Other names score only through the colour-book rules, and a name of no book scores nothing.
    const Book_name wanted = parse(name);
    if (wanted.book == book_none) {
        return {};
    }
    if (wanted.suffix >= 0) {
        const std::int32_t i = first_in_chain(suffix_hash(wanted), suffix_key, [&wanted](std::u16string_view other) {
            return same_suffix(parse(other), wanted);
        });
        if (i >= 0) {
            return {i, book_score_same_suffix};
        }
    }
    const std::int32_t i = first_in_chain(number_hash(wanted), number_key, [&wanted](std::u16string_view other) {
        return same_number(parse(other), wanted);
    });
    return i >= 0 ? Slib_ink_match{i, book_score_same_number} : Slib_ink_match{};
}

std::int32_t Slib_ink_list::find_nocase(std::u16string_view name) const
{
    return first_in_chain(name_hash(name), name_key,
                          [name](std::u16string_view other) { return equal_nocase_w(other, name); });
}

std::int32_t Slib_ink_list::find_exact(std::u16string_view name) const
{
    // An exact match is among the inks equal ignoring case, in list order.
    return first_in_chain(name_hash(name), name_key, [name](std::u16string_view other) { return other == name; });
}

// Where the catalogue's entries are found by what its searches compare, so that a lookup reads the few
// entries that can match instead of every entry of every table: by folded name for the exact search and
// the fuzzy search's equal names, and by book and number (case ignored) for the colour-book match.
//
// The index knows entries by their position in the catalogue's list. The catalogue keeps it in step:
// every entry appended is added, and whenever the list is emptied the index is cleared.
#ifndef LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_INDEX_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_INDEX_INTERNAL_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "color/spotlib/color_catalogue.h"

namespace spotlib_detail {

// An entry with a book, and the suffix its name was parsed with.
struct Catalogue_book_slot {
    std::int32_t index;
    std::int32_t suffix;
};

class Catalogue_index {
public:
    // Takes the entry at `index`, which lies past every index taken since the last clear. On an
    // allocation failure the index is as it was before.
    void add(const Catalogue_entry& entry, std::int32_t index);
    void clear() noexcept;

    // The positions of the entries whose folded name is `folded`, in list order (borrowed until the
    // next add or clear).
    [[nodiscard]] std::span<const std::int32_t> with_name(std::u16string_view folded) const;
    // The entries of the parsed name's book whose number equals its number ignoring case, in list order
    // (borrowed until the next add or clear); none for a name without a book.
    [[nodiscard]] std::span<const Catalogue_book_slot> with_book(const Book_name& parsed) const;

private:
    struct Text_hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const noexcept
        {
            return std::hash<std::u16string_view>{}(text);
        }
    };
    template <typename T>
    using Text_map = std::unordered_map<std::u16string, std::vector<T>, Text_hash, std::equal_to<>>;

    Text_map<std::int32_t> by_name_;
    Text_map<Catalogue_book_slot> by_book_;  // keyed by book_key
};

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_INDEX_INTERNAL_H

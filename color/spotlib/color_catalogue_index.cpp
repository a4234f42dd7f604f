#include "color/spotlib/color_catalogue_index_internal.h"

#include "color/spotlib/spotlib_text_internal.h"

namespace spotlib_detail {

namespace {

// Book and number as book_compare matches them: the book's code, then the number's case key.
std::u16string book_key(const Book_name& parsed)
{
    std::u16string key(1, static_cast<char16_t>(parsed.book));
    key += upper_name(parsed.number);
    return key;
}

}  // namespace

void Catalogue_index::add(const Catalogue_entry& entry, std::int32_t index)
{
    std::vector<std::int32_t>& named = by_name_[entry.folded];
    named.push_back(index);
    if (entry.parsed.book == book_none) {
        return;
    }
    try {
        by_book_[book_key(entry.parsed)].push_back(Catalogue_book_slot{index, entry.parsed.suffix});
    } catch (...) {
        // Left in the name list, the position would later stand for whatever entry is appended next.
        named.pop_back();
        throw;
    }
}

void Catalogue_index::clear() noexcept
{
    by_name_.clear();
    by_book_.clear();
}

std::span<const std::int32_t> Catalogue_index::with_name(std::u16string_view folded) const
{
    const auto found = by_name_.find(folded);
    return found == by_name_.end() ? std::span<const std::int32_t>{} : std::span<const std::int32_t>(found->second);
}

std::span<const Catalogue_book_slot> Catalogue_index::with_book(const Book_name& parsed) const
{
    if (parsed.book == book_none) {
        return {};
    }
    const auto found = by_book_.find(book_key(parsed));
    return found == by_book_.end() ? std::span<const Catalogue_book_slot>{}
                                   : std::span<const Catalogue_book_slot>(found->second);
}

}  // namespace spotlib_detail

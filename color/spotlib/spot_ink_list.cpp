#include "color/spotlib/spot_ink_list.h"

#include <algorithm>
#include <array>

#include "color/spotlib/book_name.h"
#include "color/spotlib/spotlib_text_internal.h"

namespace {

using spotlib_detail::upper_name;
using spotlib_detail::view_of_w;

// The second unit of a book key that files an ink under its book and number whatever its suffix;
// suffix indexes are small.
constexpr char16_t any_suffix = 0xFFFF;

// The keys of a name in the book map: its book, the suffix unit and the number in upper case, so
// that two names book_compare finds of the same book and number share the first key, and of the same
// known suffix too the second.
struct Book_keys {
    std::array<std::u16string, 2> keys;
    std::size_t count = 0;
};

std::u16string book_key(const Book_name& parsed, char16_t suffix_unit)
{
    std::u16string key;
    key.reserve(parsed.number.size() + 2);
    key.push_back(static_cast<char16_t>(parsed.book));
    key.push_back(suffix_unit);
    key += upper_name(parsed.number);
    return key;
}

Book_keys book_keys_of(std::u16string_view name)
{
    Book_keys result;
    Book_name parsed;
    book_parse_name(&parsed, name);
    if (parsed.book == book_none) {
        return result;
    }
    result.keys[result.count++] = book_key(parsed, any_suffix);
    if (parsed.suffix >= 0) {
        result.keys[result.count++] = book_key(parsed, static_cast<char16_t>(parsed.suffix));
    }
    return result;
}

// The first ink a key lists; -1 when the key is absent.
std::int32_t first_of(const std::unordered_map<std::u16string, std::vector<std::int32_t>>& map,
                      const std::u16string& key)
{
    const auto found = map.find(key);
    return found == map.end() || found->second.empty() ? -1 : found->second.front();
}

}  // namespace

std::int32_t Spot_ink_list::add(const CSpotInk& ink)
{
    // The array's own growth steps by at most 1024 inks, which makes a long fill copy the whole list
    // over and over: grow it by its size instead.
    if (inks_.size() == inks_.capacity() && inks_.size() >= 1024) {
        inks_.set_size(-1, inks_.size());
    }
    const std::int32_t i = inks_.add(ink);
    if (i >= 0 && !stale_) {
        file_last(i);
    }
    return i;
}

void Spot_ink_list::rename(std::int32_t i, const String_desc& name)
{
    if (i < 0 || i >= inks_.size()) {
        return;
    }
    if (stale_) {
        dsc_assign_w(&inks_[i].name, &name);
        return;
    }
    unfile(i);
    dsc_assign_w(&inks_[i].name, &name);
    file_in_order(i);
}

void Spot_ink_list::remove_range(std::int32_t index, std::int32_t count) noexcept
{
    inks_.remove_range(index, count);
    stale_ = true;
}

void Spot_ink_list::remove_all() noexcept
{
    inks_.remove_all();
    // Back to the array's own growth, so that a list filled again starts small.
    inks_.set_size(-1, 0);
    by_name_.clear();
    by_book_.clear();
    stale_ = false;
}

void Spot_ink_list::assign(const Spot_ink_list& other)
{
    if (this == &other) {
        return;
    }
    inks_.set_size(other.size());
    for (std::int32_t i = 0; i < other.size(); ++i) {
        inks_[i] = other[i];
    }
    stale_ = true;
}

void Spot_ink_list::file_last(std::int32_t i) const
{
    const std::u16string_view name = view_of_w(inks_[i].name);
    by_name_[upper_name(name)].push_back(i);
    const Book_keys books = book_keys_of(name);
    for (std::size_t k = 0; k < books.count; ++k) {
        by_book_[books.keys[k]].push_back(i);
    }
}

void Spot_ink_list::unfile(std::int32_t i) const
{
    const auto take_off = [i](Key_map& map, const std::u16string& key) {
        const auto found = map.find(key);
        if (found == map.end()) {
            return;
        }
        Positions& positions = found->second;
        const auto at = std::lower_bound(positions.begin(), positions.end(), i);
        if (at != positions.end() && *at == i) {
            positions.erase(at);
        }
        if (positions.empty()) {
            map.erase(found);
        }
    };
    const std::u16string_view name = view_of_w(inks_[i].name);
    take_off(by_name_, upper_name(name));
    const Book_keys books = book_keys_of(name);
    for (std::size_t k = 0; k < books.count; ++k) {
        take_off(by_book_, books.keys[k]);
    }
}

void Spot_ink_list::file_in_order(std::int32_t i) const
{
    const auto put = [i](Positions& positions) {
        positions.insert(std::lower_bound(positions.begin(), positions.end(), i), i);
    };
    const std::u16string_view name = view_of_w(inks_[i].name);
    put(by_name_[upper_name(name)]);
    const Book_keys books = book_keys_of(name);
    for (std::size_t k = 0; k < books.count; ++k) {
        put(by_book_[books.keys[k]]);
    }
}

void Spot_ink_list::refresh() const
{
    if (!stale_) {
        return;
    }
    by_name_.clear();
    by_book_.clear();
    for (std::int32_t i = 0; i < inks_.size(); ++i) {
        file_last(i);
    }
    stale_ = false;
}

Spot_ink_match Spot_ink_list::best_match(std::u16string_view name) const
{
    refresh();
    if (const std::int32_t i = first_of(by_name_, upper_name(name)); i >= 0) {
        return {i, book_score_equal};
    }
    // Other names score only through the colour-book rules, and a name of no book scores nothing.
    Book_name parsed;
    book_parse_name(&parsed, name);
    if (parsed.book == book_none) {
        return {};
    }
    if (parsed.suffix >= 0) {
        if (const std::int32_t i = first_of(by_book_, book_key(parsed, static_cast<char16_t>(parsed.suffix))); i >= 0) {
            return {i, book_score_same_suffix};
        }
    }
    if (const std::int32_t i = first_of(by_book_, book_key(parsed, any_suffix)); i >= 0) {
        return {i, book_score_same_number};
    }
    return {};
}

std::int32_t Spot_ink_list::find_nocase(std::u16string_view name) const
{
    refresh();
    return first_of(by_name_, upper_name(name));
}

std::int32_t Spot_ink_list::find_exact(std::u16string_view name) const
{
    refresh();
    // An exact match is among the inks equal ignoring case, in list order.
    const auto found = by_name_.find(upper_name(name));
    if (found == by_name_.end()) {
        return -1;
    }
    for (const std::int32_t i : found->second) {
        if (view_of_w(inks_[i].name) == name) {
            return i;
        }
    }
    return -1;
}

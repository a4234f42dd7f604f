/*
 * Edits descriptor texts by replacing or deleting a search text, cutting marked sections, and
 * mapping single units. Replacement is the core: it searches through a haystack that can hold a
 * case-folded copy, and NUL removal is the same replacement with nothing put in. A replacement of
 * equal length overwrites the text, while the other edits gather their result in separate storage
 * and hand it over at the end, because the spans they read still point into the text. For the same
 * reason replacement texts and section markers are copied before the text changes.
 */
#include "rtl/text/desc_edit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "rtl/text/desc_case.h"
#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::Twin;
using text_ops::units;

template <typename Unit>
using Units = std::basic_string<Unit>;

// The first pass of a replacement remembers this many match positions; later ones are found again.
constexpr std::size_t remembered_matches = 64;

// Held in 64 bits so that it can be compared with a computed length before that length is
// narrowed.
constexpr auto max_long_length = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max());

template <typename Unit>
int upper(String_desc* d)
{
    if constexpr (sizeof(Unit) == 1) {
        return dsc_upper_n(d);
    } else {
        return dsc_upper_w(d);
    }
}

// What the text is searched in: the text itself, or with ignore-case an upper-cased copy of it, whose
// positions are the text's positions (case mapping changes units one for one).
template <typename Unit>
class Haystack {
public:
    Haystack(const String_desc* text, std::span<const Unit> needle, bool ignore_case)
        : text_(text), needle_(needle.begin(), needle.end())
    {
        // Both sides go through the same case mapping, or a folded text could never match a needle
        // in mixed case. The needle makes a detour through a descriptor because the mapping works
        // on descriptors.
        if (ignore_case) {
            folded_ = text_ops::owned_copy<Unit>(units<Unit>(text));
            upper<Unit>(&folded_);
            String_desc folded_needle = text_ops::owned_copy<Unit>(needle);
            upper<Unit>(&folded_needle);
            const auto n = units<Unit>(&folded_needle);
            needle_.assign(n.begin(), n.end());
            folded_in_use_ = true;
        }
    }

    // The next match at or after `from`, or -1.
    std::ptrdiff_t find(std::size_t from) const noexcept
    {
        // The units are fetched anew on each call. Without folding, the search therefore sees what
        // an overwrite in place has already changed; the folded copy keeps the original units
        // throughout.
        const auto hay = units<Unit>(folded_in_use_ ? &folded_ : text_);
        return text_ops::find_in<Unit>(hay, std::span<const Unit>(needle_), from);
    }

    std::size_t needle_size() const noexcept { return needle_.size(); }

private:
    // Not owned: the descriptor must outlive the haystack, and unless case is ignored it is read
    // on every search.
    const String_desc* text_;
    // An own copy, so the search text may lie inside the text that is being overwritten.
    Units<Unit> needle_;
    String_desc folded_{Twin<Unit>::type};
    bool folded_in_use_ = false;
};

// Replaces up to `maximum` matches from left to right, without limit when it is negative. A null
// search text puts the replacement in front of the text and an empty one puts it behind. Equal
// lengths are handled in place; otherwise one pass counts the matches and a second builds the
// result. All exits go through `finish`, which stores the count if the caller wants it and returns
// the status.
template <typename Unit>
int replace(String_desc* text, const String_desc* search, const String_desc* replacement, int* count, int maximum,
            unsigned flags)
{
    int done = 0;
    int status = 1;
    const auto finish = [&]() {
        if (count != nullptr) {
            *count = done;
        }
        return status;
    };
    // Comes before the insertion cases, so a maximum of 0 suppresses those as well.
    if (maximum == 0) {
        return finish();
    }
    if (search == nullptr || units<Unit>(search).empty()) {
        if (!units<Unit>(replacement).empty()) {
            status = search == nullptr ? Twin<Unit>::concat(text, replacement, text)
                                       : Twin<Unit>::concat(text, text, replacement);
        }
        // An insertion counts as one replacement, even when the replacement is empty and the text
        // stays as it was.
        done = 1;
        return finish();
    }
    // A copy, since the replacement may be a view into the text that is about to change.
    const auto r_units = units<Unit>(replacement);
    const Units<Unit> with(r_units.begin(), r_units.end());
    // Checked only after the insertion cases, since an empty text can still be given a prefix or
    // suffix.
    if (units<Unit>(text).empty()) {
        return finish();
    }
    const bool ignore_case = (flags & dsc_replace_ignore_case) != 0;
    const auto what = units<Unit>(search);
    // Replacing a text by itself changes nothing and reports 0 matches. With ignore-case the
    // shortcut would be wrong, because replacing "abc" by "abc" also turns "ABC" into "abc".
    if (!ignore_case && what.size() == with.size() && std::equal(what.begin(), what.end(), with.begin())) {
        return finish();
    }
    const auto limit = maximum < 0 ? std::numeric_limits<std::int64_t>::max() : std::int64_t{maximum};

    if (what.size() == with.size()) {
        // Overwritten in place, in storage the text owns. Ranges already overwritten lie behind the
        // search position, so the search goes on over the original units.
        if (Twin<Unit>::is_borrowed(text) && Twin<Unit>::copy(text, text) == 0) {
            status = 0;
            return finish();
        }
        // The haystack and the writable span are set up after the copy above, so that both refer
        // to the storage the text now owns.
        const Haystack<Unit> hay(text, what, ignore_case);
        const auto out = text_ops::mutable_units<Unit>(text);
        std::size_t from = 0;
        while (done < limit) {
            const std::ptrdiff_t at = hay.find(from);
            if (at < 0) {
                break;
            }
            std::copy(with.begin(), with.end(), out.begin() + at);
            // Going on behind the match keeps matches from overlapping and keeps replaced units
            // from being searched again: "aa" in "aaa" matches once, at 0, and the next search
            // starts at 2.
            from = static_cast<std::size_t>(at) + what.size();
            ++done;
        }
        return finish();
    }

    const Haystack<Unit> hay(text, what, ignore_case);
    std::array<std::size_t, remembered_matches> positions{};
    std::int64_t found = 0;
    for (std::size_t from = 0; found < limit;) {
        const std::ptrdiff_t at = hay.find(from);
        if (at < 0) {
            break;
        }
        // Matches past the table's size are still counted, since the new length depends on all of
        // them; only their positions are not kept.
        if (static_cast<std::size_t>(found) < positions.size()) {
            positions[static_cast<std::size_t>(found)] = static_cast<std::size_t>(at);
        }
        ++found;
        from = static_cast<std::size_t>(at) + what.size();
    }
    if (found == 0) {
        return finish();
    }
    const auto s = units<Unit>(text);
    // Negative when the text shrinks: replacing "ab" by "c" three times in 10 units gives a growth
    // of -1 and a new length of 10 - 3 = 7.
    const std::int64_t growth = static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(what.size());
    // Both factors are below 2^31, so the product fits; the sum is checked against what a count holds.
    const std::int64_t new_length = static_cast<std::int64_t>(s.size()) + growth * found;
    if (new_length > max_long_length) {
        status = 0;
        return finish();
    }
    // Set after the length check, so a replacement refused for its length reports a count of 0.
    // The cast fits, as there cannot be more matches than units in the text.
    done = static_cast<int>(found);
    // Reached when matches cover the whole text and the replacement is empty: removing "ab" from
    // "abab" gives 4 - 2 * 2 = 0.
    if (new_length == 0) {
        Twin<Unit>::clear(text);
        return finish();
    }
    // The result needs its own storage because `s` and the haystack read the old units until the
    // last copy; the swap then hands it to the text.
    String_desc fresh(Twin<Unit>::type);
    const std::span<Unit> out(Twin<Unit>::alloc(&fresh, static_cast<std::size_t>(new_length)),
                              static_cast<std::size_t>(new_length));
    auto write = out.begin();
    std::size_t copied_to = 0;
    for (std::int64_t k = 0; k < found; ++k) {
        // Searching from the end of the previous match repeats the step of the first pass over
        // unchanged units, so it finds the same match and cannot come back with -1.
        const std::size_t at = static_cast<std::size_t>(k) < positions.size()
                                   ? positions[static_cast<std::size_t>(k)]
                                   : static_cast<std::size_t>(hay.find(copied_to));
        write = std::copy(s.begin() + static_cast<std::ptrdiff_t>(copied_to),
                          s.begin() + static_cast<std::ptrdiff_t>(at), write);
        write = std::copy(with.begin(), with.end(), write);
        copied_to = at + what.size();
    }
    std::copy(s.begin() + static_cast<std::ptrdiff_t>(copied_to), s.end(), write);
    Twin<Unit>::swap(&fresh, text);
    return finish();
}

template <typename Unit>
void remove_nul(String_desc* text)
{
    static constexpr Unit zero[1] = {};
    // The search text is one unit long and holds 0. An empty one would not do, since `replace`
    // takes that as a request to append.
    const String_desc nul = text_ops::view_of<Unit>(std::span<const Unit>(zero));
    replace<Unit>(text, &nul, nullptr, nullptr, -1, 0);
}

// Where the end marker after `from` lies, or -1. With `skip_quoted`, an end marker inside a quoted run
// is passed over and the search resumes after the run; an unclosed run hides everything after it.
std::ptrdiff_t find_section_end(std::span<const char16_t> s, std::span<const char16_t> marker, std::size_t from,
                                bool skip_quoted) noexcept
{
    for (;;) {
        const std::ptrdiff_t end = text_ops::find_in<char16_t>(s, marker, from);
        if (end < 0 || !skip_quoted) {
            return end;
        }
        // Only the stretch before the candidate matters. For the marker > in a="x>y"> the
        // candidate at 4 has a quote before it at 2, which closes at 6; the search resumes at 7
        // and accepts the marker there.
        const auto before = s.subspan(from, static_cast<std::size_t>(end) - from);
        const auto quote = std::find_if(before.begin(), before.end(), text_ops::is_quote<char16_t>);
        if (quote == before.end()) {
            return end;
        }
        const std::size_t open = from + static_cast<std::size_t>(quote - before.begin());
        const std::ptrdiff_t close = text_ops::find_unit<char16_t>(s, s[open], open + 1);
        if (close < 0) {
            return -1;
        }
        from = static_cast<std::size_t>(close) + 1;
    }
}

// Removes each section from its start marker up to the end marker, which itself stays: "a<b>c"
// with "<" and ">" becomes "a>c". An empty end marker reduces this to deleting the start markers.
void remove_sections(String_desc* text, const String_desc* start_marker, const String_desc* end_marker,
                     bool skip_quoted)
{
    const auto start_units = units<char16_t>(start_marker);
    const auto end_units = units<char16_t>(end_marker);
    const Units<char16_t> start(start_units.begin(), start_units.end());
    const Units<char16_t> end(end_units.begin(), end_units.end());
    // An empty start marker would be found forever without anything being removed.
    if (start.empty()) {
        return;
    }
    // The search restarts at 0 each time, so a start marker formed by joining the two remaining
    // parts is removed too. The loop ends because each pass takes out at least the start marker.
    for (;;) {
        const auto s = units<char16_t>(text);
        const std::ptrdiff_t found = text_ops::find_in<char16_t>(s, start, 0);
        if (found < 0) {
            return;
        }
        const auto at = static_cast<std::size_t>(found);
        std::size_t resume = at + start.size();
        if (!end.empty()) {
            const std::ptrdiff_t stop = find_section_end(s, end, resume, skip_quoted);
            // A section that is never closed runs to the end of the text, so only what precedes
            // its start marker is kept.
            if (stop < 0) {
                text_ops::assign_units<char16_t>(text, s.first(at));
                return;
            }
            resume = static_cast<std::size_t>(stop);
        }
        Units<char16_t> kept(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at));
        kept.append(s.begin() + static_cast<std::ptrdiff_t>(resume), s.end());
        text_ops::assign_units<char16_t>(text, std::span<const char16_t>(kept));
    }
}

// A unit found at position i of `set` becomes unit i of `replacements`, or is dropped when there
// is none: with "abc" and "xy", the text "cab!" becomes "xy!". If `set` repeats a unit, its first
// position counts.
template <typename Unit>
void map_chars(String_desc* text, const String_desc* set, const String_desc* replacements)
{
    const auto s = units<Unit>(text);
    const auto members = units<Unit>(set);
    const auto with = units<Unit>(replacements);
    Units<Unit> result;
    // Each unit yields at most one, so this capacity is enough.
    result.reserve(s.size());
    // Walked from the end, as the rewrite in place always has; the result reads forwards again.
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        const auto member = std::find(members.begin(), members.end(), *it);
        if (member == members.end()) {
            result.push_back(*it);
            continue;
        }
        const auto index = static_cast<std::size_t>(member - members.begin());
        if (index < with.size()) {
            result.push_back(with[index]);
        }
    }
    std::reverse(result.begin(), result.end());
    text_ops::assign_units<Unit>(text, std::span<const Unit>(result));
}

}  // namespace

int dsc_replace_n(String_desc* text, const String_desc* search, const String_desc* replacement, int* count, int maximum,
                  unsigned flags)
{
    return replace<char>(text, search, replacement, count, maximum, flags);
}

int dsc_replace_w(String_desc* text, const String_desc* search, const String_desc* replacement, int* count, int maximum,
                  unsigned flags)
{
    return replace<char16_t>(text, search, replacement, count, maximum, flags);
}

void dsc_remove_nul_n(String_desc* text)
{
    remove_nul<char>(text);
}

void dsc_remove_nul_w(String_desc* text)
{
    remove_nul<char16_t>(text);
}

void dsc_remove_sections_w(String_desc* text, const String_desc* start_marker, const String_desc* end_marker)
{
    remove_sections(text, start_marker, end_marker, false);
}

void dsc_remove_sections_quoted_w(String_desc* text, const String_desc* start_marker, const String_desc* end_marker)
{
    remove_sections(text, start_marker, end_marker, true);
}

// Builds a 256-entry table that starts as the identity, so bytes not in `match` pass unchanged. A
// byte in `match` without a partner in `translation` becomes a space instead of being dropped:
// with match "abc" and translation "xy", "cab" becomes " xy".
int dsc_translate_n(String_desc* target, const String_desc* source, const String_desc* translation,
                    const String_desc* match)
{
    std::array<char, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<char>(static_cast<std::uint8_t>(i));
    }
    const auto to = units<char>(translation);
    const auto from = units<char>(match);
    // From the last position to the first, so that the first occurrence of a byte in `match` wins.
    for (std::size_t i = from.size(); i > 0; --i) {
        table[text_ops::value_of(from[i - 1])] = i - 1 < to.size() ? to[i - 1] : ' ';
    }
    const auto s = units<char>(source);
    // Gathered apart from the target, so source and target may be the same descriptor.
    Units<char> result(s.size(), '\0');
    std::transform(s.begin(), s.end(), result.begin(), [&](char c) { return table[text_ops::value_of(c)]; });
    text_ops::assign_units<char>(target, std::span<const char>(result));
    return 1;
}

void dsc_map_chars_n(String_desc* text, const String_desc* set, const String_desc* replacements)
{
    map_chars<char>(text, set, replacements);
}

// Positions count 16-bit units, so a character written as a surrogate pair takes two places in
// `set` and its halves are mapped separately.
void dsc_map_chars_w(String_desc* text, const String_desc* set, const String_desc* replacements)
{
    map_chars<char16_t>(text, set, replacements);
}

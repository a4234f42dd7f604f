/*
 * Finds units, patterns and set members in a text and tests for a pattern at a given place,
 * without changing anything. Each search is one template for both unit widths, with thin exported
 * functions on top. The searches turn a signed start into an index through resolve_start, while
 * the two tests keep a position that lies before the text as negative and let holds_at reject it.
 * Searches answer with an index or -1, the tests with a length or 0.
 */
#include "rtl/text/desc_search.h"

#include <algorithm>
#include <cstdint>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::to_position;
using text_ops::units;

// A negative start counts from the end; what is still below 0 is raised to 0. Worked in 64 bits so
// that neither step can overflow.
std::size_t resolve_start(int start, std::size_t length) noexcept
{
    // With length 5, a start of -2 becomes 3, and -9 becomes -4 and then 0. A start beyond the end
    // is not lowered; the searches find nothing there.
    std::int64_t at = start;
    if (at < 0) {
        at += static_cast<std::int64_t>(length);
    }
    return at < 0 ? 0 : static_cast<std::size_t>(at);
}

template <typename Unit>
int find_char_from(const String_desc* text, Unit u, int start) noexcept
{
    const auto s = units<Unit>(text);
    if (s.data() == nullptr) {
        return -1;
    }
    const std::size_t from = resolve_start(start, s.size());
    return static_cast<int>(text_ops::find_unit<Unit>(s, u, from));
}

template <typename Unit>
int find_last_char(const String_desc* text, Unit u) noexcept
{
    const auto s = units<Unit>(text);
    // The counter stays one above the index it tests, so the unsigned value stops at 0 instead of
    // wrapping, and an empty text skips the loop.
    for (std::size_t i = s.size(); i > 0; --i) {
        if (s[i - 1] == u) {
            return to_position(i - 1);
        }
    }
    return -1;
}

template <typename Unit>
int find_text(const String_desc* text, const String_desc* pattern, int start) noexcept
{
    const auto p = units<Unit>(pattern);
    // Tested before the empty text, so an empty pattern gives 0 there too. A result of 0 can
    // therefore mean a match at the front or an empty pattern.
    if (p.empty()) {
        return 0;
    }
    const auto s = units<Unit>(text);
    if (s.empty()) {
        return -1;
    }
    return static_cast<int>(text_ops::find_in<Unit>(s, p, resolve_start(start, s.size())));
}

template <typename Unit>
int find_first_of(const String_desc* text, const String_desc* set, int start) noexcept
{
    const auto members = units<Unit>(set);
    if (members.empty()) {
        return 0;
    }
    if (members.size() == 1) {
        return find_char_from<Unit>(text, members[0], start);
    }
    const auto s = units<Unit>(text);
    // The earliest position in the text wins, whatever the order of the set: "abc" searched for
    // "cb" gives 1.
    for (std::size_t i = resolve_start(start, s.size()); i < s.size(); ++i) {
        if (std::find(members.begin(), members.end(), s[i]) != members.end()) {
            return to_position(i);
        }
    }
    return -1;
}

template <typename Unit>
bool holds_at(std::span<const Unit> s, std::span<const Unit> p, std::int64_t at) noexcept
{
    // The order of these tests matters: a negative `at` must be ruled out before the cast, and one
    // past the end before the subtraction, which would otherwise wrap. Comparing with the room
    // left also avoids a sum that could overflow.
    if (at < 0 || static_cast<std::size_t>(at) > s.size() || p.size() > s.size() - static_cast<std::size_t>(at)) {
        return false;
    }
    return std::equal(p.begin(), p.end(), s.begin() + at);
}

template <typename Unit>
int starts_with(const String_desc* text, const String_desc* pattern, int position) noexcept
{
    const auto p = units<Unit>(pattern);
    const auto s = units<Unit>(text);
    std::int64_t at = position;
    // Unlike in the searches, a position still below 0 is not raised: -5 in a text of two units
    // becomes -3 and fails, rather than testing the front.
    if (at < 0) {
        at += static_cast<std::int64_t>(s.size());
    }
    return !p.empty() && holds_at<Unit>(s, p, at) ? to_position(p.size()) : 0;
}

template <typename Unit>
int ends_with(const String_desc* text, const String_desc* pattern, int position) noexcept
{
    const auto p = units<Unit>(pattern);
    const auto s = units<Unit>(text);
    std::int64_t end = position;
    // Zero counts as the text's end here. For "a.txt.bak" and ".txt", position -4 gives the end 5
    // and the start 1, where the pattern matches, so the result is 4. An end beyond the text fails
    // in holds_at, since the pattern would run past the last unit.
    if (end <= 0) {
        end += static_cast<std::int64_t>(s.size());
    }
    const std::int64_t at = end - static_cast<std::int64_t>(p.size());
    // An empty pattern is refused explicitly, because holds_at would accept it at any position
    // inside the text or at its end.
    return !p.empty() && holds_at<Unit>(s, p, at) ? to_position(p.size()) : 0;
}

}  // namespace

int dsc_find_char_from_n(const String_desc* text, char unit, int start) noexcept
{
    return find_char_from<char>(text, unit, start);
}

int dsc_find_char_from_w(const String_desc* text, char16_t unit, int start) noexcept
{
    return find_char_from<char16_t>(text, unit, start);
}

int dsc_find_char_n(const String_desc* text, char unit) noexcept
{
    return find_char_from<char>(text, unit, 0);
}

int dsc_find_char_w(const String_desc* text, char16_t unit) noexcept
{
    return find_char_from<char16_t>(text, unit, 0);
}

int dsc_find_last_char_n(const String_desc* text, char unit) noexcept
{
    return find_last_char<char>(text, unit);
}

int dsc_find_last_char_w(const String_desc* text, char16_t unit) noexcept
{
    return find_last_char<char16_t>(text, unit);
}

int dsc_find_text_n(const String_desc* text, const String_desc* pattern, int start) noexcept
{
    return find_text<char>(text, pattern, start);
}

int dsc_find_text_w(const String_desc* text, const String_desc* pattern, int start) noexcept
{
    return find_text<char16_t>(text, pattern, start);
}

int dsc_find_first_of_n(const String_desc* text, const String_desc* set, int start) noexcept
{
    return find_first_of<char>(text, set, start);
}

int dsc_find_first_of_w(const String_desc* text, const String_desc* set, int start) noexcept
{
    return find_first_of<char16_t>(text, set, start);
}

int dsc_starts_with_n(const String_desc* text, const String_desc* pattern, int position) noexcept
{
    return starts_with<char>(text, pattern, position);
}

int dsc_starts_with_w(const String_desc* text, const String_desc* pattern, int position) noexcept
{
    return starts_with<char16_t>(text, pattern, position);
}

// The same position reads differently in the two tests: 0 means the front for dsc_starts_with_n
// but the end of the text here.
int dsc_ends_with_n(const String_desc* text, const String_desc* pattern, int position) noexcept
{
    return ends_with<char>(text, pattern, position);
}

int dsc_ends_with_w(const String_desc* text, const String_desc* pattern, int position) noexcept
{
    return ends_with<char16_t>(text, pattern, position);
}

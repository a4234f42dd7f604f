/*
 * Trims white space or a chosen unit from the ends of descriptor texts. kept_range finds what
 * remains, and the helpers built on it differ in how they store the result: trim_in_place changes
 * the descriptor with as little copying as it can, assign_rest_left and assign_trimmed copy into a
 * target, and scan_blanks returns a sub-span. The exported functions choose the width, the ends
 * and the units to drop.
 */
#include "rtl/text/desc_trim.h"

#include <cstdint>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::Twin;
using text_ops::units;

// Owned text that loses fewer units than this from its end keeps its buffer.
constexpr std::size_t max_dropped_in_place = 3;

// Half-open range of the units that remain; begin equals end when nothing does.
struct Kept {
    std::size_t begin = 0;
    std::size_t end = 0;
};

template <typename Unit, typename Drop>
Kept kept_range(std::span<const Unit> s, Drop drop, bool left, bool right) noexcept
{
    Kept k{0, s.size()};
    if (left) {
        while (k.begin < k.end && drop(s[k.begin])) {
            ++k.begin;
        }
    }
    // Stops at begin, so a text of three blanks trimmed at both ends gives 3..3 and the range
    // never crosses over.
    if (right) {
        while (k.end > k.begin && drop(s[k.end - 1])) {
            --k.end;
        }
    }
    return k;
}

// The end is always trimmed, the start only when `left` is set. The cases run from cheapest to
// dearest, and the copy at the bottom takes what they leave.
template <typename Unit, typename Drop>
void trim_in_place(String_desc* d, Drop drop, bool left)
{
    const auto s = units<Unit>(d);
    const Kept k = kept_range<Unit>(s, drop, left, true);
    if (k.begin == k.end) {
        Twin<Unit>::clear(d);
        return;
    }
    if (k.begin == 0 && k.end == s.size()) {
        return;
    }
    if (k.begin == 0) {
        // Shortening the length is enough for a view; writing a terminator would change text it
        // does not own.
        if (d->klass == dsc_class_view) {
            d->length = static_cast<std::uint16_t>(k.end);
            return;
        }
        // Dropping three units stays in the buffer; dropping four goes on to the copy below.
        if (!Twin<Unit>::is_borrowed(d) && s.size() - k.end <= max_dropped_in_place) {
            Unit* text = Twin<Unit>::truncate(d, k.end);
            text[k.end] = Unit{};
            return;
        }
    } else if (k.end == s.size() && Twin<Unit>::is_borrowed(d)) {
        // Still a view of the same text, and still terminated when it was.
        const auto rest = s.subspan(k.begin);
        // The cast only fits the field's type; nothing is written through the pointer here.
        d->pointer = const_cast<Unit*>(rest.data());
        d->length = static_cast<std::uint16_t>(rest.size());
        return;
    }
    // The span lies in d's own text, so this relies on assign_units coping with a source inside
    // its target.
    text_ops::assign_units<Unit>(d, s.subspan(k.begin, k.end - k.begin));
}

// The left trims: the target becomes an owned copy of what follows the leading units. A text that
// has nothing to drop stays as it is when it is owned, or in any case when `keep_borrowed` is set.
template <typename Unit, typename Drop>
void assign_rest_left(String_desc* target, const String_desc* source, Drop drop, bool keep_borrowed)
{
    const auto s = units<Unit>(source);
    const Kept k = kept_range<Unit>(s, drop, true, false);
    // Only a trim onto itself may skip the copy; a different target needs the text even when
    // nothing is dropped.
    if (target == source && k.begin == 0 && (keep_borrowed || !Twin<Unit>::is_borrowed(target))) {
        return;
    }
    text_ops::assign_units<Unit>(target, s.subspan(k.begin));
}

// Copies even when nothing is dropped; callers send the case of target and source being the same
// descriptor to trim_in_place instead.
template <typename Unit>
void assign_trimmed(String_desc* target, const String_desc* source, bool left, bool right)
{
    const auto s = units<Unit>(source);
    const Kept k = kept_range<Unit>(s, text_ops::is_white<Unit>, left, right);
    text_ops::assign_units<Unit>(target, s.subspan(k.begin, k.end - k.begin));
}

template <typename Unit>
auto is_unit(Unit u) noexcept
{
    // Captures the unit by value, as the predicate outlives this call.
    return [u](Unit x) { return x == u; };
}

template <typename Unit>
std::span<const Unit> scan_blanks(std::span<const Unit> run, bool left) noexcept
{
    // Exactly one end is scanned: the start when `left` is set, otherwise the end.
    const Kept k = kept_range<Unit>(run, text_ops::is_white<Unit>, left, !left);
    return run.subspan(k.begin, k.end - k.begin);
}

}  // namespace

void dsc_trim_n(String_desc* text)
{
    trim_in_place<char>(text, text_ops::is_white<char>, true);
}

void dsc_trim_w(String_desc* text)
{
    trim_in_place<char16_t>(text, text_ops::is_white<char16_t>, true);
}

void dsc_trim_right_n(String_desc* text)
{
    trim_in_place<char>(text, text_ops::is_white<char>, false);
}

void dsc_trim_right_w(String_desc* text)
{
    trim_in_place<char16_t>(text, text_ops::is_white<char16_t>, false);
}

void dsc_trim_left_n(String_desc* text)
{
    // Passes through the form that keeps a borrowed text with nothing to drop, unlike the 16-bit
    // twin below.
    dsc_assign_trimmed_left_n(text, text);
}

void dsc_trim_left_w(String_desc* text)
{
    assign_rest_left<char16_t>(text, text, text_ops::is_white<char16_t>, false);
}

void dsc_assign_trimmed_n(String_desc* target, const String_desc* source)
{
    if (target == source) {
        dsc_trim_n(target);
        return;
    }
    assign_trimmed<char>(target, source, true, true);
}

void dsc_assign_trimmed_left_n(String_desc* target, const String_desc* source)
{
    // Needs no check for the same descriptor, since assign_rest_left makes it.
    assign_rest_left<char>(target, source, text_ops::is_white<char>, true);
}

void dsc_assign_trimmed_right_n(String_desc* target, const String_desc* source)
{
    if (target == source) {
        dsc_trim_right_n(target);
        return;
    }
    assign_trimmed<char>(target, source, false, true);
}

void dsc_trim_char_right_n(String_desc* text, char unit)
{
    trim_in_place<char>(text, is_unit(unit), false);
}

void dsc_trim_char_right_w(String_desc* text, char16_t unit)
{
    trim_in_place<char16_t>(text, is_unit(unit), false);
}

void dsc_trim_char_left_n(String_desc* text, char unit)
{
    assign_rest_left<char>(text, text, is_unit(unit), false);
}

void dsc_trim_char_left_w(String_desc* text, char16_t unit)
{
    assign_rest_left<char16_t>(text, text, is_unit(unit), false);
}

void dsc_trim_char_n(String_desc* text, char unit)
{
    // The left pass leaves owned text, so the right pass can often shorten it in its buffer:
    // trimming x from "xxabxx" gives "abxx", then "ab" with two units dropped in place.
    dsc_trim_char_left_n(text, unit);
    dsc_trim_char_right_n(text, unit);
}

void dsc_trim_char_w(String_desc* text, char16_t unit)
{
    dsc_trim_char_left_w(text, unit);
    dsc_trim_char_right_w(text, unit);
}

void dsc_strip_trailing_slashes_w(String_desc* text)
{
    // Mixed runs go in one pass, and separators further in stay: "a/b\/" becomes "a/b".
    trim_in_place<char16_t>(
        text, [](char16_t u) { return u == u'\\' || u == u'/'; }, false);
}

std::span<const char> dsc_scan_leading_blanks_n(std::span<const char> run) noexcept
{
    return scan_blanks<char>(run, true);
}

std::span<const char16_t> dsc_scan_leading_blanks_w(std::span<const char16_t> run) noexcept
{
    return scan_blanks<char16_t>(run, true);
}

std::span<const char> dsc_scan_trailing_blanks_n(std::span<const char> run) noexcept
{
    return scan_blanks<char>(run, false);
}

std::span<const char16_t> dsc_scan_trailing_blanks_w(std::span<const char16_t> run) noexcept
{
    return scan_blanks<char16_t>(run, false);
}

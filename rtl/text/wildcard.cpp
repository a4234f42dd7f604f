#include "rtl/text/wildcard.h"

#include <algorithm>
#include <optional>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::unit;

constexpr std::size_t none = static_cast<std::size_t>(-1);

enum class Kind { star, marker, one_unit, broken_set };

// One element of a pattern, starting at a pattern index.
template <typename Unit>
struct Element {
    Kind kind = Kind::one_unit;
    std::size_t next = 0;  // pattern index after the element
    // What a one-unit element accepts: any unit, a member (or with `negated` a non-member) of the set,
    // or the literal.
    bool any = false;
    bool is_set = false;
    bool negated = false;
    std::span<const Unit> set;
    Unit literal = 0;

    bool matches(Unit u) const noexcept
    {
        if (any) {
            return true;
        }
        if (is_set) {
            const bool member = std::find(set.begin(), set.end(), u) != set.end();
            return member != negated;
        }
        return u == literal;
    }
};

template <typename Unit>
Element<Unit> element_at(std::span<const Unit> pattern, std::size_t p) noexcept
{
    Element<Unit> e;
    const Unit u = pattern[p];
    e.next = p + 1;
    if (u == unit<Unit>('*')) {
        e.kind = Kind::star;
    } else if (u == unit<Unit>('(') || u == unit<Unit>(')')) {
        e.kind = Kind::marker;
    } else if (u == unit<Unit>('%')) {
        e.any = true;
    } else if (u == unit<Unit>('\\')) {
        // A trailing backslash stands for itself rather than escaping what is not there.
        if (p + 1 < pattern.size()) {
            e.literal = pattern[p + 1];
            e.next = p + 2;
        } else {
            e.literal = u;
        }
    } else if (u == unit<Unit>('{')) {
        std::size_t first = p + 1;
        if (first < pattern.size() && pattern[first] == unit<Unit>('-')) {
            e.negated = true;
            ++first;
        }
        const auto close = std::find(pattern.begin() + static_cast<std::ptrdiff_t>(std::min(first, pattern.size())),
                                     pattern.end(), unit<Unit>('}'));
        if (close == pattern.end()) {
            e.kind = Kind::broken_set;
            return e;
        }
        const auto end = static_cast<std::size_t>(close - pattern.begin());
        e.is_set = true;
        e.set = pattern.subspan(first, end - first);
        e.next = end + 1;
    } else {
        e.literal = u;
    }
    return e;
}

// The pattern indexes of the capture's markers: the first '(' and the last ')' after it.
struct Capture_marks {
    std::size_t open = none;
    std::size_t close = none;
};

template <typename Unit>
std::optional<Capture_marks> find_capture_marks(std::span<const Unit> pattern) noexcept
{
    Capture_marks marks;
    for (std::size_t p = 0; p < pattern.size();) {
        const Element<Unit> e = element_at(pattern, p);
        if (e.kind == Kind::broken_set) {
            return std::nullopt;
        }
        if (e.kind == Kind::marker) {
            if (pattern[p] == unit<Unit>('(')) {
                if (marks.open == none) {
                    marks.open = p;
                }
            } else if (marks.open != none) {
                marks.close = p;
            }
        }
        p = e.next;
    }
    return marks;
}

// Iterative matching that backtracks only into the last star. Every other element takes exactly one
// unit, so a later star can always take up what an earlier one would have taken: the result, and the
// positions of the markers, are those of trying the stars shortest first from the left.
template <typename Unit>
int wildcard_core(std::span<const Unit> pattern, std::span<const Unit> text, std::size_t* capture_start,
                  std::size_t* capture_end) noexcept
{
    const std::optional<Capture_marks> marks = find_capture_marks(pattern);
    if (!marks) {
        return 0;
    }
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star_resume = none;  // pattern index after the last star passed
    std::size_t star_text = 0;       // text index where that star's run ends now
    std::size_t start = none;
    std::size_t end = none;
    for (;;) {
        if (p < pattern.size()) {
            const Element<Unit> e = element_at(pattern, p);
            if (e.kind == Kind::star) {
                star_resume = e.next;
                star_text = t;
                p = e.next;
                continue;
            }
            if (e.kind == Kind::marker) {
                if (p == marks->open) {
                    start = t;
                } else if (p == marks->close) {
                    end = t;
                }
                p = e.next;
                continue;
            }
            if (t < text.size() && e.matches(text[t])) {
                p = e.next;
                ++t;
                continue;
            }
        } else if (t == text.size()) {
            break;
        }
        if (star_resume == none || star_text >= text.size()) {
            return 0;
        }
        t = ++star_text;
        p = star_resume;
    }
    const bool complete = start != none && end != none;
    if (capture_start != nullptr) {
        *capture_start = complete ? start : text.size();
    }
    if (capture_end != nullptr) {
        *capture_end = complete ? end : text.size();
    }
    return 1;
}

template <typename Unit>
int match_wildcard(const String_desc* pattern, const String_desc* text, int* capture_offset,
                   int* capture_length) noexcept
{
    std::size_t start = 0;
    std::size_t end = 0;
    if (wildcard_core<Unit>(text_ops::units<Unit>(pattern), text_ops::units<Unit>(text), &start, &end) == 0) {
        return 0;
    }
    if (capture_offset != nullptr) {
        *capture_offset = text_ops::to_position(start);
    }
    if (capture_length != nullptr) {
        *capture_length = text_ops::to_position(end - start);
    }
    return 1;
}

}  // namespace

int scan_wildcard_core(std::span<const char> pattern, std::span<const char> text, std::size_t* capture_start,
                       std::size_t* capture_end) noexcept
{
    return wildcard_core<char>(pattern, text, capture_start, capture_end);
}

int scan_wildcard_core_w(std::span<const char16_t> pattern, std::span<const char16_t> text, std::size_t* capture_start,
                         std::size_t* capture_end) noexcept
{
    return wildcard_core<char16_t>(pattern, text, capture_start, capture_end);
}

int scan_match_wildcard(const String_desc* pattern, const String_desc* text, int* capture_offset,
                        int* capture_length) noexcept
{
    return match_wildcard<char>(pattern, text, capture_offset, capture_length);
}

int scan_match_wildcard_w(const String_desc* pattern, const String_desc* text, int* capture_offset,
                          int* capture_length) noexcept
{
    return match_wildcard<char16_t>(pattern, text, capture_offset, capture_length);
}

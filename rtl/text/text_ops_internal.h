// Internal to the text run-time: what the text operations share to write each routine once for
// both twins. The `_n` and `_w` entries pick the unit type (char or char16_t) and call a template
// over it. Only this module's sources and tests include this header.
#ifndef LUMORA_RTL_TEXT_TEXT_OPS_INTERNAL_H
#define LUMORA_RTL_TEXT_TEXT_OPS_INTERNAL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "rtl/text/string_desc.h"

namespace text_ops {

// The descriptor calls of each twin, so that templates can name them by unit type.
template <typename Unit>
struct Twin;

template <>
struct Twin<char> {
    static constexpr std::uint8_t type = dsc_type_n;
    static std::size_t length(const String_desc* d) noexcept { return dsc_length_n(d); }
    static char* alloc(String_desc* d, std::size_t n) { return dsc_alloc_n(d, n); }
    static char* truncate(String_desc* d, std::size_t n) { return dsc_truncate_n(d, n); }
    static void clear(String_desc* d) noexcept { dsc_clear_n(d); }
    static void free(String_desc* d) noexcept { dsc_free_n(d); }
    static int copy(String_desc* target, const String_desc* source) { return dsc_copy_n(target, source); }
    static String_desc* assign(String_desc* target, const String_desc* source) { return dsc_assign_n(target, source); }
    static void swap(String_desc* a, String_desc* b) noexcept { dsc_swap_n(a, b); }
    static int concat(String_desc* target, const String_desc* a, const String_desc* b)
    {
        return dsc_concat_n(target, a, b);
    }
    static bool is_borrowed(const String_desc* d) noexcept { return dsc_is_borrowed_n(d); }
};

template <>
struct Twin<char16_t> {
    static constexpr std::uint8_t type = dsc_type_w;
    static std::size_t length(const String_desc* d) noexcept { return dsc_length_w(d); }
    static char16_t* alloc(String_desc* d, std::size_t n) { return dsc_alloc_w(d, n); }
    static char16_t* truncate(String_desc* d, std::size_t n) { return dsc_truncate_w(d, n); }
    static void clear(String_desc* d) noexcept { dsc_clear_w(d); }
    static void free(String_desc* d) noexcept { dsc_free_w(d); }
    static int copy(String_desc* target, const String_desc* source) { return dsc_copy_w(target, source); }
    static String_desc* assign(String_desc* target, const String_desc* source) { return dsc_assign_w(target, source); }
    static void swap(String_desc* a, String_desc* b) noexcept { dsc_swap_w(a, b); }
    static int concat(String_desc* target, const String_desc* a, const String_desc* b)
    {
        return dsc_concat_w(target, a, b);
    }
    static bool is_borrowed(const String_desc* d) noexcept { return dsc_is_borrowed_w(d); }
};

// The units of a descriptor; null or a null pointer read as no units.
template <typename Unit>
std::span<const Unit> units(const String_desc* d) noexcept
{
    if (d == nullptr || d->pointer == nullptr) {
        return {};
    }
    return {static_cast<const Unit*>(d->pointer), Twin<Unit>::length(d)};
}

template <typename Unit>
std::span<Unit> mutable_units(String_desc* d) noexcept
{
    if (d == nullptr || d->pointer == nullptr) {
        return {};
    }
    return {static_cast<Unit*>(d->pointer), Twin<Unit>::length(d)};
}

// A unit's value as the comparisons of this module see it: bytes and 16-bit units unsigned.
template <typename Unit>
constexpr std::uint32_t value_of(Unit u) noexcept
{
    if constexpr (sizeof(Unit) == 1) {
        return static_cast<std::uint8_t>(u);
    } else {
        return static_cast<std::uint16_t>(u);
    }
}

template <typename Unit>
constexpr Unit unit(char c) noexcept
{
    return static_cast<Unit>(c);
}

// White space of the descriptor operations: TAB, LF, VT, FF, CR and blank. A byte of 0x80 or above
// is never white space (the 8-bit routines look at bytes as signed values).
template <typename Unit>
constexpr bool is_white(Unit u) noexcept
{
    const std::uint32_t v = value_of(u);
    return v == 0x20 || (v >= 0x09 && v <= 0x0D);
}

// Blanks of the token scanners and parameter texts: blank and tab only.
template <typename Unit>
constexpr bool is_blank_or_tab(Unit u) noexcept
{
    return u == unit<Unit>(' ') || u == unit<Unit>('\t');
}

template <typename Unit>
constexpr bool is_quote(Unit u) noexcept
{
    return u == unit<Unit>('"') || u == unit<Unit>('\'');
}

template <typename Unit>
constexpr bool is_digit(Unit u) noexcept
{
    return u >= unit<Unit>('0') && u <= unit<Unit>('9');
}

// Positions are ints: a text is at most a class-7 count long, which is a signed 32-bit value.
inline int to_position(std::size_t n) noexcept
{
    constexpr auto max = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(n, max));
}

// The target becomes an owned copy of the units, built apart and swapped in so that the units may
// lie in the target's own text. No units leave it empty owned.
template <typename Unit>
void assign_units(String_desc* target, std::span<const Unit> from)
{
    String_desc fresh(Twin<Unit>::type);
    if (!from.empty()) {
        Unit* text = Twin<Unit>::alloc(&fresh, from.size());
        std::copy(from.begin(), from.end(), text);
    }
    Twin<Unit>::swap(&fresh, target);
    Twin<Unit>::free(&fresh);
}

// A class-1 view of units that some other owner keeps alive; at most 65535 of them, the longest run
// a view can describe.
template <typename Unit>
String_desc view_of(std::span<const Unit> from) noexcept
{
    String_desc view(Twin<Unit>::type);
    view.klass = dsc_class_view;
    view.length = static_cast<std::uint16_t>(std::min<std::size_t>(from.size(), dsc_max_short));
    view.pointer = const_cast<Unit*>(from.data());
    return view;
}

// A new owned descriptor of the units.
template <typename Unit>
String_desc owned_copy(std::span<const Unit> from)
{
    String_desc result(Twin<Unit>::type);
    assign_units<Unit>(&result, from);
    return result;
}

// First index at or after `from` where the pattern occurs in the text, or -1.
template <typename Unit>
std::ptrdiff_t find_in(std::span<const Unit> text, std::span<const Unit> pattern, std::size_t from) noexcept
{
    if (from > text.size() || pattern.size() > text.size() - from) {
        return -1;
    }
    const auto tail = text.subspan(from);
    const auto hit = std::search(tail.begin(), tail.end(), pattern.begin(), pattern.end());
    if (hit == tail.end() && !pattern.empty()) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(from) + (hit - tail.begin());
}

// First index at or after `from` of the unit, or -1.
template <typename Unit>
std::ptrdiff_t find_unit(std::span<const Unit> text, Unit u, std::size_t from) noexcept
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == u) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

// Units of a terminated text, at most `limit` of them. Texts that formats and records pair with a
// length of their own are measured through this, so that the terminator bounds every read whatever
// length the format or record says.
template <typename Unit>
std::size_t bounded_length(const Unit* text, std::size_t limit) noexcept
{
    std::size_t n = 0;
    while (n < limit && text[n] != Unit{}) {
        ++n;
    }
    return n;
}

}  // namespace text_ops

#endif  // LUMORA_RTL_TEXT_TEXT_OPS_INTERNAL_H

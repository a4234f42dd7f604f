// Text comparison. This is an ordinal comparison by UTF-16 unit, with case folded through our own
// tables when asked; it does not follow the linguistic sort order Windows gives per locale. Callers
// use it for equality and stable ordering of names, which ordinal order serves and keeps the same on
// every machine.
#include "win/nls.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "nls_internal.h"

namespace win {

namespace {

// Any negative length means NUL-terminated, as for CompareString on Windows.
template <typename Char>
std::span<const Char> text_span(const Char* text, int length)
{
    const std::size_t count = length < 0 ? std::char_traits<Char>::length(text) : static_cast<std::size_t>(length);
    return std::span<const Char>(text, count);
}

template <typename Char, typename To_unit>
int compare_texts(LCID locale, DWORD flags, const Char* a, int a_length, const Char* b, int b_length, To_unit to_unit)
{
    if (a == nullptr || b == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~NORM_IGNORECASE) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (nls::find_locale(locale) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool ignore_case = (flags & NORM_IGNORECASE) != 0;
    const auto unit_at = [&](std::span<const Char> text, std::size_t i) {
        const char16_t unit = to_unit(text[i]);
        return ignore_case ? nls::to_upper(unit) : unit;
    };
    const auto left = text_span(a, a_length);
    const auto right = text_span(b, b_length);
    const std::size_t common = left.size() < right.size() ? left.size() : right.size();
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t x = unit_at(left, i);
        const char16_t y = unit_at(right, i);
        if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    if (left.size() == right.size()) return CSTR_EQUAL;
    return left.size() < right.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

}  // namespace

int CompareStringA(LCID locale, DWORD flags, const char* a, int a_length, const char* b, int b_length)
{
    return compare_texts(locale, flags, a, a_length, b, b_length,
                         [](char c) { return nls::cp1252_to_unicode(static_cast<unsigned char>(c)); });
}

int CompareStringW(LCID locale, DWORD flags, const char16_t* a, int a_length, const char16_t* b, int b_length)
{
    return compare_texts(locale, flags, a, a_length, b, b_length, [](char16_t c) { return c; });
}

}  // namespace win

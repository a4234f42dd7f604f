#include "rtl/text/desc_hash.h"

#include <algorithm>
#include <span>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::units;

template <typename Unit>
std::uint32_t hash_units(std::span<const Unit> text) noexcept
{
    std::uint32_t h = 0;
    for (const Unit u : text) {
        std::uint32_t c = 0;
        if constexpr (sizeof(Unit) == 1) {
            // Bytes from 0x80 count negative: the indexes of existing data were built that way.
            c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(u)));
        } else {
            c = text_ops::value_of(u);
        }
        h = h * 33U + c;
    }
    return h;
}

template <typename Unit>
int equal_units(std::span<const Unit> a, std::span<const Unit> b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end()) ? 1 : 0;
}

// Compared unit by unit without measuring the terminated text first, so a long text is read only as
// far as it matches. A 0 unit inside the descriptor's text cannot match: the terminated text ends there.
template <typename Unit>
int equals_terminated(std::span<const Unit> a, const Unit* text) noexcept
{
    if (text == nullptr) {
        return a.empty() ? 1 : 0;
    }
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (text[i] == Unit{} || text[i] != a[i]) {
            return 0;
        }
    }
    return text[i] == Unit{} ? 1 : 0;
}

}  // namespace

std::uint32_t dsc_hash_n(const String_desc* text) noexcept
{
    return hash_units(units<char>(text));
}

std::uint32_t dsc_hash_w(const String_desc* text) noexcept
{
    return hash_units(units<char16_t>(text));
}

int dsc_equal8(const String_desc* a, const String_desc* b) noexcept
{
    return equal_units(units<char>(a), units<char>(b));
}

int dsc_equals_w(const String_desc* a, const String_desc* b) noexcept
{
    return equal_units(units<char16_t>(a), units<char16_t>(b));
}

int dsc_equals_cstr_n(const String_desc* a, const char* text) noexcept
{
    return equals_terminated(units<char>(a), text);
}

int dsc_equals_cstr_w(const String_desc* a, const char16_t* text) noexcept
{
    return equals_terminated(units<char16_t>(a), text);
}

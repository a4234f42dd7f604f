/*
 * Picks one piece out of a text by counting separators: a field between members of a set, or a
 * folder joined with one of the names behind it. Each job is one template over the unit type, and
 * the exported functions only choose 8-bit or 16-bit units. Sources are read through views and the
 * result is written as the last step, so no view is used after its text may have changed.
 */
#include "rtl/text/desc_fields.h"

#include <string>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::units;

template <typename Unit>
int get_field(String_desc* result, int n, const String_desc* set, const String_desc* text)
{
    const auto members = units<Unit>(set);
    if (members.empty()) {
        return 0;
    }
    const auto s = units<Unit>(text);
    // Where the field that starts at `from` ends: at the first occurrence of the first member that
    // occurs at all, or -1 when none does.
    auto field_end = [&](std::size_t from) -> std::ptrdiff_t {
        // The set's order outranks the position in the text: with the set ";," the text "a,b;c"
        // ends its first field at 3, not at the comma at 1.
        for (const Unit m : members) {
            const std::ptrdiff_t at = text_ops::find_unit<Unit>(s, m, from);
            if (at >= 0) {
                return at;
            }
        }
        return -1;
    };
    std::size_t cursor = 0;
    // Each round steps over one separator. For "a," split at ",", n = 1 leaves the cursor at 2,
    // the end, which is the empty last field; n = 2 finds nothing more to skip and returns 0. A
    // negative n reads as 0.
    for (int skipped = 0; skipped < n; ++skipped) {
        const std::ptrdiff_t end = cursor < s.size() ? field_end(cursor) : -1;
        if (end < 0) {
            return 0;
        }
        cursor = static_cast<std::size_t>(end) + 1;
    }
    if (cursor >= s.size()) {
        text_ops::assign_units<Unit>(result, {});
        return 1;
    }
    const std::ptrdiff_t end = field_end(cursor);
    const std::size_t stop = end < 0 ? s.size() : static_cast<std::size_t>(end);
    text_ops::assign_units<Unit>(result, s.subspan(cursor, stop - cursor));
    return 1;
}

template <typename Unit>
int multi_path(String_desc* result, const String_desc* list, int n)
{
    const auto s = units<Unit>(list);
    const auto part_end = [&](std::size_t from) {
        const std::ptrdiff_t at = text_ops::find_unit<Unit>(s, Unit{}, from);
        return at < 0 ? s.size() : static_cast<std::size_t>(at);
    };
    const std::size_t folder_end = part_end(0);
    std::basic_string<Unit> path(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(folder_end));

    // The file name with index n, when the list has one.
    std::span<const Unit> name;
    if (n >= 0) {
        // Here `at` rests on the 0 unit before the next name, or on the list's end, which stops
        // the loop.
        std::size_t at = folder_end;
        for (int index = 0; at < s.size(); ++index) {
            const std::size_t begin = at + 1;
            const std::size_t end = part_end(begin);
            if (index == n) {
                name = s.subspan(begin, end - begin);
                break;
            }
            at = end;
        }
    }
    // Without a usable name, n = 0 or a negative n keeps the folder alone.
    if (!name.empty()) {
        path += text_ops::unit<Unit>('\\');
        path.append(name.begin(), name.end());
    } else if (n > 0) {
        path.clear();
    }
    text_ops::assign_units<Unit>(result, std::span<const Unit>(path));
    return 1;
}

}  // namespace

int dsc_get_field_n(String_desc* result, int n, const String_desc* set, const String_desc* text)
{
    return get_field<char>(result, n, set, text);
}

int dsc_get_field_w(String_desc* result, int n, const String_desc* set, const String_desc* text)
{
    return get_field<char16_t>(result, n, set, text);
}

int dsc_multi_path_n(String_desc* result, const String_desc* list, int n)
{
    return multi_path<char>(result, list, n);
}

int dsc_multi_path_w(String_desc* result, const String_desc* list, int n)
{
    return multi_path<char16_t>(result, list, n);
}

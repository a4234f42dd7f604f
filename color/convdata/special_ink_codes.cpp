/*
 * Matches text against one small table, a single entry for each of the four tests and all entries
 * in turn for the mapping. The tests pick their entry by fixed index, so reordering the table
 * changes their answers.
 */
#include "color/convdata/special_ink_codes.h"

#include <array>
#include <string_view>

namespace {

struct Ink_code {
    std::string_view code;
    std::string_view name;  // the static process colour's name
};

// Tried in this order.
constexpr std::array<Ink_code, 4> ink_codes{{
    {"P0083", "Cyan"},
    {"P0053", "Magenta"},
    {"P0014", "Yellow"},
    {"P0097", "Black"},
}};

bool is_code(const char* text, const Ink_code& ink) noexcept
{
    // The null check comes first because a string_view cannot be built from a null pointer.
    return text != nullptr && std::string_view(text) == ink.code;
}

}  // namespace

bool clr_is_ink_code_cyan(const char* text) noexcept
{
    return is_code(text, ink_codes[0]);
}

bool clr_is_ink_code_magenta(const char* text) noexcept
{
    return is_code(text, ink_codes[1]);
}

bool clr_is_ink_code_yellow(const char* text) noexcept
{
    return is_code(text, ink_codes[2]);
}

bool clr_is_ink_code_black(const char* text) noexcept
{
    return is_code(text, ink_codes[3]);
}

bool clr_map_ink_code(String_desc* text)
{
    // Owned and terminated first: the text is read as a zero-terminated string and may be rewritten.
    if (dsc_is_borrowed_n(text)) {
        dsc_copy_n(text, text);
    }
    const std::string_view current(dsc_cstr_n(text), dsc_length_n(text));
    for (const Ink_code& ink : ink_codes) {
        if (current == ink.code) {
            String_desc name(dsc_type_n);
            dsc_view_buf_n(&name, ink.name.data(), ink.name.size());
            dsc_assign_n(text, &name);
            // Leaving at once matters: the assignment may have changed the buffer that current
            // still views, so another comparison could read stale memory.
            return true;
        }
    }
    return false;
}

// The "-APP-E, " prefix of message texts: put in front by the lookups, taken out again by readers
// that want the bare text.
#include <algorithm>
#include <cstring>
#include <string>

#include "rtl/text/message_lookup.h"
#include "rtl/text/text_ops_internal.h"

namespace {

bool is_severity_letter(char16_t u) noexcept
{
    constexpr std::u16string_view letters = u"WSEIFM?P";
    return letters.find(u) != std::u16string_view::npos;
}

// Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::u16string widen(const char* text)
{
    std::u16string wide;
    for (; *text != '\0'; ++text) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    return wide;
}

// The result is a view into the caller's characters, so it lasts only as long as they do.
template <class Pred>
std::u16string_view trim_front(std::u16string_view text, Pred blank)
{
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

// Works in place and writes no terminator; `*length` counts UTF-16 units before and after.
void msg_add_prefix(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity,
                    std::uint32_t flags)
{
    if (buffer == nullptr || length == nullptr || flags == 0 || capacity <= 0) {
        return;
    }
    std::u16string prefix;
    if ((flags & msg_flag_application) != 0) {
        prefix += u'-';
        prefix += widen(msg_application_name(msg_get_application()));
    }
    if ((flags & msg_flag_severity) != 0) {
        prefix += u'-';
        prefix += static_cast<char16_t>(cond_severity_letter(value));
    }
    prefix += u", ";
    // The cap at 0xFFFF keeps the final length within the 16-bit `*length`.
    const auto room = static_cast<std::size_t>(std::min(capacity, std::int32_t{0xFFFF}));
    // A prefix that does not fit whole is dropped, leaving text and length as they were.
    if (prefix.size() > room) {
        return;
    }
    // The text's tail gives way to the prefix. With room 20, the 11 units of "-LUMORA-E, " leave
    // 9, so a 15-unit text keeps 9 and the length becomes 20.
    const std::size_t kept = std::min<std::size_t>(std::min<std::size_t>(*length, room), room - prefix.size());
    // The ranges can overlap, hence memmove, and the text must move before the prefix overwrites
    // its start.
    std::memmove(buffer + prefix.size(), buffer, kept * sizeof(char16_t));
    std::copy(prefix.begin(), prefix.end(), buffer);
    *length = static_cast<std::uint16_t>(prefix.size() + kept);
}

void msg_strip_prefix(String_desc* text)
{
    if (text == nullptr || text->type != dsc_type_w) {
        return;
    }
    const auto units = text_ops::units<char16_t>(text);
    std::u16string result(units.begin(), units.end());
    const auto blank_or_tab = [](char16_t u) { return text_ops::is_blank_or_tab(u); };
    const auto white = [](char16_t u) { return text_ops::is_white(u); };
    bool changed = false;
    for (std::uint32_t app = 0; app < msg_application_count; ++app) {
        const std::u16string marker = u"-" + widen(msg_application_name(app)) + u"-";
        // Each pass removes at least the marker, so the search ends even when a text holds
        // several.
        for (auto at = result.find(marker); at != std::u16string::npos; at = result.find(marker)) {
            std::size_t after = at + marker.size();
            if (after + 1 < result.size() && is_severity_letter(result[after]) && result[after + 1] == u',') {
                after += 2;
            }
            const std::u16string_view before = std::u16string_view(result).substr(0, at);
            const std::u16string_view rest = std::u16string_view(result).substr(after);
            // Built apart from `result`, because `before` and `rest` still point into it until the
            // swap.
            std::u16string next;
            // At the start of the text, leading blanks go too: "  -LUMORA-E, text" becomes "text".
            // Further in, what precedes the marker stays as it is, so "a -LUMORA-E, text" becomes
            // "a text".
            if (trim_front(before, blank_or_tab).empty()) {
                next = trim_front(rest, blank_or_tab);
            } else {
                next = before;
                next += trim_front(rest, white);
            }
            result.swap(next);
            changed = true;
        }
    }
    if (changed) {
        text_ops::assign_units<char16_t>(text, result);
    }
}

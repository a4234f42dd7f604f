#include "rtl/text/desc_case.h"

#include <algorithm>
#include <limits>

#include "rtl/text/text_ops_internal.h"
#include "win/nls.h"

namespace {

using text_ops::Twin;

// Units of an owned text that may be changed in place; a borrowed text is copied first.
template <typename Unit>
bool own_text(String_desc* text)
{
    if (Twin<Unit>::is_borrowed(text)) {
        return Twin<Unit>::copy(text, text) != 0;
    }
    return true;
}

// The system calls take a 32-bit count; a class-7 text is at most 2^31 - 1 units, so one call does.
template <typename Unit, typename Map>
int change_case(String_desc* text, Map map)
{
    if (!own_text<Unit>(text)) {
        return 0;
    }
    const auto s = text_ops::mutable_units<Unit>(text);
    if (!s.empty()) {
        map(s.data(), static_cast<win::DWORD>(s.size()));
    }
    return 1;
}

}  // namespace

int dsc_upper_n(String_desc* text)
{
    return change_case<char>(text, win::CharUpperBuffA);
}

int dsc_upper_w(String_desc* text)
{
    return change_case<char16_t>(text, win::CharUpperBuffW);
}

int dsc_lower_n(String_desc* text)
{
    return change_case<char>(text, win::CharLowerBuffA);
}

int dsc_lower_w(String_desc* text)
{
    return change_case<char16_t>(text, win::CharLowerBuffW);
}

int dsc_upper_unquoted_w(String_desc* text)
{
    // Every borrowed text is copied, not only an unterminated view: a terminated literal is as much
    // somebody else's text and may not even be writable.
    if (!own_text<char16_t>(text)) {
        return 0;
    }
    auto s = text_ops::mutable_units<char16_t>(text);
    s = s.first(static_cast<std::size_t>(std::find(s.begin(), s.end(), u'\0') - s.begin()));
    char16_t open_quote = 0;
    for (char16_t& u : s) {
        if (open_quote != 0) {
            if (u == open_quote) {
                open_quote = 0;
            }
        } else if (text_ops::is_quote(u)) {
            open_quote = u;
        } else {
            win::CharUpperBuffW(&u, 1);
        }
    }
    return 1;
}

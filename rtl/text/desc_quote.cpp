/*
 * Takes quotes off texts and puts them on, changing the descriptor in place. Splitting off a
 * quoted token leaves the search for the closing quote to the token scanner, and unquoting leaves
 * the halving of doubled marks to dsc_replace_w. The views taken at the start point into the text
 * being changed, so whatever is still needed from them is copied out or used before the text is
 * assigned.
 */
#include "rtl/text/desc_quote.h"

#include <string>

#include "rtl/text/desc_edit.h"
#include "rtl/text/text_ops_internal.h"
#include "rtl/text/token_scan.h"

namespace {

using text_ops::is_quote;
using text_ops::units;

template <typename Unit>
int take_quoted(String_desc* text, String_desc* rest)
{
    const auto s = units<Unit>(text);
    if (s.empty()) {
        return 0;
    }
    if (!is_quote(s[0])) {
        if (rest != nullptr) {
            text_ops::Twin<Unit>::clear(rest);
        }
        return 1;
    }
    auto cursor = s;
    std::span<const Unit> content;
    if constexpr (sizeof(Unit) == 1) {
        scan_token_chars(nullptr, cursor, &content);
    } else {
        scan_token_chars_w(nullptr, cursor, &content);
    }
    // Both pieces lie in the text: the rest is copied before the text changes.
    if (rest != nullptr) {
        // The swap hands the new copy to the caller and leaves the old content of `rest` in
        // `after`, to be freed here.
        String_desc after = text_ops::owned_copy<Unit>(cursor);
        text_ops::Twin<Unit>::swap(&after, rest);
        text_ops::Twin<Unit>::free(&after);
    }
    text_ops::assign_units<Unit>(text, content);
    return 1;
}

}  // namespace

int scan_take_quoted(String_desc* text, String_desc* rest)
{
    return take_quoted<char>(text, rest);
}

int scan_take_quoted_w(String_desc* text, String_desc* rest)
{
    return take_quoted<char16_t>(text, rest);
}

int scan_unquote_w(String_desc* text)
{
    const auto s = units<char16_t>(text);
    if (s.empty()) {
        return 0;
    }
    // Stripping comes before halving: four quotation marks lose the outer two and the remaining
    // pair becomes one mark. Halving first would leave two marks, too short to strip.
    if (s.size() > 2 && is_quote(s.front()) && s.back() == s.front()) {
        text_ops::assign_units<char16_t>(text, s.subspan(1, s.size() - 2));
    }
    static constexpr char16_t doubled[] = u"\"\"";
    const String_desc search = text_ops::view_of<char16_t>(std::span<const char16_t>(doubled, 2));
    const String_desc single = text_ops::view_of<char16_t>(std::span<const char16_t>(doubled, 1));
    dsc_replace_w(text, &search, &single, nullptr, -1, 0);
    return 1;
}

void scan_quote_w(String_desc* text, bool quote)
{
    auto inner = units<char16_t>(text);
    std::u16string mark = quote ? u"\"" : u"";
    // A lone quote is its own first and last unit; without the size test the length below would
    // wrap around.
    if (inner.size() > 1 && is_quote(inner.front()) && inner.back() == inner.front()) {
        mark.assign(2, inner.front());
        inner = inner.subspan(1, inner.size() - 2);
    }
    std::u16string result = mark;
    for (const char16_t u : inner) {
        result += u;
        if (u == u'"') {
            result += u;
        }
    }
    result += mark;
    text_ops::assign_units<char16_t>(text, std::span<const char16_t>(result));
}

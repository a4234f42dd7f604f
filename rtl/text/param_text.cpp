/*
 * Looks up one name in a text of name=value pairs by a single forward scan that copies nothing
 * until a name matches. Each round of the loop finds the bounds of a name, then of its value, and
 * leaves the scan index where the next round starts.
 */
#include "rtl/text/param_text.h"

#include <algorithm>

#include "rtl/text/text_ops_internal.h"

int util_get_param_value_w(String_desc* value, const String_desc* text, const String_desc* name, int* index)
{
    const auto s = text_ops::units<char16_t>(text);
    const auto wanted = text_ops::units<char16_t>(name);
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t pair_start = i;
        while (i < n && s[i] == u' ') {
            ++i;
        }
        const std::size_t name_begin = i;
        while (i < n && s[i] != u'=' && s[i] != u' ') {
            ++i;
        }
        if (i >= n) {
            break;
        }
        if (s[i] == u' ') {
            // The index stays on the blank, so the next round begins there: in "a b=1" the pair b
            // has a pair_start of 1, not 2.
            continue;
        }
        const auto key = s.subspan(name_begin, i - name_begin);
        ++i;
        if (i >= n) {
            break;
        }
        std::size_t value_begin = i;
        std::size_t value_end = 0;
        if (s[i] == u'"') {
            ++value_begin;
            const std::ptrdiff_t close = text_ops::find_unit<char16_t>(s, u'"', value_begin);
            // Without a closing mark the value runs to the end of the text, blanks included.
            value_end = close < 0 ? n : static_cast<std::size_t>(close);
            i = close < 0 ? n : value_end + 1;
        } else {
            while (i < n && s[i] != u' ') {
                ++i;
            }
            value_end = i;
            if (i < n) {
                ++i;
            }
        }
        if (std::equal(key.begin(), key.end(), wanted.begin(), wanted.end())) {
            text_ops::assign_units<char16_t>(value, s.subspan(value_begin, value_end - value_begin));
            if (index != nullptr) {
                *index = text_ops::to_position(pair_start);
            }
            return 1;
        }
    }
    text_ops::assign_units<char16_t>(value, {});
    if (index != nullptr) {
        *index = -1;
    }
    return 0;
}

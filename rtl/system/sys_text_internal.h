// Private to the system run-time: moving between 16-bit descriptors and standard strings, and the
// case-insensitive equality the file names need.
#ifndef LUMORA_RTL_SYSTEM_SYS_TEXT_INTERNAL_H
#define LUMORA_RTL_SYSTEM_SYS_TEXT_INTERNAL_H

#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"
#include "win/nls.h"

namespace sys_detail {

// The units of a 16-bit descriptor (null counts as empty). Borrowed: valid while it is unchanged.
inline std::u16string_view view_w(const String_desc* d)
{
    if (d == nullptr || d->pointer == nullptr) {
        return {};
    }
    return {d->text_w(), dsc_length_w(d)};
}

// The descriptor becomes an owned copy of the units (taken through a copy, so they may alias it).
inline void set_w(String_desc* out, std::u16string_view text)
{
    const std::u16string copy(text);
    char16_t* units = dsc_alloc_w(out, copy.size());
    if (units != nullptr) {
        copy.copy(units, copy.size());
    }
}

// Equal without regard to case, by the system's tables.
inline bool equal_nocase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    return a.empty() || win::CompareStringW(win::LOCALE_INVARIANT, win::NORM_IGNORECASE, a.data(),
                                            static_cast<int>(a.size()), b.data(),
                                            static_cast<int>(b.size())) == win::CSTR_EQUAL;
}

inline bool is_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

}  // namespace sys_detail

#endif  // LUMORA_RTL_SYSTEM_SYS_TEXT_INTERNAL_H

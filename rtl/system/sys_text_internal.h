// Private to the system run-time: moving between 16-bit descriptors and standard strings, and the
// case-insensitive equality the file names need.
#ifndef LUMORA_RTL_SYSTEM_SYS_TEXT_INTERNAL_H
#define LUMORA_RTL_SYSTEM_SYS_TEXT_INTERNAL_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    return a.empty() ||
           win::CompareStringW(win::LOCALE_INVARIANT, win::NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                               b.data(), static_cast<int>(b.size())) == win::CSTR_EQUAL;
}

inline bool is_separator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

// The text of a call that fills a caller's buffer the Windows way, `call(size, buffer)` answering the
// units written, or the size it needs (terminator included) when the buffer is too small, or 0 on
// failure. Asked again with the size it names, so a long text is never cut at the usual 260 units;
// nothing when the call fails or keeps asking for more.
template <class Call>
std::optional<std::u16string> grown_text(Call call)
{
    constexpr win::DWORD first_units = 260;
    constexpr int attempts = 3;
    std::vector<char16_t> buffer(first_units);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const win::DWORD made = call(static_cast<win::DWORD>(buffer.size()), buffer.data());
        if (made == 0) {
            break;
        }
        if (made < buffer.size()) {
            return std::u16string(buffer.data(), made);
        }
        buffer.resize(made);
    }
    return std::nullopt;
}

}  // namespace sys_detail

#endif  // LUMORA_RTL_SYSTEM_SYS_TEXT_INTERNAL_H

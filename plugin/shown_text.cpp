#include "plugin/shown_text.h"

#include <cstddef>
#include <string>

namespace {

// The Unicode block of control pictures begins with the picture of U+0000.
constexpr char16_t control_pictures = 0x2400;
constexpr char16_t delete_picture = 0x2421;
constexpr char16_t replacement = 0xFFFD;

char16_t shown_unit(char16_t unit)
{
    if (unit == u'\t') return u' ';
    if (unit < 0x20) return static_cast<char16_t>(control_pictures + unit);
    if (unit == 0x7F) return delete_picture;
    if ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029) return replacement;
    return unit;
}

}  // namespace

void shown_text_mark_controls(String_desc* text)
{
    if (text == nullptr) return;
    const std::size_t length = dsc_length_w(text);
    std::u16string shown;
    shown.reserve(length);
    bool changed = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = dsc_unit_at_w(text, i);
        shown.push_back(shown_unit(unit));
        changed = changed || shown.back() != unit;
    }
    if (!changed) return;
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, shown.data(), shown.size());
    dsc_assign_w(text, &view);
}

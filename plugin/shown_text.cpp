#include "plugin/shown_text.h"

#include <cstddef>
#include <string>

namespace {

// The Unicode block of control pictures begins with the picture of U+0000.
constexpr char16_t control_pictures = 0x2400;
constexpr char16_t delete_picture = 0x2421;
constexpr char16_t replacement = 0xFFFD;

// Characters that draw nothing of their own and change how the text around them is shown: the
// direction marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069), which reorder what follows them ("gpj.exe" shown as "exe.jpg"); the zero-width
// characters and invisible operators (U+200B to U+200D, U+2060 to U+2064, U+FEFF), which join or
// hide text unseen; and the interlinear annotation marks (U+FFF9 to U+FFFB), which hide the text
// between them.
bool is_invisible_format(char16_t unit)
{
    return unit == 0x061C || (unit >= 0x200B && unit <= 0x200F) || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2060 && unit <= 0x2064) || (unit >= 0x2066 && unit <= 0x2069) || unit == 0xFEFF ||
           (unit >= 0xFFF9 && unit <= 0xFFFB);
}

char16_t shown_unit(char16_t unit)
{
    if (unit == u'\t') return u' ';
    if (unit < 0x20) return static_cast<char16_t>(control_pictures + unit);
    if (unit == 0x7F) return delete_picture;
    if ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029 || is_invisible_format(unit)) {
        return replacement;
    }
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

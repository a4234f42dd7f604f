// Colour texts through the colour-value reader in 8 and 16 bits. Whatever reads is written, read and
// written again: the writer's text must read back, and into a colour that writes the same text (the
// writer holds every value to what the reader takes, so there is no exception).
//
// Input: byte 0 bit 0 chooses the 16-bit reader (each byte one unit, bytes of 0x80 and above moved to
// 0xFF80-0xFFFF so units beyond the 8-bit range are read too); bit 1 asks for the rest; bit 2 also runs
// the display form and the DSC-comment forms. The rest of the input is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "color/values/color_value_format.h"
#include "color/values/color_value_parse.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::string written(const Color_value& v)
{
    String_desc out(dsc_type_n);
    cval_format8(&v, &out);
    return out.pointer != nullptr ? std::string(out.text_n(), dsc_length_n(&out)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    Color_value value;
    String_desc rest(dsc_type_n);
    int result = 0;
    if ((mode & 1) != 0) {
        std::u16string units;
        for (const char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            units += static_cast<char16_t>(b < 0x80 ? b : 0xFF00 | b);
        }
        String_desc text(dsc_type_w);
        dsc_view_buf_w(&text, units.data(), units.size());
        String_desc rest_w(dsc_type_w);
        result = cval_parse16(&value, &text, nullptr, nullptr, (mode & 2) != 0 ? &rest_w : nullptr);
    } else {
        String_desc text(dsc_type_n);
        dsc_view_buf_n(&text, bytes.data(), bytes.size());
        result = cval_parse8(&value, &text, nullptr, nullptr, (mode & 2) != 0 ? &rest : nullptr);
    }

    if ((mode & 4) != 0) {
        String_desc main(dsc_type_w);
        String_desc second(dsc_type_n);
        cval_format_display(&value, &main, &second);
        String_desc text(dsc_type_n);
        dsc_view_buf_n(&text, bytes.data(), bytes.size());
        Color_value custom;
        static_cast<void>(cval_parse_custom_cmyk(&text, &custom, &rest));
        static_cast<void>(cval_parse_custom_rgb(&text, &custom, nullptr));
    }
    if (result != 1) {
        return 0;
    }

    const std::string first = written(value);
    Color_value again;
    String_desc first_text(dsc_type_n);
    dsc_view_buf_n(&first_text, first.data(), first.size());
    check(cval_parse8(&again, &first_text) == 1);
    check(written(again) == first);
    return 0;
}

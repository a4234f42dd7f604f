// Locale services: the user's decimal separator and measurement system, and the language text file.
#include "rtl/system/os_services.h"

#include <string>

#include "rtl/system/sys_text_internal.h"
#include "win/files.h"
#include "win/nls.h"

namespace {

using sys_detail::set_w;

// Asks the system for the user's regional settings and uses the user's language to choose a text
// file beside the program. The lookups share one convention: GetLocaleInfoW counts the terminator
// in its text results and answers 0 on failure.
constexpr int decimal_separator_units = 5;
constexpr int abbreviation_units = 16;

std::u16string decimal_separator()
{
    char16_t buffer[decimal_separator_units];
    const int written =
        win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, buffer, decimal_separator_units);
    // The terminator is dropped: a "," comes back as a count of 2 and gives a text of one unit.
    return written > 0 ? std::u16string(buffer, static_cast<std::size_t>(written - 1)) : std::u16string();
}

bool is_file(const std::u16string& path)
{
    const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void os_get_decimal_separator(String_desc* out)
{
    set_w(out, decimal_separator());
}

int os_get_measurement_system(std::uint32_t* out)
{
    char16_t value[2] = {};
    // With LOCALE_RETURN_NUMBER the system writes a 32-bit number into the buffer, which takes two
    // 16-bit units; they are joined below, low half first.
    if (win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_IMEASURE | win::LOCALE_RETURN_NUMBER, value, 2) ==
        0) {
        return 0;
    }
    *out = static_cast<std::uint32_t>(value[0]) | static_cast<std::uint32_t>(value[1]) << 16;
    return 1;
}

int os_find_language_text_file(String_desc* out)
{
    String_desc folder(dsc_type_w);
    os_get_program_folder(&folder);
    const std::u16string base = std::u16string(sys_detail::view_w(&folder)) + u"DUMMY_TEXT";
    const win::LCID user = win::GetUserDefaultLCID();
    // The low ten bits are the primary language and 0x400 selects its default variant: 0x0C07
    // becomes 0x0007 and then 0x0407.
    const win::LCID candidates[] = {user, (user & 0x3FF) | 0x400, 1033};
    for (const win::LCID locale : candidates) {
        char16_t abbreviation[abbreviation_units];
        const int written = win::GetLocaleInfoW(locale, win::LOCALE_SABBREVLANGNAME, abbreviation, abbreviation_units);
        // A count of 1 is only the terminator, an empty abbreviation, so it is skipped like a
        // failure.
        if (written <= 1) {
            continue;
        }
        const std::u16string path =
            base + u"_" + std::u16string(abbreviation, static_cast<std::size_t>(written - 1)) + u".TEXT";
        if (is_file(path)) {
            set_w(out, path);
            return 1;
        }
    }
    // This last choice is not tested for existence, so the caller must expect that opening it can
    // fail.
    set_w(out, base + u".TEXT");
    return 1;
}

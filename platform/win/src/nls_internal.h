// Shared pieces of the national-language stand-ins: the 1252 code page by character, the case
// tables, locale records and the size-query copy-out that every text-returning call shares.
#ifndef LUMORA_PLATFORM_WIN_SRC_NLS_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_NLS_INTERNAL_H

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "win/nls.h"

namespace win::nls {

// The UTF-16 unit a 1252 byte stands for. Every byte has one: the five bytes 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same value, as Windows maps them.
char16_t cp1252_to_unicode(unsigned char byte);
// The 1252 byte for a unit, or nothing when 1252 cannot hold it.
std::optional<unsigned char> unicode_to_cp1252(char16_t unit);

// Simple case mapping, one unit to one unit; units without a partner map to themselves.
char16_t to_upper(char16_t unit);
char16_t to_lower(char16_t unit);

// Locale data as Windows reports it, one record per locale.
struct Locale_record {
    LCID lcid;
    std::string_view language;                 // ISO 639, lower case ("de")
    std::string_view territory;                // ISO 3166, upper case ("DE"); empty for the invariant locale
    bool main_for_language;                    // what a language without territory ("de") selects
    std::u16string_view name;                  // LOCALE_SLANGUAGE
    std::u16string_view abbreviation;          // LOCALE_SABBREVLANGNAME
    std::u16string_view native_name;           // LOCALE_SNATIVELANGNAME
    std::u16string_view country_code;          // LOCALE_ICOUNTRY
    std::u16string_view country_abbreviation;  // LOCALE_SABBREVCTRYNAME
    std::u16string_view ansi_code_page;        // LOCALE_IDEFAULTANSICODEPAGE
    std::u16string_view list_separator;
    std::u16string_view measure;  // "0" metric, "1" U.S.
    std::u16string_view decimal;
    std::u16string_view thousand;
    std::u16string_view date_separator;
    std::u16string_view time_separator;
    std::u16string_view short_date;
    std::u16string_view long_date;
    std::u16string_view time_format;
    std::u16string_view am;  // time markers for the "t" picture
    std::u16string_view pm;
};

// The record for a locale: LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and 0 (neutral) stand for the
// user's locale. Null for a locale we hold no record of.
const Locale_record* find_locale(LCID locale);

// Copies a value with its terminator in Windows' manner: size 0 answers the units needed; null data
// with a size, or a negative size, is ERROR_INVALID_PARAMETER; too small is ERROR_INSUFFICIENT_BUFFER.
// Values are short texts of our own tables and formats, far below INT_MAX units.
template <typename Unit>
int copy_out(std::basic_string_view<Unit> value, Unit* data, int size)
{
    if (size < 0 || (data == nullptr && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t needed = value.size() + 1;
    if (size == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::span<Unit> out(data, needed);
    std::copy(value.begin(), value.end(), out.begin());
    out.back() = Unit{0};
    return static_cast<int>(needed);
}

}  // namespace win::nls

#endif  // LUMORA_PLATFORM_WIN_SRC_NLS_INTERNAL_H

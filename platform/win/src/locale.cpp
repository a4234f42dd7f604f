// The user's locale and the locale information of the locales we know.
//
// The user's locale comes from the environment on each call, so a test can change it: LUMORA_LCID
// overrides, then the POSIX variables LC_ALL and LANG ("language_TERRITORY.codeset@modifier").
#include "win/nls.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "last_error_internal.h"
#include "nls_internal.h"

namespace win {

namespace nls {

namespace {

// The last resort of every fallback here. It must keep its record in kLocales, because find_locale
// answers find_exact of it unchecked, and without that record even the default locale would come
// back null.
constexpr LCID kEnglishUnitedStates = 1033;
// kLocales holds no record for 0; find_locale treats it as a request for the user's locale, like
// the two default constants.
constexpr LCID kLocaleNeutral = 0;
// The low ten bits of an LCID hold the primary language and the bits above them the sub-language:
// 1031 is 0x407, primary language 0x07 with sub-language 1.
constexpr LCID kPrimaryLanguageMask = 0x3FF;
// Sub-language 1 already shifted into place, so that it can be ORed onto a primary language: 0x07
// becomes 0x407.
constexpr LCID kDefaultSublanguage = 0x400;

// Values as Windows reports them. Columns: LCID, ISO language, ISO territory, main locale of its
// language; name, abbreviation, native name, country code, country abbreviation, ANSI code page;
// list separator, measurement, decimal, thousands, date and time separators; short date, long date,
// time format, AM and PM markers. U+00A0 is the no-break space several locales group digits with.
constexpr std::array<Locale_record, 35> kLocales = {{
    {1033,
     "en",
     "US",
     true,
     u"English (United States)",
     u"ENU",
     u"English",
     u"1",
     u"USA",
     u"1252",
     u",",
     u"1",
     u".",
     u",",
     u"/",
     u":",
     u"M/d/yyyy",
     u"dddd, MMMM d, yyyy",
     u"h:mm:ss tt",
     u"AM",
     u"PM"},
    {2057,
     "en",
     "GB",
     false,
     u"English (United Kingdom)",
     u"ENG",
     u"English",
     u"44",
     u"GBR",
     u"1252",
     u",",
     u"0",
     u".",
     u",",
     u"/",
     u":",
     u"dd/MM/yyyy",
     u"dd MMMM yyyy",
     u"HH:mm:ss",
     u"AM",
     u"PM"},
    {3081,
     "en",
     "AU",
     false,
     u"English (Australia)",
     u"ENA",
     u"English",
     u"61",
     u"AUS",
     u"1252",
     u",",
     u"0",
     u".",
     u",",
     u"/",
     u":",
     u"d/MM/yyyy",
     u"dddd, d MMMM yyyy",
     u"h:mm:ss tt",
     u"AM",
     u"PM"},
    {4105, "en", "CA", false, u"English (Canada)", u"ENC",          u"English",    u"2",  u"CAN", u"1252", u",", u"0",
     u".", u",", u"/", u":",  u"dd/MM/yyyy",       u"MMMM d, yyyy", u"h:mm:ss tt", u"AM", u"PM"},
    {1031,
     "de",
     "DE",
     true,
     u"German (Germany)",
     u"DEU",
     u"Deutsch",
     u"49",
     u"DEU",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {2055,
     "de",
     "CH",
     false,
     u"German (Switzerland)",
     u"DES",
     u"Deutsch",
     u"41",
     u"CHE",
     u"1252",
     u";",
     u"0",
     u".",
     u"'",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {3079,
     "de",
     "AT",
     false,
     u"German (Austria)",
     u"DEA",
     u"Deutsch",
     u"43",
     u"AUT",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, dd. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {4103,
     "de",
     "LU",
     false,
     u"German (Luxembourg)",
     u"DEL",
     u"Deutsch",
     u"352",
     u"LUX",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {5127,
     "de",
     "LI",
     false,
     u"German (Liechtenstein)",
     u"DEC",
     u"Deutsch",
     u"423",
     u"LIE",
     u"1252",
     u";",
     u"0",
     u".",
     u"'",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {1036,        "fr", "FR", true, u"French (France)", u"FRA", u"français", u"33",         u"FRA",
     u"1252",     u";", u"0", u",", u"\u00A0",          u"/",   u":",        u"dd/MM/yyyy", u"dddd d MMMM yyyy",
     u"HH:mm:ss", u"",  u""},
    {2060,
     "fr",
     "BE",
     false,
     u"French (Belgium)",
     u"FRB",
     u"français",
     u"32",
     u"BEL",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"/",
     u":",
     u"dd-MM-yy",
     u"dddd d MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {3084, "fr",      "CA", false, u"French (Canada)", u"FRC",         u"français", u"2", u"CAN", u"1252", u";", u"0",
     u",", u"\u00A0", u"-", u":",  u"yyyy-MM-dd",      u"d MMMM yyyy", u"HH:mm:ss", u"",  u""},
    {4108,
     "fr",
     "CH",
     false,
     u"French (Switzerland)",
     u"FRS",
     u"français",
     u"41",
     u"CHE",
     u"1252",
     u";",
     u"0",
     u".",
     u"'",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {1040,
     "it",
     "IT",
     true,
     u"Italian (Italy)",
     u"ITA",
     u"italiano",
     u"39",
     u"ITA",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"/",
     u":",
     u"dd/MM/yyyy",
     u"dddd d MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {2064,
     "it",
     "CH",
     false,
     u"Italian (Switzerland)",
     u"ITS",
     u"italiano",
     u"41",
     u"CHE",
     u"1252",
     u";",
     u"0",
     u".",
     u"'",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {3082,
     "es",
     "ES",
     true,
     u"Spanish (Spain, International Sort)",
     u"ESN",
     u"español",
     u"34",
     u"ESP",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"/",
     u":",
     u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy",
     u"H:mm:ss",
     u"",
     u""},
    // The traditional-sort Spanish locale is the default sub-language of Spanish (0x40A), which the
    // language-module search asks for.
    {1034,
     "es",
     "ES",
     false,
     u"Spanish (Spain, Traditional Sort)",
     u"ESP",
     u"español",
     u"34",
     u"ESP",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"/",
     u":",
     u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy",
     u"H:mm:ss",
     u"",
     u""},
    {1043,
     "nl",
     "NL",
     true,
     u"Dutch (Netherlands)",
     u"NLD",
     u"Nederlands",
     u"31",
     u"NLD",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"-",
     u":",
     u"d-M-yyyy",
     u"dddd d MMMM yyyy",
     u"H:mm:ss",
     u"",
     u""},
    {2067,
     "nl",
     "BE",
     false,
     u"Dutch (Belgium)",
     u"NLB",
     u"Nederlands",
     u"32",
     u"BEL",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"/",
     u":",
     u"d/MM/yyyy",
     u"dddd d MMMM yyyy",
     u"H:mm:ss",
     u"",
     u""},
    {1046,
     "pt",
     "BR",
     true,
     u"Portuguese (Brazil)",
     u"PTB",
     u"Português",
     u"55",
     u"BRA",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"/",
     u":",
     u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {2070,
     "pt",
     "PT",
     false,
     u"Portuguese (Portugal)",
     u"PTG",
     u"português",
     u"351",
     u"PRT",
     u"1252",
     u";",
     u"0",
     u",",
     u".",
     u"-",
     u":",
     u"dd-MM-yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {1053,        "sv", "SE", true, u"Swedish (Sweden)", u"SVE", u"svenska", u"46",         u"SWE",
     u"1252",     u";", u"0", u",", u"\u00A0",           u"-",   u":",       u"yyyy-MM-dd", u"'den 'd MMMM yyyy",
     u"HH:mm:ss", u"",  u""},
    {1030, "da", "DK", true, u"Danish (Denmark)", u"DAN",          u"dansk",    u"45", u"DNK", u"1252", u";", u"0",
     u",", u".", u"-", u":", u"dd-MM-yyyy",       u"d. MMMM yyyy", u"HH:mm:ss", u"",   u""},
    {1044,
     "nb",
     "NO",
     true,
     u"Norwegian, Bokmål (Norway)",
     u"NOR",
     u"norsk, bokmål",
     u"47",
     u"NOR",
     u"1252",
     u";",
     u"0",
     u",",
     u"\u00A0",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u""},
    {1035,
     "fi",
     "FI",
     true,
     u"Finnish (Finland)",
     u"FIN",
     u"suomi",
     u"358",
     u"FIN",
     u"1252",
     u";",
     u"0",
     u",",
     u"\u00A0",
     u".",
     u":",
     u"d.M.yyyy",
     u"d. MMMM'ta 'yyyy",
     u"H:mm:ss",
     u"",
     u""},
    {1045, "pl",      "PL", true, u"Polish (Poland)", u"PLK",         u"polski",   u"48", u"POL", u"1250", u";", u"0",
     u",", u"\u00A0", u"-", u":", u"yyyy-MM-dd",      u"d MMMM yyyy", u"HH:mm:ss", u"",   u""},
    {1029,
     "cs",
     "CZ",
     true,
     u"Czech (Czech Republic)",
     u"CSY",
     u"čeština",
     u"420",
     u"CZE",
     u"1250",
     u";",
     u"0",
     u",",
     u"\u00A0",
     u".",
     u":",
     u"d.M.yyyy",
     u"d. MMMM yyyy",
     u"H:mm:ss",
     u"dop.",
     u"odp."},
    {1038,
     "hu",
     "HU",
     true,
     u"Hungarian (Hungary)",
     u"HUN",
     u"magyar",
     u"36",
     u"HUN",
     u"1250",
     u";",
     u"0",
     u",",
     u"\u00A0",
     u".",
     u":",
     u"yyyy.MM.dd.",
     u"yyyy. MMMM d.",
     u"H:mm:ss",
     u"de.",
     u"du."},
    {1041,
     "ja",
     "JP",
     true,
     u"Japanese (Japan)",
     u"JPN",
     u"日本語",
     u"81",
     u"JPN",
     u"932",
     u",",
     u"0",
     u".",
     u",",
     u"/",
     u":",
     u"yyyy/MM/dd",
     u"yyyy'年'M'月'd'日'",
     u"H:mm:ss",
     u"午前",
     u"午後"},
    {2052,
     "zh",
     "CN",
     true,
     u"Chinese (Simplified, PRC)",
     u"CHS",
     u"中文(简体)",
     u"86",
     u"CHN",
     u"936",
     u",",
     u"0",
     u".",
     u",",
     u"/",
     u":",
     u"yyyy/M/d",
     u"yyyy'年'M'月'd'日'",
     u"H:mm:ss",
     u"上午",
     u"下午"},
    {1028,
     "zh",
     "TW",
     false,
     u"Chinese (Traditional, Taiwan)",
     u"CHT",
     u"中文(繁體)",
     u"886",
     u"TWN",
     u"950",
     u",",
     u"0",
     u".",
     u",",
     u"/",
     u":",
     u"yyyy/M/d",
     u"yyyy'年'M'月'd'日'",
     u"tt hh:mm:ss",
     u"上午",
     u"下午"},
    {1042,
     "ko",
     "KR",
     true,
     u"Korean (Korea)",
     u"KOR",
     u"한국어",
     u"82",
     u"KOR",
     u"949",
     u",",
     u"0",
     u".",
     u",",
     u"-",
     u":",
     u"yyyy-MM-dd",
     u"yyyy'년' M'월' d'일' dddd",
     u"tt h:mm:ss",
     u"오전",
     u"오후"},
    {1049,       "ru", "RU", true, u"Russian (Russia)", u"RUS", u"русский", u"7",          u"RUS",
     u"1251",    u";", u"0", u",", u"\u00A0",           u".",   u":",       u"dd.MM.yyyy", u"d MMMM yyyy 'г.'",
     u"H:mm:ss", u"",  u""},
    {1055,
     "tr",
     "TR",
     true,
     u"Turkish (Turkey)",
     u"TRK",
     u"Türkçe",
     u"90",
     u"TUR",
     u"1254",
     u";",
     u"0",
     u",",
     u".",
     u".",
     u":",
     u"dd.MM.yyyy",
     u"dd MMMM yyyy dddd",
     u"HH:mm:ss",
     u"ÖÖ",
     u"ÖS"},
    // The invariant locale has no language of its own; no environment value selects it.
    {LOCALE_INVARIANT,
     "",
     "",
     false,
     u"Invariant Language (Invariant Country)",
     u"IVL",
     u"Invariant Language",
     u"1",
     u"IVC",
     u"1252",
     u",",
     u"0",
     u".",
     u",",
     u"/",
     u":",
     u"MM/dd/yyyy",
     u"dddd, dd MMMM yyyy",
     u"HH:mm:ss",
     u"AM",
     u"PM"},
}};

// Exact matches only; the fallbacks are left to find_locale. The pointer leads into the constant
// table, so it stays valid for the life of the program and nobody frees it.
const Locale_record* find_exact(LCID lcid)
{
    for (const Locale_record& record : kLocales) {
        if (record.lcid == lcid) return &record;
    }
    return nullptr;
}

// Folds only A to Z, whatever the C library's locale is set to, so the answer cannot depend on the
// very setting being worked out. Other bytes must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // The loop indexes both views by the length of the first, so unequal lengths have to leave
    // here.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "de_DE.UTF-8@euro" -> 1031; a known language with another or no territory -> its main locale;
// "C", "POSIX" and unknown languages -> 1033.
LCID lcid_from_posix_locale(std::string_view value)
{
    // The codeset and modifier go before the separator is sought, since a codeset may hold a
    // hyphen itself: in "en.UTF-8" the language would otherwise read as "en.UTF". With neither
    // mark present, find_first_of gives npos and the whole value stays.
    value = value.substr(0, value.find_first_of(".@"));
    // The hyphen is taken as well as the POSIX underscore, so "de-AT" reads like "de_AT".
    const std::size_t separator = value.find_first_of("_-");
    std::string_view language = value.substr(0, separator);
    // Without a separator the position is npos, and npos + 1 wraps to 0: the substring would then
    // be the whole value, and "de" would pass for its own territory.
    const std::string_view territory =
        separator == std::string_view::npos ? std::string_view{} : value.substr(separator + 1);
    if (equal_ignoring_ascii_case(language, "no")) language = "nb";  // the older name of Bokmål
    // An empty language, as in "_US" or ".UTF-8", would compare equal to the empty one of the
    // invariant record, so it is answered before the search.
    if (language.empty()) return kEnglishUnitedStates;
    const Locale_record* main = nullptr;
    // One pass serves both answers: a match of language and territory returns at once, while the
    // main locale is only remembered, as a better match may still follow. "de_AT" gives 3079;
    // "fr_LU" matches no territory and ends as 1036.
    for (const Locale_record& record : kLocales) {
        if (!equal_ignoring_ascii_case(record.language, language)) continue;
        // The first matching record wins, so table order matters where a pair occurs twice:
        // "es_ES" gives 3082 because that record stands before 1034.
        if (!territory.empty() && equal_ignoring_ascii_case(record.territory, territory)) return record.lcid;
        // The table marks one main record for each language except the invariant one. Were two
        // marked, the later would win.
        if (record.main_for_language) main = &record;
    }
    return main != nullptr ? main->lcid : kEnglishUnitedStates;
}

// "1031" or "0x407"; anything else (or 0) is ignored.
std::optional<LCID> parse_lcid(std::string_view text)
{
    int base = 10;
    // The length test leaves a bare "0x" to the decimal parse, which stops at the x and is refused
    // below. The prefix must be removed by hand because from_chars does not accept one.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    LCID value = 0;
    const char* const end = text.data() + text.size();
    // from_chars skips no white space and reports a value too large for an LCID as an error
    // instead of wrapping it. "0x407" arrives here as "407" in base 16 and gives 1031.
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // The whole text has to be used up, so "1031x" is refused although its digits parse. Empty
    // text fails through the error code.
    if (error != std::errc{} || stop != end || value == 0) return std::nullopt;
    return value;
}

// An unset or empty variable does not count, as in POSIX.
std::optional<std::string_view> environment(const char* name)
{
    // The view handed back points into the environment's own storage, so it must be used before
    // anything changes that variable. The callers here parse it at once and keep nothing.
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string_view(value);
}

// Widens each char to one UTF-16 unit, which is right for ASCII alone. It is used for the ISO
// codes of the table, which are plain letters.
std::u16string ascii_to_utf16(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// LOCALE_ILANGUAGE: the language id as four lower-case hexadecimal digits ("0407").
std::u16string language_id_text(LCID lcid)
{
    constexpr std::u16string_view kDigits = u"0123456789abcdef";
    std::u16string text(4, u'0');
    // Fills the text from its right end, one hexadecimal digit for each four bits. For 1031
    // (0x0407) the digits 7, 0, 4, 0 go to positions 3, 2, 1, 0. Bits above the low sixteen are
    // dropped.
    for (std::size_t i = 0; i < text.size(); ++i) text[3 - i] = kDigits[(lcid >> (4 * i)) & 0xF];
    return text;
}

// Expects a type already stripped of its flags, as locale_value passes it. Nullopt means the type
// is not served, which the caller turns into an error; the texts are copies of the record's
// fields.
std::optional<std::u16string> locale_text(const Locale_record& r, DWORD type)
{
    switch (type) {
    case LOCALE_ILANGUAGE:
        return language_id_text(r.lcid);
    case LOCALE_SLANGUAGE:
        return std::u16string(r.name);
    case LOCALE_SABBREVLANGNAME:
        return std::u16string(r.abbreviation);
    case LOCALE_SNATIVELANGNAME:
        return std::u16string(r.native_name);
    case LOCALE_ICOUNTRY:
        return std::u16string(r.country_code);
    case LOCALE_SABBREVCTRYNAME:
        return std::u16string(r.country_abbreviation);
    case LOCALE_IDEFAULTANSICODEPAGE:
        return std::u16string(r.ansi_code_page);
    case LOCALE_SLIST:
        return std::u16string(r.list_separator);
    case LOCALE_IMEASURE:
        return std::u16string(r.measure);
    case LOCALE_SDECIMAL:
        return std::u16string(r.decimal);
    case LOCALE_STHOUSAND:
        return std::u16string(r.thousand);
    case LOCALE_SDATE:
        return std::u16string(r.date_separator);
    case LOCALE_STIME:
        return std::u16string(r.time_separator);
    case LOCALE_SSHORTDATE:
        return std::u16string(r.short_date);
    case LOCALE_SLONGDATE:
        return std::u16string(r.long_date);
    case LOCALE_STIMEFORMAT:
        return std::u16string(r.time_format);
    case LOCALE_SISO639LANGNAME:
        // The invariant record keeps its codes empty so that no environment value can match it,
        // hence the codes reported for it are supplied here and in the next case.
        return r.lcid == LOCALE_INVARIANT ? u"iv" : ascii_to_utf16(r.language);
    case LOCALE_SISO3166CTRYNAME:
        return r.lcid == LOCALE_INVARIANT ? u"IV" : ascii_to_utf16(r.territory);
    default:
        return std::nullopt;
    }
}

// The numeric types as numbers (LOCALE_RETURN_NUMBER): the language id, the others decimal texts.
std::optional<DWORD> locale_number(const Locale_record& r, DWORD type)
{
    std::u16string_view text;
    switch (type) {
    case LOCALE_ILANGUAGE:
        // Taken from the LCID directly, because the text form is hexadecimal: "0407" read by the
        // decimal loop below would give 407 instead of 1031.
        return r.lcid & 0xFFFF;
    case LOCALE_ICOUNTRY:
        text = r.country_code;
        break;
    case LOCALE_IDEFAULTANSICODEPAGE:
        text = r.ansi_code_page;
        break;
    case LOCALE_IMEASURE:
        text = r.measure;
        break;
    default:
        // A type that has only a text form, such as the decimal separator, has no number to give.
        return std::nullopt;
    }
    DWORD value = 0;
    // Relies on these table fields holding decimal digits and nothing else, as no character is
    // checked: "1252" builds up as 1, 12, 125, 1252.
    for (const char16_t digit : text) value = value * 10 + static_cast<DWORD>(digit - u'0');
    return value;
}

// The lookup both forms share: the value as UTF-16 text, or as a number in `number`.
struct Locale_value {
    // Left empty when `number` is set, so callers must look at `number` first.
    std::u16string text;
    std::optional<DWORD> number;
};

// Does all the checking for GetLocaleInfoW and GetLocaleInfoA. Each nullopt leaves here with the
// last error already set, so those two simply return 0. Flags are checked first, then the locale,
// then the type, which settles the error reported when several are wrong.
std::optional<Locale_value> locale_value(LCID locale, DWORD type)
{
    // The low sixteen bits name the type and the high ones are flags. LOCALE_RETURN_NUMBER is the
    // one flag accepted.
    const DWORD flags = type & ~0xFFFFu;
    if ((flags & ~LOCALE_RETURN_NUMBER) != 0) {
        detail::fail_with(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    // Null comes only from a locale named outright; the default locales end at English.
    const Locale_record* record = find_locale(locale);
    if (record == nullptr) {
        detail::fail_with(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const DWORD base_type = type & 0xFFFFu;
    // After the check above, a nonzero value can only be LOCALE_RETURN_NUMBER.
    if (flags != 0) {
        const auto number = locale_number(*record, base_type);
        if (!number) {
            detail::fail_with(ERROR_INVALID_FLAGS);
            return std::nullopt;
        }
        return Locale_value{{}, number};
    }
    auto text = locale_text(*record, base_type);
    if (!text) {
        detail::fail_with(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    return Locale_value{std::move(*text), std::nullopt};
}

// A number goes out as the DWORD's bytes, low first, in the caller's buffer of units.
template <typename Unit>
int number_out(DWORD number, Unit* data, int size)
{
    // Two units for char16_t and four for char; sizes passed in and returned count these units,
    // not bytes.
    constexpr int kUnits = static_cast<int>(sizeof(DWORD) / sizeof(Unit));
    // A null buffer is accepted only together with size 0, which is the question of how much room
    // is needed.
    if (size < 0 || (data == nullptr && size > 0)) return detail::fail_with(ERROR_INVALID_PARAMETER);
    if (size == 0) return kUnits;
    if (size < kUnits) return detail::fail_with(ERROR_INSUFFICIENT_BUFFER);
    // Spans just the units of the number. A larger buffer keeps its remaining contents, and no
    // terminator is written.
    const std::span<Unit> out(data, kUnits);
    constexpr unsigned kBits = sizeof(Unit) * 8;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // For 1252 (0x04E4) the char16_t form writes 0x04E4, 0x0000 and the char form 0xE4, 0x04,
        // 0x00, 0x00. The shift stays below the 32 bits of a DWORD, at most 16 or 24.
        out[i] = static_cast<Unit>((number >> (kBits * i)) & ((1u << kBits) - 1));
    }
    return kUnits;
}

}  // namespace

// A locale named outright is found exactly or not at all; only the user, system and neutral values
// go through the fallbacks, so a caller asking for an unknown locale learns that it is unknown.
const Locale_record* find_locale(LCID locale)
{
    if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT && locale != kLocaleNeutral) {
        return find_exact(locale);
    }
    // An override may name a locale we hold no record of; then its language's default, then English.
    const LCID user = GetUserDefaultLCID();
    if (const Locale_record* record = find_exact(user)) return record;
    // Keeps the language and swaps in its default sub-language: 2058 (0x80A) becomes 0x40A, which
    // is 1034, and 3076 (0xC04) becomes 0x404, which is 1028.
    if (const Locale_record* record = find_exact((user & kPrimaryLanguageMask) | kDefaultSublanguage)) {
        return record;
    }
    // Reached when the language itself has no record: 1032 (0x408) is already a default
    // sub-language, so both searches miss.
    return find_exact(kEnglishUnitedStates);
}

}  // namespace nls

LCID GetUserDefaultLCID()
{
    if (const auto value = nls::environment("LUMORA_LCID")) {
        // A value that does not parse falls through to the POSIX variables. One that parses is
        // returned even when kLocales has no such record, so callers needing a record must go
        // through find_locale.
        if (const auto lcid = nls::parse_lcid(*value)) return *lcid;
    }
    for (const char* name : {"LC_ALL", "LANG"}) {
        // The first variable that is set decides, even if its language is unknown: with LC_ALL "C"
        // and LANG "de_DE" the answer is 1033, and LANG is not read.
        if (const auto value = nls::environment(name)) return nls::lcid_from_posix_locale(*value);
    }
    return nls::kEnglishUnitedStates;
}

// There is no separate system locale here, which is why find_locale can send both default
// constants down the same path.
LCID GetSystemDefaultLCID()
{
    return GetUserDefaultLCID();
}

LANGID GetUserDefaultLangID()
{
    // A language id is the low sixteen bits of the LCID; a sort order in the bits above is cut
    // off, so 0x10407 gives 0x0407.
    return static_cast<LANGID>(GetUserDefaultLCID() & 0xFFFF);
}

int GetLocaleInfoW(LCID locale, DWORD type, char16_t* data, int size)
{
    const auto value = nls::locale_value(locale, type);
    if (!value) return 0;
    // Tests whether a number is present, not whether it is nonzero: a measurement system of 0
    // still goes out as a number.
    if (value->number) return nls::number_out(*value->number, data, size);
    return nls::copy_out(std::u16string_view(value->text), data, size);
}

// Shares the lookup and its errors with the wide form, but counts room in bytes, so a number needs
// a size of 4 here where the wide form needs 2.
int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size)
{
    const auto value = nls::locale_value(locale, type);
    if (!value) return 0;
    if (value->number) return nls::number_out(*value->number, data, size);
    std::string bytes;
    for (const char16_t unit : value->text) {
        // Converts unit by unit through code page 1252, whatever ANSI code page the record names.
        // Each UTF-16 unit yields exactly one byte, and one without a counterpart becomes a
        // question mark, so the length is kept.
        bytes.push_back(static_cast<char>(nls::unicode_to_cp1252(unit).value_or('?')));
    }
    return nls::copy_out(std::string_view(bytes), data, size);
}

}  // namespace win

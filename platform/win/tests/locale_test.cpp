/*
 * Checks the Windows-style locale calls against tables of expected results: which locale the
 * environment selects, what values a locale has, and how dates and times are written. The
 * environment belongs to the whole process, so tests that depend on it pin it for one row at a
 * time. Small helpers turn the returned counts, which include the terminator, into strings, with
 * <failed> standing for a call that returned nothing. Dates and times are fixed inputs, except in
 * two checks of the current time, which can compare lengths only.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "tests/support/scoped_env.h"
#include "win/nls.h"
#include "system_time_fixture.h"

namespace {

using win::DWORD;
using win::LCID;

// Pins the three variables the user's locale comes from.
struct Locale_env {
    // All three are pinned together, since a variable inherited from the surrounding shell could
    // outrank the one under test: an LC_ALL set there would win over a row's LANG.
    Locale_env(const char* lumora, const char* lc_all, const char* lang)
        : lumora_(env("LUMORA_LCID", lumora)), lc_all_(env("LC_ALL", lc_all)), lang_(env("LANG", lang))
    {
    }
    // The guard is returned as a temporary that C++17 builds directly in the member, so this works
    // even for a type that can be neither copied nor moved.
    static Scoped_env env(const char* name, const char* value) { return Scoped_env(name, value); }
    Scoped_env lumora_;
    Scoped_env lc_all_;
    Scoped_env lang_;
};

// The order is LUMORA_LCID, LC_ALL, LANG, and the first usable value ends the search even when it
// names the plain C locale: LC_ALL at C with LANG at de_DE gives 1033, not 1031.
TEST(UserLocale, FromTheEnvironment)
{
    struct Row {
        const char* lumora;
        const char* lc_all;
        const char* lang;
        LCID expected;
    };
    // The override is read as decimal, or as hexadecimal after 0x or 0X: 0x807 is 2055 and 0X0C07
    // is 3079. An override of 0 counts as none, so the last row falls through to it_CH. In a POSIX
    // name, the charset after the dot and the modifier after the at sign do not change the result.
    const Row rows[] = {
        {nullptr, nullptr, nullptr, 1033},
        {nullptr, nullptr, "de_DE.UTF-8", 1031},
        {nullptr, "de_CH.UTF-8", "en_US.UTF-8", 2055},  // LC_ALL before LANG
        {nullptr, "", "fr_CA", 3084},                   // an empty variable does not count
        {nullptr, "C", "de_DE", 1033},
        {nullptr, "POSIX", nullptr, 1033},
        {nullptr, nullptr, "C.UTF-8", 1033},
        {nullptr, nullptr, "de", 1031},           // a language alone: its main locale
        {nullptr, nullptr, "de_BE.UTF-8", 1031},  // a territory we do not know
        {nullptr, nullptr, "pt", 1046},
        {nullptr, nullptr, "es", 3082},
        {nullptr, nullptr, "zh", 2052},
        {nullptr, nullptr, "no_NO", 1044},
        {nullptr, nullptr, "de_AT@euro", 3079},
        {nullptr, nullptr, "en_GB.ISO-8859-1", 2057},
        {nullptr, nullptr, "xx_YY", 1033},
        {"1036", "de_DE", "de_DE", 1036},  // the override wins
        {"0x807", nullptr, nullptr, 2055},
        {"0X0C07", nullptr, nullptr, 3079},
        {"0x1807", nullptr, nullptr, 0x1807},  // taken as given, even when we hold no record
        {"bogus", nullptr, "it_IT", 1040},     // an unreadable override is ignored
        {"0", nullptr, "it_CH", 2064},
    };
    for (const Row& row : rows) {
        // It needs a name: an unnamed temporary would be destroyed at the end of this statement,
        // before the calls below read the environment.
        const Locale_env env(row.lumora, row.lc_all, row.lang);
        EXPECT_EQ(win::GetUserDefaultLCID(), row.expected)
            << (row.lumora ? row.lumora : "-") << " " << (row.lc_all ? row.lc_all : "-") << " "
            << (row.lang ? row.lang : "-");
        // The system's locale is expected to follow the same variables as the user's.
        EXPECT_EQ(win::GetSystemDefaultLCID(), row.expected);
        // A language identifier is the low 16 bits of an LCID.
        EXPECT_EQ(win::GetUserDefaultLangID(), row.expected & 0xFFFF);
    }
}

// Returns the value without its terminator: a count of 4 for DEU gives three units. An empty value
// would have a count of 1 and come back as an empty string, so it stays distinct from <failed>. A
// value that does not fit in 80 units shows up as <failed> too.
std::u16string info(LCID locale, DWORD type)
{
    std::array<char16_t, 80> buffer{};
    const int n = win::GetLocaleInfoW(locale, type, buffer.data(), static_cast<int>(buffer.size()));
    return n > 0 ? std::u16string(buffer.data(), static_cast<std::size_t>(n - 1)) : u"<failed>";
}

// The POSIX name carries no charset; the test appends one. The abbreviation is a view, which is
// sound because it refers to a string literal that lives as long as the program.
struct Locale_row {
    const char* posix;
    LCID lcid;
    std::u16string_view abbreviation;
};

// A new row also demands a record for its language's default sub-language, because the test looks
// that up for each row: nl_BE (2067, 0x813) needs 0x413, which is nl_NL.
const Locale_row kLocaleRows[] = {
    {"en_US", 1033, u"ENU"}, {"en_GB", 2057, u"ENG"}, {"en_AU", 3081, u"ENA"}, {"en_CA", 4105, u"ENC"},
    {"de_DE", 1031, u"DEU"}, {"de_CH", 2055, u"DES"}, {"de_AT", 3079, u"DEA"}, {"de_LU", 4103, u"DEL"},
    {"de_LI", 5127, u"DEC"}, {"fr_FR", 1036, u"FRA"}, {"fr_BE", 2060, u"FRB"}, {"fr_CA", 3084, u"FRC"},
    {"fr_CH", 4108, u"FRS"}, {"it_IT", 1040, u"ITA"}, {"it_CH", 2064, u"ITS"}, {"es_ES", 3082, u"ESN"},
    {"nl_NL", 1043, u"NLD"}, {"nl_BE", 2067, u"NLB"}, {"pt_BR", 1046, u"PTB"}, {"pt_PT", 2070, u"PTG"},
    {"sv_SE", 1053, u"SVE"}, {"da_DK", 1030, u"DAN"}, {"nb_NO", 1044, u"NOR"}, {"fi_FI", 1035, u"FIN"},
    {"pl_PL", 1045, u"PLK"}, {"cs_CZ", 1029, u"CSY"}, {"hu_HU", 1038, u"HUN"}, {"ja_JP", 1041, u"JPN"},
    {"zh_CN", 2052, u"CHS"}, {"zh_TW", 1028, u"CHT"}, {"ko_KR", 1042, u"KOR"}, {"ru_RU", 1049, u"RUS"},
    {"tr_TR", 1055, u"TRK"},
};

// Each locale is reachable from LANG, has its abbreviation, and its language's default sub-language
// resolves too (the language-module search tries it second).
TEST(LocaleInfo, EveryLocaleFromLangToAbbreviation)
{
    for (const Locale_row& row : kLocaleRows) {
        const std::string lang = std::string(row.posix) + ".UTF-8";
        const Locale_env env(nullptr, nullptr, lang.c_str());
        EXPECT_EQ(win::GetUserDefaultLCID(), row.lcid) << row.posix;
        EXPECT_EQ(info(row.lcid, win::LOCALE_SABBREVLANGNAME), row.abbreviation) << row.posix;
        // Unlike the lookup by number above, this one goes through the environment pinned for the
        // row, so it ties both halves together.
        EXPECT_EQ(info(win::LOCALE_USER_DEFAULT, win::LOCALE_SABBREVLANGNAME), row.abbreviation) << row.posix;
        // The low ten bits of an LCID are the language and the bits above them the sub-language;
        // 0x400 is sub-language 1, the default. For de_CH, 2055 is 0x807, which leaves 0x007 and
        // becomes 0x407, German (Germany).
        const LCID primary = (row.lcid & 0x3FF) | 0x400;
        EXPECT_NE(info(primary, win::LOCALE_SABBREVLANGNAME), u"<failed>") << row.posix;
    }
    EXPECT_EQ(info(0x407, win::LOCALE_SABBREVLANGNAME), u"DEU");
    // Spanish is the language whose default sub-language is not the locale in the table: es_ES is
    // 0xC0A with ESN, while 0x40A has ESP. The loop only checks that such a lookup succeeds, so
    // the exact text is pinned here.
    EXPECT_EQ(info(0x40A, win::LOCALE_SABBREVLANGNAME), u"ESP");
}

TEST(LocaleInfo, ValuesOfALocale)
{
    struct Row {
        LCID locale;
        DWORD type;
        std::u16string_view expected;
    };
    // Values come back as text even when they are numbers. LOCALE_ILANGUAGE is four lower-case
    // hexadecimal digits with leading zeros, so 3079 gives 0c07, while the country code and the
    // code page are decimal. The French thousands separator is a no-break space, not an ordinary
    // one.
    const Row rows[] = {
        {1031, win::LOCALE_ILANGUAGE, u"0407"},
        {3079, win::LOCALE_ILANGUAGE, u"0c07"},
        {1031, win::LOCALE_SLANGUAGE, u"German (Germany)"},
        {1031, win::LOCALE_SNATIVELANGNAME, u"Deutsch"},
        {1031, win::LOCALE_ICOUNTRY, u"49"},
        {1031, win::LOCALE_SABBREVCTRYNAME, u"DEU"},
        {1031, win::LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
        {1031, win::LOCALE_SLIST, u";"},
        {1031, win::LOCALE_IMEASURE, u"0"},
        {1031, win::LOCALE_SDECIMAL, u","},
        {1031, win::LOCALE_STHOUSAND, u"."},
        {1031, win::LOCALE_SDATE, u"."},
        {1031, win::LOCALE_STIME, u":"},
        {1031, win::LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
        {1031, win::LOCALE_SLONGDATE, u"dddd, d. MMMM yyyy"},
        {1031, win::LOCALE_STIMEFORMAT, u"HH:mm:ss"},
        {1031, win::LOCALE_SISO639LANGNAME, u"de"},
        {1031, win::LOCALE_SISO3166CTRYNAME, u"DE"},
        {2055, win::LOCALE_SDECIMAL, u"."},
        {2055, win::LOCALE_STHOUSAND, u"'"},
        {1036, win::LOCALE_STHOUSAND, u"\u00A0"},
        {1033, win::LOCALE_IMEASURE, u"1"},
        {1033, win::LOCALE_SDECIMAL, u"."},
        {1033, win::LOCALE_SLIST, u","},
        {1033, win::LOCALE_SSHORTDATE, u"M/d/yyyy"},
        {1033, win::LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
        {1049, win::LOCALE_IDEFAULTANSICODEPAGE, u"1251"},
        {win::LOCALE_INVARIANT, win::LOCALE_SABBREVLANGNAME, u"IVL"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(info(row.locale, row.type), row.expected) << row.locale << " type " << row.type;
    }
}

TEST(LocaleInfo, DefaultLocalesResolveToTheUsers)
{
    struct Row {
        const char* lumora;
        std::u16string_view expected;
    };
    // A user locale we hold no record of falls back to its language's default, then to English.
    const Row rows[] = {{"2055", u"DES"}, {"0x1807", u"DEU"}, {"0x0436", u"ENU"}};
    // The number 0x1807 keeps its language bits 0x007 and so ends at 0x407, DEU; 0x0436 is already
    // its language's default and has no record, so English answers. This fallback is for the
    // default locales only: an unknown locale asked for by number is an error, as the next test
    // shows.
    for (const Row& row : rows) {
        const Locale_env env(row.lumora, nullptr, nullptr);
        // Zero is accepted as a further name for the user's locale. It is written as LCID{0}
        // because a braced list in a range loop needs elements of a single type.
        for (const LCID locale : {win::LOCALE_USER_DEFAULT, win::LOCALE_SYSTEM_DEFAULT, LCID{0}}) {
            EXPECT_EQ(info(locale, win::LOCALE_SABBREVLANGNAME), row.expected) << row.lumora;
        }
    }
}

TEST(LocaleInfo, SizesNumbersAndErrors)
{
    std::array<char16_t, 8> buffer{};
    // A size of 0 asks for the length needed, terminator included: three letters and one. A buffer
    // of exactly that size must then do, and one of 3 must fail.
    EXPECT_EQ(win::GetLocaleInfoW(1031, win::LOCALE_SABBREVLANGNAME, nullptr, 0), 4);
    EXPECT_EQ(win::GetLocaleInfoW(1031, win::LOCALE_SABBREVLANGNAME, buffer.data(), 4), 4);
    EXPECT_EQ(std::u16string_view(buffer.data(), 4), std::u16string_view(u"DEU\0", 4));

    // The last error is read only after a result of 0, since a successful call need not reset it.
    // A call that succeeds against expectation yields ERROR_SUCCESS and so fails the comparison.
    const auto error_of = [](int result) { return result == 0 ? win::GetLastError() : win::ERROR_SUCCESS; };
    EXPECT_EQ(error_of(win::GetLocaleInfoW(1031, win::LOCALE_SABBREVLANGNAME, buffer.data(), 3)),
              win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(error_of(win::GetLocaleInfoW(0x9999, win::LOCALE_SABBREVLANGNAME, buffer.data(), 8)),
              win::ERROR_INVALID_PARAMETER);
    // 0x0007 is German without a sub-language, and is refused instead of being completed to 0x407.
    EXPECT_EQ(error_of(win::GetLocaleInfoW(0x0007, win::LOCALE_SABBREVLANGNAME, buffer.data(), 8)),
              win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(error_of(win::GetLocaleInfoW(1031, 0x7777, buffer.data(), 8)), win::ERROR_INVALID_FLAGS);
    EXPECT_EQ(error_of(win::GetLocaleInfoW(1031, win::LOCALE_SABBREVLANGNAME, nullptr, 8)),
              win::ERROR_INVALID_PARAMETER);
    // The decimal separator is not a number, so asking for it as one is an error of flags.
    EXPECT_EQ(error_of(win::GetLocaleInfoW(1031, win::LOCALE_SDECIMAL | win::LOCALE_RETURN_NUMBER, buffer.data(), 8)),
              win::ERROR_INVALID_FLAGS);

    // As a number the value fills two UTF-16 units, low half first, with no terminator; hence the
    // count of 2. The halves are joined by shifts, which avoids reading the array through a
    // pointer to another type.
    const auto number = [](LCID locale, DWORD type) {
        std::array<char16_t, 2> units{};
        EXPECT_EQ(win::GetLocaleInfoW(locale, type | win::LOCALE_RETURN_NUMBER, units.data(), 2), 2);
        return static_cast<DWORD>(units[0]) | (static_cast<DWORD>(units[1]) << 16);
    };
    EXPECT_EQ(number(1033, win::LOCALE_IMEASURE), 1u);
    EXPECT_EQ(number(1031, win::LOCALE_IMEASURE), 0u);
    EXPECT_EQ(number(1031, win::LOCALE_ILANGUAGE), 0x407u);
    EXPECT_EQ(number(1041, win::LOCALE_IDEFAULTANSICODEPAGE), 932u);
    EXPECT_EQ(number(1038, win::LOCALE_ICOUNTRY), 36u);
}

TEST(LocaleInfo, AnsiFormGivesBytesIn1252)
{
    std::array<char, 16> buffer{};
    // Eight characters, one byte each in code page 1252, and the terminator. The expected literal
    // below is split because the a after \xE7 would otherwise be read as a further hexadecimal
    // digit.
    EXPECT_EQ(win::GetLocaleInfoA(1036, win::LOCALE_SNATIVELANGNAME, buffer.data(), 16), 9);
    EXPECT_EQ(std::string(buffer.data()),
              "fran\xE7"
              "ais");
    // The three Japanese characters have no place in code page 1252, so each becomes one question
    // mark.
    EXPECT_EQ(win::GetLocaleInfoA(1041, win::LOCALE_SNATIVELANGNAME, buffer.data(), 16), 4);
    EXPECT_EQ(std::string(buffer.data()), "???");
    // The ANSI form counts bytes, so a number takes 4 here, where the wide form counts 2 units.
    EXPECT_EQ(win::GetLocaleInfoA(1031, win::LOCALE_IMEASURE | win::LOCALE_RETURN_NUMBER, nullptr, 0), 4);
}

// A null format leaves the choice to the locale and the flags; a format passed in replaces the
// locale's own.
std::u16string date_text(LCID locale, DWORD flags, const win::SYSTEMTIME& t, const char16_t* format = nullptr)
{
    std::array<char16_t, 64> buffer{};
    const int n = win::GetDateFormatW(locale, flags, &t, format, buffer.data(), 64);
    return n > 0 ? std::u16string(buffer.data(), static_cast<std::size_t>(n - 1)) : u"<failed>";
}

std::u16string time_text(LCID locale, DWORD flags, const win::SYSTEMTIME& t, const char16_t* format = nullptr)
{
    std::array<char16_t, 64> buffer{};
    const int n = win::GetTimeFormatW(locale, flags, &t, format, buffer.data(), 64);
    return n > 0 ? std::u16string(buffer.data(), static_cast<std::size_t>(n - 1)) : u"<failed>";
}

TEST(DateTimeFormat, ShortDatesOfTheLocales)
{
    // Day and month are both single digits and differ, so a missing leading zero or a swapped
    // order shows in the text.
    const win::SYSTEMTIME date = at(2019, 3, 5);
    struct Row {
        LCID locale;
        std::u16string_view expected;
    };
    const Row rows[] = {
        {1031, u"05.03.2019"}, {1033, u"3/5/2019"}, {2057, u"05/03/2019"},  {1041, u"2019/03/05"},
        {1053, u"2019-03-05"}, {1035, u"5.3.2019"}, {1038, u"2019.03.05."}, {1043, u"5-3-2019"},
        {2060, u"05-03-19"},   {2052, u"2019/3/5"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(date_text(row.locale, 0, date), row.expected) << row.locale;
        EXPECT_EQ(date_text(row.locale, win::DATE_SHORTDATE, date), row.expected) << row.locale;
    }
    // Within quotes, two quotes in a row stand for one. A single y gives the year's last two
    // digits without a leading zero, cut to one digit here: 9 for 2019, where yy gives 19.
    EXPECT_EQ(date_text(1031, 0, date, u"d/M/yy y 'o''clock' yyyy"), u"5/3/19 9 o'clock 2019");
}

TEST(DateTimeFormat, TimesOfTheLocales)
{
    struct Row {
        LCID locale;
        DWORD flags;
        win::SYSTEMTIME time;
        std::u16string_view expected;
    };
    // The zero date fields are no valid date, so these rows also require that formatting a time
    // ignores them. On the twelve-hour clock hour 0 and hour 12 both print as 12, and only the
    // marker tells them apart. Leaving out the seconds also drops their separator but keeps the
    // marker, which stands before the time in 1028 and 1042.
    const Row rows[] = {
        {1031, 0, at(0, 0, 0, 9, 4, 7), u"09:04:07"},
        {1031, win::TIME_NOSECONDS, at(0, 0, 0, 9, 4, 7), u"09:04"},
        {1033, 0, at(0, 0, 0, 9, 4, 7), u"9:04:07 AM"},
        {1033, 0, at(0, 0, 0, 0, 5, 0), u"12:05:00 AM"},
        {1033, 0, at(0, 0, 0, 12, 0, 0), u"12:00:00 PM"},
        {1033, win::TIME_NOSECONDS, at(0, 0, 0, 13, 4, 7), u"1:04 PM"},
        {1028, 0, at(0, 0, 0, 13, 4, 7), u"\u4E0B\u5348 01:04:07"},
        {1042, win::TIME_NOSECONDS, at(0, 0, 0, 9, 4, 7), u"\uC624\uC804 9:04"},
        {1035, 0, at(0, 0, 0, 9, 4, 7), u"9:04:07"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(time_text(row.locale, row.flags, row.time), row.expected) << row.locale;
    }
    // A single t gives only the first character of the marker, and H stays on the 24-hour clock
    // even in a locale that uses twelve hours.
    EXPECT_EQ(time_text(1033, 0, at(0, 0, 0, 15, 4, 7), u"H'h'mm t"), u"15h04 P");
}

TEST(DateTimeFormat, SizesAndErrors)
{
    const win::SYSTEMTIME date = at(2019, 3, 5, 9, 4, 7);
    std::array<char16_t, 16> buffer{};
    // 05.03.2019 has ten characters and 09:04:07 has eight; each count adds the terminator. That
    // is why a buffer of 10 fails for the date below.
    EXPECT_EQ(win::GetDateFormatW(1031, 0, &date, nullptr, nullptr, 0), 11);
    EXPECT_EQ(win::GetTimeFormatW(1031, 0, &date, nullptr, nullptr, 0), 9);

    const auto error_of = [](int result) { return result == 0 ? win::GetLastError() : win::ERROR_SUCCESS; };
    EXPECT_EQ(error_of(win::GetDateFormatW(1031, 0, &date, nullptr, buffer.data(), 10)),
              win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(error_of(win::GetDateFormatW(1031, 0, &date, u"dddd", buffer.data(), 16)),
              win::ERROR_INVALID_PARAMETER);  // no day names
    // A flag that picks one of the locale's formats contradicts a format given by the caller, so
    // the pair is refused.
    EXPECT_EQ(error_of(win::GetDateFormatW(1031, win::DATE_SHORTDATE, &date, u"d", buffer.data(), 16)),
              win::ERROR_INVALID_FLAGS);
    EXPECT_EQ(error_of(win::GetDateFormatW(0x9999, 0, &date, nullptr, buffer.data(), 16)),
              win::ERROR_INVALID_PARAMETER);
    // 2019 is not a leap year, so the day has to be checked against its month and not just against
    // 31.
    const win::SYSTEMTIME not_a_date = at(2019, 2, 29);
    EXPECT_EQ(error_of(win::GetDateFormatW(1031, 0, &not_a_date, nullptr, buffer.data(), 16)),
              win::ERROR_INVALID_PARAMETER);
    const win::SYSTEMTIME not_a_time = at(2019, 3, 5, 24, 0, 0);
    EXPECT_EQ(error_of(win::GetTimeFormatW(1031, 0, &not_a_time, nullptr, buffer.data(), 16)),
              win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(error_of(win::GetTimeFormatW(1031, 0x10, &date, nullptr, buffer.data(), 16)), win::ERROR_INVALID_FLAGS);

    // No date or time given: now.
    EXPECT_EQ(win::GetDateFormatW(1031, 0, nullptr, nullptr, buffer.data(), 16), 11);
    // The clock moves, so only the length is compared; it is constant because the German formats
    // pad each field to a fixed width.
    EXPECT_EQ(win::GetTimeFormatW(1031, 0, nullptr, nullptr, buffer.data(), 16), 9);
}

}  // namespace

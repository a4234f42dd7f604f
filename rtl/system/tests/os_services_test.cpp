// OS services: date and time texts (TZ is Europe/Berlin under ctest), the locale, names, folders,
// the library binder and the smaller services.
#include "rtl/system/os_services.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/system/system_services.h"
#include "rtl/text/message_files.h"
#include "rtl/text/number_text.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_shape.h"
#include "tests/support/wide_path.h"
#include "win/files.h"
#include "win/modules.h"

namespace {

namespace fs = std::filesystem;

using text_test::narrow;
using text_test::str_n;
using text_test::str_w;
using text_test::W;

// Builds a FILETIME from a UTC date. The third field is the weekday, which the conversion ignores,
// so zero will do. A date that cannot be converted fails the test and returns zero.
win::FILETIME file_time_of(int year, int month, int day, int hour, int minute, int second)
{
    const win::SYSTEMTIME time{static_cast<win::WORD>(year),
                               static_cast<win::WORD>(month),
                               0,
                               static_cast<win::WORD>(day),
                               static_cast<win::WORD>(hour),
                               static_cast<win::WORD>(minute),
                               static_cast<win::WORD>(second),
                               0};
    win::FILETIME result{};
    EXPECT_TRUE(win::SystemTimeToFileTime(&time, &result));
    return result;
}

// Joins the two halves into one number so that times can be compared. The high half is widened
// before the shift, as shifting a 32-bit value by 32 is undefined.
std::uint64_t quad(const win::FILETIME& time)
{
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// ---- Date and time.

TEST(Os_time, IsoTextAndItsParseRoundTrip)
{
    const win::FILETIME time = file_time_of(2019, 1, 1, 8, 5, 3);
    W text;
    EXPECT_EQ(os_format_file_time_iso(&text, &time), 1);
    EXPECT_EQ(str_w(text.d), u"2019-01-01 08:05:03");
    // The start value is not the expected time, so the comparison below proves that the parser
    // wrote its result.
    win::FILETIME parsed{1, 1};
    EXPECT_EQ(os_parse_date_time(&text, &parsed), 13U);  // six values scanned
    EXPECT_EQ(quad(parsed), quad(time));

    // With the top bit set the value is beyond what the system converts. The formatter returns 0
    // and clears the text left from the call before.
    const win::FILETIME beyond{0, 0x80000000};
    EXPECT_EQ(os_format_file_time_iso(&text, &beyond), 0);
    EXPECT_EQ(str_w(text.d), u"");
}

// Three outcomes are told apart. A full scan gives 13 and the time, a failed scan gives
// zazo_illcnf and leaves the time alone, and six numbers that form no valid date give 0 and a zero
// time.
TEST(Os_time, ParseDateTimeCases)
{
    const win::FILETIME morning = file_time_of(2019, 1, 1, 8, 5, 3);
    // The rows with status 0 scan well but do not convert: month 13, 29 February in a year that is
    // not a leap year, a year before 1601, and 70000, which does not fit the 16-bit year field.
    const struct {
        std::u16string text;
        Cond_value status;
        std::uint64_t time;
    } cases[] = {
        {u"2019-01-01 08:05:03", 13, quad(morning)},
        {u"2019-01-01 \t 08:05:03  ", 13, quad(morning)},   // blank runs and trailing blanks
        {u"2019-01-01 08:05:03 !note", 13, quad(morning)},  // a rest beginning with "!" is ignored
        {u"02019-1-1 8:5:3", 13, quad(morning)},            // widths do not limit the digits
        {u"2019-01-01", zazo_illcnf, 0x0101},               // too short
        {u"2019-01-01T08:05:03", zazo_illcnf, 0x0101},
        {u"2019/01/01 08:05:03", zazo_illcnf, 0x0101},
        {u"2019-01-01 08:05:03x", zazo_illcnf, 0x0101},
        {u"", zazo_illcnf, 0x0101},
        {u"2019-13-01 08:05:03", 0, 0},  // scans, but is no date
        {u"2019-02-29 00:00:00", 0, 0},
        {u"1600-12-31 23:59:59", 0, 0},   // before FILETIME's epoch
        {u"70000-01-01 00:00:00", 0, 0},  // beyond a SYSTEMTIME field
        {u"-1-01-01 00:00:00", 0, 0},
    };
    for (const auto& c : cases) {
        // The low half comes first in the structure, so this start value reads as 0x0101 when both
        // halves are joined.
        win::FILETIME parsed{0x0101, 0};  // left alone when the scan fails
        EXPECT_EQ(os_parse_date_time(&W(c.text), &parsed), c.status) << narrow(c.text);
        EXPECT_EQ(quad(parsed), c.time) << narrow(c.text);
    }
}

// The text is read by the reverse formatter, radix prefixes included ("%X7E3" is 2019).
TEST(Os_time, ParseReadsRadixPrefixesLikeTheReverseFormatter)
{
    win::FILETIME parsed{};
    EXPECT_EQ(os_parse_date_time(&W(u"%X7E3-01-01 08:05:03"), &parsed), 13U);
    // The hexadecimal 7E3 is 7 * 256 + 14 * 16 + 3 = 2019, so the time must equal the one written
    // in decimal.
    EXPECT_EQ(quad(parsed), quad(file_time_of(2019, 1, 1, 8, 5, 3)));
}

TEST(Os_time, LocalTextsInTheUsersFormats)
{
    // The locale 1031 is German and sets the order and separators of the date, while the zone
    // shifts the hours. Both are fixed so that exact texts can be compared.
    Scoped_env locale("LUMORA_LCID", "1031");
    const Scoped_time_zone zone("Europe/Berlin");
    const win::FILETIME time = file_time_of(2019, 1, 1, 8, 5, 3);  // 09:05:03 in Berlin
    W text;
    EXPECT_EQ(os_format_date_time(&text, &time), 1);
    EXPECT_EQ(str_w(text.d), u"01.01.2019 09:05:03");

    // No time, or one that cannot be converted: now, and for the latter 0.
    EXPECT_EQ(os_format_date_time(&text, nullptr), 1);
    // The current time cannot be compared exactly, so only its shape is checked, with 9 standing
    // for any digit.
    EXPECT_TRUE(test_support::has_shape(narrow(str_w(text.d)), "99.99.9999 99:99:99"));
    const win::FILETIME beyond{0, 0x80000000};
    W now;
    EXPECT_EQ(os_format_date_time(&now, &beyond), 0);
    EXPECT_TRUE(test_support::has_shape(narrow(str_w(now.d)), "99.99.9999 99:99:99"));

    // The value lies in summer time, so the expected hour is two ahead of UTC, where the January
    // value above is one ahead.
    const std::int64_t may = 1556883729;  // 2019-05-03 11:42:09 UTC, 13:42:09 in summer time
    const struct {
        std::uint32_t flags;
        std::u16string text;
    } cases[] = {
        {0, u"03.05.2019 13:42:09"},
        {os_time_no_date, u"13:42:09"},
        {os_time_no_time, u"03.05.2019"},
        {os_time_no_seconds, u"03.05.2019 13:42"},
        {os_time_no_date | os_time_no_seconds, u"13:42"},
        {os_time_no_date | os_time_no_time, u""},
    };
    // The blank between date and time appears only when both are there. Leaving both out gives an
    // empty text and still counts as success.
    for (const auto& c : cases) {
        EXPECT_EQ(os_format_time_t(&text, may, c.flags), 1);
        EXPECT_EQ(str_w(text.d), c.text) << c.flags;
    }
    // A time that is far out of range gives 0.
    EXPECT_EQ(os_format_time_t(&text, INT64_MAX, 0), 0);

    os_format_short_date(2019, 5, 3, &text);
    EXPECT_EQ(str_w(text.d), u"03.05.2019");
    // An impossible month clears the output, which still holds the valid date from the call
    // before.
    os_format_short_date(2019, 13, 3, &text);
    EXPECT_EQ(str_w(text.d), u"");
}

TEST(Os_time, BrokenDownLocalTimeAndZoneOffset)
{
    const Scoped_time_zone zone("Europe/Berlin");
    // 12:02:09 UTC is 14:02:09 in Berlin's summer time, the hour expected below.
    const win::FILETIME summer = file_time_of(2019, 5, 3, 12, 2, 9);
    Broken_down_time broken;
    std::int32_t offset = 0;
    ASSERT_EQ(os_file_time_to_tm(&summer, &broken, &offset), 1);
    EXPECT_EQ(broken.second, 9);
    EXPECT_EQ(broken.minute, 2);
    EXPECT_EQ(broken.hour, 14);
    EXPECT_EQ(broken.day, 3);
    // As in the C library's tm, months count from 0 and years from 1900: May is 4 and 2019 is 119.
    EXPECT_EQ(broken.month, 4);
    EXPECT_EQ(broken.year, 119);
    // The offset follows the zone's rule of today, not of the time converted.
    EXPECT_TRUE(offset == 60 || offset == 120) << offset;

    const win::FILETIME beyond{0, 0x80000000};
    EXPECT_EQ(os_file_time_to_tm(&beyond, &broken, nullptr), 0);
}

TEST(Os_time, NowInEveryForm)
{
    W wide;
    String_desc bytes;
    EXPECT_EQ(os_timestamp_text_w(&wide), 1);
    EXPECT_EQ(os_timestamp_text_n(&bytes), 1);
    // The stamp is seven groups of digits joined by hyphens, the last one three digits wide, and
    // the same in both character widths.
    constexpr std::string_view stamp = "9999-99-99-99-99-99-999";
    EXPECT_TRUE(test_support::has_shape(narrow(str_w(wide.d)), stamp));
    EXPECT_TRUE(test_support::has_shape(str_n(bytes), stamp));

    EXPECT_EQ(os_ctime_text_n(&bytes), 1);
    EXPECT_EQ(os_ctime_text_w(&wide), 1);
    EXPECT_TRUE(test_support::is_ctime_text(str_n(bytes)));
    EXPECT_TRUE(test_support::is_ctime_text(narrow(str_w(wide.d))));

    std::int64_t stored = 0;
    const std::int64_t now = os_time(&stored);
    // The time is returned and also stored through the pointer, and both must be the same reading.
    EXPECT_EQ(stored, now);
    const std::uint64_t file_now = os_get_system_file_time64();
    // FILETIME of the Unix epoch plus the seconds, within a couple of seconds.
    const std::uint64_t expected = 116444736000000000ULL + static_cast<std::uint64_t>(now) * 10000000ULL;
    // The constant is 1970 counted from 1601 in units of 100 ns, of which a second has 10,000,000.
    // The allowed gap is 3 seconds, since the seconds value has lost its fraction. The smaller
    // number is subtracted from the larger because the type is unsigned.
    EXPECT_LT(file_now > expected ? file_now - expected : expected - file_now, 30000000ULL);

    const std::int64_t epoch = 0;
    const std::tm* broken = os_gmtime(&epoch);
    ASSERT_NE(broken, nullptr);
    // Time 0 must give 1 January 1970, that is 70 years after 1900.
    EXPECT_EQ(broken->tm_year, 70);
    EXPECT_EQ(broken->tm_mday, 1);

    Time_fields fields;
    EXPECT_EQ(os_get_local_time_fields(&fields), 1);
    // These fields hold the full year and months from 1 to 12, unlike the broken-down time above.
    EXPECT_GE(fields.year, 2019);
    EXPECT_GE(fields.month, 1);
    EXPECT_LE(fields.month, 12);
}

// ---- Locale.

TEST(Os_locale, SeparatorAndMeasurementFollowTheUsersLocale)
{
    // The parsers learn the user's separator only from the explicit registration.
    ASSERT_TRUE(num_register_decimal_separator(nullptr));
    {
        // The user's locale is German, yet the parsers answer with a point, because no separator
        // function is registered at this stage.
        Scoped_env german("LUMORA_LCID", "1031");
        EXPECT_EQ(num_user_decimal_separator(), u".");
    }
    // From here on the parsers get the separator through the registered function. The loop shows
    // that it follows the locale on each call and is not fixed at registration.
    ASSERT_TRUE(system_register_services());
    // The rows are German, US English and British English. British English shares the point with
    // the US but has measurement 0, so the two settings are independent.
    const struct {
        const char* lcid;
        std::u16string separator;
        std::uint32_t measurement;
    } cases[] = {{"1031", u",", 0}, {"1033", u".", 1}, {"2057", u".", 0}};
    for (const auto& c : cases) {
        Scoped_env locale("LUMORA_LCID", c.lcid);
        W separator;
        os_get_decimal_separator(&separator);
        EXPECT_EQ(str_w(separator.d), c.separator) << c.lcid;
        // The text-number parsers read the same separator through their hook.
        EXPECT_EQ(num_user_decimal_separator(), c.separator) << c.lcid;
        // The start value 7 is not a valid answer, so the call must have written the result.
        std::uint32_t measurement = 7;
        EXPECT_EQ(os_get_measurement_system(&measurement), 1);
        EXPECT_EQ(measurement, c.measurement) << c.lcid;
    }
}

// The message files' "!{YEAR}" is the link year once the start-up has registered it, and stays as
// written before.
TEST(System_services, LendTheLinkYearToTheMessageTexts)
{
    const Scoped_env linked("LUMORA_LINK_TIME", "1893456000");  // 2030-01-01 UTC
    // The status is dropped on purpose: the test judges by the text, which stays as written while
    // no year is registered.
    const auto expanded = [] {
        W out;
        static_cast<void>(msg_expand_placeholders(&W(u"(c) !{YEAR}"), &out));
        return str_w(out.d);
    };
    ASSERT_TRUE(msg_register_link_year(nullptr));
    EXPECT_EQ(expanded(), u"(c) !{YEAR}");
    // The same text is expanded again after the registration, so the difference comes from that
    // call alone.
    ASSERT_TRUE(system_register_services());
    EXPECT_EQ(expanded(), u"(c) 2030");
}

// The language files are looked for beside the program, so these tests have to create theirs in
// the real folder of the executable and remove them again.
class Os_language_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder in POSIX form: the executable's own folder.
        program_folder_ = fs::read_symlink("/proc/self/exe").parent_path();
    }
    // Runs after a failed test too, so no file is left to mislead the next search. Removing a file
    // that was never made is not an error.
    void TearDown() override
    {
        for (const char* name : {"DUMMY_TEXT_DEU.TEXT", "DUMMY_TEXT_ENU.TEXT"}) {
            fs::remove(program_folder_ / name);
        }
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a search begins.
    void make(const char* name) { std::ofstream(program_folder_ / name) << "x"; }
    // Returns only the file name, as the folder differs from machine to machine. The search itself
    // must report success even when no language file exists.
    std::u16string found()
    {
        W out;
        EXPECT_EQ(os_find_language_text_file(&out), 1);
        const std::u16string path = str_w(out.d);
        return path.substr(path.find_last_of(u'\\') + 1);
    }

    fs::path program_folder_;
};

// The files are made from the least to the most preferred, so each new one must take over from the
// result before. With none present the plain name without a language is returned.
TEST_F(Os_language_file, OwnLocaleThenPrimaryLanguageThenEnglish)
{
    Scoped_env locale("LUMORA_LCID", "2055");  // de_CH: DES, primary default DEU
    EXPECT_EQ(found(), u"DUMMY_TEXT.TEXT");
    make("DUMMY_TEXT_ENU.TEXT");
    EXPECT_EQ(found(), u"DUMMY_TEXT_ENU.TEXT");
    make("DUMMY_TEXT_DEU.TEXT");
    EXPECT_EQ(found(), u"DUMMY_TEXT_DEU.TEXT");
}

// ---- Machine and user.

TEST(Os_machine, NamesFromTheirSettings)
{
    Scoped_env computer("LUMORA_COMPUTER_NAME", "PROOFSTATION");
    Scoped_env user("LUMORA_USER_NAME", "reviewer");
    W out;
    EXPECT_EQ(os_get_computer_name(&out), 1);
    EXPECT_EQ(str_w(out.d), u"PROOFSTATION");
    EXPECT_EQ(os_get_user_name(&out), 1);
    EXPECT_EQ(str_w(out.d), u"reviewer");
    EXPECT_EQ(os_get_host_name(&out), 1);
    // No setting is made for the host name, so the test can ask only that it is not empty.
    EXPECT_FALSE(str_w(out.d).empty());
}

TEST(Os_machine, ProcessorInformation)
{
    Cpu_info info;
    os_get_cpu_info(&info);
    // The count depends on the machine, so only the lower limit can be checked.
    EXPECT_GE(info.processors, 1U);
#if defined(__x86_64__)
    // A 64-bit x86 build still asks CPUID, and every such processor has both.
    EXPECT_EQ(info.mmx, 1U);
    EXPECT_EQ(info.sse2, 1U);
#endif
}

TEST(Os_machine, XpOrLaterByTheLowBit)
{
    const struct {
        const char* version;
        std::uint32_t value;
    } cases[] = {
        {"4.0.1381", 0x05650000},                            // NT 4: the version word with its low byte cleared
        {"5.0.2195", 0x00000000},                            // Windows 2000: even
        {"5.1.2600", 0x00000101},                            // XP
        {"5.2.3790", 0x00000201}, {"6.1.7601", 0x1DB10101},  // later: the version word with its low byte 1
    };
    for (const auto& c : cases) {
        Scoped_env version("LUMORA_WINDOWS_VERSION", c.version);
        EXPECT_EQ(os_is_xp_or_later(), c.value) << c.version;
    }
}

// ---- Program and folders.

TEST(Os_folders, ProgramFolderAndName)
{
    W folder;
    os_get_program_folder(&folder);
    const std::u16string text = str_w(folder.d);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), u'\\');
    // The folder is in Windows form, with a drive letter before the colon and a closing backslash,
    // even though the host uses POSIX paths.
    EXPECT_EQ(text.substr(1, 2), u":\\");
    String_desc ansi;
    os_get_program_folder_n(&ansi);
    EXPECT_EQ(str_n(ansi), narrow(text));
    W name;
    os_get_program_file_name(&name);
    EXPECT_EQ(str_w(name.d), u"lumora_rtl_system_tests");

    // A module is found by its name in any case. The program itself is one, so its folder must be
    // the one returned above.
    EXPECT_EQ(os_find_module_folder(&W(u"LUMORA_RTL_SYSTEM_TESTS"), &name.d), 1);
    EXPECT_EQ(str_w(name.d), text);
    W libc_folder;
    EXPECT_EQ(os_find_module_folder(&W(u"libc.so.6"), &libc_folder), 1);
    EXPECT_EQ(str_w(libc_folder.d).back(), u'\\');
    W untouched(u"kept");
    // A module that is not loaded gives 0, and the output keeps its text.
    EXPECT_EQ(os_find_module_folder(&W(u"no-such-module.so"), &untouched), 0);
    EXPECT_EQ(str_w(untouched.d), u"kept");
}

TEST(Os_folders, CurrentFolderOfAnyLength)
{
    const fs::path saved = fs::current_path();
    const Temp_folder folder("lumora_os");
    // Deep enough that the path no longer fits the first buffer of 261 units.
    fs::path deep = folder.path();
    // Twelve levels of 30 letters and a separator add 372 units, more than 261 even before the
    // temporary folder's own path.
    for (int i = 0; i < 12; ++i) {
        deep /= std::string(30, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    // The expected text is the POSIX path with drive C: in front and its slashes turned round, the
    // form in which the folder has to come back.
    const std::u16string windows = u"C:" + [&] {
        std::u16string text = text_test::wide_path(deep);
        std::replace(text.begin(), text.end(), u'/', u'\\');
        return text;
    }();
    // If the path were shorter, the test would pass without reaching the case of a buffer that is
    // too small, so the length is checked first.
    ASSERT_GT(windows.size(), 261U);

    EXPECT_TRUE(os_set_current_folder(&W(windows)));
    W current;
    EXPECT_EQ(os_get_current_folder(&current), 1);
    EXPECT_EQ(str_w(current.d), windows);
    // A missing folder is refused.
    EXPECT_FALSE(os_set_current_folder(&W(windows + u"\\missing")));

    // The current folder belongs to the whole process. It is put back before the temporary folder
    // is destroyed at the end of the test, so the process does not stand in a folder being
    // removed.
    fs::current_path(saved);
}

TEST(Os_folders, DownloadedProgramFolderBelowTheWindowsFolder)
{
    W out;
    {
        Scoped_env folder("LUMORA_WINDOWS_FOLDER", "D:\\Windows");
        EXPECT_EQ(os_get_downloaded_program_folder(&out), 1);
        EXPECT_EQ(str_w(out.d), u"D:\\Windows\\Downloaded Program Files\\");
        // The result is an HRESULT, where a negative value means failure; a null output is
        // reported that way.
        EXPECT_LT(os_get_downloaded_program_folder(nullptr), 0);
    }
    Scoped_env folder("LUMORA_WINDOWS_FOLDER", nullptr);
    W untouched(u"kept");
    // With no Windows folder set the call returns E_FAIL, which as a signed 32-bit number is
    // negative, and leaves the output alone.
    EXPECT_EQ(os_get_downloaded_program_folder(&untouched), static_cast<std::int32_t>(0x80004005));
    EXPECT_EQ(str_w(untouched.d), u"kept");
}

// ---- Libraries.

// The C library's path in Windows form: a library every test process has.
std::u16string libc_path()
{
    win::HMODULE module = nullptr;
    // The module is found from the address of one of its functions, so no path has to be assumed.
    // The reference count is left unchanged because later tests check that the binder leaves no
    // count of its own behind.
    EXPECT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        reinterpret_cast<const void*>(&gnu_get_libc_version), &module));
    char16_t buffer[1024];
    const win::DWORD length = win::GetModuleFileNameW(module, buffer, 1024);
    return std::u16string(buffer, length);
}

// Makes one row of a binding table. The name is cut to its field and always terminated, and the
// target is where the binder stores the address. An entry with an empty name ends a table.
Dll_entry entry(const char* name, win::FARPROC* target)
{
    Dll_entry result{};
    std::snprintf(result.name, sizeof result.name, "%s", name);
    result.target = target;
    return result;
}

// The library slots are shared by the whole process. They are set up before and freed after each
// test, so that one test cannot use up slots or leave names for another.
class Os_dll : public ::testing::Test {
protected:
    void SetUp() override { os_dll_slot_init(); }
    void TearDown() override { os_dll_slot_free(); }
};

// The binder writes through the target pointers on binding and again on unloading, so the
// variables behind them have to live until the library is unloaded.
TEST_F(Os_dll, BindFillsEveryTargetAndUnloadClearsThem)
{
    const W name(libc_path());
    win::FARPROC version = nullptr;
    win::FARPROC release = nullptr;
    Dll_entry table[] = {entry("gnu_get_libc_version", &version), entry("gnu_get_libc_release", &release),
                         entry("", nullptr)};
    // The value 99 shows that a successful binding leaves the error output untouched.
    std::uint32_t error = 99;
    ASSERT_TRUE(os_dll_bind(&name, table, &error));
    EXPECT_EQ(error, 99U);
    EXPECT_EQ(reinterpret_cast<void*>(version), reinterpret_cast<void*>(&gnu_get_libc_version));
    EXPECT_EQ(reinterpret_cast<void*>(release), reinterpret_cast<void*>(&gnu_get_libc_release));

    // The slot answers for the name in any case, without loading again.
    std::u16string upper = libc_path();
    for (char16_t& c : upper) {
        c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    // Both spellings must return the same module, which means that they share one slot.
    EXPECT_EQ(os_dll_load(&W(upper), nullptr), os_dll_load(&name, nullptr));

    // Unloading under the other spelling also clears the targets that were bound under the first.
    EXPECT_EQ(os_dll_unload(&W(upper)), 0);
    EXPECT_EQ(version, nullptr);
    EXPECT_EQ(release, nullptr);
    EXPECT_NE(os_dll_unload(&name), 0);  // nothing left of that name
    EXPECT_EQ(os_dll_unload(&W()), 0);
    // One load, one free: no count of ours is left on the library.
    EXPECT_FALSE(win::FreeLibrary(win::GetModuleHandleW(u"libc.so.6")));
}

TEST_F(Os_dll, MissingExportUndoesTheWholeBinding)
{
    const W name(libc_path());
    win::FARPROC first = nullptr;
    win::FARPROC missing = nullptr;
    win::FARPROC last = nullptr;
    // The missing name stands in the middle, so the test covers a target bound before the failure
    // as well as one that comes after it.
    Dll_entry table[] = {entry("gnu_get_libc_version", &first), entry("no_such_export_anywhere", &missing),
                         entry("gnu_get_libc_release", &last), entry("", nullptr)};
    std::uint32_t error = 0;
    EXPECT_FALSE(os_dll_bind(&name, table, &error));
    EXPECT_EQ(error, win::ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(first, nullptr);  // cleared again
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(last, nullptr);
    EXPECT_NE(os_dll_unload(&name), 0);  // the slot is free again
    // This free has to fail. If it worked, the undone binding would have left a load of its own on
    // the library.
    EXPECT_FALSE(win::FreeLibrary(win::GetModuleHandleW(u"libc.so.6")));

    // A name field without its terminator names no export.
    Dll_entry unterminated = entry("", &first);
    // The whole field is filled with letters, leaving no room for a terminator.
    std::memset(unterminated.name, 'a', sizeof unterminated.name);
    Dll_entry table2[] = {unterminated, entry("", nullptr)};
    EXPECT_FALSE(os_dll_bind(&name, table2, &error));
    EXPECT_EQ(error, win::ERROR_PROC_NOT_FOUND);

    // A library that does not load: its error, and the slot keeps the name for a later try.
    const W absent(u"C:\\no\\such\\library.so");
    EXPECT_FALSE(os_dll_bind(&absent, table, &error));
    EXPECT_EQ(error, win::ERROR_MOD_NOT_FOUND);
    // The result 0 shows that the name still had a slot after the failed load, whereas the missing
    // export above gave its slot back.
    EXPECT_EQ(os_dll_unload(&absent), 0);
}

TEST_F(Os_dll, SixteenSlotsAtMost)
{
    std::vector<W> names;
    for (int i = 0; i < os_dll_slot_count; ++i) {
        // Each name ends in a letter of its own, since equal names would share one slot and the
        // table would never fill.
        names.emplace_back(u"C:\\no\\such\\library" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".so");
        EXPECT_EQ(os_dll_load(&names.back(), nullptr), nullptr);  // fails, but takes its slot
    }
    const W real(libc_path());
    EXPECT_EQ(os_dll_load(&real, nullptr), nullptr);  // the seventeenth name finds no slot
    // Giving back one slot is enough for the real library to load, so the refusal before came from
    // the full table and not from the library.
    EXPECT_EQ(os_dll_unload(&names.front()), 0);
    EXPECT_NE(os_dll_load(&real, nullptr), nullptr);
    EXPECT_EQ(os_dll_unload(&real), 0);
    // Starts at 1 because the first name was already unloaded above.
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(os_dll_unload(&names[i]), 0);
    }
}

TEST(Os_services, ProcAddressByName)
{
    EXPECT_EQ(reinterpret_cast<void*>(os_get_proc_address_by_name(&W(libc_path()), "gnu_get_libc_version")),
              reinterpret_cast<void*>(&gnu_get_libc_version));
    // A library that loads but lacks the export gives null, just like a library that is not found.
    EXPECT_EQ(os_get_proc_address_by_name(&W(libc_path()), "no_such_export_anywhere"), nullptr);
    EXPECT_EQ(os_get_proc_address_by_name(&W(u"libc.so.6"), "gnu_get_libc_version"), nullptr);  // no search
}

// ---- Other services.

TEST(Os_services, SystemMessagesUuidsAndCounters)
{
    W message;
    os_format_system_message(2, &message);
    // The system's text keeps its closing line break, so callers that show it within a line have
    // to allow for that.
    EXPECT_EQ(str_w(message.d), u"The system cannot find the file specified.\r\n");
    os_format_system_message(0xDEAD, &message);
    // An unknown code clears the output, which would otherwise still show the message from the
    // call before.
    EXPECT_EQ(str_w(message.d), u"");

    W first;
    W second;
    ASSERT_EQ(os_make_uuid_text(&first), 1);
    ASSERT_EQ(os_make_uuid_text(&second), 1);
    EXPECT_TRUE(test_support::is_uuid(narrow(str_w(first.d))));
    // Two identifiers made in a row must differ, so the form alone is not enough.
    EXPECT_NE(str_w(first.d), str_w(second.d));

    std::atomic<win::LONG> counter{41};
    // Both operations return the value after the change, 42 and then 41 again, not the one before
    // it.
    EXPECT_EQ(os_atomic_increment(&counter), 42);
    EXPECT_EQ(os_atomic_decrement(&counter), 41);

    // The calls from here on give nothing to compare; the test passes when they return.
    os_beep(1);
    os_beep(2);
    os_beep_default();
    os_shell_open(&W(u"C:\\proof.pdf"));
    os_sleep(0);
}

}  // namespace

/*
 * Checks the conversions between FILETIME, SYSTEMTIME and local time, the time zone rules and the
 * clock calls, partly against fixed calendar rows and partly against the C library. Expected times
 * are written as calendar fields, then compared as 64-bit tick counts through ticks and value_of,
 * or as strings through text where the weekday matters. The current zone comes from the TZ
 * variable, so tests that depend on it set TZ through Scoped_env before they convert anything.
 * Tests of refused input fill the output first and clear the last error, so that a stray write or
 * a stale error shows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

#include "tests/support/scoped_env.h"
#include "win/kernel.h"
#include "system_time_fixture.h"

namespace {

using win::DWORD;
using win::FILETIME;
using win::SYSTEMTIME;
using win::WORD;

// A FILETIME counts steps of 100 ns: 10,000,000 a second times 3600 seconds.
constexpr std::uint64_t kTicksPerHour = 36'000'000'000;
// 1 January 1970 as a FILETIME, which counts from 1 January 1601: 134,774 days of 864,000,000,000
// ticks.
constexpr std::uint64_t kUnixEpoch = 116'444'736'000'000'000;

FILETIME file_time(std::uint64_t value)
{
    // The low half comes first in a FILETIME.
    return {static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

std::uint64_t value_of(const FILETIME& f)
{
    // Widened to 64 bits before the shift. Shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime;
}

std::uint64_t ticks(const SYSTEMTIME& t)
{
    FILETIME f{};
    // EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
    // functions. After a failure the test goes on with whatever f holds.
    EXPECT_EQ(win::SystemTimeToFileTime(&t, &f), win::TRUE);
    return value_of(f);
}

std::string text(const SYSTEMTIME& t)
{
    // Large enough for any field values: eight fields of at most 5 digits, 11 separator characters
    // and the terminator make 52.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return buffer;
}

TEST(FileTime, CalendarRows)
{
    struct Row {
        // Ticks since 1601. In the expected text, dow 0 is Sunday. The third row adds 1,234,567
        // ticks, which is 123.4567 ms and shows as .123.
        std::uint64_t value;
        const char* expected;
    };
    const Row rows[] = {
        {0, "1601-01-01 00:00:00.000 dow 1"},
        {kUnixEpoch, "1970-01-01 00:00:00.000 dow 4"},
        {kUnixEpoch + 1'234'567, "1970-01-01 00:00:00.123 dow 4"},  // below a millisecond is dropped
        {94'404'960'000'000'000, "1900-02-28 00:00:00.000 dow 3"},
        {94'405'824'000'000'000, "1900-03-01 00:00:00.000 dow 4"},   // 1900 is no leap year
        {125'962'560'000'000'000, "2000-02-29 00:00:00.000 dow 2"},  // 2000 is one
        {157'520'159'990'000'000, "2100-02-28 23:59:59.000 dow 0"},
        {157'520'160'000'000'000, "2100-03-01 00:00:00.000 dow 1"},  // 2100 is not
        {2'650'467'743'999'990'000, "9999-12-31 23:59:59.999 dow 5"},
        {0x7FFFFFFFFFFFFFFF, "30828-09-14 02:48:05.477 dow 4"},
    };
    for (const Row& row : rows) {
        const FILETIME f = file_time(row.value);
        SYSTEMTIME t{};
        ASSERT_EQ(win::FileTimeToSystemTime(&f, &t), win::TRUE) << row.expected;
        EXPECT_EQ(text(t), row.expected);
        // The largest FILETIME falls in the year 30828, but SystemTimeToFileTime stops at the end
        // of 30827. That row can be checked in one direction only.
        if (t.wYear <= 30827) {
            // The way back loses what lies below a millisecond (10,000 ticks): 1,234,567 ticks
            // past the epoch come back as 1,230,000.
            EXPECT_EQ(ticks(t), row.value - row.value % 10'000) << row.expected;
        }
    }
}

TEST(FileTime, InvalidValuesAreRefused)
{
    // The smallest value with the top bit set, one more than the last row of the calendar test.
    const FILETIME too_large = file_time(0x8000000000000000);
    // Filled with a valid date, so that a write by the refused call would show in the year.
    SYSTEMTIME untouched = at(1999, 1, 1);
    win::SetLastError(0);
    EXPECT_EQ(win::FileTimeToSystemTime(&too_large, &untouched), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(untouched.wYear, 1999);

    // Each entry breaks a single rule: the year range, the month, the day for that month and year,
    // or the time of day. 2100 is there because a plain divide-by-four rule would accept its 29
    // February.
    const SYSTEMTIME invalid[] = {
        at(1600, 12, 31),   at(30828, 1, 1),       at(2019, 0, 1),           at(2019, 13, 1),
        at(2019, 1, 0),     at(2019, 2, 29),       at(2100, 2, 29),          at(2019, 4, 31),
        at(2019, 1, 1, 24), at(2019, 1, 1, 0, 60), at(2019, 1, 1, 0, 0, 60), at(2019, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& t : invalid) {
        // 42 must survive the refused call.
        FILETIME f = file_time(42);
        win::SetLastError(0);
        EXPECT_EQ(win::SystemTimeToFileTime(&t, &f), win::FALSE) << text(t);
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(value_of(f), 42u);
    }
    SYSTEMTIME any_weekday = at(2024, 2, 29, 23, 59, 59, 999);
    any_weekday.wDayOfWeek = 9;  // ignored, as Windows ignores it
    FILETIME f{};
    EXPECT_EQ(win::SystemTimeToFileTime(&any_weekday, &f), win::TRUE);
    // The last millisecond this direction accepts. One year later is in the invalid list above.
    const SYSTEMTIME last = at(30827, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(win::SystemTimeToFileTime(&last, &f), win::TRUE);
}

// Local time in a zone with daylight saving: Europe/Berlin, whose 2019 changes were 31 March and
// 27 October at 01:00 UTC.
class LocalTime : public ::testing::Test {
protected:
    // A member, so the zone is set before the test body starts and stays in force until the
    // fixture is destroyed.
    Scoped_env tz_{"TZ", "Europe/Berlin"};

    // Uses the zone in force at the time of the call, so a test that changes TZ changes the
    // result.
    static std::uint64_t to_local(std::uint64_t utc)
    {
        const FILETIME in = file_time(utc);
        FILETIME out{};
        EXPECT_EQ(win::FileTimeToLocalFileTime(&in, &out), win::TRUE);
        return value_of(out);
    }
    static std::uint64_t to_utc(std::uint64_t local)
    {
        const FILETIME in = file_time(local);
        FILETIME out{};
        EXPECT_EQ(win::LocalFileTimeToFileTime(&in, &out), win::TRUE);
        return value_of(out);
    }
};

TEST_F(LocalTime, AcrossTheChanges)
{
    struct Row {
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    // Berlin is one hour ahead of UTC in winter and two in summer. In March one second of UTC
    // takes local time from 01:59:59 to 03:00:00; in October it goes from 02:59:59 back to
    // 02:00:00.
    const Row rows[] = {
        {at(2019, 1, 15, 12), at(2019, 1, 15, 13)},
        {at(2019, 7, 15, 12), at(2019, 7, 15, 14)},
        {at(2019, 3, 31, 0, 59, 59), at(2019, 3, 31, 1, 59, 59)},
        {at(2019, 3, 31, 1), at(2019, 3, 31, 3)},
        {at(2019, 10, 27, 0, 59, 59), at(2019, 10, 27, 2, 59, 59)},
        {at(2019, 10, 27, 1), at(2019, 10, 27, 2)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(to_local(ticks(row.utc)), ticks(row.local)) << text(row.utc);
        SYSTEMTIME local{};
        // A null zone means the current one. This second way must give the same local time as
        // FileTimeToLocalFileTime.
        ASSERT_EQ(win::SystemTimeToTzSpecificLocalTime(nullptr, &row.utc, &local), win::TRUE);
        EXPECT_EQ(ticks(local), ticks(row.local)) << text(row.utc);
    }
}

TEST_F(LocalTime, BackToUtcReadsRepeatedAndSkippedHoursAsStandardTime)
{
    struct Row {
        SYSTEMTIME local;
        SYSTEMTIME utc;
    };
    // Not a plain inverse of the test above. 00:30 UTC on 27 October is 02:30 local time, but
    // 02:30 reads back as 01:30 UTC, since that local time occurs twice and the later one is
    // taken.
    const Row rows[] = {
        {at(2019, 1, 15, 13), at(2019, 1, 15, 12)},
        {at(2019, 7, 15, 14), at(2019, 7, 15, 12)},
        {at(2019, 3, 31, 1, 59), at(2019, 3, 31, 0, 59)},
        {at(2019, 3, 31, 2, 30), at(2019, 3, 31, 1, 30)},  // skipped: read with the offset before
        {at(2019, 3, 31, 3), at(2019, 3, 31, 1)},
        {at(2019, 10, 27, 1, 59), at(2019, 10, 26, 23, 59)},
        {at(2019, 10, 27, 2, 30), at(2019, 10, 27, 1, 30)},  // repeated: the later, standard reading
        {at(2019, 10, 27, 3), at(2019, 10, 27, 2)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(to_utc(ticks(row.local)), ticks(row.utc)) << text(row.local);
        SYSTEMTIME utc{};
        // The counterpart with SYSTEMTIME has to make the same choice for skipped and repeated
        // hours.
        ASSERT_EQ(win::TzSpecificLocalTimeToSystemTime(nullptr, &row.local, &utc), win::TRUE);
        EXPECT_EQ(ticks(utc), ticks(row.utc)) << text(row.local);
    }
}

TEST_F(LocalTime, ResultsOutsideTheRangeAreRefused)
{
    // 7 must still be there after the refused call.
    FILETIME out = file_time(7);
    const FILETIME last = file_time(0x7FFFFFFFFFFFFFFF);
    win::SetLastError(0);
    EXPECT_EQ(win::FileTimeToLocalFileTime(&last, &out), win::FALSE);  // east of UTC: past the end
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(value_of(out), 7u);

    // Replaces the fixture's zone for the rest of this test.
    const Scoped_env west("TZ", "America/New_York");
    const FILETIME first = file_time(0);
    EXPECT_EQ(win::FileTimeToLocalFileTime(&first, &out), win::FALSE);  // west of UTC: before 1601
    // Going from local time to UTC adds hours in the west, so here the last value is the one that
    // runs past the end.
    EXPECT_EQ(win::LocalFileTimeToFileTime(&last, &out), win::FALSE);
}

// Biases are in minutes and are added to local time to get UTC, so zones east of Greenwich are
// negative. In daylight time both add up: -60 and -60 for Berlin make -120, two hours ahead.
struct Zone_row {
    const char* tz;
    DWORD id_if_standard;  // what a date in the standard period of 2019 would answer
    win::LONG bias;
    win::LONG daylight_bias;
    SYSTEMTIME daylight_date;  // wYear 0, wMonth, wDayOfWeek, wDay (week), wHour, ...
    SYSTEMTIME standard_date;
    const char16_t* standard_name;
    const char16_t* daylight_name;
};

// A year of 0 marks a rule that recurs every year. The day is then the week of the month, with 5
// for the last: rule(3, 5, 2) is the last Sunday in March at 02:00.
SYSTEMTIME rule(int month, int week, int hour)
{
    SYSTEMTIME t{};
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(week);
    t.wHour = static_cast<WORD>(hour);
    return t;  // Sunday
}

// Compares through text and not through ticks: a rule has year 0, which has no FILETIME, and ticks
// would ignore the weekday.
bool same(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return text(a) == text(b) && a.wYear == b.wYear;
}

TEST(TimeZone, InformationOfTheCurrentZone)
{
    // A change is given in the local time that holds just before it. Berlin therefore goes back at
    // 03:00 daylight time, not at 02:00. In Sydney daylight time starts in October and ends in
    // April, so it spans the turn of the year.
    const Zone_row rows[] = {
        {"Europe/Berlin", win::TIME_ZONE_ID_STANDARD, -60, -60, rule(3, 5, 2), rule(10, 5, 3), u"CET", u"CEST"},
        {"America/New_York", win::TIME_ZONE_ID_STANDARD, 300, -60, rule(3, 2, 2), rule(11, 1, 2), u"EST", u"EDT"},
        {"Australia/Sydney", win::TIME_ZONE_ID_STANDARD, -600, -60, rule(10, 1, 2), rule(4, 1, 3), u"AEST", u"AEDT"},
        {"UTC", win::TIME_ZONE_ID_UNKNOWN, 0, 0, SYSTEMTIME{}, SYSTEMTIME{}, u"UTC", u"UTC"},
        {"Asia/Kolkata", win::TIME_ZONE_ID_UNKNOWN, -330, 0, SYSTEMTIME{}, SYSTEMTIME{}, u"IST", u"IST"},
    };
    for (const Zone_row& row : rows) {
        const Scoped_env tz("TZ", row.tz);
        win::TIME_ZONE_INFORMATION zone{};
        const DWORD id = win::GetTimeZoneInformation(&zone);
        EXPECT_EQ(zone.Bias, row.bias) << row.tz;
        EXPECT_EQ(zone.StandardBias, 0) << row.tz;
        EXPECT_EQ(zone.DaylightBias, row.daylight_bias) << row.tz;
        EXPECT_TRUE(same(zone.DaylightDate, row.daylight_date)) << row.tz << " " << text(zone.DaylightDate);
        EXPECT_TRUE(same(zone.StandardDate, row.standard_date)) << row.tz << " " << text(zone.StandardDate);
        EXPECT_EQ(std::u16string(zone.StandardName), row.standard_name) << row.tz;
        EXPECT_EQ(std::u16string(zone.DaylightName), row.daylight_name) << row.tz;
        // The answer follows the C library's view of now.
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        DWORD expected = row.id_if_standard;
        // The answer depends on the day the test runs. Zones without daylight time keep
        // TIME_ZONE_ID_UNKNOWN all year.
        if (expected != win::TIME_ZONE_ID_UNKNOWN && tm.tm_isdst > 0) expected = win::TIME_ZONE_ID_DAYLIGHT;
        EXPECT_EQ(id, expected) << row.tz;
    }
    win::SetLastError(0);
    EXPECT_EQ(win::GetTimeZoneInformation(nullptr), win::TIME_ZONE_ID_INVALID);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

// The rules GetTimeZoneInformation derives, applied by the given-zone path, agree with the C library
// hour by hour through a year, both ways.
TEST(TimeZone, DerivedRulesAgreeWithTheCLibrary)
{
    for (const char* tz : {"Europe/Berlin", "America/New_York", "Australia/Sydney"}) {
        const Scoped_env env("TZ", tz);
        win::TIME_ZONE_INFORMATION zone{};
        win::GetTimeZoneInformation(&zone);
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        // Starts with the current year, because the rules were derived for the present. Rules for
        // another year need not agree with the C library's history.
        const std::uint64_t start = ticks(at(tm.tm_year + 1900, 1, 1));
        // 366 days cover a leap year in full. In other years the loop runs one day into the next
        // year.
        for (std::uint64_t t = start; t < start + 366 * 24 * kTicksPerHour; t += kTicksPerHour) {
            const FILETIME f = file_time(t);
            SYSTEMTIME system{};
            ASSERT_TRUE(win::FileTimeToSystemTime(&f, &system));
            SYSTEMTIME by_rules{};
            SYSTEMTIME by_library{};
            // The same instant is converted once with the explicit rules and once with a null
            // zone, which uses the current one.
            ASSERT_TRUE(win::SystemTimeToTzSpecificLocalTime(&zone, &system, &by_rules));
            ASSERT_TRUE(win::SystemTimeToTzSpecificLocalTime(nullptr, &system, &by_library));
            // ASSERT stops at the first difference. A wrong rule could otherwise report thousands
            // of hours.
            ASSERT_EQ(text(by_rules), text(by_library)) << tz << " at " << text(system);
            // The same fields are now read as local time. Stepping through every hour of the year
            // also hits the skipped and the repeated hour.
            ASSERT_TRUE(win::TzSpecificLocalTimeToSystemTime(&zone, &system, &by_rules));
            ASSERT_TRUE(win::TzSpecificLocalTimeToSystemTime(nullptr, &system, &by_library));
            ASSERT_EQ(text(by_rules), text(by_library)) << tz << " local " << text(system);
        }
    }
}

TEST(TimeZone, GivenRulesWithAbsoluteDates)
{
    // Daylight time only in 2019, from 1 May 02:00 to 1 September 03:00, one hour ahead of UTC+1.
    win::TIME_ZONE_INFORMATION zone{};
    zone.Bias = -60;
    zone.DaylightBias = -60;
    // A year other than 0 makes this a single date and not a yearly rule.
    zone.DaylightDate = at(2019, 5, 1, 2);
    zone.StandardDate = at(2019, 9, 1, 3);
    SYSTEMTIME local{};
    const SYSTEMTIME summer_2019 = at(2019, 7, 1, 12);
    ASSERT_TRUE(win::SystemTimeToTzSpecificLocalTime(&zone, &summer_2019, &local));
    // July 2019 lies between the two dates: 12:00 plus 60 and 60 minutes is 14:00.
    EXPECT_EQ(local.wHour, 14);
    const SYSTEMTIME summer_2020 = at(2020, 7, 1, 12);
    ASSERT_TRUE(win::SystemTimeToTzSpecificLocalTime(&zone, &summer_2020, &local));
    // Neither date belongs to 2020, so standard time holds and only the 60 minutes of the base
    // bias are added.
    EXPECT_EQ(local.wHour, 13);
    const SYSTEMTIME invalid = at(2019, 2, 30);
    EXPECT_FALSE(win::SystemTimeToTzSpecificLocalTime(&zone, &invalid, &local));
}

TEST(Clock, CurrentTimeAgreesWithTheCLibrary)
{
    const Scoped_env tz("TZ", "Europe/Berlin");
    FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    // Moves the start from 1601 to 1970 and goes from 100 ns steps to whole seconds, the unit of
    // std::time.
    const auto seconds = static_cast<std::int64_t>((value_of(now) - kUnixEpoch) / 10'000'000);
    // Some slack is needed because the two clocks are read one after the other and both drop
    // fractions of a second.
    EXPECT_LE(std::abs(seconds - static_cast<std::int64_t>(std::time(nullptr))), 2);

    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    win::GetSystemTime(&utc);
    win::GetLocalTime(&local);
    const auto difference = static_cast<std::int64_t>(ticks(local)) - static_cast<std::int64_t>(ticks(utc));
    // 600,000,000 ticks are a minute and half of that is added to round. A gap of 5 ms between the
    // calls gives 36,000,050,000 ticks, which still comes to 60.
    const auto minutes = (difference + 300'000'000LL) / 600'000'000LL;  // rounded: the calls are apart
    // 60 minutes in winter, 120 in summer, so the test passes at any time of the year.
    EXPECT_TRUE(minutes == 60 || minutes == 120) << minutes;

    const DWORD first = win::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const DWORD elapsed = win::GetTickCount() - first;
    // Less than the 20 ms slept, which leaves room for a coarse tick count. The upper limit is
    // wide because a busy machine may wake the thread late.
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(LastError, IsKeptPerThread)
{
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    // Starts at 1, so ERROR_SUCCESS, which is 0, can only come from the thread's own GetLastError.
    DWORD seen_by_thread = 1;
    std::thread other([&seen_by_thread] {
        seen_by_thread = win::GetLastError();
        win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    });
    // Joined before the checks: the captured variable is plain, and the thread's SetLastError has
    // to be over before this thread's value is read.
    other.join();
    EXPECT_EQ(seen_by_thread, win::ERROR_SUCCESS);
    // A value shared between threads would now be ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

}  // namespace

// Calendar arithmetic of FILETIME and SYSTEMTIME: the proleptic Gregorian calendar counted from
// 1601-01-01 (a Monday) in 100 ns ticks. Our own, so results do not depend on the C library's range.
#ifndef LUMORA_PLATFORM_WIN_SRC_CALENDAR_H
#define LUMORA_PLATFORM_WIN_SRC_CALENDAR_H

#include <cstdint>
#include <optional>

#include "win/kernel.h"

namespace win::calendar {

inline constexpr std::int64_t kTicksPerMillisecond = 10'000;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr std::int64_t kSecondsPerDay = 86'400;
inline constexpr std::int64_t kTicksPerDay = kSecondsPerDay * kTicksPerSecond;
inline constexpr std::int64_t kDaysFrom1601To1970 = 134'774;
inline constexpr std::int64_t kSecondsFrom1601To1970 = kDaysFrom1601To1970 * kSecondsPerDay;
// FILETIME values from 2^63 up are refused, as Windows refuses them (year 30828 and later).
inline constexpr std::int64_t kLastTick = INT64_MAX;
inline constexpr int kFirstYear = 1601;
inline constexpr int kLastYear = 30827;

constexpr bool is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int days_in_month(int year, int month)
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return kDays[month - 1];
}

// Days since 1601-01-01 of a valid date, counted in 400-year eras of 146097 days whose years begin in
// March, so that the leap day falls at the end of a year.
constexpr std::int64_t days_from_civil(int year, int month, int day)
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    constexpr std::int64_t kDaysFrom0000To1970 = 719'468;  // from 0000-03-01, the start of an era
    return era * 146'097 + day_of_era - kDaysFrom0000To1970 + kDaysFrom1601To1970;
}

struct Civil_date {
    int year;
    int month;
    int day;
};

constexpr Civil_date civil_from_days(std::int64_t days_since_1601)
{
    const std::int64_t z = days_since_1601 - kDaysFrom1601To1970 + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

// 0 = Sunday; 1601-01-01 was a Monday.
constexpr int day_of_week(std::int64_t days_since_1601)
{
    return static_cast<int>((days_since_1601 + 1) % 7);
}

static_assert(days_from_civil(1601, 1, 1) == 0);
static_assert(days_from_civil(1970, 1, 1) == kDaysFrom1601To1970);
static_assert(civil_from_days(kDaysFrom1601To1970).year == 1970);
static_assert(day_of_week(kDaysFrom1601To1970) == 4);  // a Thursday

// The date fields Windows checks: year 1601..30827, month, day within the month.
constexpr bool is_valid_date(const SYSTEMTIME& t)
{
    return t.wYear >= kFirstYear && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= days_in_month(t.wYear, t.wMonth);
}

constexpr bool is_valid_time_of_day(const SYSTEMTIME& t)
{
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

constexpr std::int64_t ticks_of_day(const SYSTEMTIME& t)
{
    return t.wHour * 60 * kTicksPerMinute + t.wMinute * kTicksPerMinute + t.wSecond * kTicksPerSecond +
           t.wMilliseconds * kTicksPerMillisecond;
}

// Ticks since 1601 of a valid SYSTEMTIME (the day of the week is ignored), or nothing.
constexpr std::optional<std::int64_t> ticks_from_system_time(const SYSTEMTIME& t)
{
    if (!is_valid_date(t) || !is_valid_time_of_day(t)) return std::nullopt;
    return days_from_civil(t.wYear, t.wMonth, t.wDay) * kTicksPerDay + ticks_of_day(t);
}

// A SYSTEMTIME, day of the week included, for ticks in 0..kLastTick.
constexpr SYSTEMTIME system_time_from_ticks(std::int64_t ticks)
{
    const std::int64_t days = ticks / kTicksPerDay;
    std::int64_t rest = ticks % kTicksPerDay;
    const Civil_date date = civil_from_days(days);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(date.year);
    t.wMonth = static_cast<WORD>(date.month);
    t.wDay = static_cast<WORD>(date.day);
    t.wDayOfWeek = static_cast<WORD>(day_of_week(days));
    t.wHour = static_cast<WORD>(rest / (60 * kTicksPerMinute));
    rest %= 60 * kTicksPerMinute;
    t.wMinute = static_cast<WORD>(rest / kTicksPerMinute);
    rest %= kTicksPerMinute;
    t.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    t.wMilliseconds = static_cast<WORD>(rest / kTicksPerMillisecond);
    return t;
}

constexpr std::uint64_t value_of(const FILETIME& f)
{
    return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

constexpr FILETIME file_time_of(std::uint64_t value)
{
    return {static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

}  // namespace win::calendar

#endif  // LUMORA_PLATFORM_WIN_SRC_CALENDAR_H

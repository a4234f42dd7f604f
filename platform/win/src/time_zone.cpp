// Local time: the C library's zone (TZ honoured) for the current zone, and Windows' transition rules
// for a TIME_ZONE_INFORMATION given by the caller.
//
// Every entry calls tzset() first: localtime_r need not re-read TZ, and tests change it.
#include "win/kernel.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "calendar.h"
#include "time_internal.h"

namespace win {

namespace {

using calendar::kTicksPerMinute;
using calendar::kTicksPerSecond;

// The zone's state at one instant.
struct Zone_state {
    std::int64_t offset_seconds;  // east of UTC
    bool daylight;
    bool operator==(const Zone_state&) const = default;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

std::int64_t unix_seconds_of(std::int64_t ticks)
{
    return floor_div(ticks, kTicksPerSecond) - calendar::kSecondsFrom1601To1970;
}

// FILETIME's range reaches year 30828, which glibc's localtime_r handles with 64-bit time_t.
bool local_tm(std::int64_t unix_seconds, std::tm& out)
{
    const auto t = static_cast<std::time_t>(unix_seconds);
    return localtime_r(&t, &out) != nullptr;
}

Zone_state zone_state_at(std::int64_t unix_seconds)
{
    std::tm tm{};
    if (!local_tm(unix_seconds, tm)) return {0, false};
    return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

// ticks + delta when the sum stays within FILETIME's range, checked in subtraction form.
std::optional<std::int64_t> shifted(std::int64_t ticks, std::int64_t delta)
{
    if (delta > 0 && ticks > calendar::kLastTick - delta) return std::nullopt;
    if (delta < 0 && ticks < -delta) return std::nullopt;
    return ticks + delta;
}

std::optional<std::int64_t> local_from_utc(std::int64_t utc_ticks)
{
    return shifted(utc_ticks, zone_state_at(unix_seconds_of(utc_ticks)).offset_seconds * kTicksPerSecond);
}

// The UTC instant of a local wall time. Offsets a day either side bound the candidates; a wall time
// both readings fit (the repeated hour) takes the later instant, standard time; one neither fits (the
// skipped hour) takes the offset before the change.
std::optional<std::int64_t> utc_from_local(std::int64_t local_ticks)
{
    const std::int64_t local_seconds = unix_seconds_of(local_ticks);
    const std::int64_t early = zone_state_at(local_seconds - calendar::kSecondsPerDay).offset_seconds;
    const std::int64_t late = zone_state_at(local_seconds + calendar::kSecondsPerDay).offset_seconds;
    const bool early_fits = zone_state_at(local_seconds - early).offset_seconds == early;
    const bool late_fits = zone_state_at(local_seconds - late).offset_seconds == late;
    std::int64_t offset = early;
    if (early_fits && late_fits) {
        offset = std::min(early, late);
    } else if (late_fits) {
        offset = late;
    }
    return shifted(local_ticks, -offset * kTicksPerSecond);
}

// --- Windows' rules of a TIME_ZONE_INFORMATION ---

// The wall time of a transition in `year`: wYear 0 is the day-in-month form (wDay 1..4, or 5 for the
// last such weekday of wMonth); otherwise an absolute date that counts only in its own year. A zone
// without the transition (wMonth 0) or with a malformed one has none.
std::optional<std::int64_t> transition_in(const SYSTEMTIME& rule, int year)
{
    if (rule.wMonth < 1 || rule.wMonth > 12 || !calendar::is_valid_time_of_day(rule)) return std::nullopt;
    if (rule.wYear != 0) {
        if (rule.wYear != year) return std::nullopt;
        return calendar::ticks_from_system_time(rule);
    }
    if (rule.wDay < 1 || rule.wDay > 5 || rule.wDayOfWeek > 6) return std::nullopt;
    const std::int64_t first = calendar::days_from_civil(year, rule.wMonth, 1);
    int day = 1 + (rule.wDayOfWeek - calendar::day_of_week(first) + 7) % 7 + (rule.wDay - 1) * 7;
    while (day > calendar::days_in_month(year, rule.wMonth)) day -= 7;
    return calendar::days_from_civil(year, rule.wMonth, day) * calendar::kTicksPerDay + calendar::ticks_of_day(rule);
}

int year_of(std::int64_t ticks)
{
    return calendar::civil_from_days(ticks / calendar::kTicksPerDay).year;
}

struct Transitions {
    std::int64_t daylight_begins;  // wall time, standard
    std::int64_t standard_begins;  // wall time, daylight
};

std::optional<Transitions> transitions_in(const TIME_ZONE_INFORMATION& zone, int year)
{
    const auto begins = transition_in(zone.DaylightDate, year);
    const auto ends = transition_in(zone.StandardDate, year);
    if (!begins || !ends) return std::nullopt;
    return Transitions{*begins, *ends};
}

// Whether `t` lies in the daylight period from `begins` to `ends`; in the southern hemisphere the
// period spans the turn of the year.
bool in_period(std::int64_t t, std::int64_t begins, std::int64_t ends)
{
    if (begins < ends) return t >= begins && t < ends;
    return !(t >= ends && t < begins);
}

// Bias in minutes (UTC = local + bias) at a UTC instant.
std::int64_t bias_at_utc(const TIME_ZONE_INFORMATION& zone, std::int64_t utc_ticks)
{
    const std::int64_t standard_bias = std::int64_t{zone.Bias} + zone.StandardBias;
    const std::int64_t daylight_bias = std::int64_t{zone.Bias} + zone.DaylightBias;
    const auto local_standard = shifted(utc_ticks, -standard_bias * kTicksPerMinute);
    if (!local_standard) return standard_bias;
    const auto rules = transitions_in(zone, year_of(*local_standard));
    if (!rules) return standard_bias;
    const std::int64_t begins = rules->daylight_begins + standard_bias * kTicksPerMinute;
    const std::int64_t ends = rules->standard_begins + daylight_bias * kTicksPerMinute;
    return in_period(utc_ticks, begins, ends) ? daylight_bias : standard_bias;
}

// Bias at a local wall time, with the repeated and the skipped hour read as standard time like the
// current-zone path does.
std::int64_t bias_at_local(const TIME_ZONE_INFORMATION& zone, std::int64_t local_ticks)
{
    const std::int64_t standard_bias = std::int64_t{zone.Bias} + zone.StandardBias;
    const std::int64_t daylight_bias = std::int64_t{zone.Bias} + zone.DaylightBias;
    const auto rules = transitions_in(zone, year_of(local_ticks));
    if (!rules) return standard_bias;
    const std::int64_t shift = (standard_bias - daylight_bias) * kTicksPerMinute;
    return in_period(local_ticks, rules->daylight_begins + shift, rules->standard_begins - shift) ? daylight_bias
                                                                                                  : standard_bias;
}

bool convert_system_time(const SYSTEMTIME* in, SYSTEMTIME* out,
                         std::optional<std::int64_t> (*convert)(std::int64_t, const TIME_ZONE_INFORMATION*),
                         const TIME_ZONE_INFORMATION* zone)
{
    if (in == nullptr || out == nullptr) return false;
    const auto ticks = calendar::ticks_from_system_time(*in);
    if (!ticks) return false;
    const auto result = convert(*ticks, zone);
    if (!result) return false;
    *out = calendar::system_time_from_ticks(*result);
    return true;
}

std::optional<std::int64_t> to_local(std::int64_t utc_ticks, const TIME_ZONE_INFORMATION* zone)
{
    if (zone == nullptr) return local_from_utc(utc_ticks);
    return shifted(utc_ticks, -bias_at_utc(*zone, utc_ticks) * kTicksPerMinute);
}

std::optional<std::int64_t> to_utc(std::int64_t local_ticks, const TIME_ZONE_INFORMATION* zone)
{
    if (zone == nullptr) return utc_from_local(local_ticks);
    return shifted(local_ticks, bias_at_local(*zone, local_ticks) * kTicksPerMinute);
}

// --- GetTimeZoneInformation ---

struct Zone_change {
    std::int64_t at;  // unix seconds of the first second in the new state
    Zone_state before;
    Zone_state after;
};

// The changes of state between two instants: sampled daily, each change then found to the second.
std::vector<Zone_change> zone_changes(std::int64_t from, std::int64_t to)
{
    std::vector<Zone_change> changes;
    Zone_state previous = zone_state_at(from);
    for (std::int64_t day = from + calendar::kSecondsPerDay; day <= to; day += calendar::kSecondsPerDay) {
        const Zone_state current = zone_state_at(day);
        if (current == previous) continue;
        std::int64_t low = day - calendar::kSecondsPerDay;
        std::int64_t high = day;
        while (high - low > 1) {
            const std::int64_t middle = low + (high - low) / 2;
            (zone_state_at(middle) == previous ? low : high) = middle;
        }
        changes.push_back({high, previous, current});
        previous = current;
    }
    return changes;
}

void copy_zone_abbreviation(std::int64_t unix_seconds, WCHAR (&name)[32])
{
    std::tm tm{};
    std::string_view text;
    if (local_tm(unix_seconds, tm) && tm.tm_zone != nullptr) text = tm.tm_zone;
    std::fill(std::begin(name), std::end(name), u'\0');
    const std::size_t count = std::min(text.size(), std::size(name) - 1);
    std::copy_n(text.begin(), count, std::begin(name));
}

// A transition as Windows states it: the wall time just before the change, in day-in-month form.
SYSTEMTIME day_in_month(std::int64_t unix_seconds, std::int64_t wall_offset_seconds)
{
    const std::int64_t wall_ticks =
        (unix_seconds + wall_offset_seconds + calendar::kSecondsFrom1601To1970) * kTicksPerSecond;
    SYSTEMTIME t = calendar::system_time_from_ticks(wall_ticks);
    const bool last = t.wDay + 7 > calendar::days_in_month(t.wYear, t.wMonth);
    t.wDay = static_cast<WORD>(last ? 5 : (t.wDay - 1) / 7 + 1);
    t.wYear = 0;
    t.wMilliseconds = 0;
    return t;
}

BOOL convert_file_time(const FILETIME* in, FILETIME* out, std::optional<std::int64_t> (*convert)(std::int64_t))
{
    const auto ticks = time_detail::ticks_of(in);
    if (!ticks || out == nullptr) return time_detail::fail_parameter();
    tzset();
    const auto result = convert(*ticks);
    if (!result) return time_detail::fail_parameter();
    *out = calendar::file_time_of(static_cast<std::uint64_t>(*result));
    return TRUE;
}

LONG minutes(std::int64_t seconds)
{
    return static_cast<LONG>(seconds / 60);
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, FILETIME* local_file_time)
{
    return convert_file_time(file_time, local_file_time, local_from_utc);
}

BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, FILETIME* file_time)
{
    return convert_file_time(local_file_time, file_time, utc_from_local);
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal, SYSTEMTIME* local)
{
    tzset();
    return convert_system_time(universal, local, to_local, zone) ? TRUE : time_detail::fail_parameter();
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, SYSTEMTIME* universal)
{
    tzset();
    return convert_system_time(local, universal, to_utc, zone) ? TRUE : time_detail::fail_parameter();
}

void GetLocalTime(SYSTEMTIME* local_time)
{
    if (local_time == nullptr) return;
    tzset();
    const std::int64_t now = time_detail::now_ticks();
    *local_time = calendar::system_time_from_ticks(local_from_utc(now).value_or(now));
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone)
{
    if (zone == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    tzset();
    const std::int64_t now = unix_seconds_of(time_detail::now_ticks());
    const Zone_state current = zone_state_at(now);
    std::tm now_tm{};
    local_tm(now, now_tm);
    const int year = now_tm.tm_year + 1900;
    const std::int64_t year_start =
        (calendar::days_from_civil(year, 1, 1) - calendar::kDaysFrom1601To1970) * calendar::kSecondsPerDay;
    const std::int64_t year_end =
        (calendar::days_from_civil(year + 1, 1, 1) - calendar::kDaysFrom1601To1970) * calendar::kSecondsPerDay;

    *zone = TIME_ZONE_INFORMATION{};
    const std::vector<Zone_change> changes = zone_changes(year_start, year_end);
    const Zone_change* begins = nullptr;
    const Zone_change* ends = nullptr;
    for (const Zone_change& change : changes) {
        if (!change.before.daylight && change.after.daylight) begins = &change;
        if (change.before.daylight && !change.after.daylight) ends = &change;
    }
    if (begins == nullptr && ends == nullptr && !current.daylight) {
        zone->Bias = -minutes(current.offset_seconds);
        copy_zone_abbreviation(now, zone->StandardName);
        copy_zone_abbreviation(now, zone->DaylightName);
        return TIME_ZONE_ID_UNKNOWN;
    }
    // Daylight saving this year: the offsets on either side of a change, or, for a year in which only
    // one side was found (rules changed), of now and its other side.
    const Zone_change* any = begins != nullptr ? begins : ends;
    const Zone_state standard = any == nullptr ? current : (any->before.daylight ? any->after : any->before);
    const Zone_state daylight = any == nullptr ? current : (any->before.daylight ? any->before : any->after);
    zone->Bias = -minutes(standard.offset_seconds);
    zone->StandardBias = 0;
    zone->DaylightBias = -minutes(daylight.offset_seconds - standard.offset_seconds);
    if (begins != nullptr && ends != nullptr && changes.size() == 2) {
        zone->DaylightDate = day_in_month(begins->at, standard.offset_seconds);
        zone->StandardDate = day_in_month(ends->at, daylight.offset_seconds);
        copy_zone_abbreviation(ends->at, zone->StandardName);
        copy_zone_abbreviation(begins->at, zone->DaylightName);
    } else {
        copy_zone_abbreviation(now, current.daylight ? zone->DaylightName : zone->StandardName);
    }
    return current.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

}  // namespace win

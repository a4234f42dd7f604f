// Date and time texts of the OS services, in the user's locale and in fixed sortable forms.
#include "rtl/system/os_services.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "rtl/system/sys_text_internal.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/fao_scan.h"
#include "rtl/text/text_encoding.h"
#include "win/nls.h"

namespace {

using sys_detail::set_w;

// Counts UTF-16 units including the terminating null; it sizes the stack buffers of both date_text
// and time_text.
constexpr int date_buffer_units = 128;
constexpr int short_date_buffer_units = 100;

// The text a date or time format call left in its buffer: empty when the call failed.
std::u16string_view formatted(const char16_t* buffer, int written)
{
    // The format calls count the terminating null, so one is taken off: 11 written for
    // "10/10/2024" gives a view of 10 units. The view borrows the caller's buffer, so its text
    // must be taken before that buffer goes out of scope.
    return written > 0 ? std::u16string_view(buffer, static_cast<std::size_t>(written - 1)) : std::u16string_view();
}

// With no format string the call follows the user's locale, and flags of 0 select its short date.
// A failed call shows only as an empty text, so callers get no error from here.
std::u16string date_text(const win::SYSTEMTIME& time, win::DWORD flags)
{
    char16_t buffer[date_buffer_units];
    const int written = win::GetDateFormatW(win::LOCALE_USER_DEFAULT, flags, &time, nullptr, buffer, date_buffer_units);
    return std::u16string(formatted(buffer, written));
}

std::u16string time_text(const win::SYSTEMTIME& time, win::DWORD flags)
{
    char16_t buffer[date_buffer_units];
    const int written = win::GetTimeFormatW(win::LOCALE_USER_DEFAULT, flags, &time, nullptr, buffer, date_buffer_units);
    return std::u16string(formatted(buffer, written));
}

// The reentrant localtime_r fills the caller's structure, so threads share no static result. False
// means the time cannot be broken down, and `out` must not be read then.
bool local_tm(std::int64_t time, std::tm& out)
{
    const auto value = static_cast<std::time_t>(time);
    return localtime_r(&value, &out) != nullptr;
}

// A broken-down run-time time as a SYSTEMTIME; false when the year is outside what SYSTEMTIME holds.
bool system_time_of(const std::tm& time, win::SYSTEMTIME& out)
{
    // tm_year counts from 1900, so 124 means 2024. Adding in long long keeps a huge tm_year from
    // overflowing before the range check.
    const long long year = 1900LL + time.tm_year;
    if (year < 1601 || year > 30827) {
        return false;
    }
    // tm_mon runs from 0 and wMonth from 1, so March goes from 2 to 3. SYSTEMTIME puts the weekday
    // before the day of the month, hence the order of the initialisers. A run-time time has no
    // fraction, so the milliseconds are 0.
    out = win::SYSTEMTIME{static_cast<win::WORD>(year),         static_cast<win::WORD>(time.tm_mon + 1),
                          static_cast<win::WORD>(time.tm_wday), static_cast<win::WORD>(time.tm_mday),
                          static_cast<win::WORD>(time.tm_hour), static_cast<win::WORD>(time.tm_min),
                          static_cast<win::WORD>(time.tm_sec),  0};
    return true;
}

// Six zero-filled decimal fields: 2024, 3, 5, 7, 8, 9 gives "2024-03-05 07:08:09". The fixed
// widths make the texts sort in time order. os_parse_date_time relies on the same six fields in
// the same order.
constexpr const char16_t* iso_pattern = u"!4ZL-!2ZL-!2ZL !2ZL:!2ZL:!2ZL";

// Indexed by tm_wday, where Sunday is 0; month_names is indexed by tm_mon, where January is 0.
constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The run-time's ctime form ("Wed Jan 02 02:03:55 1980"), with English names whatever the process
// locale says, and without the newline.
std::string ctime_text()
{
    std::tm now{};
    if (!local_tm(static_cast<std::int64_t>(std::time(nullptr)), now)) {
        return {};
    }
    char buffer[64];
    // Everything before the year takes 20 characters, so 64 bytes leave ample room for the year
    // and the terminator. The remainders keep both table indexes below the table sizes.
    std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %lld", day_names[now.tm_wday % 7],
                  month_names[now.tm_mon % 12], now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, 1900LL + now.tm_year);
    return buffer;
}

}  // namespace

// `out` gets a text on each path. A null time means the present moment and counts as success; a
// time that cannot be converted also yields the present moment, but with result 0, so the result
// alone tells the two apart.
int os_format_date_time(String_desc* out, const win::FILETIME* time)
{
    int result = 1;
    win::SYSTEMTIME local{};
    bool converted = false;
    if (time != nullptr) {
        win::SYSTEMTIME universal{};
        // The second call needs the UTC fields the first one fills, so the order matters. The null
        // zone selects the computer's current zone, with daylight saving judged for the given date
        // rather than for today.
        converted = win::FileTimeToSystemTime(time, &universal) != 0 &&
                    win::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) != 0;
        if (!converted) {
            result = 0;
        }
    }
    if (!converted) {
        win::GetLocalTime(&local);
    }
    set_w(out, date_text(local, 0) + u" " + time_text(local, 0));
    return result;
}

// The flags take parts away from the full "date time" text. With both os_time_no_date and
// os_time_no_time set, the result is an empty text and still 1.
int os_format_time_t(String_desc* out, std::int64_t time, std::uint32_t flags)
{
    std::tm broken{};
    win::SYSTEMTIME local{};
    // system_time_of may only read `broken` once local_tm has filled it; the short circuit
    // guarantees that.
    if (!local_tm(time, broken) || !system_time_of(broken, local)) {
        dsc_clear_w(out);
        return 0;
    }
    const bool with_date = (flags & os_time_no_date) == 0;
    const bool with_time = (flags & os_time_no_time) == 0;
    std::u16string text;
    if (with_date) {
        text = date_text(local, 0);
    }
    if (with_date && with_time) {
        text += u" ";
    }
    if (with_time) {
        text += time_text(local, (flags & os_time_no_seconds) != 0 ? win::TIME_NOSECONDS : 0);
    }
    set_w(out, text);
    return 1;
}

void os_format_short_date(int year, int month, int day, String_desc* out)
{
    win::SYSTEMTIME date{};
    // Values outside a WORD are refused by the date call itself, as out-of-range fields are.
    auto field = [](int value) { return static_cast<win::WORD>(value >= 0 && value <= 0xFFFF ? value : 0); };
    // Without `field`, a month of 65537 would wrap to 1 and print as January. As 0 it makes the
    // date call fail, and `out` becomes empty. The weekday can stay 0, since the call works it out
    // from the date.
    date.wYear = field(year);
    date.wMonth = field(month);
    date.wDay = field(day);
    char16_t buffer[short_date_buffer_units];
    const int written = win::GetDateFormatW(win::LOCALE_USER_DEFAULT, win::DATE_SHORTDATE, &date, nullptr, buffer,
                                            short_date_buffer_units);
    set_w(out, formatted(buffer, written));
}

// Writes UTC, with no zone conversion, so the text means the same on every computer and
// os_parse_date_time can read it back. Fractions of a second are dropped. A null or unconvertible
// time clears `out` and returns 0.
int os_format_file_time_iso(String_desc* out, const win::FILETIME* time)
{
    win::SYSTEMTIME universal{};
    if (time == nullptr || !win::FileTimeToSystemTime(time, &universal)) {
        dsc_clear_w(out);
        return 0;
    }
    fao_format_w(out, iso_pattern, universal.wYear, universal.wMonth, universal.wDay, universal.wHour,
                 universal.wMinute, universal.wSecond);
    return 1;
}

Cond_value os_parse_date_time(const String_desc* text, win::FILETIME* out)
{
    // The text is read back with the very pattern that writes it, so the two forms cannot drift.
    String_desc pattern;
    dsc_view_cstr_w(&pattern, iso_pattern);
    std::array<Fao_slot, 6> fields{};
    // A text that does not match returns the scanner's own status here, with `out` left untouched;
    // the later conversion failure returns 0 and zeroes `out` instead.
    const Cond_value status = fao_scan_w(&pattern, text, fields);
    if (!cond_ok(status)) {
        return status;
    }
    win::SYSTEMTIME universal{};
    win::WORD* const targets[6] = {&universal.wYear, &universal.wMonth,  &universal.wDay,
                                   &universal.wHour, &universal.wMinute, &universal.wSecond};
    // The scanner fills whole 32-bit slots; a value that does not fit a SYSTEMTIME field (a negative
    // one included) would wrap into some other valid date, so it fails the conversion instead.
    bool fits = true;
    // The loop runs on after a misfit and stores truncated values, which do no harm because `fits`
    // is tested before the conversion. A scanned -1 arrives as 0xFFFFFFFF and so fails the test.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::uint32_t value = fields[i].value();
        fits = fits && value <= 0xFFFF;
        *targets[i] = static_cast<win::WORD>(value);
    }
    win::FILETIME result{};
    // SystemTimeToFileTime also rejects fields that fit a WORD but make no date, such as month 13.
    // A null `out` counts as a failure too.
    if (!fits || out == nullptr || !win::SystemTimeToFileTime(&universal, &result)) {
        if (out != nullptr) {
            *out = win::FILETIME{0, 0};
        }
        return 0;
    }
    *out = result;
    return status;
}

int os_timestamp_text_n(String_desc* out)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    char buffer[64];
    // Gives local time like "2024-03-05-07-08-09-045": 23 characters, which is the length snprintf
    // returns without the terminator. The descriptor below is only a view of this stack buffer, so
    // the text must reach `out` before the function returns.
    const int length = std::snprintf(buffer, sizeof buffer, "%4u-%02u-%02u-%02u-%02u-%02u-%03u", now.wYear, now.wMonth,
                                     now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    String_desc view;
    dsc_view_buf_n(&view, buffer, static_cast<std::size_t>(length));
    dsc_copy_n(out, &view);
    return 1;
}

int os_timestamp_text_w(String_desc* out)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    fao_format_w(out, u"!4ZL-!2ZL-!2ZL-!2ZL-!2ZL-!2ZL-!3ZL", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                 now.wSecond, now.wMilliseconds);
    return 1;
}

int os_ctime_text_n(String_desc* out)
{
    // `text` must outlive the view made from it. When the clock cannot be broken down the text is
    // empty, yet the result is still 1.
    const std::string text = ctime_text();
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    dsc_copy_n(out, &view);
    return 1;
}

int os_ctime_text_w(String_desc* out)
{
    const std::string text = ctime_text();
    dsc_decode_ansi_cstr_w(out, text.c_str());
    return 1;
}

// The result lives in one structure per thread: the next call on the same thread overwrites it,
// and other threads do not. The caller must not free it, and gets null for a null or
// unrepresentable time.
std::tm* os_gmtime(const std::int64_t* time)
{
    thread_local std::tm result;
    if (time == nullptr) {
        return nullptr;
    }
    const auto value = static_cast<std::time_t>(*time);
    return gmtime_r(&value, &result);
}

std::int64_t os_time(std::int64_t* out)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

int os_get_system_file_time(win::FILETIME* out)
{
    win::SYSTEMTIME now{};
    // GetSystemTime delivers whole milliseconds, so the file time, which counts 100 ns units,
    // advances in steps of at least 10,000.
    win::GetSystemTime(&now);
    win::SystemTimeToFileTime(&now, out);
    return 1;
}

std::uint64_t os_get_system_file_time64()
{
    win::FILETIME now{};
    os_get_system_file_time(&now);
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

int os_get_local_time_fields(Time_fields* out)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    *out = Time_fields{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
    return 1;
}

// Months become 0-based and years count from 1900, so March 2024 is stored as 2 and 124. The
// fields use the zone offset in force now, not the one at the file's date, and `offset` is taken
// from the same present state. On failure neither output is written.
int os_file_time_to_tm(const win::FILETIME* time, Broken_down_time* out, std::int32_t* offset)
{
    win::FILETIME local_file_time{};
    win::SYSTEMTIME local{};
    if (time == nullptr || out == nullptr || !win::FileTimeToLocalFileTime(time, &local_file_time) ||
        !win::FileTimeToSystemTime(&local_file_time, &local)) {
        return 0;
    }
    *out =
        Broken_down_time{local.wSecond, local.wMinute, local.wHour, local.wDay, local.wMonth - 1, local.wYear - 1900};
    if (offset != nullptr) {
        // Windows defines UTC as local time plus bias, so the negated sum is the number of minutes
        // east of UTC. Bias -60 with DaylightBias -60 gives 120. Any answer other than daylight
        // time uses the standard bias.
        win::TIME_ZONE_INFORMATION zone{};
        const win::DWORD rule = win::GetTimeZoneInformation(&zone);
        *offset =
            rule == win::TIME_ZONE_ID_DAYLIGHT ? -(zone.Bias + zone.DaylightBias) : -(zone.Bias + zone.StandardBias);
    }
    return 1;
}

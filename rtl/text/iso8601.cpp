#include "rtl/text/iso8601.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_ops_internal.h"

namespace {

constexpr std::int64_t seconds_per_day = 86'400;

// Days from 1970-01-01 to the first of the month in the proleptic Gregorian calendar (Hinnant's
// algorithm: 400-year eras of 146097 days whose years begin in March, so the leap day ends a year).
// Month 1..12; any year whose day count fits 64 bits.
constexpr std::int64_t days_from_civil(std::int64_t year, int month, int day) noexcept
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    constexpr std::int64_t days_from_0000_03_01_to_1970 = 719'468;
    return era * 146'097 + day_of_era - days_from_0000_03_01_to_1970;
}

struct Civil_time {
    std::int64_t year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// The inverse of days_from_civil, with the time of day.
constexpr Civil_time civil_from_time(Date_time time) noexcept
{
    const std::int64_t days = (time >= 0 ? time : time - (seconds_per_day - 1)) / seconds_per_day;
    const auto of_day = static_cast<int>(time - days * seconds_per_day);
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, of_day / 3600, of_day / 60 % 60, of_day % 60};
}

// The range of time values that have a four-digit year; outside it the breakdown is never run, so
// its arithmetic cannot overflow.
constexpr Date_time first_time = days_from_civil(date_first_year, 1, 1) * seconds_per_day;
constexpr Date_time last_time = days_from_civil(date_last_year + 1, 1, 1) * seconds_per_day - 1;

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(civil_from_time(0).year == 1970 && civil_from_time(-1).year == 1969);
static_assert(civil_from_time(last_time).year == date_last_year && civil_from_time(last_time).second == 59);
static_assert(civil_from_time(first_time).year == date_first_year && civil_from_time(first_time).day == 1);

// Reads the text left to right; every step fails by answering false.
class Date_reader {
public:
    explicit Date_reader(std::span<const char16_t> text) noexcept : cursor_(text.data()), left_(text.size()) {}

    bool at_end() const noexcept { return left_ == 0; }

    // The separator must stand next.
    bool expect(char16_t separator) noexcept
    {
        if (left_ == 0 || *cursor_ != separator) {
            return false;
        }
        take();
        return true;
    }

    // The next character, taken.
    char16_t take() noexcept
    {
        const char16_t c = *cursor_;
        ++cursor_;
        --left_;
        return c;
    }

    // A decimal number (a leading '-' allowed, as the number reader allows it) within low .. high.
    bool number(int low, int high, int* out) noexcept
    {
        std::int32_t value = 0;
        if (!num_parse_int_chars_w(&cursor_, &left_, &value, 10) || value < low || value > high) {
            return false;
        }
        *out = value;
        return true;
    }

    // Digits whose value does not matter (a fraction of a second).
    bool any_number() noexcept
    {
        std::int64_t ignored = 0;
        return num_parse_int64_chars_w(&cursor_, &left_, &ignored, 10);
    }

private:
    const char16_t* cursor_;
    std::size_t left_;
};

// The zone after the seconds (or after a fraction): 'Z', '+hh:mm' or '-hh:mm'; the offset east of UTC
// in minutes.
bool read_zone(Date_reader& reader, int* offset_minutes) noexcept
{
    const char16_t designator = reader.take();
    if (designator == u'Z') {
        *offset_minutes = 0;
        return true;
    }
    if (designator != u'+' && designator != u'-') {
        return false;
    }
    int hours = 0;
    int minutes = 0;
    if (!reader.number(0, 23, &hours) || !reader.expect(u':') || !reader.number(0, 59, &minutes)) {
        return false;
    }
    *offset_minutes = (hours * 60 + minutes) * (designator == u'-' ? -1 : 1);
    return true;
}

}  // namespace

String_desc* date_to_iso8601_w(Date_time time, String_desc* out)
{
    if (time < first_time || time > last_time) {
        dsc_clear_w(out);
        return out;
    }
    const Civil_time t = civil_from_time(time);
    String_desc plus(dsc_type_w);
    dsc_view_cstr_w(&plus, u"+");
    // Four year digits: a shorter year would not be an ISO 8601 text (nor read back by any reader).
    fao_format_w(out, u"!4ZL-!2ZL-!2ZLT!2ZL:!2ZL:!2ZL!AS!2ZL:!2ZL", static_cast<std::uint32_t>(t.year), t.month, t.day,
                 t.hour, t.minute, t.second, &plus, 0, 0);
    return out;
}

Date_time date_parse_iso8601_w(const String_desc* text, bool fraction_may_end)
{
    std::span<const char16_t> units = text_ops::units<char16_t>(text);
    while (!units.empty() && units.front() == u' ') {
        units = units.subspan(1);
    }
    while (!units.empty() && units.back() == u' ') {
        units = units.first(units.size() - 1);
    }

    Date_reader reader(units);
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!reader.number(date_first_parsed_year, date_last_year, &year) || !reader.expect(u'-') ||
        !reader.number(1, 12, &month) || !reader.expect(u'-') || !reader.number(1, 31, &day) || !reader.expect(u'T') ||
        !reader.number(0, 23, &hour) || !reader.expect(u':') || !reader.number(0, 59, &minute) ||
        !reader.expect(u':') || !reader.number(0, 59, &second)) {
        return 0;
    }

    int offset_minutes = 0;
    if (!reader.at_end()) {
        bool zone_follows = true;
        if (reader.expect(u'.')) {
            if (!reader.any_number()) {
                return 0;
            }
            if (reader.at_end()) {
                if (!fraction_may_end) {
                    return 0;
                }
                zone_follows = false;
            }
        }
        if (zone_follows && !read_zone(reader, &offset_minutes)) {
            return 0;
        }
    }

    // The day is not held against the month's length: it counts on from the first of the month.
    const std::int64_t days = days_from_civil(year, month, 1) + (day - 1);
    return days * seconds_per_day + hour * 3600 + minute * 60 + second - std::int64_t{offset_minutes} * 60;
}

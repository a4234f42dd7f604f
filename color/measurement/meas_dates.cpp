/*
 * Turns the date and time texts of a measurement file into seconds since 1970. meas_parse_date
 * drives the work: a result of the ISO 8601 reader is returned at once, otherwise numeric_date or
 * meas_parse_month_date fills a broken-down time, which meas_make_time converts through the C
 * library. Apart from the ISO form, the time zone enters only in that last step. Inside
 * meas_parse_date 0 marks a text that gave no time, so the caller can be handed the raw text
 * instead.
 */
#include "color/measurement/meas_dates.h"

#include <array>
#include <limits>
#include <string_view>

#include "color/measurement/meas_keywords.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/iso8601.h"
#include "rtl/text/text_encoding.h"

namespace {

// A field of the broken-down time from a number read in the file, with the C library's offset taken
// off; false when the result does not fit the field.
bool set_field(int* field, std::int32_t value, std::int32_t offset) noexcept
{
    // Widened before subtracting, because a number near the 32-bit minimum less its offset would
    // overflow.
    const std::int64_t wide = std::int64_t{value} - offset;
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        return false;
    }
    *field = static_cast<int>(wide);
    return true;
}

bool set_date(std::tm* tm, std::int32_t year, std::int32_t month, std::int32_t day) noexcept
{
    return set_field(&tm->tm_year, year, 1900) && set_field(&tm->tm_mon, month, 1) && set_field(&tm->tm_mday, day, 0);
}

// The date forms 2 to 4: true with the broken-down time when one of them reads.
bool numeric_date(std::string_view date, std::string_view time, std::tm* tm)
{
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    const Meas_scan_target abc[] = {&a, &b, &c};
    // Only a full match of three counts: a form that breaks off early falls through, and the
    // numbers it left in a, b and c are not used.
    if (meas_scan_format(date, "%d/%d/%d", abc) == 3) {
        std::int32_t h = 0;
        std::int32_t m = 0;
        std::int32_t s = 0;
        const Meas_scan_target hms[] = {&h, &m, &s};
        const int read = meas_scan_format(time, "%d:%d:%d", hms);
        // A full time marks the day-first order of the programs that write one; the partial time keeps
        // the fields that did read.
        const bool ok = set_field(&tm->tm_hour, h, 0) && set_field(&tm->tm_min, m, 0) && set_field(&tm->tm_sec, s, 0);
        // "3/4/2012" gives a = 3, b = 4, c = 2012. With the time "10:20:30" read is 3 and the date
        // is 3 April; with "10:20" read is 2 and the date is 4 March, 10:20:00.
        return ok && (read == 3 ? set_date(tm, c, b, a) : set_date(tm, c, a, b));
    }
    if (meas_scan_format(date, "%d.%d.%d", abc) == 3) {
        return set_date(tm, c, b, a);
    }
    if (meas_scan_format(date, "%d-%d-%d", abc) == 3) {
        return set_date(tm, a, b, c);
    }
    return false;
}

}  // namespace

std::int64_t meas_make_time(const std::tm& local)
{
    // mktime rewrites its argument, hence the copy. It also carries fields beyond their range over
    // instead of refusing them: month 13 becomes January of the next year.
    std::tm copy = local;
    copy.tm_isdst = -1;
    const std::time_t t = std::mktime(&copy);
    return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
}

bool meas_parse_month_date(std::tm* out, const char* text)
{
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string_view s = meas_cstr_view(text);
    // The fourth character must be a blank, so a spelled-out "April 3 2012" does not match.
    if (s.size() < 4 || (s[3] != ' ' && s[3] != '\t')) {
        return false;
    }
    std::int32_t month = -1;
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (meas_same_word(s.substr(0, 3), months[i])) {
            month = static_cast<std::int32_t>(i) + 1;
        }
    }
    if (month < 0) {
        return false;
    }
    // Zeroed so that time fields that do not read count as 0: "Apr 3 2012 10:20" ends at second 0.
    std::array<std::int32_t, 5> n{};
    const Meas_scan_target targets[] = {&n[0], &n[1], &n[2], &n[3], &n[4]};
    const int read = meas_scan_format(s.substr(3), "%d %d %d:%d:%d", targets);
    if (read == 0) {
        return false;
    }
    std::tm tm{};
    // A single number is the year: "Apr 2012" has n[0] = 2012. From two on the day comes first:
    // "Apr 3 2012" gives tm_mday 3, tm_mon 3 and tm_year 112.
    const bool ok = read == 1 ? set_date(&tm, n[0], month, 1)
                              : set_date(&tm, n[1], month, n[0]) && set_field(&tm.tm_hour, n[2], 0) &&
                                    set_field(&tm.tm_min, n[3], 0) && set_field(&tm.tm_sec, n[4], 0);
    if (!ok) {
        return false;
    }
    *out = tm;
    return true;
}

std::int64_t meas_parse_date(const char* date, const char* time, String_desc* creation)
{
    String_desc wide(dsc_type_w);
    dsc_decode_ansi_cstr_w(&wide, date);
    const Date_time iso = date_parse_iso8601_w(&wide, false);
    if (iso != 0) {
        return iso;
    }
    std::tm tm{};
    std::int64_t result = 0;
    // Fields left in tm by a numeric_date that failed do not mix in, as meas_parse_month_date
    // replaces the whole struct when it succeeds.
    if (numeric_date(meas_cstr_view(date), meas_cstr_view(time), &tm) || meas_parse_month_date(&tm, date)) {
        result = meas_make_time(tm);
        // An unrepresentable time joins the forms that did not read, so its text is kept in
        // creation too.
        if (result == -1) {
            result = 0;
        }
    }
    if (result == 0 && creation != nullptr) {
        dsc_assign_cstr_n(creation, date);
        dsc_append_cstr_n(creation, " ");
        dsc_append_cstr_n(creation, time);
    }
    return result;
}

// Creation dates of measurement files: the forms instruments and programs write ("2012-04-03T10:20:30",
// "3/4/2012" with or without a time, "03.04.2012", "2012-04-03", "Apr 3 2012 10:20:30", "Apr 2012"),
// read into seconds since 1970. Dates without a zone are local times (the C library's, `TZ` honoured).
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_DATES_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_DATES_H

#include <cstdint>
#include <ctime>

#include "rtl/text/string_desc.h"

// The time of a date text and a time text (either null: empty), trying in turn: ISO 8601 on the date
// text; "%d/%d/%d" (day/month/year when the time text reads as "%d:%d:%d" with all three fields, else
// month/day/year, the time fields that did read kept); "%d.%d.%d" (day.month.year); "%d-%d-%d"
// (year-month-day); the month form of meas_parse_month_date. 0 when no form gives a time; the creation
// text (8-bit, optional) then becomes the date text, a blank and the time text.
std::int64_t meas_parse_date(const char* date, const char* time, String_desc* creation);
// "Apr 3 2012 10:20:30": a month's three-letter English name (any case), blanks, then day and year
// and as much of the time as is there; "Apr 2012" is day 1 of that year. False (out untouched) when
// there is no month or no number.
bool meas_parse_month_date(std::tm* out, const char* text);
// The local broken-down time (daylight saving decided by the zone) as seconds since 1970; -1 when the
// C library cannot represent it.
std::int64_t meas_make_time(const std::tm& local);

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_DATES_H

// What the tests of the date fields share: the time a date stands for, made the way the readers make it.
#ifndef LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_DATE_FIXTURES_H
#define LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_DATE_FIXTURES_H

#include <cstdint>
#include <ctime>

#include "color/measurement/meas_dates.h"

// The local time of a date, as the C library makes it.
inline std::int64_t local_time_of(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return meas_make_time(tm);
}

#endif  // LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_DATE_FIXTURES_H

// SYSTEMTIME records written field by field, for the time and locale tests.
#ifndef LUMORA_PLATFORM_WIN_TESTS_SYSTEM_TIME_FIXTURE_H
#define LUMORA_PLATFORM_WIN_TESTS_SYSTEM_TIME_FIXTURE_H

#include "win/kernel.h"

// The calendar time given; fields left out are 0 (the day of the week too).
inline win::SYSTEMTIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    win::SYSTEMTIME t{};
    t.wYear = static_cast<win::WORD>(year);
    t.wMonth = static_cast<win::WORD>(month);
    t.wDay = static_cast<win::WORD>(day);
    t.wHour = static_cast<win::WORD>(hour);
    t.wMinute = static_cast<win::WORD>(minute);
    t.wSecond = static_cast<win::WORD>(second);
    t.wMilliseconds = static_cast<win::WORD>(ms);
    return t;
}

#endif  // LUMORA_PLATFORM_WIN_TESTS_SYSTEM_TIME_FIXTURE_H

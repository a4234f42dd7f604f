// Kernel services: per-thread last error, FILETIME and SYSTEMTIME, time zones.
//
// FILETIME counts 100 ns intervals since 1601-01-01 UTC. Local time follows the C library's time
// zone, so TZ is honoured (tests pin it).
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_KERNEL_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_KERNEL_H

#include "win/types.h"

namespace win {

// Error codes the stand-ins set, with their Windows values.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD code);

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;        // 1..31
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Bias values are minutes: UTC = local time + bias.
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};

inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;

// FALSE with ERROR_INVALID_PARAMETER for a value outside what Windows accepts
// (FILETIME at or above 0x8000000000000000; SYSTEMTIME fields out of range, years 1601..30827).
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
// Local time uses the offset in force at the instant converted (Windows takes today's offset for
// every date, which puts winter dates an hour off in summer; we do not copy that). Going from local
// to UTC, a repeated hour is read as standard time and a skipped hour with the offset before the
// change. A result outside FILETIME's range gives FALSE with ERROR_INVALID_PARAMETER.
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, FILETIME* local_file_time);
BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, FILETIME* file_time);
// A null zone means the C library's zone with its rules for the year in question; a given zone is
// applied by its Bias and its two transition dates (day-in-month form when wYear is 0, else that
// exact date, in that year only).
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal, SYSTEMTIME* local);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, SYSTEMTIME* universal);
// The C library's zone for the current year: Bias, StandardBias 0, DaylightBias (daylight offset
// less standard, usually -60), the zone abbreviations as names, and the transitions in day-in-month
// form (wYear 0, wDay 1..4 or 5 for the last) in local wall time. Answers TIME_ZONE_ID_DAYLIGHT or
// TIME_ZONE_ID_STANDARD for now, TIME_ZONE_ID_UNKNOWN for a zone without daylight saving (dates and
// DaylightBias zero), TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER for a null argument.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone);

void GetSystemTime(SYSTEMTIME* system_time);
void GetLocalTime(SYSTEMTIME* local_time);
void GetSystemTimeAsFileTime(FILETIME* file_time);
// Milliseconds of the monotonic clock, wrapping at 2^32 as on Windows.
DWORD GetTickCount();

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_KERNEL_H

// FILETIME and SYSTEMTIME in UTC, and the clocks.
#include "win/kernel.h"

#include <ctime>

#include "calendar.h"
#include "time_internal.h"

namespace win {

namespace time_detail {

std::int64_t now_ticks()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The epoch shift comes before the scaling, so both terms are in 100 ns ticks. The division
    // drops what is left below one tick: 1,234,567 ns adds 12,345.
    return (static_cast<std::int64_t>(now.tv_sec) + calendar::kSecondsFrom1601To1970) * calendar::kTicksPerSecond +
           now.tv_nsec / 100;
}

std::optional<std::int64_t> ticks_of(const FILETIME* file_time)
{
    if (file_time == nullptr) return std::nullopt;
    const std::uint64_t value = calendar::value_of(*file_time);
    // Compared while still unsigned: a value with the top bit set would turn negative in the cast
    // and slip under the limit.
    if (value > static_cast<std::uint64_t>(calendar::kLastTick)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

BOOL fail_parameter()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace time_detail

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time)
{
    const auto ticks = time_detail::ticks_of(file_time);
    // A null input already shows up as empty ticks, so only the output pointer needs its own test.
    // Nothing is written on failure.
    if (!ticks || system_time == nullptr) return time_detail::fail_parameter();
    *system_time = calendar::system_time_from_ticks(*ticks);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time)
{
    if (system_time == nullptr || file_time == nullptr) return time_detail::fail_parameter();
    const auto ticks = calendar::ticks_from_system_time(*system_time);
    if (!ticks) return time_detail::fail_parameter();
    *file_time = calendar::file_time_of(static_cast<std::uint64_t>(*ticks));
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* system_time)
{
    // With no return value to report through, a null pointer is ignored.
    if (system_time != nullptr) *system_time = calendar::system_time_from_ticks(time_detail::now_ticks());
}

void GetSystemTimeAsFileTime(FILETIME* file_time)
{
    if (file_time == nullptr) return;
    *file_time = calendar::file_time_of(static_cast<std::uint64_t>(time_detail::now_ticks()));
}

DWORD GetTickCount()
{
    timespec now{};
    // The monotonic clock keeps intervals right when the wall clock is set.
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
    // Wraps to 0 after 2^32 ms, about 49.7 days: 4,294,968 s gives 704. Unsigned subtraction of
    // two readings still works across one wrap.
    return static_cast<DWORD>(milliseconds & 0xFFFFFFFFu);
}

}  // namespace win

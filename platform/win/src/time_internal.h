// Pieces the UTC and the local-time conversions share.
#ifndef LUMORA_PLATFORM_WIN_SRC_TIME_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_TIME_INTERNAL_H

#include <cstdint>
#include <optional>

#include "win/kernel.h"

namespace win::time_detail {

// Now in ticks since 1601, UTC.
std::int64_t now_ticks();
// The ticks of a FILETIME that Windows accepts (below 2^63), or nothing for null or out of range.
std::optional<std::int64_t> ticks_of(const FILETIME* file_time);
// Sets ERROR_INVALID_PARAMETER and answers FALSE.
BOOL fail_parameter();

}  // namespace win::time_detail

#endif  // LUMORA_PLATFORM_WIN_SRC_TIME_INTERNAL_H

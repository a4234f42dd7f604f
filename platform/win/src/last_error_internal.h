// The failure path that many stand-ins share: record the error for GetLastError and answer the call's
// failure value.
#ifndef LUMORA_PLATFORM_WIN_SRC_LAST_ERROR_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_LAST_ERROR_INTERNAL_H

#include "win/kernel.h"
#include "win/types.h"

namespace win::detail {

// Sets the calling thread's last error and returns 0 (FALSE), the result of a failed call.
inline int fail_with(DWORD code)
{
    SetLastError(code);
    return 0;
}

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_LAST_ERROR_INTERNAL_H

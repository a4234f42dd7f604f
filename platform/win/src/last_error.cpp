#include "win/kernel.h"

namespace win {

namespace {
// Each thread sees only the errors of its own calls, as on Windows.
thread_local DWORD last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError()
{
    return last_error;
}

void SetLastError(DWORD code)
{
    last_error = code;
}

}  // namespace win

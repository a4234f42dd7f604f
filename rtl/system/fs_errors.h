// System error numbers as the library's statuses: Win32 errors and C run-time errno values become
// file-services conditions (rms_*) or the library's own.
#ifndef LUMORA_RTL_SYSTEM_FS_ERRORS_H
#define LUMORA_RTL_SYSTEM_FS_ERRORS_H

#include "rtl/text/cond_value.h"

// The status for a Win32 error: ERROR_SUCCESS gives 1, the errors of the file system their rms_*
// status; any other error gives `fallback` with bit 0 cleared (a failure either way).
[[nodiscard]] Cond_value file_status_from_win32(unsigned long error, Cond_value fallback);

// The status for an errno value of the run-time; any other value gives `fallback` unchanged.
[[nodiscard]] Cond_value file_status_from_errno(int error, Cond_value fallback);

#endif  // LUMORA_RTL_SYSTEM_FS_ERRORS_H

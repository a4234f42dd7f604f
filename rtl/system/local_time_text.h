// The current local time with its offset from UTC, as a time stamp for files and messages.
#ifndef LUMORA_RTL_SYSTEM_LOCAL_TIME_TEXT_H
#define LUMORA_RTL_SYSTEM_LOCAL_TIME_TEXT_H

#include "rtl/text/string_desc.h"

// "YYYY-MM-DDThh:mm:ss+hh:mm" (ISO 8601 extended format with the zone's offset; "-" west of UTC) of
// the current local time, in 16-bit text; the empty text when the time cannot be had.
void os_iso_time_with_offset(String_desc* out);

#endif  // LUMORA_RTL_SYSTEM_LOCAL_TIME_TEXT_H

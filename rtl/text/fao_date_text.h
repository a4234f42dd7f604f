// FILETIME text of the formatter's "!%D" and "!%T" directives.
//
// The FILETIME is shown as it is, without conversion to local time, with unpadded fields:
// "day-month-year hours:minutes:seconds.milliseconds" ("5-3-2019 9:4:7.25"), or only
// "hours:minutes:seconds.milliseconds" with the time-only flag.
#ifndef LUMORA_RTL_TEXT_FAO_DATE_TEXT_H
#define LUMORA_RTL_TEXT_FAO_DATE_TEXT_H

#include "rtl/text/string_desc.h"
#include "win/kernel.h"

// The text is assigned to the 8-bit output (fao_date_text_w: to the 16-bit output, decoded as ANSI).
// A null FILETIME, or one the calendar conversion refuses, gives an empty text. Both return 1.
int fao_date_text(String_desc* out, const win::FILETIME* time, bool time_only);
int fao_date_text_w(String_desc* out, const win::FILETIME* time, bool time_only);

#endif  // LUMORA_RTL_TEXT_FAO_DATE_TEXT_H

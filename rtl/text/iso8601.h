// ISO 8601 date-time texts: a count of seconds since 1970-01-01 00:00:00 UTC to and from the text
// form the library writes into XML documents and reads from CxF documents and measurement files.
//
// Written:  "YYYY-MM-DDThh:mm:ss+00:00", always UTC, every field two digits but the year (four).
// Read:     "YYYY-MM-DDThh:mm:ss", optionally "." and fraction digits, then "Z", "+hh:mm", "-hh:mm"
//           or nothing (UTC); blanks around the text are allowed.
//
// Both directions use the proleptic Gregorian calendar of our own arithmetic, so results do not
// depend on the C library's range for 64-bit times. Leap seconds are not counted.
#ifndef LUMORA_RTL_TEXT_ISO8601_H
#define LUMORA_RTL_TEXT_ISO8601_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// Seconds since 1970-01-01 00:00:00 UTC.
using Date_time = std::int64_t;

// The years a date text can show: four digits, no year 0.
inline constexpr int date_first_year = 1;
inline constexpr int date_last_year = 9999;
// The years a date text is read for: time values before 1970 cannot be told from a failure.
inline constexpr int date_first_parsed_year = 1970;

// The text of the time value in UTC, assigned to the 16-bit output. A time outside the years
// date_first_year .. date_last_year gives an empty text. Returns the output.
String_desc* date_to_iso8601_w(Date_time time, String_desc* out);

// The time value of the text, or 0 when the text is not accepted (which is also the value of
// 1970-01-01T00:00:00Z: callers that must tell the two apart check the text themselves). Years
// before date_first_parsed_year or after date_last_year are refused. A day past the end of its month
// runs on into the next (2023-02-31 is 2023-03-03). With `fraction_may_end` a text may end right
// after a fraction of a second, without a zone. Characters after a complete zone are not examined.
Date_time date_parse_iso8601_w(const String_desc* text, bool fraction_may_end);

#endif  // LUMORA_RTL_TEXT_ISO8601_H

// What the system run-time lends the text run-time below it: the user's decimal separator, from the
// locale, for the text-number parsers (rtl/text/number_text.h), and the program's link year for the
// message files' "!{YEAR}" (rtl/text/message_files.h).
#ifndef LUMORA_RTL_SYSTEM_SYSTEM_SERVICES_H
#define LUMORA_RTL_SYSTEM_SYSTEM_SERVICES_H

// Registers both. Called once at library start-up, before anything parses or prints a number or loads
// a message file (and by tests); calling it again does no harm. True when every record was taken.
// Until it runs the parsers use "." and "!{YEAR}" stays as written.
bool system_register_services() noexcept;

#endif  // LUMORA_RTL_SYSTEM_SYSTEM_SERVICES_H

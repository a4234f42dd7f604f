// The installation key and logical names: the library's machine-wide configuration, read from string
// values under the maker's key in the local-machine registry.
//
// A logical name such as "QVN_ICC:" is looked up as a value name of the installation key (the trailing
// ":" is not part of the value name) and its REG_SZ text is the translation. Translations never report
// errors: anything that goes wrong reads as "not set" and the caller takes its default.
//
// The installation key is HKEY_LOCAL_MACHINE "SOFTWARE\Vrk\K.E.L.M.", or "SOFTWARE\Vrk\Halvedon" when
// that cannot be opened, opened for reading by the first call that needs it and kept open for the life
// of the process. Any thread may translate.
#ifndef LUMORA_RTL_SYSTEM_INSTALL_KEY_H
#define LUMORA_RTL_SYSTEM_INSTALL_KEY_H

#include <cstddef>

#include "rtl/text/string_desc.h"
#include "win/registry.h"

// Only the first units of a logical name are looked up, and only translations up to this length count.
inline constexpr std::size_t os_logical_name_max = 127;
inline constexpr std::size_t os_translation_max = 255;

// The logical names the library reads.
inline constexpr char16_t os_name_icc[] = u"QVN_ICC:";                           // ICC profiles
inline constexpr char16_t os_name_cc[] = u"QVN_CC:";                             // conversion data
inline constexpr char16_t os_name_fontlib[] = u"QVN_FONTLIB:";                   // font library
inline constexpr char16_t os_name_printer_setup[] = u"QVN_KELM_PRINTER_SETUP:";  // printer set-ups
inline constexpr char16_t os_name_driver[] = u"QVN_DRIVER";                      // drivers
inline constexpr char16_t os_name_cc4_monitor[] = u"QVN_CC4_MONITOR";            // default conversion
inline constexpr char16_t os_name_cc4_euro_ymck[] = u"QVN_CC4_EURO_YMCK";        // default conversion
// When its text is "1", writers put a fixed date into their output instead of the current time, so
// that automatic tests can compare written files byte for byte.
inline constexpr char16_t os_name_automatic_test[] = u"Vrk_AUTOMATIC_TEST";

// The installation key (borrowed: never close it), or null when neither key opens; the next call
// then tries again.
win::HKEY os_open_install_key();

// 1 when the name translates to a non-empty REG_SZ text of at most os_translation_max units, which
// goes to `out`; else 0 with `out` unchanged. A value of another type, or one too long, is not set.
int os_get_install_value(const String_desc* name, String_desc* out);
// The same for 8-bit texts: the name read as ANSI, the translation written back as ANSI.
int os_get_install_value_n(const String_desc* name, String_desc* out);

// 1 when the logical name translates to exactly "1" (a switch that is on), else 0.
int os_install_switch_on(const String_desc* name);
// The fixed-date switch "Vrk_AUTOMATIC_TEST".
int os_is_automatic_test();

// Maker values: string values directly under HKEY_LOCAL_MACHINE "SOFTWARE\Vrk". On Windows XP and
// later both routines work in the 32-bit registry view. When they fail for a registry error, the
// system's text for that error goes to `error_text` (when given).
//
// Sets the value as REG_SZ with its terminating NUL; a null text only tests that the key opens for
// reading, creating subkeys and setting values. 1, or 0.
int reg_set_maker_value(const String_desc* value_name, const String_desc* text, String_desc* error_text);
// 1 when the value exists, is a string and is not empty (its text in `out`). Otherwise 0 and `out`
// is emptied; a missing key or value also gives the error text. A value that is not a string is not
// read as one.
int reg_get_maker_value(const String_desc* value_name, String_desc* out, String_desc* error_text);

#endif  // LUMORA_RTL_SYSTEM_INSTALL_KEY_H

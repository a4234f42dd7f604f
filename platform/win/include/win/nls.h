// National-language services: the ANSI code page (Windows-1252), UTF-16 comparison and case mapping
// from our own tables, the user's locale and its locale information.
//
// Nothing here consults the process locale: results are the same whatever LC_* says, except the
// user's LCID, which comes from LC_ALL / LANG (or LUMORA_LCID, which overrides both).
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_NLS_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_NLS_H

#include "win/kernel.h"
#include "win/types.h"

namespace win {

// Code pages. CP_ACP and 1252 are Windows-1252; CP_UTF8 is UTF-8.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_1252 = 1252;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
// UTF-8 output only: an unpaired surrogate fails the call instead of becoming U+FFFD.
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// The ANSI code page of this system: always 1252.
UINT GetACP();

// Windows semantics: a source length of -1 means NUL-terminated (the terminator is converted and
// counted); a destination size of 0 asks for the size needed. Returns the units or bytes written (or
// needed), 0 on failure with the last error set (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER,
// ERROR_INVALID_FLAGS, ERROR_NO_UNICODE_TRANSLATION); a failed call writes nothing. Characters that
// 1252 cannot hold become '?' (or *default_char) and set *used_default_char when it is given; with
// CP_UTF8 both must be null. Ill-formed UTF-8 becomes U+FFFD per maximal ill-formed subpart, or fails
// with MB_ERR_INVALID_CHARS; an unpaired surrogate becomes U+FFFD in UTF-8, or fails with
// WC_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_length, char16_t* destination,
                        int destination_size);
int WideCharToMultiByte(UINT code_page, DWORD flags, const char16_t* source, int source_length, char* destination,
                        int destination_size, const char* default_char, BOOL* used_default_char);

// Locales.
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;

// Comparison results.
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// Ordinal comparison of the two texts, unit by unit (a negative length means NUL-terminated); with
// NORM_IGNORECASE both sides are upper-cased by our tables first. This is not the linguistic sort
// order of Windows: the locale is checked but does not change the order, and the A form compares the
// UTF-16 units its 1252 bytes stand for. 0 with ERROR_INVALID_PARAMETER on bad arguments or an
// unknown locale, ERROR_INVALID_FLAGS for any flag but NORM_IGNORECASE.
int CompareStringA(LCID locale, DWORD flags, const char* a, int a_length, const char* b, int b_length);
int CompareStringW(LCID locale, DWORD flags, const char16_t* a, int a_length, const char16_t* b, int b_length);

// In-place case mapping of length units; returns the number processed. Simple one-to-one mappings
// (no expansion such as sharp s to "SS") for Latin-1, Latin Extended-A, Greek and Cyrillic, the same
// in every locale. The A forms map through 1252 and leave a byte whose partner 1252 cannot hold.
DWORD CharUpperBuffA(char* text, DWORD length);
DWORD CharUpperBuffW(char16_t* text, DWORD length);
DWORD CharLowerBuffA(char* text, DWORD length);
DWORD CharLowerBuffW(char16_t* text, DWORD length);

// The user's locale: from LUMORA_LCID (decimal or 0x hexadecimal, taken as given) when set, else from
// LC_ALL, then LANG ("de_DE.UTF-8" -> 1031; a language alone gives its main locale), else 1033.
// The system locale is the user's.
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();

// Locale information types.
inline constexpr DWORD LOCALE_ILANGUAGE = 0x00000001;
inline constexpr DWORD LOCALE_SLANGUAGE = 0x00000002;
inline constexpr DWORD LOCALE_SABBREVLANGNAME = 0x00000003;
inline constexpr DWORD LOCALE_SNATIVELANGNAME = 0x00000004;
inline constexpr DWORD LOCALE_ICOUNTRY = 0x00000005;
inline constexpr DWORD LOCALE_SABBREVCTRYNAME = 0x00000007;
inline constexpr DWORD LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
inline constexpr DWORD LOCALE_SLIST = 0x0000000C;
inline constexpr DWORD LOCALE_IMEASURE = 0x0000000D;
inline constexpr DWORD LOCALE_SDECIMAL = 0x0000000E;
inline constexpr DWORD LOCALE_STHOUSAND = 0x0000000F;
inline constexpr DWORD LOCALE_SDATE = 0x0000001D;
inline constexpr DWORD LOCALE_STIME = 0x0000001E;
inline constexpr DWORD LOCALE_SSHORTDATE = 0x0000001F;
inline constexpr DWORD LOCALE_SLONGDATE = 0x00000020;
inline constexpr DWORD LOCALE_STIMEFORMAT = 0x00001003;
inline constexpr DWORD LOCALE_SISO639LANGNAME = 0x00000059;
inline constexpr DWORD LOCALE_SISO3166CTRYNAME = 0x0000005A;
// Flag for the numeric types (LOCALE_I...): the value as a DWORD in the caller's buffer, low part
// first (2 units in the W form, 4 bytes in the A form); with a text type, ERROR_INVALID_FLAGS.
inline constexpr DWORD LOCALE_RETURN_NUMBER = 0x20000000;

// Writes the value with its terminator; a size of 0 asks for the units needed (terminator included).
// 0 with ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER (unknown locale) or ERROR_INVALID_FLAGS
// (unknown type). LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and 0 stand for the user's locale; the
// A form gives the value in 1252 and counts bytes.
int GetLocaleInfoW(LCID locale, DWORD type, char16_t* data, int size);
int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size);

inline constexpr DWORD DATE_SHORTDATE = 0x00000001;
inline constexpr DWORD TIME_NOSECONDS = 0x00000002;

// Date and time text in the locale's short date and time formats (flags 0 or DATE_SHORTDATE, and
// TIME_NOSECONDS, which drops the seconds and the separator before them), or in a given picture
// (GetDateFormatW then takes no flags): d dd M MM, y (last digit) yy yyyy, h hh H HH m mm s ss, t tt
// (time marker), 'quoted text'. Day and month names and eras are not available
// (ERROR_INVALID_PARAMETER). A null date or time means now, local.
// Size and results as for GetLocaleInfoW; an invalid date or time gives ERROR_INVALID_PARAMETER.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, const char16_t* format, char16_t* data, int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, const char16_t* format, char16_t* data, int size);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_NLS_H

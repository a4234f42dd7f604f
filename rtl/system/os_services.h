// OS services: thin wrappers over the system for date and time texts, the user's locale, the names
// of the computer, the user and the host, the processor, the running program's folder and name, the
// current folder, a library binder that fills tables of entry points, system message texts, shell
// open, UUID texts and a Windows version test.
//
// Texts are 16-bit descriptors unless a routine ends in `_n`. Routines report 1 or 0 (or the value
// stated) and raise nothing but the allocator's std::bad_alloc. Texts that do not fit the fixed
// buffers of the system calls (computer name 256 units, user name 260, dates 128, short dates 100,
// decimal separator 5) come back as the system leaves them: cut, or missing.
//
// The program is the process's main executable: inside the plug-in, the host application, not the
// plug-in's own file.
//
// Nothing here holds a lock. The library slots (os_dll_*) are process-wide and unguarded: binding and
// unloading belong to one thread.
#ifndef LUMORA_RTL_SYSTEM_OS_SERVICES_H
#define LUMORA_RTL_SYSTEM_OS_SERVICES_H

#include <atomic>
#include <cstdint>
#include <ctime>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/kernel.h"
#include "win/modules.h"

// ---- Records.

struct Cpu_info {
    std::uint32_t mmx = 0;   // 0 or 1
    std::uint32_t sse2 = 0;  // 0 or 1
    std::uint32_t processors = 0;
};

// Local time.
struct Time_fields {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

// The local broken-down time that os_file_time_to_tm fills, in the run-time's order.
struct Broken_down_time {
    std::int32_t second = 0;
    std::int32_t minute = 0;
    std::int32_t hour = 0;
    std::int32_t day = 0;    // of the month, 1..31
    std::int32_t month = 0;  // 0..11
    std::int32_t year = 0;   // years since 1900
};

// One entry of a table of entry points for os_dll_bind. A table ends with an entry whose target is
// null.
inline constexpr std::size_t os_dll_entry_name_size = 64;
struct Dll_entry {
    char name[os_dll_entry_name_size];  // 8-bit, NUL-terminated name of an export
    win::FARPROC* target;               // receives the export's address
};

// ---- Date and time.

// Flags of os_format_time_t.
inline constexpr std::uint32_t os_time_no_date = 1;
inline constexpr std::uint32_t os_time_no_time = 2;
inline constexpr std::uint32_t os_time_no_seconds = 4;

// Date + " " + time in the user's default formats. A given file time (UTC) is shown in local time;
// without one, or when it cannot be converted (the result is then 0), the current local time is shown.
int os_format_date_time(String_desc* out, const win::FILETIME* time);
// A time_t-style time (seconds since 1970, UTC) in local time and the user's formats; 1. A time the
// run-time cannot convert gives an empty text and 0.
int os_format_time_t(String_desc* out, std::int64_t time, std::uint32_t flags);
// The date in the user's short date format.
void os_format_short_date(int year, int month, int day, String_desc* out);
// The UTC file time as "YYYY-MM-DD hh:mm:ss", unconverted; 1. A file time beyond what the calendar
// takes gives an empty text and 0.
int os_format_file_time_iso(String_desc* out, const win::FILETIME* time);
// Reads "YYYY-MM-DD hh:mm:ss" (taken as UTC) into a file time. The scanner's status: odd on
// success; zazo_illcnf when the text does not fit the pattern. When the date is not a real one,
// *out is set to 0 and the result is 0.
[[nodiscard]] Cond_value os_parse_date_time(const String_desc* text, win::FILETIME* out);
// The local time as "YYYY-MM-DD-hh-mm-ss-mmm"; 1.
int os_timestamp_text_n(String_desc* out);
int os_timestamp_text_w(String_desc* out);
// The run-time's ctime text of now without its final newline; 1.
int os_ctime_text_n(String_desc* out);
int os_ctime_text_w(String_desc* out);
// The run-time's gmtime and time. os_gmtime answers a record of the calling thread (valid until its
// next call on that thread), or null for a time it cannot convert.
std::tm* os_gmtime(const std::int64_t* time);
std::int64_t os_time(std::int64_t* out);
// Now, UTC.
int os_get_system_file_time(win::FILETIME* out);
std::uint64_t os_get_system_file_time64();
int os_get_local_time_fields(Time_fields* out);
// The local broken-down time of a UTC file time; `offset` (may be null) receives the minutes east of
// UTC of the zone's current rule (daylight or standard). 0 when the time cannot be converted.
int os_file_time_to_tm(const win::FILETIME* time, Broken_down_time* out, std::int32_t* offset);

// ---- Locale.

// The user's decimal separator. The text-number parsers ask for it through this routine once
// system_register_services (system_services.h) has run.
void os_get_decimal_separator(String_desc* out);
// 0 metric, 1 U.S.; the result 1, or 0 when the locale gives no answer.
int os_get_measurement_system(std::uint32_t* out);
// The first existing file among program folder + "DUMMY_TEXT_" + abbreviation + ".TEXT" for the
// user's locale, its primary language's default locale and English (1033); else program folder +
// "DUMMY_TEXT.TEXT". 1.
int os_find_language_text_file(String_desc* out);

// ---- Machine and user.

int os_get_computer_name(String_desc* out);
// The user's name; 1, or 0 when there is none. Storage running out raises std::bad_alloc.
int os_get_user_name(String_desc* out);
// The host's network name (as ANSI), or the computer name when it cannot be had; 1.
int os_get_host_name(String_desc* out);
void os_get_cpu_info(Cpu_info* out);
// A value whose low bit is set on Windows 5.1 (XP) and later.
std::uint32_t os_is_xp_or_later();

// ---- Program and folders.

// The program's device and directory, with the trailing "\".
void os_get_program_folder(String_desc* out);
void os_get_program_folder_n(String_desc* out);
// The program's name and type.
void os_get_program_file_name(String_desc* out);
// 1 when a module of the process has the file name and type `name` (without regard to case), its
// device and directory then in `folder`; else 0.
int os_find_module_folder(const String_desc* name, String_desc* folder);
// The current folder, never with its terminating NUL; 1, or 0 when it cannot be had.
int os_get_current_folder(String_desc* out);
int os_set_current_folder(const String_desc* path);
// The Windows folder + "\Downloaded Program Files\": a non-zero value; the failing HRESULT when the
// Windows folder cannot be had or `out` is null.
std::int32_t os_get_downloaded_program_folder(String_desc* out);

// ---- Libraries.

// The 16 process-wide slots, each a library name, its module handle and the entry table bound
// through it. os_dll_slot_init makes them all free; it runs once at start-up, before any load.
// os_dll_slot_free frees the names at exit and nothing else: a library still loaded stays loaded and
// the targets of its table keep their addresses.
inline constexpr int os_dll_slot_count = 16;
void os_dll_slot_init();
void os_dll_slot_free();
// The library's handle: a slot of that name (without regard to case) gives its handle, loaded again
// when it has none; otherwise the first free slot takes the name, the handle LoadLibraryW gives (null
// when it fails) and the entry table. Null when all 16 slots are taken, or the load fails.
win::HMODULE os_dll_load(const String_desc* name, Dll_entry* entries);
// Loads through os_dll_load and stores the address of each export of the table in its target.
// True when every entry received an address. A failed load, or an export that is missing, stores
// the system's error number in *error (when given) and answers false; in the second case the library
// is unloaded again through os_dll_unload, which clears every target of the table.
bool os_dll_bind(const String_desc* name, Dll_entry* entries, std::uint32_t* error);
// Frees the library of the slot of that name, sets every target of its entry table to null and frees
// the slot. 0 when done, also for an empty name; non-zero when no slot has the name.
int os_dll_unload(const String_desc* name);
// The address of an export of a library loaded by LoadLibraryW (and never unloaded), or null.
win::FARPROC os_get_proc_address_by_name(const String_desc* library, const char* function);

// ---- Other services.

// The system's text for an error number, as the system gives it; empty when it has none.
void os_format_system_message(std::uint32_t code, String_desc* out);
// Hands the document to the shell to open; the outcome is not reported.
void os_shell_open(const String_desc* path);
// A new UUID in its standard text form; 1, or 0 (out unchanged) when none can be made.
int os_make_uuid_text(String_desc* out);
// kind 1: the default sound; 2: the warning sound; any other: the simple beep.
void os_beep(int kind);
void os_beep_default();
void os_sleep(std::uint32_t milliseconds);
// Each returns the new value.
win::LONG os_atomic_increment(std::atomic<win::LONG>* value);
win::LONG os_atomic_decrement(std::atomic<win::LONG>* value);

#endif  // LUMORA_RTL_SYSTEM_OS_SERVICES_H

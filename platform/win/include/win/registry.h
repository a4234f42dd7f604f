// Registry: keys and values in two hives, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, kept as text files.
//
// Each hive is one file in the registry folder, "HKLM.reg" and "HKCU.reg", in the text form of
// registry exports (UTF-8, first line "Windows Registry Editor Version 5.00", one "[HIVE\path]"
// section per key, one line per value: "name"="text", dword:0000002a, hex:.., hex(N):..; "@" is the
// default value). A file that does not exist is an empty hive; a file that does not read as this form
// makes every call on its hive fail with ERROR_BADDB and is never overwritten.
//
// What callers rely on:
//   - Key and value names are compared without regard to case (our own case tables) and keep the
//     spelling they were created with. Subkeys are listed in the order of their upper-case names;
//     values in the order they were first set (setting a value again keeps its place).
//   - Values keep their type and bytes exactly as set: a REG_SZ is not terminated for the caller,
//     nor is its terminator removed.
//   - Each hive starts with its "SOFTWARE" key ("Software" in HKEY_CURRENT_USER), as Windows does;
//     it cannot be deleted.
//   - Every change is written to disk before the call returns. Writers in other processes do not
//     lose each other's changes: a change takes the hive's lock file ("HKLM.lock"), reads the hive
//     afresh, applies itself, writes a temporary file and renames it over the hive. Readers see either
//     the old file or the new one, never a part.
//
// Where this platform differs:
//   - One registry view: KEY_WOW64_32KEY and KEY_WOW64_64KEY are accepted and change nothing.
//   - Access rights are those of the handle: values are read with KEY_QUERY_VALUE, set and deleted
//     with KEY_SET_VALUE, subkeys listed with KEY_ENUMERATE_SUB_KEYS; else ERROR_ACCESS_DENIED. There
//     are no security descriptors: anyone who can write the folder may change either hive.
//   - Names are texts that a text file can hold: a name with a unit below U+0020 or a lone surrogate
//     is refused with ERROR_INVALID_PARAMETER.
//   - A handle names its key by path: when the key is deleted, calls on the handle give
//     ERROR_KEY_DELETED until a key of that path exists again.
//
// Results are Windows error codes (LONG), ERROR_SUCCESS on success; the last error is not changed.
//
// Setting (environment variable):
//   LUMORA_REGISTRY_DIR  the registry folder; else $XDG_CONFIG_HOME/lumora/registry, else
//                        ~/.config/lumora/registry. Read on every call; made when first written.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_REGISTRY_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_REGISTRY_H

#include <cstdint>

#include "win/files.h"
#include "win/kernel.h"
#include "win/types.h"

namespace win {

struct Registry_key;  // opaque: a handle is only ever compared and passed back
using HKEY = Registry_key*;
using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001U));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002U));

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Error codes of the registry that kernel.h and files.h do not carry (ERROR_BAD_PATHNAME is in files.h).
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// Longest key name (one path component) and value name, in units.
inline constexpr DWORD REG_MAX_KEY_NAME = 255;
inline constexpr DWORD REG_MAX_VALUE_NAME = 16383;

// A subkey path is names joined by "\"; one trailing "\" is allowed. Null or empty names the key
// itself (a new handle to it). ERROR_BAD_PATHNAME for an empty name inside the path (a leading "\"
// or "\\"), ERROR_INVALID_PARAMETER for a name that is too long or not storable, ERROR_INVALID_HANDLE
// for a handle that is not open.

// Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist. `options` must be 0.
LONG RegOpenKeyExW(HKEY key, const char16_t* subkey, DWORD options, REGSAM access, HKEY* result);

// Opens the key, creating it and every missing key on its path (REG_OPTION_NON_VOLATILE is the only
// option). *disposition (when given) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyExW(HKEY key, const char16_t* subkey, DWORD options, REGSAM access, HKEY* result, DWORD* disposition);

// Closes a handle; closing HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER does nothing.
LONG RegCloseKey(HKEY key);

// Reads a value (null or empty name: the default value). *type (when given) receives its type.
//   data null, size given:   ERROR_SUCCESS, *size = the value's bytes
//   *size at least the bytes: the bytes copied, *size = their count
//   *size too small:          ERROR_MORE_DATA, *size = the bytes needed, `data` untouched
//   data given, size null:    ERROR_INVALID_PARAMETER
// ERROR_FILE_NOT_FOUND when the value does not exist.
LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* size);

// Sets a value of any type to exactly `size` bytes (null data only with size 0). REG_SZ callers
// count the terminating NUL in `size`, as Windows expects. A value is at most 1 MiB
// (ERROR_INVALID_PARAMETER) and a hive file at most 64 MiB (ERROR_NOT_ENOUGH_QUOTA): what the hive
// reader accepts, so that a change never makes its hive unreadable.
LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size);

// ERROR_FILE_NOT_FOUND when the value does not exist.
LONG RegDeleteValueW(HKEY key, const char16_t* name);

// Deletes a key that has no subkeys: ERROR_ACCESS_DENIED when it has some (or is a hive's
// "SOFTWARE"), ERROR_FILE_NOT_FOUND when it does not exist. Handles open on it stay open (see above).
LONG RegDeleteKeyW(HKEY key, const char16_t* subkey);

// The value at an index, in creation order. `name_size` is in units: on input the buffer's, the
// terminator included; on output the name's, without it. ERROR_NO_MORE_ITEMS past the last value.
// A name buffer too small: ERROR_MORE_DATA with nothing written. Data as RegQueryValueExW: when the
// data buffer is too small the name is written, *data_size receives the bytes needed and the result
// is ERROR_MORE_DATA. `type`, `data` and `data_size` may be null.
LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* name_size, DWORD* type, BYTE* data, DWORD* data_size);

// The name of the subkey at an index (in the order of upper-case names); `name_size` as for
// RegEnumValueW. ERROR_NO_MORE_ITEMS past the last subkey, ERROR_MORE_DATA for a buffer too small.
LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* name_size);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_REGISTRY_H

// Modules: loading shared objects, finding their exports, their file names and handles, and the list
// of what the process has loaded.
//
// A module handle is the base address at which the shared object (or the program) is mapped, as on
// Windows, so a handle found by GetModuleHandleW, by GetModuleHandleExW from an address inside the
// module, by EnumProcessModules or by LoadLibraryW is the same value for the same module.
//
// LoadLibraryW takes an absolute Windows-form path only (drive and "\", or rooted "\"), mapped to
// POSIX as the file services map paths (see win/files.h). A bare or relative name is never searched
// on the library path: it fails with ERROR_MOD_NOT_FOUND, so no module is ever picked up from an
// unexpected folder.
//
// File names come back in Windows form (through the drive table of win/files.h): a shared object's
// own path as the dynamic loader recorded it, and for the program the executable (/proc/self/exe).
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_MODULES_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_MODULES_H

#include "win/files.h"
#include "win/kernel.h"
#include "win/types.h"

namespace win {

struct Module_image;  // never defined: a handle is only the mapped base address
using HMODULE = Module_image*;
using HINSTANCE = HMODULE;
// An export's address; cast it to the type the export has (a function, or data such as a table).
using FARPROC = void (*)();

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

// Loads the shared object at an absolute path, or counts up a module already loaded from it; every
// successful call needs one FreeLibrary. Null on failure with the last error: ERROR_MOD_NOT_FOUND
// (a relative or bare name, or no such file), ERROR_BAD_EXE_FORMAT (not a loadable object, or it
// needs a library that cannot be found), ERROR_NOT_ENOUGH_MEMORY (the dynamic loader ran short of
// storage or address space, or handed back a module without its record of where the module's code
// lies: loader_recorded_code_of), ERROR_INVALID_NAME / ERROR_PATH_NOT_FOUND / ERROR_BAD_NETPATH from
// the path mapping.
HMODULE LoadLibraryW(const char16_t* path);

// Not a Windows call: whether the dynamic loader recorded where the code of the object lies that
// `loader_handle` (a handle dlopen gave) names. An exception finds its handlers through that record
// (_dl_find_object), and the loader makes it last, after the object is relocated and, where it may
// not be unloaded (RTLD_NODELETE, or marked so itself), already kept for good: a load that runs short
// of storage there fails, yet leaves the object mapped without it, and a later dlopen of the same file
// hands that object back as loaded. An exception thrown through its frames then finds no handler and
// ends the process (std::terminate). False means the load ran short of storage: the object's code must
// not run. Asks for no storage. LoadLibraryW asks it of every module it loads; the viewer of the
// plug-in it loads.
bool loader_recorded_code_of(void* loader_handle) noexcept;

// Counts down a module loaded by LoadLibraryW; the object is unmapped when the last count goes.
// FALSE with ERROR_INVALID_HANDLE for a handle that LoadLibraryW did not give out or that has no
// counts left (the program and modules loaded by other means are never unloaded here).
BOOL FreeLibrary(HMODULE module);

// The address of an export of the module, looked up in that module alone (never in the libraries
// it depends on). Null with ERROR_PROC_NOT_FOUND when it has no such export, ERROR_MOD_NOT_FOUND
// when the handle names no loaded module.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Null: the program. Else a loaded module whose file name (name and type, or the whole path when a
// folder is given) matches without regard to case. Null with ERROR_MOD_NOT_FOUND when none does.
// The count is not changed.
HMODULE GetModuleHandleW(const char16_t* name);

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
// Only the form that finds the module holding an address (a module asking for its own handle):
// both flags above must be given and `address` is any function or data address inside the module.
// FALSE with ERROR_MOD_NOT_FOUND when no module holds it, ERROR_INVALID_PARAMETER for other flags.
BOOL GetModuleHandleExW(DWORD flags, const void* address, HMODULE* module);

// The module's full path (null: the program's executable). Windows semantics: returns the units
// written without the terminator; when the buffer is too small the path is cut to size - 1 units,
// terminated, and the call returns `size` with ERROR_INSUFFICIENT_BUFFER. 0 with
// ERROR_MOD_NOT_FOUND for a handle of no loaded module. The A form gives the path as ANSI text.
DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// The modules of the process (only GetCurrentProcess() is accepted; else ERROR_ACCESS_DENIED): the
// program first, then every shared object in load order. Fills as many handles as `bytes` holds and
// sets *needed to the bytes the whole list takes.
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* needed);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_MODULES_H

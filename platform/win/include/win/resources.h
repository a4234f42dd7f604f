// Resources of a module: finding and loading raw resources, string-table entries, bitmaps and
// cursors.
//
// Every module that has resources carries the directory its resource script was compiled into
// (win/resource_directory.h, built by tools/rc); these calls find it through the module's export
// (GetProcAddress), the program's own for a null module. A module without a directory has no
// resources: lookups fail with ERROR_RESOURCE_DATA_NOT_FOUND.
//
// Names and types are numbers (MAKEINTRESOURCEA, or a text "#123") or texts compared without regard
// to case. A resource present in several languages is taken in this order: language neutral, the
// user's language, another sub-language of the user's primary language, U.S. English, the first.
//
// Resource data is borrowed from the module: valid while the module stays loaded.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_RESOURCES_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_RESOURCES_H

#include <cstdint>

#include "win/kernel.h"
#include "win/modules.h"
#include "win/resource_directory.h"
#include "win/types.h"

namespace win {

inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Numeric ids travel in the pointer of a name, as on Windows.
inline const char* MAKEINTRESOURCEA(WORD id)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
inline const char16_t* MAKEINTRESOURCEW(WORD id)
{
    return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(const void* name)
{
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Standard resource types.
inline const char* const RT_CURSOR = MAKEINTRESOURCEA(1);
inline const char* const RT_BITMAP = MAKEINTRESOURCEA(2);
inline const char* const RT_ICON = MAKEINTRESOURCEA(3);
inline const char* const RT_DIALOG = MAKEINTRESOURCEA(5);
inline const char* const RT_STRING = MAKEINTRESOURCEA(6);
inline const char* const RT_GROUP_CURSOR = MAKEINTRESOURCEA(12);
inline const char* const RT_GROUP_ICON = MAKEINTRESOURCEA(14);
inline const char* const RT_VERSION = MAKEINTRESOURCEA(16);
inline const char* const RT_MANIFEST = MAKEINTRESOURCEA(24);

// A found resource: its entry in the module's directory.
using HRSRC = const Resource_entry*;
// A loaded resource: its data.
using HGLOBAL = const void*;

// Null with ERROR_RESOURCE_DATA_NOT_FOUND (no directory), ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HRSRC FindResourceW(HMODULE module, const char16_t* name, const char16_t* type);
// The resource's data; null with ERROR_INVALID_HANDLE when `resource` is not an entry of the
// module's directory.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The data of a loaded resource (the same pointer).
const void* LockResource(HGLOBAL loaded);
// Bytes of the resource; 0 with ERROR_INVALID_HANDLE as for LoadResource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources stay with their module; answers FALSE as Win32 does.
BOOL FreeResource(HGLOBAL loaded);

// String-table entry `id` copied into the buffer, cut to size - 1 units and terminated. Answers the
// units copied; 0 for an absent or empty entry (the buffer then holds an empty text) with
// ERROR_RESOURCE_NAME_NOT_FOUND or the error of FindResource, and 0 with ERROR_INVALID_PARAMETER
// for a null buffer or a size below 1.
int LoadStringW(HMODULE module, UINT id, char16_t* buffer, int size);
// The entry in the ANSI code page (Windows-1252), cut to size - 1 bytes; answers the bytes copied.
int LoadStringA(HMODULE module, UINT id, char* buffer, int size);

// Bitmaps and cursors are shared objects of the process: loading the same resource again gives the
// same handle, and the handle stays valid for the life of the process, so nobody frees them.
struct Bitmap_object;
struct Cursor_object;
using HBITMAP = const Bitmap_object*;
using HCURSOR = const Cursor_object*;

// A bitmap from a DIB resource; null with the error of FindResource, or ERROR_INVALID_DATA when the
// resource is not an uncompressed DIB whose pixels lie within it.
HBITMAP LoadBitmapA(HMODULE module, const char* name);
// A cursor from a cursor group; the 32 by 32 image when the group has one, else its first.
// Null as for LoadBitmapA.
HCURSOR LoadCursorA(HMODULE module, const char* name);

struct BITMAP {
    LONG bmType;  // 0
    LONG bmWidth;
    LONG bmHeight;      // rows, always positive
    LONG bmWidthBytes;  // bytes of one row, padded to 4
    WORD bmPlanes;
    WORD bmBitsPixel;
    const void* bmBits;  // the rows, bottom row first unless the DIB was top-down
};

// Fills a BITMAP for a bitmap handle; answers the bytes written (sizeof(BITMAP)), 0 with
// ERROR_INVALID_PARAMETER for a null handle, a null output or a size below sizeof(BITMAP).
int GetObjectW(HBITMAP bitmap, int size, BITMAP* out);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_RESOURCES_H

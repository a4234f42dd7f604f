// Version resources: the version block of a module file and the values in it, and a loaded
// module's link time.
//
// The block is the module's VS_VERSIONINFO as its resource script defined it (tools/rc keeps a copy
// in the file's version section, win/resource_directory.h), read from the file by name, loaded or
// not, in the layout Windows uses: nodes of a 16-bit length, a value length, a type, a key, the
// value and the child nodes, each on a 4-byte boundary.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_VERSION_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_VERSION_H

#include "win/kernel.h"
#include "win/modules.h"
#include "win/resources.h"
#include "win/types.h"

namespace win {

inline constexpr DWORD ERROR_BAD_FORMAT = 11;

// The fixed file information at the root of a block ("\").
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;  // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Bytes of the file's version block; 0 with ERROR_FILE_NOT_FOUND (or the path error) when the file
// cannot be opened, ERROR_BAD_FORMAT when it is not a 64-bit little-endian ELF object, and
// ERROR_RESOURCE_TYPE_NOT_FOUND when it carries no version block. *handle, when given, is set to 0.
DWORD GetFileVersionInfoSizeW(const char16_t* file, DWORD* handle);
DWORD GetFileVersionInfoSizeA(const char* file, DWORD* handle);
// Copies the block into `data`; `handle` is ignored. FALSE with the errors above, or
// ERROR_INSUFFICIENT_BUFFER when `size` is below the block's size (nothing is copied then, since a
// cut block would claim more bytes than the buffer holds).
BOOL GetFileVersionInfoW(const char16_t* file, DWORD handle, DWORD size, void* data);
BOOL GetFileVersionInfoA(const char* file, DWORD handle, DWORD size, void* data);

// Finds a value of a block: "\" the fixed file information (length in bytes),
// "\StringFileInfo\<language and code page>\<name>" a text (length in units, terminator included),
// "\VarFileInfo\Translation" the (language, code page) pairs (length in bytes). Keys compare without
// regard to case. `*buffer` points into the block. FALSE when the path is not there or the block is
// malformed; the outputs are then left alone.
//
// The block must hold at least as many bytes as its root's length says (GetFileVersionInfo gives
// such a block); everything inside is checked against that length.
BOOL VerQueryValueW(const void* block, const char16_t* sub_block, const void** buffer, UINT* length);

// The module's link time in seconds since 1970-01-01 UTC: the setting LUMORA_LINK_TIME (decimal
// seconds) when set, else the modification time of the module's file. 0 with ERROR_MOD_NOT_FOUND
// for a handle of no loaded module.
DWORD GetTimestampForLoadedLibrary(HMODULE module);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_VERSION_H

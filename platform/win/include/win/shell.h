// Shell services: the special folders and opening a document.
//
// Settings (environment variables). A value is a POSIX folder (shown in Windows form through the
// drive table of win/files.h) or a Windows path taken as it is:
//   LUMORA_WINDOWS_FOLDER   the Windows folder (CSIDL_WINDOWS)
//   LUMORA_COMMON_APPDATA   the application-data folder shared by all users (CSIDL_COMMON_APPDATA)
// A folder without a setting cannot be had: nothing on this platform plays its part.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_SHELL_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_SHELL_H

#include "win/files.h"
#include "win/modules.h"
#include "win/types.h"

namespace win {

using HRESULT = LONG;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// The folder, without a trailing "\", into `path` (MAX_PATH units). S_OK; E_FAIL when the folder has
// no setting or its path does not fit; E_INVALIDARG for another folder id or a null `path`. The
// window, token and flags are not used.
HRESULT SHGetFolderPathW(void* window, int folder, HANDLE token, DWORD flags, char16_t* path);

inline constexpr int SW_SHOWNORMAL = 1;

// There is no desktop shell to hand a document to: nothing is opened. Answers 33, the first value
// Windows counts as success, since callers take the document as handed over.
// The result is a number in a handle, as on Windows: compare reinterpret_cast<std::intptr_t>(result)
// with 32.
HINSTANCE ShellExecuteW(void* window, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* directory, int show);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_SHELL_H

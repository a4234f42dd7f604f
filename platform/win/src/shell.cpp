// Shell stand-ins: special folders from settings, and a document opener that opens nothing.
#include "win/shell.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files_internal.h"

namespace win {

namespace {

const char* folder_setting(int folder)
{
    switch (folder) {
    case CSIDL_WINDOWS:
        return "LUMORA_WINDOWS_FOLDER";
    case CSIDL_COMMON_APPDATA:
        return "LUMORA_COMMON_APPDATA";
    default:
        return nullptr;
    }
}

}  // namespace

HRESULT SHGetFolderPathW(void* /*window*/, int folder, HANDLE /*token*/, DWORD /*flags*/, char16_t* path)
{
    const char* name = folder_setting(folder);
    if (name == nullptr || path == nullptr) {
        return E_INVALIDARG;
    }
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return E_FAIL;
    }
    std::u16string result;
    if (value[0] == '/') {
        result = detail::windows_from_posix(value);
    } else if (!detail::utf8_to_utf16(value, result)) {
        return E_FAIL;
    }
    // Windows gives folders without a trailing separator, except a drive's root ("C:\").
    while (result.size() > 1 && detail::is_separator(result.back()) && !(result.size() == 3 && result[1] == u':')) {
        result.pop_back();
    }
    if (result.size() >= MAX_PATH) {
        return E_FAIL;
    }
    result.copy(path, result.size());
    path[result.size()] = 0;
    return S_OK;
}

HINSTANCE ShellExecuteW(void* /*window*/, const char16_t* /*verb*/, const char16_t* /*file*/,
                        const char16_t* /*parameters*/, const char16_t* /*directory*/, int /*show*/)
{
    return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(33));
}

}  // namespace win

// The system folder, where the modules that Windows keeps in its system folder (User32.dll,
// mscms.dll) are found.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "files_internal.h"
#include "modules_internal.h"
#include "win/display.h"

namespace win {

// Answers the system folder in Windows form, from LUMORA_SYSTEM_DIR or else the platform library
// folder. A setting that starts with "/" is converted from POSIX; another is kept as written.
UINT GetSystemDirectoryW(char16_t* buffer, UINT size)
{
    std::u16string folder;
    const char* setting = std::getenv("LUMORA_SYSTEM_DIR");
    if (setting != nullptr && setting[0] != '\0' && setting[0] != '/') {
        if (!detail::utf8_to_utf16(setting, folder)) {
            SetLastError(ERROR_INVALID_NAME);
            return 0;
        }
    } else {
        const std::string posix =
            setting != nullptr && setting[0] == '/' ? std::string(setting) : detail::platform_library_folder();
        if (posix.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        folder = detail::windows_from_posix(posix);
    }
    // The colon test keeps a drive root such as "C:\" whole.
    while (folder.size() > 1 && detail::is_separator(folder.back()) && folder[folder.size() - 2] != u':') {
        folder.pop_back();
    }
    // The size needed counts the terminator, the length on success does not: a folder of 10 units
    // answers 11 for size 10, and 10 for size 11.
    if (buffer == nullptr || size <= folder.size()) {
        return static_cast<UINT>(folder.size() + 1);
    }
    std::copy(folder.begin(), folder.end(), buffer);
    buffer[folder.size()] = u'\0';
    return static_cast<UINT>(folder.size());
}

}  // namespace win

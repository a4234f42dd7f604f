// The system folder, where the modules that Windows keeps in its system folder (User32.dll,
// mscms.dll) are found.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "files_internal.h"
#include "win/display.h"

namespace win {

namespace {

// The folder of the shared object holding this code: the build and an installation alike put the
// stand-in modules beside it.
std::string own_folder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&GetSystemDirectoryW), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char* real = realpath(info.dli_fname, nullptr);
    if (real == nullptr) {
        return {};
    }
    std::string path(real);
    std::free(real);
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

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
        const std::string posix = setting != nullptr && setting[0] == '/' ? std::string(setting) : own_folder();
        if (posix.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        folder = detail::windows_from_posix(posix);
    }
    while (folder.size() > 1 && detail::is_separator(folder.back()) && folder[folder.size() - 2] != u':') {
        folder.pop_back();
    }
    if (buffer == nullptr || size <= folder.size()) {
        return static_cast<UINT>(folder.size() + 1);
    }
    std::copy(folder.begin(), folder.end(), buffer);
    buffer[folder.size()] = u'\0';
    return static_cast<UINT>(folder.size());
}

}  // namespace win

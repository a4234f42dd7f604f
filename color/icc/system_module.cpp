/*
 * Joins the module name to the Windows system folder and loads that absolute path; any step that
 * fails gives null.
 */
#include "color/icc/system_module.h"

#include <string>

#include "win/display.h"

win::HMODULE icc_load_system_module(const char16_t* name)
{
    const win::UINT needed = win::GetSystemDirectoryW(nullptr, 0);
    if (needed == 0) {
        return nullptr;
    }
    std::u16string path(needed, u'\0');
    const win::UINT written = win::GetSystemDirectoryW(path.data(), needed);
    // The size query counts the terminating zero but a successful copy does not, so a good result
    // is below needed.
    if (written == 0 || written >= needed) {
        return nullptr;  // the folder changed between the two calls
    }
    path.resize(written);
    if (path.back() != u'\\') {
        path += u'\\';
    }
    path += name;
    return win::LoadLibraryW(path.c_str());
}

// Program and folders: the running program's folder and name, the folders of loaded modules, the
// current folder and the downloaded-programs folder.
#include "rtl/system/os_services.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rtl/system/path_parts.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/text/text_encoding.h"
#include "win/files.h"
#include "win/security.h"
#include "win/shell.h"

namespace {

using sys_detail::set_w;
using sys_detail::view_w;

constexpr win::DWORD module_path_units = 260;
constexpr win::DWORD current_folder_units = 261;
constexpr win::DWORD longest_path_units = 32768;
constexpr win::DWORD most_modules = 1024;

// The module's whole path (null: the program). A path longer than the first buffer would come back
// cut, which names another folder, so the buffer grows until the path fits.
std::u16string module_path(win::HMODULE module)
{
    std::u16string buffer(module_path_units, u'\0');
    for (;;) {
        const win::DWORD length =
            win::GetModuleFileNameW(module, buffer.data(), static_cast<win::DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        if (buffer.size() >= longest_path_units) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The program name the run-time records at start is the executable's path, which is what the
// module services answer for the program.
std::u16string program_path()
{
    return module_path(nullptr);
}

// Device and directory, or name and type, of a path.
void split(std::u16string_view path, String_desc* folder, String_desc* file_name)
{
    String_desc text(dsc_type_w);
    set_w(&text, path);
    String_desc name(dsc_type_w);
    String_desc type(dsc_type_w);
    String_desc directory(dsc_type_w);
    if (!cond_ok(path_split(&text, &name, &directory, &type))) {
        return;
    }
    if (folder != nullptr) {
        dsc_assign_w(folder, &directory);
    }
    if (file_name != nullptr) {
        dsc_concat_w(file_name, &name, &type);
    }
}

}  // namespace

void os_get_program_folder(String_desc* out)
{
    String_desc folder(dsc_type_w);
    split(program_path(), &folder, nullptr);
    dsc_assign_w(out, &folder);
}

void os_get_program_folder_n(String_desc* out)
{
    String_desc folder(dsc_type_w);
    os_get_program_folder(&folder);
    String_desc ansi;
    dsc_init_encode_ansi_n(&ansi, &folder);
    dsc_swap_n(out, &ansi);
}

void os_get_program_file_name(String_desc* out)
{
    String_desc name(dsc_type_w);
    split(program_path(), nullptr, &name);
    dsc_assign_w(out, &name);
}

int os_find_module_folder(const String_desc* name, String_desc* folder)
{
    std::vector<win::HMODULE> modules(most_modules);
    win::DWORD needed = 0;
    if (!win::EnumProcessModules(win::GetCurrentProcess(), modules.data(),
                                 static_cast<win::DWORD>(modules.size() * sizeof(win::HMODULE)), &needed)) {
        return 0;
    }
    modules.resize(std::min<std::size_t>(needed / sizeof(win::HMODULE), modules.size()));
    for (const win::HMODULE module : modules) {
        const std::u16string path = module_path(module);
        String_desc file_name(dsc_type_w);
        String_desc module_folder(dsc_type_w);
        split(path, &module_folder, &file_name);
        if (!path.empty() && sys_detail::equal_nocase(view_w(&file_name), view_w(name))) {
            dsc_assign_w(folder, &module_folder);
            return 1;
        }
    }
    return 0;
}

int os_get_current_folder(String_desc* out)
{
    std::u16string buffer(current_folder_units, u'\0');
    win::DWORD length = win::GetCurrentDirectoryW(static_cast<win::DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        // Too long for the buffer: the answer is the size needed, terminator included.
        buffer.assign(length, u'\0');
        length = win::GetCurrentDirectoryW(static_cast<win::DWORD>(buffer.size()), buffer.data());
        if (length >= buffer.size()) {
            return 0;  // it grew again meanwhile
        }
    }
    if (length == 0) {
        return 0;
    }
    set_w(out, std::u16string_view(buffer.data(), length));
    return 1;
}

int os_set_current_folder(const String_desc* path)
{
    const std::u16string text(view_w(path));
    return win::SetCurrentDirectoryW(text.c_str());
}

std::int32_t os_get_downloaded_program_folder(String_desc* out)
{
    if (out == nullptr) {
        return win::E_INVALIDARG;
    }
    char16_t windows[win::MAX_PATH];
    const win::HRESULT result =
        win::SHGetFolderPathW(nullptr, win::CSIDL_WINDOWS, nullptr, win::SHGFP_TYPE_CURRENT, windows);
    if (result < 0) {
        return result;
    }
    String_desc folder(dsc_type_w);
    dsc_view_cstr_w(&folder, windows);
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, u"Downloaded Program Files");
    path_join_dir(out, &folder, &name);
    return 1;
}

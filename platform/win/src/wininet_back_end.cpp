// Loading the transfer back end: the module beside the platform library, through the module services
// like any module loaded by name, once per process and on the first request (a process that never
// sends one never maps libcurl). The module stays loaded for the life of the process: libcurl's
// process-wide state is set up once and never torn down.
#include <mutex>
#include <string>

#include "files_internal.h"
#include "modules_internal.h"
#include "win/modules.h"
#include "wininet_internal.h"

namespace win::inet {

namespace {

const Transfer_entries* load_back_end()
{
    const std::string folder = detail::platform_library_folder();
    if (folder.empty()) {
        return nullptr;
    }
    const std::u16string path = detail::windows_from_posix(folder + "/" + transfer_module_file);
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        return nullptr;
    }
    const auto entries_of = reinterpret_cast<Transfer_entries_proc>(GetProcAddress(module, transfer_entry_name));
    const Transfer_entries* entries = entries_of != nullptr ? entries_of() : nullptr;
    if (entries == nullptr || entries->version != transfer_interface_version || entries->perform == nullptr ||
        entries->redirect_check == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    return entries;
}

const Transfer_entries* back_end()
{
    static std::once_flag once;
    static const Transfer_entries* entries = nullptr;
    std::call_once(once, [] { entries = load_back_end(); });
    return entries;
}

}  // namespace

DWORD redirect_check(const std::string& from, const std::string& to)
{
    const Transfer_entries* entries = back_end();
    return entries != nullptr ? entries->redirect_check(from, to) : ERROR_INTERNET_INTERNAL_ERROR;
}

DWORD perform(Request& request)
{
    const Transfer_entries* entries = back_end();
    return entries != nullptr ? entries->perform(request) : ERROR_INTERNET_INTERNAL_ERROR;
}

}  // namespace win::inet

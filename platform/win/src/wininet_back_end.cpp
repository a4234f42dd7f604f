// Loading the transfer back end: the module beside the platform library, through the module services
// like any module loaded by name, on the first request (a process that never sends one never maps
// libcurl). Once loaded, the module stays loaded for the life of the process: libcurl's process-wide
// state is set up once and never torn down. A load that failed is not remembered: the next request
// tries again, so that a load that ran short of storage does not leave the process without a back
// end for good.
#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "files_internal.h"
#include "modules_internal.h"
#include "win/kernel.h"
#include "win/modules.h"
#include "wininet_internal.h"

namespace win::inet {

namespace {

// The entries of the loaded back end, set once; `load_lock` keeps two threads from loading it at once.
std::atomic<const Transfer_entries*> loaded_entries{nullptr};
std::mutex load_lock;

// The back end's entries, or null with the error in `error`: ERROR_NOT_ENOUGH_MEMORY when storage
// ran out on the way (the platform library's path, the dynamic loader), else
// ERROR_INTERNET_INTERNAL_ERROR.
const Transfer_entries* load_back_end(DWORD& error)
{
    error = ERROR_INTERNET_INTERNAL_ERROR;
    const std::string folder = detail::platform_library_folder();
    if (folder.empty()) {
        return nullptr;
    }
    const std::u16string path = detail::windows_from_posix(folder + "/" + transfer_module_file);
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    const auto entries_of = reinterpret_cast<Transfer_entries_proc>(GetProcAddress(module, transfer_entry_name));
    const Transfer_entries* entries = entries_of != nullptr ? entries_of() : nullptr;
    if (entries == nullptr || entries->version != transfer_interface_version || entries->perform == nullptr ||
        entries->redirect_check == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return entries;
}

// The back end, loaded now when no request loaded it yet; null with the error when it cannot be.
// Nothing is raised: storage running out is ERROR_NOT_ENOUGH_MEMORY.
const Transfer_entries* back_end(DWORD& error) noexcept
{
    if (const Transfer_entries* entries = loaded_entries.load(std::memory_order_acquire)) {
        return entries;
    }
    const std::lock_guard guard(load_lock);
    if (const Transfer_entries* entries = loaded_entries.load(std::memory_order_acquire)) {
        return entries;
    }
    const Transfer_entries* entries = nullptr;
    try {
        entries = load_back_end(error);
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        error = ERROR_INTERNET_INTERNAL_ERROR;
    }
    loaded_entries.store(entries, std::memory_order_release);
    return entries;
}

}  // namespace

DWORD redirect_check(const std::string& from, const std::string& to)
{
    DWORD error = ERROR_SUCCESS;
    const Transfer_entries* entries = back_end(error);
    return entries != nullptr ? entries->redirect_check(from, to) : error;
}

DWORD perform(Request& request)
{
    DWORD error = ERROR_SUCCESS;
    const Transfer_entries* entries = back_end(error);
    return entries != nullptr ? entries->perform(request) : error;
}

}  // namespace win::inet

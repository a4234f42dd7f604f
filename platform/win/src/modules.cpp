// Modules over the dynamic loader: a module handle is the base address of the mapped object, which
// dladdr reports for any address inside it, so handles agree however they were found.
#include "win/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files_internal.h"
#include "modules_internal.h"
#include "win/nls.h"
#include "win/security.h"

namespace win::detail {

namespace {

// Modules loaded through LoadLibraryW: the loader's handle and our count of LoadLibraryW calls not
// yet matched by FreeLibrary. The loader keeps its own count too; one dlopen per LoadLibraryW and
// one dlclose per FreeLibrary keep the two in step.
struct Loaded_module {
    void* loader_handle = nullptr;
    unsigned count = 0;
};

struct Module_table {
    std::mutex lock;
    std::map<HMODULE, Loaded_module> loaded;
};

Module_table& module_table()
{
    static Module_table table;
    return table;
}

HMODULE base_of(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return nullptr;
    }
    return static_cast<HMODULE>(info.dli_fbase);
}

// An address inside the first loaded segment of an object the loader lists.
const void* first_segment_address(const dl_phdr_info& object)
{
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i) {
        if (object.dlpi_phdr[i].p_type == PT_LOAD) {
            return reinterpret_cast<const void*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
        }
    }
    return nullptr;
}

struct Module_walk {
    std::vector<Module_entry> list;
    bool out_of_memory = false;
};

int collect_module(dl_phdr_info* object, std::size_t /*size*/, void* data)
{
    auto& walk = *static_cast<Module_walk*>(data);
    auto& list = walk.list;
    const char* name = object->dlpi_name != nullptr ? object->dlpi_name : "";
    const bool is_program = list.empty();
    // Objects without a file (the kernel's vDSO) are not modules anyone can name or load.
    if (!is_program && name[0] != '/') {
        return 0;
    }
    HMODULE base = base_of(first_segment_address(*object));
    if (base == nullptr) {
        return 0;
    }
    // Nothing may unwind through the C library's walk, which holds the loader's lock: storage that runs
    // out stops the walk, and list_modules raises it once the walk is over.
    try {
        list.push_back(Module_entry{base, is_program ? program_posix_path() : std::string(name)});
    } catch (const std::bad_alloc&) {
        walk.out_of_memory = true;
        return 1;
    }
    return 0;
}

}  // namespace

std::string program_posix_path()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string platform_library_folder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&platform_library_folder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    errno = 0;
    char* real = realpath(info.dli_fname, nullptr);
    if (real == nullptr) {
        if (errno == ENOMEM) throw std::bad_alloc();
        return {};
    }
    std::string path;
    try {
        path = real;
    } catch (...) {
        std::free(real);
        throw;
    }
    std::free(real);
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<Module_entry> list_modules()
{
    Module_walk walk;
    dl_iterate_phdr(collect_module, &walk);
    if (walk.out_of_memory) throw std::bad_alloc();
    return std::move(walk.list);
}

HMODULE program_module()
{
    // The program stays mapped where it was started for the life of the process, so it is looked up
    // once: listing every loaded object costs far more than the calls that ask for it (every resource
    // load asks). The loader always lists the program first.
    static const HMODULE program = [] {
        const auto list = list_modules();
        return list.empty() ? nullptr : list.front().base;
    }();
    return program;
}

unsigned long long loader_unload_count() noexcept
{
    unsigned long long unloads = 0;
    // Every object the loader reports carries the process-wide counts; the first one is enough.
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t size, void* data) {
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof object->dlpi_subs) {
                *static_cast<unsigned long long*>(data) = object->dlpi_subs;
            }
            return 1;
        },
        &unloads);
    return unloads;
}

bool module_posix_path(HMODULE module, std::string& out)
{
    if (module == nullptr || module == program_module()) {
        out = program_posix_path();
        return !out.empty();
    }
    Dl_info info{};
    if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return false;
    }
    out = info.dli_fname;
    if (out.front() != '/') {
        char* absolute = realpath(info.dli_fname, nullptr);
        if (absolute == nullptr) {
            return false;
        }
        out = absolute;
        std::free(absolute);
    }
    return true;
}

}  // namespace win::detail

namespace win {

namespace {

using detail::module_table;

bool is_absolute_windows_path(const char16_t* path)
{
    if (detail::is_separator(path[0])) {
        return true;  // rooted; UNC forms are refused by the path mapping
    }
    const char16_t drive = path[0];
    const bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
    return letter && path[1] == u':' && detail::is_separator(path[2]);
}

// Copies a path into a caller's buffer with GetModuleFileName's rules for short buffers.
template <class Char>
DWORD copy_path_out(const std::basic_string<Char>& path, Char* buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::copy(path.begin(), path.end(), buffer);
        buffer[path.size()] = Char{};
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    std::copy_n(path.begin(), size - 1, buffer);
    buffer[size - 1] = Char{};
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

bool module_windows_path(HMODULE module, std::u16string& out)
{
    std::string posix;
    if (!detail::module_posix_path(module, posix)) {
        return false;
    }
    out = detail::windows_from_posix(posix);
    return true;
}

// What the dynamic loader's messages say when it ran short of storage or address space.
constexpr const char* loader_storage_words[] = {"cannot allocate", "out of memory", "failed to map segment",
                                                "cannot create shared object descriptor"};

// Whether the dynamic loader's message says it ran short of storage or address space: it says so in
// words of its own (the system's text for ENOMEM now and then), and Windows answers a load that ran
// out of memory with ERROR_NOT_ENOUGH_MEMORY.
bool loader_ran_out_of_storage(const char* message)
{
    const std::string_view text(message != nullptr ? message : "");
    return std::any_of(std::begin(loader_storage_words), std::end(loader_storage_words),
                       [&](const char* words) { return text.find(words) != std::string_view::npos; }) ||
           text.find(std::strerror(ENOMEM)) != std::string_view::npos;
}

std::u16string file_part(const std::u16string& path)
{
    const auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool loader_recorded_code_of(void* loader_handle) noexcept
{
    link_map* map = nullptr;
    if (loader_handle == nullptr || dlinfo(loader_handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return false;
    }
    // Any address inside the object will do: its dynamic section lies in it. The program and the
    // kernel's vDSO are recorded too.
    dl_find_object found{};
    return _dl_find_object(map->l_ld, &found) == 0;
}

HMODULE LoadLibraryW(const char16_t* path)
{
    if (path == nullptr || !is_absolute_windows_path(path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    detail::Resolved_path target;
    if (!detail::resolve_path(path, target)) {
        return nullptr;
    }
    if (!target.exists) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    errno = 0;
    void* handle = dlopen(target.posix.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // The loader does not always say so when its storage was refused (a name it could not copy
        // reads as a file it could not open), but the refusal leaves ENOMEM behind.
        const bool storage = errno == ENOMEM;
        SetLastError(storage || loader_ran_out_of_storage(dlerror()) ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // A module the loader hands back without its record of where its code lies is one that an earlier
    // load left mapped when it ran short of storage at its last step: an exception crossing its frames
    // would end the process. It stays mapped whatever is done, and every load of it is refused alike.
    if (!loader_recorded_code_of(handle)) {
        dlclose(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    link_map* map = nullptr;
    HMODULE base = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        base = detail::base_of(map->l_ld);
    }
    if (base == nullptr) {
        dlclose(handle);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto& table = module_table();
    std::lock_guard guard(table.lock);
    auto& entry = table.loaded[base];
    entry.loader_handle = handle;
    ++entry.count;
    SetLastError(ERROR_SUCCESS);
    return base;
}

BOOL FreeLibrary(HMODULE module)
{
    void* handle = nullptr;
    {
        auto& table = module_table();
        std::lock_guard guard(table.lock);
        auto found = table.loaded.find(module);
        if (found == table.loaded.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = found->second.loader_handle;
        if (--found->second.count == 0) {
            table.loaded.erase(found);
        }
    }
    // Outside the lock: unloading runs the module's destructors, which may call back in here.
    dlclose(handle);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (name == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // A handle of our own for the lookup, so that the module cannot go away underneath it.
    void* handle = nullptr;
    if (module == nullptr || module == detail::program_module()) {
        module = detail::program_module();
        handle = dlopen(nullptr, RTLD_LAZY);
    } else {
        std::string posix;
        if (!detail::module_posix_path(module, posix)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        handle = dlopen(posix.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* address = dlsym(handle, name);
    // The loader also searches the libraries the module depends on; an export of one of them is
    // not an export of this module.
    if (address != nullptr && detail::base_of(address) != module) {
        address = nullptr;
    }
    dlclose(handle);
    if (address == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

HMODULE GetModuleHandleW(const char16_t* name)
{
    if (name == nullptr) {
        return detail::program_module();
    }
    const std::u16string wanted = detail::upper_case(name);
    const bool whole_path = wanted.find_first_of(u"\\/") != std::u16string::npos;
    for (const auto& entry : detail::list_modules()) {
        const std::u16string path = detail::windows_from_posix(entry.posix_path);
        const std::u16string candidate = detail::upper_case(whole_path ? path : file_part(path));
        if (candidate == wanted) {
            return entry.base;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL GetModuleHandleExW(DWORD flags, const void* address, HMODULE* module)
{
    constexpr DWORD required = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (module == nullptr || flags != required) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = detail::base_of(address);
    if (*module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size)
{
    std::u16string path;
    if (!module_windows_path(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return copy_path_out(path, buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size)
{
    std::u16string path;
    if (!module_windows_path(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string ansi;
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
        ansi.resize(static_cast<std::size_t>(needed));
        WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), ansi.data(), needed, nullptr,
                            nullptr);
    }
    return copy_path_out(ansi, buffer, size);
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* needed)
{
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (needed == nullptr || (modules == nullptr && bytes != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto list = detail::list_modules();
    const std::size_t room = bytes / sizeof(HMODULE);
    for (std::size_t i = 0; i < list.size() && i < room; ++i) {
        modules[i] = list[i].base;
    }
    *needed = static_cast<DWORD>(list.size() * sizeof(HMODULE));
    return TRUE;
}

}  // namespace win

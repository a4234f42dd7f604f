// The library binder: 16 process-wide slots of loaded libraries and the entry tables bound through
// them.
#include "rtl/system/os_services.h"

#include <array>
#include <cstring>
#include <string>

#include "rtl/system/sys_text_internal.h"

namespace {

using sys_detail::view_w;

// Loads libraries by name and fills tables of function pointers from their exports. Binding first
// gets a handle through a slot, then resolves the table entry by entry; a missing export undoes
// the whole binding through the unload routine. The slot table is the shared state, and a slot
// counts as taken while its name is not empty, even when its module handle is null. Slots hold no
// use count, so one unload ends the library's slot for every caller that shares it.
struct Dll_slot {
    String_desc name{dsc_type_w};  // empty when the slot is free
    win::HMODULE module = nullptr;
    Dll_entry* entries = nullptr;
};

// Process-wide and unguarded: binding and unloading belong to one thread.
std::array<Dll_slot, os_dll_slot_count>& slots()
{
    static std::array<Dll_slot, os_dll_slot_count> table;
    return table;
}

Dll_slot* slot_named(const String_desc* name)
{
    for (auto& slot : slots()) {
        if (!dsc_is_empty_w(&slot.name) && sys_detail::equal_nocase(view_w(&slot.name), view_w(name))) {
            return &slot;
        }
    }
    return nullptr;
}

win::HMODULE load(const String_desc* name)
{
    // LoadLibraryW needs a terminated text, which a view does not promise; the copy supplies the
    // terminator.
    const std::u16string path(view_w(name));
    return win::LoadLibraryW(path.c_str());
}

// The export name of an entry: the field need not hold its terminator, and then names nothing.
bool entry_name(const Dll_entry& entry, std::string& out)
{
    // The search is bounded by the field's size, so a name that fills all 64 bytes is not read
    // past its end.
    const void* end = std::memchr(entry.name, '\0', sizeof entry.name);
    if (end == nullptr) {
        return false;
    }
    out.assign(entry.name, static_cast<std::size_t>(static_cast<const char*>(end) - entry.name));
    return true;
}

}  // namespace

void os_dll_slot_init()
{
    for (auto& slot : slots()) {
        dsc_free_w(&slot.name);
        slot.module = nullptr;
        slot.entries = nullptr;
    }
}

void os_dll_slot_free()
{
    for (auto& slot : slots()) {
        dsc_free_w(&slot.name);
    }
}

win::HMODULE os_dll_load(const String_desc* name, Dll_entry* entries)
{
    if (dsc_is_empty_w(name)) {
        return nullptr;
    }
    if (Dll_slot* slot = slot_named(name)) {
        // A null handle here means an earlier load failed; the slot was kept, so only the load is
        // repeated.
        if (slot->module == nullptr) {
            slot->module = load(name);
        }
        return slot->module;
    }
    for (auto& slot : slots()) {
        if (dsc_is_empty_w(&slot.name)) {
            // A failed load keeps the slot with its name, so that the next request loads again.
            dsc_assign_w(&slot.name, name);
            slot.module = load(name);
            slot.entries = entries;
            return slot.module;
        }
    }
    return nullptr;
}

bool os_dll_bind(const String_desc* name, Dll_entry* entries, std::uint32_t* error)
{
    const win::HMODULE module = os_dll_load(name, entries);
    if (module == nullptr) {
        if (error != nullptr) {
            *error = win::GetLastError();
        }
        return false;
    }
    // The table has no count: the walk stops at the first entry with a null target, and a null
    // table binds nothing but still succeeds.
    for (Dll_entry* entry = entries; entry != nullptr && entry->target != nullptr; ++entry) {
        std::string export_name;
        win::FARPROC address = nullptr;
        if (entry_name(*entry, export_name)) {
            address = win::GetProcAddress(module, export_name.c_str());
        } else {
            // GetProcAddress is not called for such an entry, so the error that is read below has
            // to be set by hand.
            win::SetLastError(win::ERROR_PROC_NOT_FOUND);
        }
        *entry->target = address;
        if (address == nullptr) {
            // Saved before unloading, because FreeLibrary may replace the thread's last error.
            const win::DWORD failure = win::GetLastError();
            os_dll_unload(name);
            if (error != nullptr) {
                *error = failure;
            }
            return false;
        }
    }
    return true;
}

int os_dll_unload(const String_desc* name)
{
    if (dsc_is_empty_w(name)) {
        return 0;
    }
    Dll_slot* slot = slot_named(name);
    if (slot == nullptr) {
        return 1;
    }
    if (slot->module != nullptr) {
        win::FreeLibrary(slot->module);
    }
    // The stored addresses point into the library just released, so they are cleared to keep
    // callers from jumping into unmapped code.
    for (Dll_entry* entry = slot->entries; entry != nullptr && entry->target != nullptr; ++entry) {
        *entry->target = nullptr;
    }
    // Emptying the name is what makes the slot free again.
    dsc_free_w(&slot->name);
    slot->module = nullptr;
    slot->entries = nullptr;
    return 0;
}

win::FARPROC os_get_proc_address_by_name(const String_desc* library, const char* function)
{
    // This load takes no slot, so os_dll_unload cannot find it by name.
    const win::HMODULE module = load(library);
    return module != nullptr ? win::GetProcAddress(module, function) : nullptr;
}

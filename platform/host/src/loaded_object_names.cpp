#include "loaded_object_names.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace host {
namespace {

// The loadable segment of the object that holds `bytes` bytes from `address` in its memory, readable;
// false when none does. Written in subtraction form: no sum may wrap.
bool inside_loaded(ElfW(Addr) base, const ElfW(Phdr) * headers, std::size_t count, ElfW(Addr) address,
                   std::size_t bytes)
{
    for (std::size_t n = 0; n < count; ++n) {
        const ElfW(Phdr)& header = headers[n];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_R) == 0) continue;
        if (header.p_vaddr > UINTPTR_MAX - base) continue;
        const ElfW(Addr) start = base + header.p_vaddr;
        if (address < start || header.p_memsz > UINTPTR_MAX - start) continue;
        const ElfW(Addr) end = start + header.p_memsz;
        if (address <= end && bytes <= end - address) return true;
    }
    return false;
}

}  // namespace

std::optional<Loaded_object_names> loaded_object_names(ElfW(Addr) base, const ElfW(Phdr) * headers, std::size_t count)
{
    const ElfW(Phdr)* dynamic = nullptr;
    for (std::size_t n = 0; n < count; ++n) {
        if (headers[n].p_type == PT_DYNAMIC) dynamic = &headers[n];
    }
    if (dynamic == nullptr || dynamic->p_vaddr > UINTPTR_MAX - base) return std::nullopt;
    const ElfW(Addr) dynamic_at = base + dynamic->p_vaddr;
    const std::size_t entries = dynamic->p_memsz / sizeof(ElfW(Dyn));
    if (dynamic_at % alignof(ElfW(Dyn)) != 0 ||
        !inside_loaded(base, headers, count, dynamic_at, entries * sizeof(ElfW(Dyn)))) {
        return std::nullopt;
    }
    const auto* const entry = reinterpret_cast<const ElfW(Dyn)*>(dynamic_at);
    std::optional<ElfW(Addr)> table;
    std::optional<std::size_t> table_bytes;
    std::optional<std::size_t> own_at;
    std::vector<std::size_t> needed_at;
    for (std::size_t n = 0; n < entries && entry[n].d_tag != DT_NULL; ++n) {
        switch (entry[n].d_tag) {
        case DT_STRTAB:
            table = entry[n].d_un.d_ptr;
            break;
        case DT_STRSZ:
            table_bytes = entry[n].d_un.d_val;
            break;
        case DT_SONAME:
            own_at = entry[n].d_un.d_val;
            break;
        case DT_NEEDED:
            if (needed_at.size() == loaded_object_needs_max) return std::nullopt;
            needed_at.push_back(entry[n].d_un.d_val);
            break;
        default:
            break;
        }
    }
    if (!table || !table_bytes) return std::nullopt;
    // The table's address as the file has it, or moved by the load address: exactly one must hold it.
    const bool as_is = inside_loaded(base, headers, count, *table, *table_bytes);
    const bool moved = *table <= UINTPTR_MAX - base && inside_loaded(base, headers, count, base + *table, *table_bytes);
    if (as_is == moved && !(as_is && base == 0)) return std::nullopt;
    const char* const strings = reinterpret_cast<const char*>(as_is ? *table : base + *table);
    const auto name_at = [&](std::size_t offset) -> std::optional<std::string> {
        if (offset >= *table_bytes) return std::nullopt;
        const void* const end = std::memchr(strings + offset, '\0', *table_bytes - offset);
        if (end == nullptr) return std::nullopt;
        return std::string(strings + offset, static_cast<const char*>(end));
    };
    Loaded_object_names names;
    if (own_at) {
        auto own = name_at(*own_at);
        if (!own) return std::nullopt;
        names.own = std::move(*own);
    }
    for (const std::size_t offset : needed_at) {
        auto needed = name_at(offset);
        if (!needed) return std::nullopt;
        names.needed.push_back(std::move(*needed));
    }
    return names;
}

bool loaded_under_name(std::string_view name)
{
    struct Search {
        std::string_view name;
        bool found = false;
        bool short_of_storage = false;
    } search{name};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* state) {
            auto& into = *static_cast<Search*>(state);
            if (info->dlpi_name != nullptr && into.name == info->dlpi_name) {
                into.found = true;
                return 1;
            }
            // No exception may leave the walk, which holds the loader's lock.
            try {
                const auto names = loaded_object_names(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum);
                into.found = names && !names->own.empty() && names->own == into.name;
            } catch (const std::bad_alloc&) {
                into.short_of_storage = true;
                return 1;
            }
            return into.found ? 1 : 0;
        },
        &search);
    if (search.short_of_storage) throw std::bad_alloc();
    return search.found;
}

}  // namespace host

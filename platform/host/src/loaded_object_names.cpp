#include "loaded_object_names.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace host {
namespace {

// The loader maps the loadable segments one after another, each over whole pages, and where two share
// a page the later one's protection holds there. A segment that is not readable may so take a page
// from a readable one: nothing is read from a page that such a segment covers. `bytes` bytes from
// `address` lie inside the address space (inside_loaded found them in a segment); the rest is written
// in subtraction form: no sum may wrap.
bool touches_unreadable(ElfW(Addr) base, const ElfW(Phdr) * headers, std::size_t count, ElfW(Addr) address,
                        std::size_t bytes)
{
    static const ElfW(Addr) page = static_cast<ElfW(Addr)>(::sysconf(_SC_PAGESIZE));
    if (bytes == 0) return false;
    for (std::size_t n = 0; n < count; ++n) {
        const ElfW(Phdr)& header = headers[n];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_R) != 0) continue;
        // A segment whose pages cannot be told (they would pass the end of the address space) may
        // cover any page.
        if (header.p_vaddr > UINTPTR_MAX - base) return true;
        const ElfW(Addr) start = base + header.p_vaddr;
        if (header.p_memsz > UINTPTR_MAX - start) return true;
        const ElfW(Addr) end = start + header.p_memsz;
        const ElfW(Addr) first_page = start - start % page;
        // The end of its last page; the end of the address space where that page is the last one.
        const ElfW(Addr) end_floor = end - end % page;
        const ElfW(Addr) pages_end =
            end % page == 0 ? end : (end_floor > UINTPTR_MAX - page ? UINTPTR_MAX : end_floor + page);
        // [address, address + bytes) and [first_page, pages_end) share a byte.
        if (address < pages_end && (first_page <= address || first_page - address < bytes)) return true;
    }
    return false;
}

// Whether `bytes` bytes from `address` lie in one readable loadable segment of the object, on no page
// a segment that is not readable covers. Written in subtraction form: no sum may wrap.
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
        if (address <= end && bytes <= end - address) {
            return !touches_unreadable(base, headers, count, address, bytes);
        }
    }
    return false;
}

}  // namespace

std::optional<Loaded_object_names> loaded_object_names(ElfW(Addr) base, const ElfW(Phdr) * headers, std::size_t count)
{
    // The loader keeps the last dynamic section the headers name; more than one allows two readings.
    const ElfW(Phdr)* dynamic = nullptr;
    for (std::size_t n = 0; n < count; ++n) {
        if (headers[n].p_type != PT_DYNAMIC) continue;
        if (dynamic != nullptr) return std::nullopt;
        dynamic = &headers[n];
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
    bool filters = false;
    // A second string table, size or own name allows two readings (the loader keeps the last).
    const auto once = [](auto& into, auto value) {
        if (into) return false;
        into = value;
        return true;
    };
    for (std::size_t n = 0; n < entries && entry[n].d_tag != DT_NULL; ++n) {
        switch (entry[n].d_tag) {
        case DT_STRTAB:
            if (!once(table, entry[n].d_un.d_ptr)) return std::nullopt;
            break;
        case DT_STRSZ:
            if (!once(table_bytes, entry[n].d_un.d_val)) return std::nullopt;
            break;
        case DT_SONAME:
            if (!once(own_at, entry[n].d_un.d_val)) return std::nullopt;
            break;
        case DT_FILTER:
        case DT_AUXILIARY:
            filters = true;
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
        const std::size_t within = std::min(*table_bytes - offset, loaded_object_name_max + 1);
        const void* const end = std::memchr(strings + offset, '\0', within);
        if (end == nullptr) return std::nullopt;
        return std::string(strings + offset, static_cast<const char*>(end));
    };
    Loaded_object_names names;
    names.filters = filters;
    if (own_at) {
        auto own = name_at(*own_at);
        if (!own) return std::nullopt;
        names.own = std::move(*own);
    }
    names.needed.reserve(needed_at.size());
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

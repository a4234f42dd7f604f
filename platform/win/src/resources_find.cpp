// Finding resources in a module's directory, and the raw-resource calls over it.
#include "win/resources.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "files_internal.h"
#include "modules_internal.h"
#include "resources_internal.h"
#include "win/nls.h"

namespace win::detail {

namespace {

// Compiled directories are small; a count past this is a damaged or foreign export.
constexpr std::uint32_t max_directory_entries = 1U << 20;
constexpr LANGID lang_neutral = 0x0000;
constexpr LANGID lang_english_us = 0x0409;

LANGID primary_language(LANGID language)
{
    return static_cast<LANGID>(language & 0x3FFU);
}

// Lower is preferred: neutral, the user's own, the user's primary language, U.S. English, any.
int language_rank(LANGID language, LANGID user)
{
    if (language == lang_neutral) {
        return 0;
    }
    if (language == user) {
        return 1;
    }
    if (primary_language(language) == primary_language(user)) {
        return 2;
    }
    if (language == lang_english_us) {
        return 3;
    }
    return 4;
}

bool matches(const Res_key& key, WORD id, const char16_t* name)
{
    if (key.is_id) {
        return name == nullptr && id == key.id;
    }
    return name != nullptr && key.name == name;
}

bool key_from_text(std::u16string text, Res_key& out)
{
    if (text.empty()) {
        return false;
    }
    // "#123" names the number 123, as Windows reads it.
    if (text.size() > 1 && text[0] == u'#') {
        std::uint32_t value = 0;
        bool digits = true;
        for (std::size_t i = 1; i < text.size() && digits; ++i) {
            digits = text[i] >= u'0' && text[i] <= u'9';
            value = value * 10U + static_cast<std::uint32_t>(text[i] - u'0');
            digits = digits && value <= 0xFFFFU;
        }
        if (digits) {
            out = Res_key{true, static_cast<WORD>(value), {}};
            return true;
        }
    }
    out = Res_key{false, 0, upper_case(text)};
    return true;
}

}  // namespace

bool res_key_from(const char16_t* name, Res_key& out)
{
    if (name == nullptr) {
        return false;
    }
    if (IS_INTRESOURCE(name)) {
        out = Res_key{true, static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)), {}};
        return true;
    }
    return key_from_text(name, out);
}

bool res_key_from(const char* name, Res_key& out)
{
    if (name == nullptr) {
        return false;
    }
    if (IS_INTRESOURCE(name)) {
        out = Res_key{true, static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)), {}};
        return true;
    }
    std::u16string text;
    for (const char* p = name; *p != '\0'; ++p) {
        char16_t unit = 0;
        if (MultiByteToWideChar(CP_ACP, 0, p, 1, &unit, 1) != 1) {
            return false;
        }
        text.push_back(unit);
    }
    return key_from_text(std::move(text), out);
}

namespace {

const Resource_directory* look_up_directory(HMODULE module)
{
    const DWORD saved = GetLastError();
    FARPROC symbol = GetProcAddress(module, resource_directory_symbol);
    SetLastError(saved);
    if (symbol == nullptr) {
        return nullptr;
    }
    const auto* directory = reinterpret_cast<const Resource_directory*>(symbol);
    if (directory->format != resource_directory_format || directory->count > max_directory_entries ||
        (directory->count != 0 && directory->entries == nullptr)) {
        return nullptr;
    }
    return directory;
}

// The directories found so far, by module. Finding one means looking up the module's export, which
// walks the loader's tables, and every string, bitmap or version read needs it: so it is looked up
// once per module while the module stays loaded. Any unload empties the table, since a handle may
// then name another object or none. A module without a directory is not remembered: its handle may
// come to name a module with one after a load.
struct Directory_cache {
    std::mutex lock;
    unsigned long long unloads = 0;
    std::vector<std::pair<HMODULE, const Resource_directory*>> found;
};

Directory_cache& directory_cache()
{
    static Directory_cache cache;
    return cache;
}

}  // namespace

const Resource_directory* find_directory(HMODULE module)
{
    if (module == nullptr) {
        module = program_module();
    }
    Directory_cache& cache = directory_cache();
    const unsigned long long unloads = loader_unload_count();
    {
        std::lock_guard guard(cache.lock);
        if (unloads != cache.unloads) {
            cache.found.clear();
            cache.unloads = unloads;
        }
        for (const auto& [key, directory] : cache.found) {
            if (key == module) {
                return directory;
            }
        }
    }
    // Looked up outside the lock: the lookup goes through the module services.
    const Resource_directory* directory = look_up_directory(module);
    if (directory != nullptr) {
        std::lock_guard guard(cache.lock);
        if (unloads == cache.unloads) {
            cache.found.emplace_back(module, directory);
        }
    }
    return directory;
}

const Resource_entry* find_entry(HMODULE module, const Res_key& type, const Res_key& name)
{
    const Resource_directory* directory = find_directory(module);
    if (directory == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const std::span<const Resource_entry> entries(directory->entries, directory->count);
    const LANGID user = GetUserDefaultLangID();
    const Resource_entry* best = nullptr;
    int best_rank = 0;
    bool type_seen = false;
    for (const Resource_entry& entry : entries) {
        if (!matches(type, entry.type_id, entry.type_name)) {
            continue;
        }
        type_seen = true;
        if (!matches(name, entry.id, entry.name)) {
            continue;
        }
        const int rank = language_rank(entry.language, user);
        if (best == nullptr || rank < best_rank) {
            best = &entry;
            best_rank = rank;
        }
    }
    if (best == nullptr) {
        SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    return best;
}

}  // namespace win::detail

namespace win {

namespace {

// True when `resource` is one of the entries of the module's directory. Compared entry by entry,
// so a pointer from elsewhere is refused without any arithmetic on it.
bool is_entry_of(HMODULE module, HRSRC resource)
{
    const Resource_directory* directory = detail::find_directory(module);
    if (directory == nullptr || resource == nullptr) {
        return false;
    }
    const std::span<const Resource_entry> entries(directory->entries, directory->count);
    return std::any_of(entries.begin(), entries.end(), [&](const Resource_entry& e) { return &e == resource; });
}

template <class Char>
HRSRC find_resource(HMODULE module, const Char* name, const Char* type)
{
    detail::Res_key type_key;
    detail::Res_key name_key;
    if (!detail::res_key_from(type, type_key)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!detail::res_key_from(name, name_key)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return detail::find_entry(module, type_key, name_key);
}

}  // namespace

HRSRC FindResourceA(HMODULE module, const char* name, const char* type)
{
    return find_resource(module, name, type);
}

HRSRC FindResourceW(HMODULE module, const char16_t* name, const char16_t* type)
{
    return find_resource(module, name, type);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    if (!is_entry_of(module, resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return resource->data;
}

const void* LockResource(HGLOBAL loaded)
{
    return loaded;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    if (!is_entry_of(module, resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return resource->size;
}

BOOL FreeResource(HGLOBAL /*loaded*/)
{
    return FALSE;
}

}  // namespace win

// The resource module handle and the choice of the language module.
#include "plugin/resource_module.h"

#include <array>
#include <atomic>
#include <new>

#include "plugin/storage_watch.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/fao_format.h"
#include "win/nls.h"

namespace {

// GetModuleFileNameW's buffer: a longer path is not the plug-in's path.
constexpr win::DWORD module_path_units = 256;
// A three-letter abbreviation and its terminator.
constexpr int abbreviation_units = 4;
constexpr win::LCID lcid_english_us = 1033;
constexpr win::LCID primary_language_mask = 0x3FF;
constexpr win::LCID default_sublanguage = 0x400;

std::atomic<win::HMODULE> resource_module{nullptr};

// The plug-in's path without its file type ("C:\Acrobat\plug_ins\Lumora"); false when the path
// cannot be had or does not parse.
bool plugin_base(String_desc* base)
{
    char16_t path[module_path_units];
    const win::DWORD length = win::GetModuleFileNameW(res_module(), path, module_path_units);
    if (length == 0 || length >= module_path_units) {
        return false;
    }
    String_desc full(dsc_type_w);
    dsc_view_buf_w(&full, path, length);
    String_desc name(dsc_type_w);
    String_desc folder(dsc_type_w);
    if (!cond_ok(path_split(&full, &name, &folder, nullptr)) || dsc_is_empty_w(&folder)) {
        return false;
    }
    dsc_set_concat_w(base, &folder, &name);
    return true;
}

}  // namespace

win::HMODULE res_module()
{
    return resource_module.load();
}

void res_set_module(win::HMODULE module)
{
    resource_module.store(module);
}

win::HMODULE res_load_language_module()
{
    // A language module not found or not loaded for want of storage is not the absence of one: the
    // texts would be another language's.
    const Storage_watch storage;
    // Without the plug-in's own path there is nowhere safe to look: a bare name would be searched on
    // the library path and could load any file of that name.
    String_desc base(dsc_type_w);
    if (!plugin_base(&base)) {
        storage.raise_if_refused();
        return nullptr;
    }
    const win::LCID user = win::GetUserDefaultLCID();
    const std::array<win::LCID, 3> locales{user, (user & primary_language_mask) | default_sublanguage, lcid_english_us};
    for (const win::LCID locale : locales) {
        char16_t abbreviation[abbreviation_units] = {};
        if (win::GetLocaleInfoW(locale, win::LOCALE_SABBREVLANGNAME, abbreviation, abbreviation_units) == 0) {
            continue;
        }
        String_desc candidate(dsc_type_w);
        fao_format_w(&candidate, u"!AS.!AZ", &base, static_cast<const char16_t*>(abbreviation));
        if (const win::HMODULE module = win::LoadLibraryW(dsc_cstr_w(&candidate))) {
            return module;
        }
        if (win::GetLastError() == win::ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
    }
    storage.raise_if_refused();
    return nullptr;
}

/*
 * Fills one process-wide table with the functions of the chosen colour module and answers
 * questions about the modules. A back end other than Little CMS has to be registered first;
 * selection then binds it and, on success, copies its entries into the table and records the
 * module. cmm_init wraps selection so that it takes effect once, while cmm_select can be called
 * directly to switch again. One name table serves lookups in both directions and the registry
 * setting. The capability answers depend on cmm_current, a fixed choice, and not on what was last
 * selected.
 */
#include "color/icc/cmm_dispatch.h"

#include <array>

#include "color/icc/icc_read.h"
#include "color/icc/lcms_backend.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/message_lookup.h"
#include "win/registry.h"

namespace {

Cmm_dispatch dispatch;

// Back ends of the modules outside this library, by registration.
const Cmm_backend* outside_backend = nullptr;
const Cmm_backend* icm_backend = nullptr;

struct Module_name {
    std::int32_t number;
    const char16_t* name;
};

// In the order the module chooser and the registry value have always listed them.
constexpr std::array<Module_name, 4> module_names = {{
    {cmm_module_icm, u"ICM"},
    {cmm_module_lcms, u"LCMS"},
    {cmm_module_adobe, u"AdobeCMM"},
    {cmm_module_outside, u"LOGOSYNC"},
}};

constexpr char16_t default_key_path[] = u"software\\Vrk";
constexpr char16_t default_cmm_value[] = u"DEFAULT_CMM";

constexpr Cmm_entries lcms_entries{
    .create_transform = cmm_lcms_create_transform,
    .translate_colors = cmm_lcms_translate,
    .delete_transform = cmm_lcms_delete_transform,
};

// Copies the entries a module provides; the others keep what an earlier selection left.
void take_entries(const Cmm_entries& from) noexcept
{
    Cmm_entries& to = dispatch.entries;
    // Skipping nulls is what keeps older entries: after module 1 and then module 3,
    // create_transform is Little CMS's while match_colors is still module 1's.
    const auto take = [](auto& target, auto source) {
        if (source != nullptr) {
            target = source;
        }
    };
    take(to.create_transform, from.create_transform);
    take(to.create_match_transform, from.create_match_transform);
    take(to.translate_colors, from.translate_colors);
    take(to.match_colors, from.match_colors);
    take(to.new_transform_ptr, from.new_transform_ptr);
    take(to.delete_transform, from.delete_transform);
    take(to.dispose_match_transform, from.dispose_match_transform);
}

// Binds a registered back end; an unregistered one cannot be bound.
Cond_value bind_backend(const Cmm_backend* backend, std::uint32_t signature, std::uint32_t* selected)
{
    if (backend == nullptr) {
        return 0;
    }
    return backend->bind(signature, selected);
}

// Null passes the test and clears the slot. As a stored back end is sure to have `bind`,
// bind_backend tests only the back end pointer before calling it.
bool register_backend(const Cmm_backend*& slot, const Cmm_backend* backend) noexcept
{
    if (backend != nullptr && backend->bind == nullptr) {
        return false;
    }
    slot = backend;
    return true;
}

// Turns the non-zero success of cmm_lcms_init into the kind of status that cond_ok tests.
Cond_value lcms_status(int bound) noexcept
{
    return bound != 0 ? cond_normal : 0;
}

}  // namespace

Cmm_dispatch& cmm_dispatch() noexcept
{
    return dispatch;
}

bool cmm_register_outside_backend(const Cmm_backend* backend) noexcept
{
    return register_backend(outside_backend, backend);
}

bool cmm_register_icm_backend(const Cmm_backend* backend) noexcept
{
    return register_backend(icm_backend, backend);
}

Cond_value cmm_select(std::int32_t module)
{
    // The signature is set before the binding, the entries and the module after it, so a failed
    // binding leaves the signature changed and the other two untouched.
    dispatch.signature = 0;
    Cond_value status = 0;
    switch (module) {
    case cmm_module_outside:
        status = bind_backend(outside_backend, 0, nullptr);
        if (!cond_ok(status)) {
            return status;
        }
        take_entries(outside_backend->entries);
        break;
    case cmm_module_icm:
        dispatch.signature = cmm_signature_win;
        status = bind_backend(icm_backend, cmm_signature_win, nullptr);
        if (!cond_ok(status)) {
            return status;
        }
        take_entries(icm_backend->entries);
        break;
    case cmm_module_lcms:
        status = lcms_status(cmm_lcms_init());
        if (!cond_ok(status)) {
            return status;
        }
        take_entries(lcms_entries);
        break;
    case cmm_module_adobe: {
        dispatch.signature = cmm_signature_adobe;
        // Starting at 0 means that a back end which reports no choice counts as not having
        // selected the Adobe CMM.
        std::uint32_t selected = 0;
        status = bind_backend(icm_backend, cmm_signature_adobe, &selected);
        if (!cond_ok(status)) {
            return status;
        }
        take_entries(icm_backend->entries);
        // The Windows colour system fell back on its own CMM: Little CMS serves instead.
        if (selected != cmm_signature_adobe && cmm_lcms_init() != 0) {
            // Laid over the Windows entries copied above, so those remain in use when Little CMS
            // cannot start.
            take_entries(lcms_entries);
        }
        break;
    }
    default:
        return 0;
    }
    dispatch.module = module;
    return status;
}

std::int32_t cmm_current() noexcept
{
    return cmm_module_lcms;
}

Cond_value cmm_init(std::int32_t module)
{
    // After one success, later calls answer success without looking at `module`, even if it names
    // another one. A direct cmm_select does not set this flag, so a first cmm_init after it still
    // selects.
    if (dispatch.selected) {
        return cond_normal;
    }
    const Cond_value status = cmm_select(module);
    dispatch.selected = cond_ok(status);
    return status;
}

Cond_value cmm_init_default()
{
    return cmm_init(cmm_current());
}

// The last module selected successfully, which can differ from the constant answer of cmm_current.
std::int32_t cmm_module() noexcept
{
    return dispatch.module;
}

const char16_t* cmm_name_of(std::int32_t module, const char16_t* fallback) noexcept
{
    for (const Module_name& entry : module_names) {
        if (entry.number == module) {
            return entry.name;
        }
    }
    return fallback;
}

std::int32_t cmm_number_of(const String_desc* name, std::int32_t fallback)
{
    if (name == nullptr) {
        return fallback;
    }
    for (const Module_name& entry : module_names) {
        if (dsc_compare_nocase_cstr_w(name, entry.name) == 0) {
            return entry.number;
        }
    }
    return fallback;
}

void cmm_store_default(std::int32_t module, const String_desc* key_path)
{
    String_desc path{dsc_type_w};
    if (key_path != nullptr && !dsc_is_empty_w(key_path)) {
        dsc_assign_w(&path, key_path);
    } else {
        dsc_assign_cstr_w(&path, default_key_path);
    }
    constexpr win::REGSAM access = win::KEY_READ | win::KEY_CREATE_SUB_KEY | win::KEY_SET_VALUE;
    win::HKEY key = nullptr;
    // The key must open with all three rights, so a user who may not write to the machine key gets
    // the per-user one. Opening creates nothing: a path missing under both roots ends here.
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, dsc_cstr_w(&path), 0, access, &key) != win::ERROR_SUCCESS &&
        win::RegOpenKeyExW(win::HKEY_CURRENT_USER, dsc_cstr_w(&path), 0, access, &key) != win::ERROR_SUCCESS) {
        return;
    }
    const char16_t* name = cmm_name_of(module, nullptr);
    if (name == nullptr) {
        static_cast<void>(win::RegDeleteValueW(key, default_cmm_value));
    } else {
        // The registry call takes a size in bytes that includes the terminator: "LCMS" has 4
        // units, so (4 + 1) * 2 = 10 bytes are written.
        std::size_t units = 0;
        while (name[units] != 0) {
            ++units;
        }
        // REG_SZ with its terminating zero, as Windows stores it.
        static_cast<void>(win::RegSetValueExW(key, default_cmm_value, win::REG_SZ,
                                              reinterpret_cast<const win::BYTE*>(name),
                                              static_cast<win::DWORD>((units + 1) * sizeof(char16_t))));
    }
    static_cast<void>(win::RegCloseKey(key));
}

std::int32_t cmm_list_modules(std::int32_t current, Desc_array& names, Dyn_array<std::int32_t>& numbers)
{
    names.remove_all();
    numbers.remove_all();
    std::int32_t position = -1;
    // Appends to both lists together, so one index fits both. With `current` 3, Windows is at 0
    // and Little CMS at 1, and 1 is returned; with 4, which is not offered, the result stays -1.
    const auto add = [&](Cond_value text, std::int32_t number) {
        String_desc display{dsc_type_w};
        msg_get_text_w(text, &display, 0);
        const std::int32_t at = names.add(display);
        static_cast<void>(numbers.add(number));
        if (number == current) {
            position = at;
        }
    };
    add(zazo_windows_icm, cmm_module_icm);
    add(zazo_little_cms, cmm_module_lcms);
    if (cmm_adobe_available() != 0) {
        add(tqm_adobe_cmm, cmm_module_adobe);
    }
    if (current == cmm_module_outside) {
        add(tqm_logosync_cmm, cmm_module_outside);
    }
    return position;
}

int cmm_adobe_available() noexcept
{
    return 0;
}

bool cmm_accepts(std::int32_t value, bool flag) noexcept
{
    // Values up to 2 pass whatever the flag, 3 only without it: (2, true) and (3, false) return
    // here, while (3, true) and (4, false) go on to the module check.
    if (value <= 3 && !(value == 3 && flag)) {
        return true;
    }
    // Decided once for the process, as the module cmm_current names never changes.
    static const bool module_accepts = cmm_current() != cmm_module_icm;
    return module_accepts;
}

bool cmm_accepts_profile(std::uint32_t device_class, std::uint32_t color_space) noexcept
{
    if (cmm_current() != cmm_module_adobe) {
        return true;
    }
    switch (device_class) {
    case icc_signature("abst"):
    case icc_signature("link"):
    case icc_signature("nmcl"):
    case icc_signature("spac"):
        return false;
    default:
        break;
    }
    // The limit is exclusive: 8 channels pass and 9 are refused.
    return icc_nclr_channels(color_space) < 9;
}

// The installation key, logical names and maker values.
#include "rtl/system/install_key.h"

#include <array>
#include <atomic>
#include <string>

#include "rtl/system/os_services.h"
#include "rtl/system/registry_values_internal.h"
#include "rtl/system/sys_text_internal.h"

namespace {

using sys_detail::Reg_key_holder;

// Opened by the first translation and never closed. The data-folder rules translate from any
// thread, so two threads may race to open it: the one that loses closes its own handle.
std::atomic<win::HKEY> install_key{nullptr};

constexpr const char16_t* install_key_paths[] = {u"SOFTWARE\\Vrk\\K.E.L.M.", u"SOFTWARE\\Vrk\\Halvedon"};
constexpr char16_t maker_key_path[] = u"SOFTWARE\\Vrk";

// The translation buffer: os_translation_max units and the terminating NUL.
constexpr win::DWORD translation_buffer_bytes = 2 * (os_translation_max + 1);

// Maker values live in the 32-bit view of the registry, where the 32-bit programs of the maker's
// products find them.
win::REGSAM maker_access(win::REGSAM access)
{
    return (os_is_xp_or_later() & 1U) != 0 ? access | win::KEY_WOW64_32KEY : access;
}

}  // namespace

win::HKEY os_open_install_key()
{
    win::HKEY key = install_key.load(std::memory_order_acquire);
    if (key != nullptr) {
        return key;
    }
    for (const char16_t* path : install_key_paths) {
        win::HKEY opened = nullptr;
        if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_READ, &opened) == win::ERROR_SUCCESS) {
            win::HKEY expected = nullptr;
            if (install_key.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) {
                return opened;
            }
            win::RegCloseKey(opened);
            return expected;
        }
    }
    return nullptr;
}

int os_get_install_value(const String_desc* name, String_desc* out)
{
    const win::HKEY key = os_open_install_key();
    if (key == nullptr) {
        return 0;
    }
    std::u16string value_name(sys_detail::view_w(name).substr(0, os_logical_name_max));
    if (!value_name.empty() && value_name.back() == u':') {
        value_name.pop_back();
    }
    std::array<win::BYTE, translation_buffer_bytes> buffer{};
    win::DWORD type = 0;
    win::DWORD size = translation_buffer_bytes;
    if (win::RegQueryValueExW(key, value_name.c_str(), &type, buffer.data(), &size) != win::ERROR_SUCCESS ||
        type != win::REG_SZ || size == 0) {
        return 0;
    }
    // Only the bytes the value holds, read as text up to its terminator: an unterminated value keeps
    // its last unit, and an odd or zero size yields no stray unit.
    const std::u16string text = sys_detail::reg_units_of(std::span<const win::BYTE>(buffer).first(size));
    if (text.empty() || text.size() > os_translation_max) {
        return 0;
    }
    sys_detail::set_w(out, text);
    return 1;
}

int os_get_install_value_n(const String_desc* name, String_desc* out)
{
    String_desc wide_name(dsc_type_w);
    String_desc wide(dsc_type_w);
    if (os_get_install_value(sys_detail::ansi_to_w(name, wide_name), &wide) == 0) {
        return 0;
    }
    sys_detail::assign_ansi_n(out, &wide);
    return 1;
}

int os_install_switch_on(const String_desc* name)
{
    String_desc text(dsc_type_w);
    return os_get_install_value(name, &text) != 0 && sys_detail::view_w(&text) == u"1" ? 1 : 0;
}

int os_is_automatic_test()
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, os_name_automatic_test);
    return os_install_switch_on(&name);
}

int reg_set_maker_value(const String_desc* value_name, const String_desc* text, String_desc* error_text)
{
    Reg_key_holder key;
    win::LONG status =
        win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, maker_key_path, 0,
                           maker_access(win::KEY_READ | win::KEY_CREATE_SUB_KEY | win::KEY_SET_VALUE), key.out());
    if (status == win::ERROR_SUCCESS && text != nullptr) {
        status = sys_detail::reg_set_text(key.get(), sys_detail::terminated_w(value_name).c_str(), text);
    }
    if (status != win::ERROR_SUCCESS) {
        sys_detail::reg_error_text(status, error_text);
        return 0;
    }
    return 1;
}

int reg_get_maker_value(const String_desc* value_name, String_desc* out, String_desc* error_text)
{
    Reg_key_holder key;
    win::LONG status =
        win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, maker_key_path, 0, maker_access(win::KEY_READ), key.out());
    if (status == win::ERROR_SUCCESS) {
        status = sys_detail::reg_query_text(key.get(), sys_detail::terminated_w(value_name).c_str(), out);
    }
    if (status != win::ERROR_SUCCESS) {
        dsc_clear_w(out);
        if (status != static_cast<win::LONG>(win::ERROR_INVALID_DATA)) {
            sys_detail::reg_error_text(status, error_text);
        }
        return 0;
    }
    return dsc_is_empty_w(out) ? 0 : 1;
}

// Record lists of the settings store: records kept as numbered string values of one key, written
// with the formatter and read back with the reverse formatter.
#include "rtl/system/settings_store.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "rtl/system/registry_values_internal.h"
#include "rtl/system/settings_store_internal.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/system/version_info.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/fao_scan.h"

// The value buffer receives the registry's little-endian bytes and is scanned in place as units.
static_assert(std::endian::native == std::endian::little);

namespace {

using sys_detail::Reg_key_holder;
using sys_detail::write_access;

// The list's key below the user path: folder, then name.
win::HKEY open_list_key(const Reg_record_list* list, win::REGSAM access)
{
    std::u16string subkey(sys_detail::view_w(&list->folder));
    const std::u16string_view name = sys_detail::view_w(&list->name);
    if (!name.empty()) {
        subkey += u'\\';
        subkey += name;
    }
    String_desc subkey_desc(dsc_type_w);
    dsc_view_buf_w(&subkey_desc, subkey.data(), subkey.size());
    const sys_detail::Path_view user(reg_get_user_path());
    return reg_open_settings_key(false, &user.desc, &subkey_desc, access);
}

enum class Read_result { value, pass_over, end, error };

// The value at `index` into the list's buffer, grown as it needs: its name, type and the length of
// its text in units (up to the first NUL, so a REG_SZ loses its terminator). A value whose name is
// longer than the list takes is passed over.
Read_result read_value(win::HKEY key, win::DWORD index, Reg_record_list* list, std::u16string& name, win::DWORD& type,
                       std::size_t& length)
{
    if (list->value_buffer.size() < reg_list_buffer_units) {
        list->value_buffer.resize(reg_list_buffer_units);
    }
    for (;;) {
        char16_t name_units[reg_list_name_units + 1];
        win::DWORD name_size = reg_list_name_units + 1;
        const std::size_t capacity = 2 * list->value_buffer.size();
        win::DWORD size = static_cast<win::DWORD>(capacity);
        // The registry fills the units' bytes in place, little-endian as the units themselves are.
        const win::LONG status = win::RegEnumValueW(key, index, name_units, &name_size, &type,
                                                    reinterpret_cast<win::BYTE*>(list->value_buffer.data()), &size);
        if (status == static_cast<win::LONG>(win::ERROR_MORE_DATA)) {
            if (size <= capacity) {
                return Read_result::pass_over;  // the data fitted: the name did not
            }
            list->value_buffer.resize(size / 2 + 1);
            continue;
        }
        if (status == static_cast<win::LONG>(win::ERROR_NO_MORE_ITEMS)) {
            return Read_result::end;
        }
        if (status != win::ERROR_SUCCESS) {
            return Read_result::error;
        }
        name.assign(name_units, name_size);
        const auto units = std::span<const char16_t>(list->value_buffer).first(size / 2);
        length = static_cast<std::size_t>(std::find(units.begin(), units.end(), u'\0') - units.begin());
        return Read_result::value;
    }
}

// Only the numbered values are records: the key's unnamed default value holds the version text, and
// a value that is not a string holds no text to scan.
bool is_record(const std::u16string& name, win::DWORD type)
{
    return !name.empty() && sys_detail::reg_is_string_type(type);
}

Cond_value scan_record(const Reg_record_list* list, std::size_t length, std::span<Fao_slot> record)
{
    return fao_scan_chars_w(&list->format, list->value_buffer.data(), length, record);
}

// The value name as a number: only a name of decimal digits counts; any other is 0.
std::uint64_t record_number(const std::u16string& name)
{
    constexpr std::size_t max_digits = 19;  // stays below 2^64
    if (name.empty() || name.size() > max_digits) {
        return 0;
    }
    std::uint64_t number = 0;
    for (const char16_t unit : name) {
        if (unit < u'0' || unit > u'9') {
            return 0;
        }
        number = number * 10 + static_cast<std::uint64_t>(unit - u'0');
    }
    return number;
}

std::u16string decimal_name(std::uint64_t number)
{
    const std::string digits = std::to_string(number);
    return {digits.begin(), digits.end()};
}

win::LONG store_record(win::HKEY key, const std::u16string& name, const Reg_record_list* list, Fao_arg_list record)
{
    String_desc text(dsc_type_w);
    fao_output_argv_w(&text, &list->format, record);
    return sys_detail::reg_set_text(key, name.c_str(), &text);
}

void delete_all_values(win::HKEY key)
{
    std::vector<char16_t> name(win::REG_MAX_VALUE_NAME + 1);
    for (;;) {
        auto name_size = static_cast<win::DWORD>(name.size());
        if (win::RegEnumValueW(key, 0, name.data(), &name_size, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS ||
            win::RegDeleteValueW(key, name.data()) != win::ERROR_SUCCESS) {
            return;
        }
    }
}

}  // namespace

Cond_value reg_list_next(Reg_record_list* list, std::span<Fao_slot> record)
{
    const Reg_key_holder key(open_list_key(list, win::KEY_READ));
    if (key.get() == nullptr) {
        return rms_fnf;
    }
    list->flags |= reg_list_enumerating;
    for (;;) {
        std::u16string name;
        win::DWORD type = 0;
        std::size_t length = 0;
        const Read_result read = read_value(key.get(), list->position, list, name, type, length);
        if (read == Read_result::end) {
            return rms_eof;
        }
        if (read == Read_result::error) {
            return rms_rer;
        }
        ++list->position;
        if (read == Read_result::value && is_record(name, type)) {
            const Cond_value status = scan_record(list, length, record);
            if (cond_ok(status)) {
                return status;
            }
        }
    }
}

Cond_value reg_list_end(Reg_record_list* list)
{
    list->flags &= ~reg_list_enumerating;
    return 1;
}

Cond_value reg_list_get_default(Reg_record_list* list, String_desc* out)
{
    const Reg_key_holder key(open_list_key(list, win::KEY_READ));
    if (key.get() == nullptr) {
        return rms_fnf;
    }
    if (sys_detail::reg_query_text(key.get(), u"", out) != win::ERROR_SUCCESS) {
        dsc_clear_w(out);
    }
    return 1;
}

Cond_value reg_list_save(Reg_record_list* list, std::span<const Fao_slot> record)
{
    const Reg_key_holder key(open_list_key(list, write_access));
    if (key.get() == nullptr) {
        return rms_fnf;
    }
    std::vector<Fao_slot> scratch(record.begin(), record.end());
    if ((list->flags & reg_list_rewrite) != 0) {
        delete_all_values(key.get());
        for (std::uint64_t number = 1; list->producer != nullptr && cond_ok(list->producer(list->user_data, scratch));
             ++number) {
            if (store_record(key.get(), decimal_name(number), list, scratch) != win::ERROR_SUCCESS) {
                break;
            }
        }
    } else {
        std::uint64_t highest = 0;
        bool replaced = false;
        for (win::DWORD index = 0; !replaced; ++index) {
            std::u16string name;
            win::DWORD type = 0;
            std::size_t length = 0;
            const Read_result read = read_value(key.get(), index, list, name, type, length);
            if (read == Read_result::end || read == Read_result::error) {
                break;
            }
            if (read != Read_result::value || !is_record(name, type)) {
                continue;
            }
            highest = std::max(highest, record_number(name));
            const Cond_value scanned = scan_record(list, length, scratch);
            std::copy(record.begin(), record.end(), scratch.begin());
            if (cond_ok(scanned)) {
                store_record(key.get(), name, list, record);
                replaced = true;
            }
        }
        if (!replaced) {
            store_record(key.get(), decimal_name(highest + 1), list, record);
        }
    }
    list->position = 0;
    String_desc version(dsc_type_w);
    ver_get_host_file_version_text(&version);
    return sys_detail::reg_set_text(key.get(), u"", &version) == win::ERROR_SUCCESS ? 1 : rms_rer;
}

Cond_value reg_list_next_subkey(Reg_record_list* list, String_desc* out)
{
    const Reg_key_holder key(open_list_key(list, win::KEY_READ));
    if (key.get() == nullptr) {
        return rms_fnf;
    }
    for (;;) {
        char16_t name[reg_list_name_units + 1];
        win::DWORD name_size = reg_list_name_units + 1;
        const win::LONG status = win::RegEnumKeyExW(key.get(), list->position, name, &name_size);
        if (status == static_cast<win::LONG>(win::ERROR_NO_MORE_ITEMS)) {
            return rms_eof;
        }
        if (status == static_cast<win::LONG>(win::ERROR_MORE_DATA)) {
            ++list->position;  // a name longer than the list takes
            continue;
        }
        if (status != win::ERROR_SUCCESS) {
            return rms_rer;
        }
        ++list->position;
        sys_detail::set_w(out, std::u16string_view(name, name_size));
        return 1;
    }
}

Cond_value reg_list_delete(Reg_record_list* list)
{
    const sys_detail::Path_view user(reg_get_user_path());
    const Reg_key_holder folder(reg_open_settings_key(false, &user.desc, &list->folder, win::KEY_READ));
    if (folder.get() == nullptr) {
        return rms_fnf;
    }
    const win::LONG status = win::RegDeleteKeyW(folder.get(), sys_detail::terminated_w(&list->name).c_str());
    if (status == win::ERROR_SUCCESS) {
        return 1;
    }
    return status == static_cast<win::LONG>(win::ERROR_NO_MORE_ITEMS) ? rms_eof : rms_rer;
}

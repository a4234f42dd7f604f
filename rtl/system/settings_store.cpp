// The settings store: key paths, keys, single values and their user-then-machine wrappers.
#include "rtl/system/settings_store.h"

#include <array>
#include <string>
#include <string_view>

#include "rtl/system/registry_values_internal.h"
#include "rtl/system/settings_store_internal.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/text/number_text.h"

namespace {

using sys_detail::Reg_key_holder;
using sys_detail::terminated_w;
using sys_detail::view_w;
using sys_detail::write_access;
using Path_buffer = std::array<char16_t, reg_key_path_units>;

// Reads and writes program settings in the registry, under software, then the product key, a path
// and a subkey, in either the current user's or the machine's hive. The product key and the two
// default paths are process-wide state, and reg_set_key_paths must fill them first, because an
// empty product key makes every open fail. Reads and writes pass through reg_open_settings_key,
// which builds on reg_open_product_key. The wrappers above them choose the hive and the order of
// fallback, and the `_n` forms convert 8-bit arguments before calling their 16-bit partners.
struct Reg_key_paths {
    Path_buffer product{};
    Path_buffer user{};
    Path_buffer machine{};
};

// Both sets start zeroed, that is, with empty texts. There is one saved set, not a stack, so a
// second save replaces the first.
Reg_key_paths current_paths;
Reg_key_paths saved_paths;

bool fits(const String_desc* text)
{
    // Strictly less, which leaves one unit of the buffer for the NUL that store adds.
    return view_w(text).size() < reg_key_path_units;
}

// Relies on fits having passed for the text. Units of a longer earlier text may remain behind the
// new NUL, where readers of the terminated text do not look.
void store(Path_buffer& buffer, const String_desc* text)
{
    const std::u16string_view units = view_w(text);
    units.copy(buffer.data(), units.size());
    buffer[units.size()] = u'\0';
}

win::LONG open_or_create(win::HKEY parent, const char16_t* subkey, win::REGSAM access, bool create, win::HKEY* out)
{
    // Creating also opens a key that already exists, so a writer need not know whether the key is
    // there.
    return create ? win::RegCreateKeyExW(parent, subkey, win::REG_OPTION_NON_VOLATILE, access, out, nullptr)
                  : win::RegOpenKeyExW(parent, subkey, 0, access, out);
}

bool creates(win::REGSAM access)
{
    // All the bits of KEY_WRITE must be present, because read and write access share one: KEY_READ
    // 0x20019 AND KEY_WRITE 0x20006 gives 0x20000. A test for any common bit would make plain
    // reads create keys.
    return (access & win::KEY_WRITE) == win::KEY_WRITE;
}

// The 8-bit descriptor as 16-bit text, for the `_n` wrappers; null stays null.
class Wide {
public:
    // The result of get() may point into this object's own holder, so the object must outlive
    // every use of it; the wrappers keep theirs as locals until the call returns.
    explicit Wide(const String_desc* narrow) : pointer_(sys_detail::ansi_to_w(narrow, holder_)) {}
    const String_desc* get() const { return pointer_; }

private:
    // Declared before `pointer_` because members are initialised in this order, and the
    // initialiser of `pointer_` already uses the holder.
    String_desc holder_{dsc_type_w};
    const String_desc* pointer_;
};

void assign_default(String_desc* out, const String_desc* default_text)
{
    if (default_text != nullptr) {
        dsc_assign_w(out, default_text);
    } else {
        dsc_clear_w(out);
    }
}

}  // namespace

namespace sys_detail {

Path_view::Path_view(const char16_t* buffer)
{
    dsc_view_cstr_w(&desc, buffer);
}

}  // namespace sys_detail

// ---- Key paths.

int reg_set_key_paths(const String_desc* product_key, const String_desc* user_path, const String_desc* machine_path)
{
    // The buffers have a fixed size: a longer text is refused whole instead of running past them.
    if (!fits(product_key) || !fits(user_path) || !fits(machine_path)) {
        return 0;
    }
    // Nothing is stored until all three texts have passed, so a refused call leaves the earlier
    // paths whole.
    store(current_paths.product, product_key);
    // A null user path keeps the one already set, whereas an empty one replaces it and makes later
    // opens under the user path fail.
    if (user_path != nullptr) {
        store(current_paths.user, user_path);
    }
    // Without a machine path of its own the machine hive follows the user path: user `App` and an
    // empty machine path store `App` in both. If the user path is null as well, the old machine
    // path stays.
    if (!view_w(machine_path).empty()) {
        store(current_paths.machine, machine_path);
    } else if (user_path != nullptr) {
        store(current_paths.machine, user_path);
    }
    return 1;
}

void reg_save_key_paths()
{
    saved_paths = current_paths;
}

void reg_restore_key_paths()
{
    // The saved set is copied, not used up, so it can be restored again. With no save before it,
    // this empties all the paths, and keys no longer open.
    current_paths = saved_paths;
}

const char16_t* reg_get_product_key()
{
    return current_paths.product.data();
}

// The pointer leads to the live buffer: it stays valid, but the text behind it changes with the
// next set or restore.
const char16_t* reg_get_user_path()
{
    return current_paths.user.data();
}

const char16_t* reg_get_machine_path()
{
    return current_paths.machine.data();
}

// ---- Keys.

win::HKEY reg_open_product_key(win::REGSAM access, const String_desc* path, bool machine)
{
    // An empty name would open the parent key itself, so a missing product key or path is refused
    // before it can stand for a level higher up.
    if (current_paths.product[0] == u'\0' || view_w(path).empty()) {
        return nullptr;
    }
    Reg_key_holder software;
    if (win::RegOpenKeyExW(machine ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER, u"software", 0, win::KEY_READ,
                           software.out()) != win::ERROR_SUCCESS) {
        return nullptr;
    }
    Reg_key_holder product;
    // With write access a missing product key is created here, and it stays even if the open of
    // the path below then fails.
    if (open_or_create(software.get(), current_paths.product.data(), access, creates(access), product.out()) !=
        win::ERROR_SUCCESS) {
        return nullptr;
    }
    win::HKEY key = nullptr;
    // The handle belongs to the caller. Closing the two parent keys on return does not affect it.
    if (open_or_create(product.get(), terminated_w(path).c_str(), access, creates(access), &key) !=
        win::ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

win::HKEY reg_open_settings_key(bool machine, const String_desc* path, const String_desc* subkey, win::REGSAM access)
{
    // The base key is opened with the same access, so a write creates each missing level on the
    // way down and a read creates none. A null or empty subkey leads to the path's own key.
    const Reg_key_holder base(reg_open_product_key(access, path, machine));
    if (base.get() == nullptr) {
        return nullptr;
    }
    win::HKEY key = nullptr;
    if (open_or_create(base.get(), terminated_w(subkey).c_str(), access, creates(access), &key) != win::ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

// ---- Values.

int reg_write_string(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                     const String_desc* text, bool machine)
{
    // A null name asks for the whole subkey to be deleted, while an empty one means the key's
    // unnamed default value. RegDeleteKeyW refuses a key that still has subkeys, which gives 0.
    if (value_name == nullptr) {
        // An empty subkey would name the path's own key, which is not what deleting "the subkey" means.
        const Reg_key_holder base(reg_open_product_key(write_access, path, machine));
        return base.get() != nullptr && !view_w(subkey).empty() &&
                       win::RegDeleteKeyW(base.get(), terminated_w(subkey).c_str()) == win::ERROR_SUCCESS
                   ? 1
                   : 0;
    }
    const Reg_key_holder key(reg_open_settings_key(machine, path, subkey, write_access));
    if (key.get() == nullptr) {
        return 0;
    }
    const std::u16string name = terminated_w(value_name);
    // A null text deletes the value, and an empty text stores an empty string. Deleting a value
    // that does not exist gives 0.
    const win::LONG status = text == nullptr ? win::RegDeleteValueW(key.get(), name.c_str())
                                             : sys_detail::reg_set_text(key.get(), name.c_str(), text);
    return status == win::ERROR_SUCCESS ? 1 : 0;
}

int reg_read_string(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                    const String_desc* default_text, String_desc* out, bool machine)
{
    const Reg_key_holder key(reg_open_settings_key(machine, path, subkey, win::KEY_READ));
    if (key.get() != nullptr &&
        sys_detail::reg_query_text(key.get(), terminated_w(value_name).c_str(), out) == win::ERROR_SUCCESS) {
        return 1;
    }
    // A missing key, a missing value and a value that is not a string all end here, so `out` is
    // set on this path too; 0 tells the caller that the text was not stored.
    assign_default(out, default_text);
    return 0;
}

int reg_write_dword(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                    std::uint32_t value, bool machine)
{
    const Reg_key_holder key(reg_open_settings_key(machine, path, subkey, write_access));
    if (key.get() == nullptr) {
        return 0;
    }
    // The bytes are laid out lowest first, as REG_DWORD requires: 0x12345678 becomes 78 56 34 12.
    const std::array<win::BYTE, 4> bytes{static_cast<win::BYTE>(value), static_cast<win::BYTE>(value >> 8),
                                         static_cast<win::BYTE>(value >> 16), static_cast<win::BYTE>(value >> 24)};
    return win::RegSetValueExW(key.get(), terminated_w(value_name).c_str(), win::REG_DWORD, bytes.data(), 4) ==
                   win::ERROR_SUCCESS
               ? 1
               : 0;
}

int reg_read_dword(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                   std::uint32_t default_value, std::uint32_t* out, bool machine)
{
    const Reg_key_holder key(reg_open_settings_key(machine, path, subkey, win::KEY_READ));
    std::array<win::BYTE, 4> bytes{};
    // Passes the buffer's capacity in and receives the stored size. A longer value fails with
    // ERROR_MORE_DATA and so gives the default. The type is not asked for, so a four-byte binary
    // value is accepted as a number.
    win::DWORD size = 4;
    // Only a value of exactly four bytes fills the number; a shorter one would leave part of it unset.
    if (key.get() != nullptr &&
        win::RegQueryValueExW(key.get(), terminated_w(value_name).c_str(), nullptr, bytes.data(), &size) ==
            win::ERROR_SUCCESS &&
        size == 4) {
        *out = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
               (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        return 1;
    }
    *out = default_value;
    return 0;
}

int reg_get_string(const String_desc* subkey, const String_desc* value_name, const String_desc* default_text,
                   String_desc* out)
{
    const sys_detail::Path_view user(reg_get_user_path());
    // The default is held back here, as the machine's value comes before it. A miss clears `out`,
    // so `out` must not be the same descriptor as `default_text`.
    if (reg_read_string(&user.desc, subkey, value_name, nullptr, out, false) != 0) {
        return 1;
    }
    const sys_detail::Path_view machine(reg_get_machine_path());
    return reg_read_string(&machine.desc, subkey, value_name, default_text, out, true);
}

std::uint32_t reg_get_dword(const String_desc* subkey, const String_desc* value_name, std::uint32_t default_value)
{
    std::uint32_t value = 0;
    const sys_detail::Path_view user(reg_get_user_path());
    if (reg_read_dword(&user.desc, subkey, value_name, default_value, &value, false) != 0) {
        return value;
    }
    const sys_detail::Path_view machine(reg_get_machine_path());
    // The result can be ignored because reg_read_dword sets `value` on a miss too; the caller
    // cannot tell a stored number from the default.
    reg_read_dword(&machine.desc, subkey, value_name, default_value, &value, true);
    return value;
}

// ---- Wrappers.

int reg_user_set_string(const String_desc* subkey, const String_desc* value_name, const String_desc* text)
{
    const sys_detail::Path_view user(reg_get_user_path());
    // Null arguments keep their meaning in reg_write_string: a null name deletes the subkey, a
    // null text the value.
    return reg_write_string(&user.desc, subkey, value_name, text, false);
}

int reg_set_string_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                      const String_desc* text)
{
    return reg_write_string(path, subkey, value_name, text, false);
}

int reg_user_set_string_n(const String_desc* subkey, const String_desc* value_name, const String_desc* text)
{
    // Wide keeps null as null, so the deleting forms work from 8-bit callers as well.
    const Wide wide_subkey(subkey);
    const Wide wide_name(value_name);
    const Wide wide_text(text);
    return reg_user_set_string(wide_subkey.get(), wide_name.get(), wide_text.get());
}

int reg_user_get_string_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                           const String_desc* default_text, String_desc* out)
{
    // Looks in the user's hive alone, with no fallback to the machine's.
    return reg_read_string(path, subkey, value_name, default_text, out, false);
}

int reg_machine_get_string_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                              const String_desc* default_text, String_desc* out)
{
    return reg_read_string(path, subkey, value_name, default_text, out, true);
}

std::uint32_t reg_user_get_dword_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                                    std::uint32_t default_value)
{
    std::uint32_t value = 0;
    reg_read_dword(path, subkey, value_name, default_value, &value, false);
    return value;
}

std::uint32_t reg_machine_get_dword_at(const String_desc* path, const String_desc* subkey,
                                       const String_desc* value_name, std::uint32_t default_value)
{
    std::uint32_t value = 0;
    reg_read_dword(path, subkey, value_name, default_value, &value, true);
    return value;
}

int reg_get_string_n(const String_desc* subkey, const String_desc* value_name, const String_desc* default_text,
                     String_desc* out)
{
    const Wide wide_subkey(subkey);
    const Wide wide_name(value_name);
    const Wide wide_default(default_text);
    String_desc wide_out(dsc_type_w);
    const int result = reg_get_string(wide_subkey.get(), wide_name.get(), wide_default.get(), &wide_out);
    // Converts back whatever was found, the default included; the result still tells which of the
    // two it was.
    sys_detail::assign_ansi_n(out, &wide_out);
    return result;
}

int reg_machine_set_string(const String_desc* subkey, const String_desc* value_name, const String_desc* text)
{
    const sys_detail::Path_view machine(reg_get_machine_path());
    return reg_write_string(&machine.desc, subkey, value_name, text, true);
}

int reg_machine_get_string(const String_desc* subkey, const String_desc* value_name, const String_desc* default_text,
                           String_desc* out)
{
    const sys_detail::Path_view machine(reg_get_machine_path());
    if (reg_read_string(&machine.desc, subkey, value_name, nullptr, out, true) != 0) {
        return 1;
    }
    const sys_detail::Path_view user(reg_get_user_path());
    String_desc user_text(dsc_type_w);
    if (reg_read_string(&user.desc, subkey, value_name, nullptr, &user_text, false) != 0) {
        dsc_assign_w(out, &user_text);
        // A text found only under the user is copied to the machine, so the next call finds it
        // there. The result is that of the write: 0 can come back although `out` holds the user's
        // text.
        return reg_write_string(&machine.desc, subkey, value_name, &user_text, true);
    }
    assign_default(out, default_text);
    return 0;
}

int reg_user_set_dword(const String_desc* subkey, const String_desc* value_name, std::uint32_t value)
{
    const sys_detail::Path_view user(reg_get_user_path());
    return reg_write_dword(&user.desc, subkey, value_name, value, false);
}

int reg_user_set_dword_n(const String_desc* subkey, const String_desc* value_name, std::uint32_t value)
{
    const Wide wide_subkey(subkey);
    const Wide wide_name(value_name);
    return reg_user_set_dword(wide_subkey.get(), wide_name.get(), value);
}

std::uint32_t reg_get_dword_n(const String_desc* subkey, const String_desc* value_name, std::uint32_t default_value)
{
    const Wide wide_subkey(subkey);
    const Wide wide_name(value_name);
    return reg_get_dword(wide_subkey.get(), wide_name.get(), default_value);
}

int reg_machine_set_dword(const String_desc* subkey, const String_desc* value_name, std::uint32_t value)
{
    const sys_detail::Path_view machine(reg_get_machine_path());
    return reg_write_dword(&machine.desc, subkey, value_name, value, true);
}

std::uint32_t reg_machine_get_dword(const String_desc* subkey, const String_desc* value_name,
                                    std::uint32_t default_value)
{
    std::uint32_t value = 0;
    const sys_detail::Path_view machine(reg_get_machine_path());
    if (reg_read_dword(&machine.desc, subkey, value_name, default_value, &value, true) != 0) {
        return value;
    }
    const sys_detail::Path_view user(reg_get_user_path());
    // Only a number really stored under the user is copied, never the default. With 5 under the
    // user and none for the machine, 5 is written and returned, even if the write fails.
    if (reg_read_dword(&user.desc, subkey, value_name, default_value, &value, false) != 0) {
        reg_write_dword(&machine.desc, subkey, value_name, value, true);
    }
    return value;
}

void reg_computer_label(std::uint32_t number, String_desc* out)
{
    if (number == 0) {
        // Zero is the one number with a name of its own; all others are shown as their number.
        dsc_assign_cstr_w(out, u"THIS_PC");
    } else {
        num_uint_to_text_w(number, out);
    }
}

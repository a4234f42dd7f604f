// Private to the registry stand-in: the in-memory tree of a hive, its text form, and the store that
// keeps each hive in its file.
#ifndef LUMORA_PLATFORM_WIN_SRC_REGISTRY_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_REGISTRY_INTERNAL_H

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/registry.h"

namespace win::detail {

// Limits of the hive reader. The writer refuses what the reader would refuse, so a hive it writes is
// always read back.
inline constexpr std::size_t reg_max_file_bytes = std::size_t{64} << 20;
inline constexpr std::size_t reg_max_value_bytes = std::size_t{1} << 20;
// Levels below the hive's root, as on Windows.
inline constexpr std::size_t reg_max_depth = 512;

enum class Hive { local_machine, current_user };

struct Reg_value {
    std::u16string name;  // empty: the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Reg_key {
    std::u16string name;  // as created
    // In creation order; changed only through set_value and delete_value, which keep `value_positions`.
    std::vector<Reg_value> values;
    // The place of each value in `values` by upper-case name: a lookup, and so a set and the reading
    // of a hive, takes no time that grows with the values of the key.
    std::unordered_map<std::u16string, std::size_t> value_positions;
    std::map<std::u16string, std::unique_ptr<Reg_key>> subkeys;  // by upper-case name

    Reg_value* find_value(std::u16string_view value_name);
    const Reg_value* find_value(std::u16string_view value_name) const;
    // False when there is no such value.
    bool delete_value(std::u16string_view value_name);
    Reg_key* find_subkey(std::u16string_view key_name) const;
    // The subkey, created when missing (the name must already be checked).
    Reg_key& ensure_subkey(std::u16string_view key_name);
    // Sets the value in place, or appends it; false when it already held exactly this.
    bool set_value(std::u16string_view value_name, DWORD type, std::vector<BYTE> data);
};

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"; the file names "HKLM" and "HKCU"; the key every hive
// starts with ("SOFTWARE", "Software").
std::u16string_view hive_root_name(Hive hive);
const char* hive_file_stem(Hive hive);
std::u16string_view hive_software_name(Hive hive);

// Names compare without regard to case.
bool reg_names_equal(std::u16string_view a, std::u16string_view b);
// A name that a hive file can hold: valid UTF-16 without a unit below U+0020.
bool reg_name_is_storable(std::u16string_view name);
// A key name: 1 to REG_MAX_KEY_NAME storable units, without "\".
bool reg_key_name_is_valid(std::u16string_view name);

// The tree of a hive file's text. False when the text is not an export of this hive (or breaks a
// limit); `root` is then unspecified.
bool reg_parse_hive(std::string_view text, Hive hive, Reg_key& root);
// The text of a tree; reading it back gives the same tree.
std::string reg_format_hive(const Reg_key& root, Hive hive);

// The hives as their files hold them. Calls are serialised within the process; a change holds the
// hive's lock file as well, so that another process's change is never lost.
//
// read: `action` sees the current tree (read from the file when it has changed).
// change: `action` edits a tree just read from the file under the lock and reports whether it changed
// anything; when it did and its result is ERROR_SUCCESS, the tree is written back before the lock is
// let go. When it fails, its edits are thrown away and nothing is written.
// Either gives the action's result, or the store's own error (ERROR_BADDB for a hive file that does
// not read; errno-mapped errors of the folder and files).
LONG reg_store_read(Hive hive, const std::function<LONG(const Reg_key& root)>& action);
LONG reg_store_change(Hive hive, const std::function<LONG(Reg_key& root, bool& changed)>& action);

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_REGISTRY_INTERNAL_H

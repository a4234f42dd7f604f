// The settings store: per-user and per-machine settings below a product key that the application
// names at start-up, and record lists kept as numbered string values.
//
// A setting lives in HKEY_CURRENT_USER "software\<product key>\<user path>\<subkey>" or in
// HKEY_LOCAL_MACHINE "software\<product key>\<machine path>\<subkey>". Reads ask the user's key first
// and fall back to the machine's; some machine reads copy a value that only the user has up into the
// machine key. Until reg_set_key_paths names a product key, every read gives its default and every
// write fails.
//
// Texts are 16-bit descriptors unless a routine ends in `_n` (8-bit, read and written as ANSI). Value
// routines return 1 or 0 and hand out defaults; they never raise but the allocator's std::bad_alloc.
// Only string values (REG_SZ, REG_EXPAND_SZ as stored) are read as texts, and only 4-byte values as
// DWORDs; any other value reads as missing.
//
// The key paths and record lists are plain data for one thread at a time.
#ifndef LUMORA_RTL_SYSTEM_SETTINGS_STORE_H
#define LUMORA_RTL_SYSTEM_SETTINGS_STORE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rtl/text/cond_value.h"
#include "rtl/text/fao_slot.h"
#include "rtl/text/string_desc.h"
#include "win/registry.h"

// ---- Key paths: three process-wide buffers of this many units, each with its terminating NUL.
inline constexpr std::size_t reg_key_path_units = 260;

// Copies the product key; the user path when given; the machine path when it is given and not
// empty, else the user path when that was given (else the machine path stays). 1; or 0, with nothing
// changed, when a text does not fit its buffer (more than 259 units).
int reg_set_key_paths(const String_desc* product_key, const String_desc* user_path, const String_desc* machine_path);
// Copy all three paths to and from a saved set.
void reg_save_key_paths();
void reg_restore_key_paths();
// The buffers, terminated; borrowed until the next change of the paths.
const char16_t* reg_get_product_key();
const char16_t* reg_get_user_path();
const char16_t* reg_get_machine_path();

// ---- Keys. The caller closes what these return.

// "software\<product key>\<path>" in the machine hive (machine set) or the user hive; null when the
// product key or the path is empty or the key cannot be had. An access holding all of KEY_WRITE
// creates the keys that are missing; any other only opens them.
win::HKEY reg_open_product_key(win::REGSAM access, const String_desc* path, bool machine);
// The subkey below that key, created or opened in the same way.
win::HKEY reg_open_settings_key(bool machine, const String_desc* path, const String_desc* subkey, win::REGSAM access);

// ---- Values below "software\<product key>\<path>\<subkey>".

// A null value name deletes the subkey (which must have no subkeys of its own); a null text deletes
// the value; otherwise the text is stored as REG_SZ with its terminating NUL. 1 or 0.
int reg_write_string(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                     const String_desc* text, bool machine);
// 1 with the value's text (an empty value empties `out`); else 0 and `out` = the default, or empty
// without one.
int reg_read_string(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                    const String_desc* default_text, String_desc* out, bool machine);
int reg_write_dword(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                    std::uint32_t value, bool machine);
// 1 with the value, or 0 with the default.
int reg_read_dword(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                   std::uint32_t default_value, std::uint32_t* out, bool machine);

// The user's value (user path), else the machine's (machine path), else the default.
int reg_get_string(const String_desc* subkey, const String_desc* value_name, const String_desc* default_text,
                   String_desc* out);
std::uint32_t reg_get_dword(const String_desc* subkey, const String_desc* value_name, std::uint32_t default_value);

// ---- Wrappers: the hive and path each uses, over the routines above.

int reg_user_set_string(const String_desc* subkey, const String_desc* value_name, const String_desc* text);
int reg_set_string_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                      const String_desc* text);
// 8-bit texts: no name deletes the subkey, no text deletes the value.
int reg_user_set_string_n(const String_desc* subkey, const String_desc* value_name, const String_desc* text);
int reg_user_get_string_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                           const String_desc* default_text, String_desc* out);
int reg_machine_get_string_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                              const String_desc* default_text, String_desc* out);
std::uint32_t reg_user_get_dword_at(const String_desc* path, const String_desc* subkey, const String_desc* value_name,
                                    std::uint32_t default_value);
std::uint32_t reg_machine_get_dword_at(const String_desc* path, const String_desc* subkey,
                                       const String_desc* value_name, std::uint32_t default_value);
int reg_get_string_n(const String_desc* subkey, const String_desc* value_name, const String_desc* default_text,
                     String_desc* out);
int reg_machine_set_string(const String_desc* subkey, const String_desc* value_name, const String_desc* text);
// The machine's value; when it is missing and the user has one, the user's value is written into the
// machine key and the result is that write's (the text is the user's either way).
int reg_machine_get_string(const String_desc* subkey, const String_desc* value_name, const String_desc* default_text,
                           String_desc* out);
int reg_user_set_dword(const String_desc* subkey, const String_desc* value_name, std::uint32_t value);
int reg_user_set_dword_n(const String_desc* subkey, const String_desc* value_name, std::uint32_t value);
std::uint32_t reg_get_dword_n(const String_desc* subkey, const String_desc* value_name, std::uint32_t default_value);
int reg_machine_set_dword(const String_desc* subkey, const String_desc* value_name, std::uint32_t value);
// The machine's value, copied up from the user's as reg_machine_get_string does; else the default.
std::uint32_t reg_machine_get_dword(const String_desc* subkey, const String_desc* value_name,
                                    std::uint32_t default_value);

// "THIS_PC" for 0, else the number in decimal.
void reg_computer_label(std::uint32_t number, String_desc* out);

// ---- Record lists.
//
// A list lives in HKEY_CURRENT_USER "software\<product key>\<user path>\<folder>\<name>": each
// record one REG_SZ value named by a decimal number from 1, written from the record with the format
// (directive formatter) and read back into a record with it (reverse formatter). A record is a
// span of argument slots, one slot for each 4-byte word of the 32-bit layout. The key's default value
// holds the host application's file version text.

// Fills the record with one more record to save; an odd status while it has.
using Reg_record_producer = Cond_value (*)(void* user_data, std::span<Fao_slot> record);

inline constexpr std::uint32_t reg_list_enumerating = 1;   // flags bit 0: an enumeration is under way
inline constexpr std::uint32_t reg_list_rewrite = 2;       // flags bit 1: saving rewrites the whole list
inline constexpr std::size_t reg_list_buffer_units = 512;  // the value buffer's first capacity
// Value names and subkey names longer than this are passed over.
inline constexpr std::size_t reg_list_name_units = 260;

struct Reg_record_list {
    Reg_record_producer producer = nullptr;
    void* user_data = nullptr;
    std::uint32_t flags = 0;
    String_desc folder{dsc_type_w};
    String_desc name{dsc_type_w};
    String_desc format{dsc_type_w};
    std::uint32_t position = 0;          // the enumeration index
    std::vector<char16_t> value_buffer;  // the last value read; grows for larger values
};

// The next record that scans with the format, into `record`: the scanner's (odd) status; rms_eof after
// the last; rms_fnf when the list's key does not exist; rms_rer on other registry errors. Values that
// do not scan, and values that are not strings, are passed over. Texts the record receives ("!AS")
// point into the list's value buffer: valid until the list reads again.
[[nodiscard]] Cond_value reg_list_next(Reg_record_list* list, std::span<Fao_slot> record);
// Ends an enumeration: clears the flag; 1.
Cond_value reg_list_end(Reg_record_list* list);
// 1 with the default value's text (empty when it has none), or rms_fnf when the key does not exist.
[[nodiscard]] Cond_value reg_list_get_default(Reg_record_list* list, String_desc* out);
// Saves the record (the key is created when missing): with reg_list_rewrite the list becomes what the
// producer gives, numbered from 1; otherwise the record replaces the first value that scans with the
// format, or is added under the highest number + 1. The default value is then set to the host's file
// version text and the position reset to 0. 1; rms_rer when the default value cannot be written;
// rms_fnf when the key cannot be had.
[[nodiscard]] Cond_value reg_list_save(Reg_record_list* list, std::span<const Fao_slot> record);
// 1 with the name of the next subkey of the list's key; rms_eof when all have been given; rms_fnf;
// rms_rer.
[[nodiscard]] Cond_value reg_list_next_subkey(Reg_record_list* list, String_desc* out);
// Deletes the list's key (which must have no subkeys): 1; rms_fnf when the folder's key does not
// exist; rms_eof for the registry's ERROR_NO_MORE_ITEMS; rms_rer for any other failure.
[[nodiscard]] Cond_value reg_list_delete(Reg_record_list* list);

#endif  // LUMORA_RTL_SYSTEM_SETTINGS_STORE_H

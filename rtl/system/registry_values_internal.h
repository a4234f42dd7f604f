// Private to the system run-time's registry routines: reading string values as texts, the 8-bit
// forms of their arguments, and the system's text for a registry error.
#ifndef LUMORA_RTL_SYSTEM_REGISTRY_VALUES_INTERNAL_H
#define LUMORA_RTL_SYSTEM_REGISTRY_VALUES_INTERNAL_H

#include <cstddef>
#include <span>
#include <string>

#include "rtl/text/string_desc.h"
#include "win/registry.h"

namespace sys_detail {

// The text a string value's bytes hold: the little-endian units (an odd last byte ignored) up to the
// first NUL, so that a terminated value loses its terminator and an unterminated one loses nothing.
std::u16string reg_units_of(std::span<const win::BYTE> bytes);

inline bool reg_is_string_type(win::DWORD type)
{
    return type == win::REG_SZ || type == win::REG_EXPAND_SZ;
}

// Reads a string value (REG_SZ, or REG_EXPAND_SZ as stored) of an open key into `out`. The
// registry's result; ERROR_INVALID_DATA, with `out` untouched, for a value of another type: its bytes
// are no text.
win::LONG reg_query_text(win::HKEY key, const char16_t* name, String_desc* out);

// Stores a text as REG_SZ with its terminating NUL.
win::LONG reg_set_text(win::HKEY key, const char16_t* name, const String_desc* text);

// A terminated copy of a 16-bit descriptor's units (null counts as empty), for the registry calls.
std::u16string terminated_w(const String_desc* text);

// An 8-bit (ANSI) descriptor as a 16-bit one, and back; null stays null (`holder` keeps the text).
const String_desc* ansi_to_w(const String_desc* text, String_desc& holder);
void assign_ansi_n(String_desc* out, const String_desc* wide);

// The system's text for a registry error, into `error_text` when one is given.
void reg_error_text(win::LONG error, String_desc* error_text);

// Closes a key when it goes out of scope.
class Reg_key_holder {
public:
    Reg_key_holder() = default;
    explicit Reg_key_holder(win::HKEY key) : key_(key) {}
    ~Reg_key_holder()
    {
        if (key_ != nullptr) {
            win::RegCloseKey(key_);
        }
    }
    Reg_key_holder(const Reg_key_holder&) = delete;
    Reg_key_holder& operator=(const Reg_key_holder&) = delete;
    win::HKEY get() const { return key_; }
    win::HKEY* out() { return &key_; }

private:
    win::HKEY key_ = nullptr;
};

}  // namespace sys_detail

#endif  // LUMORA_RTL_SYSTEM_REGISTRY_VALUES_INTERNAL_H

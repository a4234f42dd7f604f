// Reading and writing registry values as texts, shared by the installation key and the settings
// store.
#include "rtl/system/registry_values_internal.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "rtl/system/os_services.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/text/text_encoding.h"

namespace sys_detail {

namespace {

// Another process may change a value between the size query and the read; a few rounds settle it.
constexpr int reg_read_attempts = 4;

}  // namespace

std::u16string reg_units_of(std::span<const win::BYTE> bytes)
{
    std::u16string units;
    // Joins the bytes low byte first and stops at the first null unit, so 41 00 42 00 00 00 gives
    // "AB". A value stored without a terminator is read to its end, and an odd last byte is
    // ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        units.push_back(unit);
    }
    return units;
}

win::LONG reg_query_text(win::HKEY key, const char16_t* name, String_desc* out)
{
    win::DWORD type = 0;
    win::DWORD size = 0;
    win::LONG status = win::RegQueryValueExW(key, name, &type, nullptr, &size);
    for (int attempt = 0; attempt < reg_read_attempts && status == win::ERROR_SUCCESS; ++attempt) {
        if (!reg_is_string_type(type)) {
            return static_cast<win::LONG>(win::ERROR_INVALID_DATA);
        }
        std::vector<win::BYTE> bytes(size);
        win::DWORD got = size;
        status = win::RegQueryValueExW(key, name, &type, bytes.empty() ? nullptr : bytes.data(), &got);
        // The value grew after its size was asked. `got` now names the new size, and the status is
        // reset so that the loop condition allows another round.
        if (status == static_cast<win::LONG>(win::ERROR_MORE_DATA)) {
            size = got;
            status = win::ERROR_SUCCESS;
            continue;
        }
        if (status != win::ERROR_SUCCESS) {
            return status;
        }
        // Checked again because the type may have changed since the size query.
        if (!reg_is_string_type(type)) {
            return static_cast<win::LONG>(win::ERROR_INVALID_DATA);
        }
        // For an empty buffer the call gets a null pointer and reports only a size, so `got` can
        // exceed what was read; the minimum keeps the span inside the buffer.
        set_w(out, reg_units_of(std::span<const win::BYTE>(bytes).first(std::min<std::size_t>(got, bytes.size()))));
        return win::ERROR_SUCCESS;
    }
    // When the rounds run out, the status still says success although `out` was never written, so
    // it is turned into ERROR_MORE_DATA.
    return status == win::ERROR_SUCCESS ? static_cast<win::LONG>(win::ERROR_MORE_DATA) : status;
}

win::LONG reg_set_text(win::HKEY key, const char16_t* name, const String_desc* text)
{
    const std::u16string units = terminated_w(text);
    std::vector<win::BYTE> bytes;
    bytes.reserve(2 * (units.size() + 1));
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<win::BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<win::BYTE>(unit >> 8));
    }
    // The stored size of a REG_SZ value includes its terminator: "AB" is written as 6 bytes.
    bytes.insert(bytes.end(), {0, 0});
    // Must come before the cast below, which would cut a larger size down to a wrong one.
    if (bytes.size() > std::numeric_limits<win::DWORD>::max()) {
        return static_cast<win::LONG>(win::ERROR_INVALID_PARAMETER);
    }
    return win::RegSetValueExW(key, name, win::REG_SZ, bytes.data(), static_cast<win::DWORD>(bytes.size()));
}

// The returned string owns its text and is null-terminated, which a descriptor's view does not
// promise.
std::u16string terminated_w(const String_desc* text)
{
    return std::u16string(view_w(text));
}

// The result points to `holder`, so it is valid only while that lives. Null stays null, so a
// caller can still tell a missing text from an empty one.
const String_desc* ansi_to_w(const String_desc* text, String_desc& holder)
{
    if (text == nullptr) {
        return nullptr;
    }
    dsc_decode_ansi_w(&holder, text);
    return &holder;
}

void assign_ansi_n(String_desc* out, const String_desc* wide)
{
    String_desc narrow;
    dsc_init_encode_ansi_n(&narrow, wide);
    dsc_assign_n(out, &narrow);
}

void reg_error_text(win::LONG error, String_desc* error_text)
{
    // A null descriptor means the caller wants no message.
    if (error_text != nullptr) {
        os_format_system_message(static_cast<std::uint32_t>(error), error_text);
    }
}

}  // namespace sys_detail

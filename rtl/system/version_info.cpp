/*
 * Reads version resources and link times and turns them into texts and numbers. A routine that
 * needs a resource builds a local Version_block, loads it from a module or a file path, and
 * queries it before the block goes out of scope, so nothing is cached between calls. String
 * lookups first find the translation and then build the path of the value from it. Link times take
 * a separate route, from the loaded module's time stamp through FILETIME to UTC fields. The about
 * line combines both routes.
 */
#include "rtl/system/version_info.h"

#include <vector>

#include "rtl/system/os_services.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/fao_format.h"
#include "win/kernel.h"
#include "win/nls.h"
#include "win/version.h"

namespace {

// GetModuleFileNameW's buffer: a longer file name cannot be read.
constexpr win::DWORD module_name_units = 256;
// Room for the date and for the time text, terminator included; a longer text makes the format
// call fail.
constexpr int date_units = 128;
constexpr std::int64_t seconds_per_day = 86400;
// FILETIME of 1970-01-01 UTC, in 100 ns units.
constexpr std::uint64_t unix_epoch_file_time = 116444736000000000ULL;
constexpr std::uint64_t file_time_per_second = 10000000ULL;

// A version block held in 32-bit words, so that the fixed file information it points into is
// aligned for reading.
class Version_block {
public:
    // The block is usable only after true: when the second call fails, `words_` is already sized
    // but holds no valid data.
    bool load_file(const char16_t* path)
    {
        win::DWORD ignored = 0;
        const win::DWORD size = win::GetFileVersionInfoSizeW(path, &ignored);
        if (size == 0) {
            return false;
        }
        // Rounds the byte size up to whole words: 1001 bytes take 251 words. The read below is
        // still given the exact byte size.
        words_.assign((size + 3) / 4, 0);
        return win::GetFileVersionInfoW(path, 0, size, words_.data()) != 0;
    }

    bool load_module(win::HMODULE module)
    {
        char16_t path[module_name_units];
        const win::DWORD length = win::GetModuleFileNameW(module, path, module_name_units);
        // A name that does not fit is cut and reported with the full buffer size, so 256 means
        // truncated and 255 is the longest name accepted.
        if (length == 0 || length >= module_name_units) {
            return false;
        }
        return load_file(path);
    }

    // The text at the path; false (out untouched) when it is not there.
    bool text(const char16_t* path, String_desc* out) const
    {
        const void* value = nullptr;
        win::UINT length = 0;
        if (!query(path, value, length)) {
            return false;
        }
        // The stored length counts the terminator; the text ends at the first 0 unit.
        const auto* units = static_cast<const char16_t*>(value);
        // Bounded by `length` as well, so a value stored without a terminator is not read past its
        // end.
        std::size_t count = 0;
        while (count < length && units[count] != u'\0') {
            ++count;
        }
        dsc_assign_buf_w(units, count, out);
        return true;
    }

    // Only the first language and code page pair is used, hence the minimum of 4 bytes. The
    // language comes first in memory: 0x0409 and 0x04B0 combine to 0x040904B0, written as
    // "040904B0". On false `out` is untouched.
    bool translation(String_desc* out) const
    {
        const void* value = nullptr;
        win::UINT length = 0;
        if (!query(u"\\VarFileInfo\\Translation", value, length) || length < 4) {
            return false;
        }
        const auto* pair = static_cast<const std::uint16_t*>(value);
        const std::uint32_t language_and_code_page = (static_cast<std::uint32_t>(pair[0]) << 16) | pair[1];
        fao_format_w(out, u"!XL", language_and_code_page);
        return true;
    }

    // The value `name` under the translation, or under "000004B0" without one.
    bool named_string(const String_desc* name, String_desc* out) const
    {
        String_desc block_key(dsc_type_w);
        // With the key "040904B0" and the name "ProductName" the path becomes
        // "\StringFileInfo\040904B0\ProductName". Only the first translation is tried; a value
        // stored under another one is not found.
        if (!translation(&block_key)) {
            dsc_assign_cstr_w(&block_key, u"000004B0");
        }
        String_desc path(dsc_type_w);
        fao_format_w(&path, u"\\StringFileInfo\\!AS\\!AS", &block_key, name);
        return text(dsc_cstr_w(&path), out);
    }

    // The result points into `words_`: it is valid only while this block lives and is not loaded
    // again. Null when the block has no fixed information or too little of it.
    const win::VS_FIXEDFILEINFO* fixed() const
    {
        const void* value = nullptr;
        win::UINT length = 0;
        if (!query(u"\\", value, length) || length < sizeof(win::VS_FIXEDFILEINFO)) {
            return nullptr;
        }
        return static_cast<const win::VS_FIXEDFILEINFO*>(value);
    }

private:
    // `value` points into the block's own storage. An empty block fails here without reaching the
    // system call.
    bool query(const char16_t* path, const void*& value, win::UINT& length) const
    {
        return !words_.empty() && win::VerQueryValueW(words_.data(), path, &value, &length) != 0;
    }

    std::vector<std::uint32_t> words_;
};

// The null module selects the main module. On false `out` keeps what it held.
bool main_module_string(const char16_t* name, String_desc* out)
{
    String_desc key(dsc_type_w);
    dsc_view_cstr_w(&key, name);
    return ver_get_string(nullptr, &key, out) != 0;
}

// Seconds since 1970 as UTC fields; false outside what SYSTEMTIME holds.
bool utc_fields(std::uint64_t seconds, win::SYSTEMTIME& out)
{
    // One day, 86400 seconds, adds 864000000000 ticks to the epoch value. FILETIME holds the sum
    // as two 32-bit halves, low half first.
    const std::uint64_t ticks = unix_epoch_file_time + seconds * file_time_per_second;
    const win::FILETIME time{static_cast<win::DWORD>(ticks & 0xFFFFFFFFU), static_cast<win::DWORD>(ticks >> 32)};
    return win::FileTimeToSystemTime(&time, &out) != 0;
}

// A stamp of 0 counts as no link time, and `out` is then left alone. Widening the unsigned 32-bit
// stamp keeps values above 0x7FFFFFFF positive.
bool link_seconds(win::HMODULE module, std::uint64_t& out)
{
    const win::DWORD stamp = win::GetTimestampForLoadedLibrary(module);
    if (stamp == 0) {
        return false;
    }
    out = stamp;
    return true;
}

}  // namespace

int ver_query_string(const String_desc* block_path, String_desc* out, win::HMODULE module)
{
    Version_block block;
    // The path goes through a 16-bit descriptor of its own because the query needs a terminated
    // string.
    String_desc path(dsc_type_w);
    dsc_copy_w(&path, block_path);
    return block.load_module(module) && block.text(dsc_cstr_w(&path), out) ? 1 : 0;
}

int ver_get_translation(String_desc* out, win::HMODULE module)
{
    Version_block block;
    return block.load_module(module) && block.translation(out) ? 1 : 0;
}

int ver_get_string(win::HMODULE module, const String_desc* name, String_desc* out)
{
    Version_block block;
    return block.load_module(module) && block.named_string(name, out) ? 1 : 0;
}

void ver_get_product_name(String_desc* out)
{
    if (!main_module_string(u"ProductName", out)) {
        dsc_assign_cstr_w(out, u"KELM");
    }
}

void ver_get_product_version(String_desc* out, bool with_prefix)
{
    if (out == nullptr) {
        return;
    }
    String_desc version(dsc_type_w);
    // The result can be ignored: on failure `version` stays empty, and the prefix is still written
    // when asked for.
    main_module_string(u"ProductVersion", &version);
    if (with_prefix) {
        fao_format_w(out, u"!M !AS", zazo_version_prefix, &version);
    } else {
        dsc_assign_w(out, &version);
    }
}

int ver_get_host_file_version_text(String_desc* out)
{
    Version_block block;
    // `block` is declared before `fixed` and outlives it, which keeps the pointer valid for the
    // formatting below.
    const win::VS_FIXEDFILEINFO* fixed = block.load_module(win::GetModuleHandleW(nullptr)) ? block.fixed() : nullptr;
    if (fixed == nullptr) {
        return 0;
    }
    fao_format_w(out, u"!SL.!SL.!SL.!SL", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFFU,
                 fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFFU);
    return 1;
}

// Finds the folder of the loaded module, joins the file name to it and reads the version from that
// file on disk. The outputs are written only after every step has succeeded, so a failure cannot
// leave some of them changed.
bool ver_get_module_file_version(const String_desc* module_file_name, std::uint32_t* major, std::uint32_t* minor,
                                 std::uint32_t* build, std::uint32_t* revision)
{
    String_desc folder(dsc_type_w);
    if (os_find_module_folder(module_file_name, &folder) == 0) {
        return false;
    }
    String_desc path(dsc_type_w);
    path_join(&path, &folder, module_file_name);
    Version_block block;
    const win::VS_FIXEDFILEINFO* fixed = block.load_file(dsc_cstr_w(&path)) ? block.fixed() : nullptr;
    if (fixed == nullptr) {
        return false;
    }
    if (major != nullptr) {
        *major = fixed->dwFileVersionMS >> 16;
    }
    if (minor != nullptr) {
        *minor = fixed->dwFileVersionMS & 0xFFFFU;
    }
    if (build != nullptr) {
        *build = fixed->dwFileVersionLS >> 16;
    }
    if (revision != nullptr) {
        *revision = fixed->dwFileVersionLS & 0xFFFFU;
    }
    return true;
}

void ver_get_module_link_date_text(win::HMODULE module, String_desc* out)
{
    // Cleared first, so that each early return below leaves an empty text and not the caller's old
    // one.
    dsc_clear_w(out);
    std::uint64_t seconds = 0;
    win::SYSTEMTIME utc{};
    if (!link_seconds(module, seconds) || !utc_fields(seconds, utc)) {
        return;
    }
    char16_t date[date_units];
    char16_t time[date_units];
    // The null format and zero flags select the user's default formats. If either text fails,
    // neither is used.
    if (win::GetDateFormatW(win::LOCALE_USER_DEFAULT, 0, &utc, nullptr, date, date_units) == 0 ||
        win::GetTimeFormatW(win::LOCALE_USER_DEFAULT, 0, &utc, nullptr, time, date_units) == 0) {
        return;
    }
    fao_format_w(out, u"!AZ !AZ", static_cast<const char16_t*>(date), static_cast<const char16_t*>(time));
}

void ver_get_link_date_text(String_desc* out)
{
    ver_get_module_link_date_text(nullptr, out);
}

int ver_get_link_year()
{
    std::uint64_t seconds = 0;
    win::SYSTEMTIME utc{};
    // Both steps must succeed, since a stamp may be had and still not convert to calendar fields.
    if (!link_seconds(nullptr, seconds) || !utc_fields(seconds, utc)) {
        return 1970;
    }
    return utc.wYear;
}

std::int64_t ver_get_days_since_link()
{
    std::uint64_t seconds = 0;
    if (!link_seconds(nullptr, seconds)) {
        // Without a link time the count runs from the start of 1970, giving a large number and no
        // error.
        seconds = 0;
    }
    win::FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Signed from here on, so a link time ahead of the clock gives a negative difference. The
    // division drops the fraction towards zero: 200000 seconds are 2 days, and -3600 seconds are
    // 0.
    const auto now_seconds = static_cast<std::int64_t>((ticks - unix_epoch_file_time) / file_time_per_second);
    return (now_seconds - static_cast<std::int64_t>(seconds)) / seconds_per_day;
}

void ver_format_about_line(String_desc* out, String_desc* date_text, bool with_code_page)
{
    String_desc date(dsc_type_w);
    // Fetched once, before the null checks, because both outputs use it.
    ver_get_link_date_text(&date);
    if (out != nullptr) {
        String_desc program(dsc_type_w);
        os_get_program_file_name(&program);
        String_desc version(dsc_type_w);
        ver_get_product_version(&version, true);
        fao_format_w(out, u"!AS, !AS, !M !AS", &program, &version, zazo_link_date, &date);
        if (with_code_page) {
            // The finished line is copied first because `out` is the target of the next format
            // call and cannot also serve as its argument.
            String_desc line(dsc_type_w);
            dsc_assign_w(&line, out);
            fao_format_w(out, u"!AS, CP !UL", &line, win::GetACP());
        }
    }
    if (date_text != nullptr) {
        dsc_assign_w(date_text, &date);
    }
}

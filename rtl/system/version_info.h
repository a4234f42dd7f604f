// Version resources: product names, versions and link dates of modules, for about lines, file
// headers and message texts.
//
// Unless a module is named, every routine reads the main module of the process: inside the plug-in
// that is the host application, so the texts describe the host, not the plug-in.
//
// Version strings come from "\StringFileInfo\<translation>\<name>", where the translation is the
// first entry of "\VarFileInfo\Translation" as eight hexadecimal digits (language in the high 16
// bits, code page in the low 16 bits), or "000004B0" when the block has none. Texts are 16-bit
// descriptors. Missing resources give empty texts and a 0 or false result; nothing is raised but the
// allocator's std::bad_alloc. A module file name of more than 255 units cannot be read.
#ifndef LUMORA_RTL_SYSTEM_VERSION_INFO_H
#define LUMORA_RTL_SYSTEM_VERSION_INFO_H

#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/modules.h"

// Non-zero when the module's (null: the main module's) version block has a value at the block path
// (for example "\StringFileInfo\040904B0\ProductVersion"); `out` then holds its text. Otherwise
// `out` is left alone.
int ver_query_string(const String_desc* block_path, String_desc* out, win::HMODULE module);

// Non-zero when the module's block has a translation; `out` then holds it as eight hexadecimal
// digits ("040904B0").
int ver_get_translation(String_desc* out, win::HMODULE module);

// Non-zero when the module's block has the value `name` under its translation (or "000004B0").
int ver_get_string(win::HMODULE module, const String_desc* name, String_desc* out);

// "ProductName" of the main module, or "KELM" when it has none.
void ver_get_product_name(String_desc* out);

// "ProductVersion" of the main module, empty when missing; with the prefix, "!M !AS" of the message
// zazo_version_prefix and the version. A null `out` does nothing.
void ver_get_product_version(String_desc* out, bool with_prefix);

// 1 with the main module's numeric file version as "major.minor.build.revision", else 0 with `out`
// left alone.
int ver_get_host_file_version_text(String_desc* out);

// True when a loaded module has the file name and type `module_file_name` and its file's fixed
// version information was read; each output may be null and is left alone on failure.
bool ver_get_module_file_version(const String_desc* module_file_name, std::uint32_t* major, std::uint32_t* minor,
                                 std::uint32_t* build, std::uint32_t* revision);

// The module's (null: the main module's) link time as UTC date and time in the user's default
// short formats, joined by " "; empty when the link time cannot be had.
void ver_get_module_link_date_text(win::HMODULE module, String_desc* out);
void ver_get_link_date_text(String_desc* out);

// The UTC year of the main module's link time (1970 when it cannot be had).
int ver_get_link_year();

// Whole days (86400 seconds each) from the main module's link time to now.
std::int64_t ver_get_days_since_link();

// "<program file name>, <product version with prefix>, <zazo_link_date message> <link date>", and
// with the code page ", CP <ANSI code page>" after it. `date_text` receives the link date text. Either
// output may be null.
void ver_format_about_line(String_desc* out, String_desc* date_text, bool with_code_page);

// Bits 3 to 15 of a condition value: its message number.
inline std::uint32_t cond_get_message_number(Cond_value status)
{
    return cond_message_number(status);
}

#endif  // LUMORA_RTL_SYSTEM_VERSION_INFO_H

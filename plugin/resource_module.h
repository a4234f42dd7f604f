// The resource module and the resource loaders: every user-visible text, bitmap, cursor and stamp
// appearance of the plug-in comes from one module, a language module when one matching the user's
// language loads, else the plug-in's own English resources. Beside the loaders: the version strings
// of the About text, the local IPv4 address, a UTF-16 text-file writer and an 8-bit comparison.
//
// The module handle is set during start-up, before any loader runs; the loaders then run on the
// viewer's user-interface thread. A language module is never freed.
#ifndef LUMORA_PLUGIN_RESOURCE_MODULE_H
#define LUMORA_PLUGIN_RESOURCE_MODULE_H

#include <cstdint>

#include "rtl/text/string_desc.h"
#include "win/modules.h"
#include "win/resources.h"

// Buffer of the 16-bit string loads: longer entries are cut to 511 units.
inline constexpr int res_text_units = 512;

// ---- The resource module.

// The module every loader reads (null: the program's own resources, as in the tests).
win::HMODULE res_module();
// Set by start-up: the plug-in's own module, then the language module when one loads.
void res_set_module(win::HMODULE module);

// Loads the language module for the user's locale, trying beside the plug-in (the resource
// module's file, with its file type replaced) the locale's three-letter language abbreviation, then
// that of the locale's primary language with its default sub-language, then that of U.S. English
// ("Lumora.DEU" for German). The module or null. Modules are loaded only by full path from the
// plug-in's own folder: when the plug-in's path cannot be had, there is no language module. Raises
// std::bad_alloc when storage runs out on the way (the plug-in's path, the names, the load): English
// texts are no answer then.
win::HMODULE res_load_language_module();

// ---- Loaders.

// String-table entry `id` (cut to 511 units): true when found; otherwise `out` is cleared and the
// answer is false.
bool res_load_text16(win::UINT id, String_desc* out);
// The same entry as ANSI (Windows-1252) text.
bool res_load_text8(win::UINT id, String_desc* out);
// The entry as ANSI text into a caller's buffer (cut to size - 1 bytes and terminated): the bytes
// copied, 0 when absent. For texts that become host atoms.
int res_load_text8_into(win::UINT id, char* buffer, int size);

// Bitmap or cursor `id`; null when absent. Shared handles, never freed.
win::HBITMAP res_load_bitmap(win::UINT id);
win::HCURSOR res_load_cursor(win::UINT id);

// The bytes of the "STAMP" resource `id`, its size and the resource handle for res_free_stamp.
// Null with size 0 (and a null handle) when the module has no such resource. The bytes are borrowed
// from the module.
const void* res_load_stamp(win::UINT id, std::uint32_t* size, win::HGLOBAL* handle);
void res_free_stamp(win::HGLOBAL handle);

// "ProductVersion" and "SpecialBuild" of the resource module's version block, read under its
// translation (or "000004B0"); empty when the block or value is missing. res_special_build does
// nothing for a null output.
void res_product_version(String_desc* out);
void res_special_build(String_desc* out);

// ---- Services beside the loaders.

// This host's first IPv4 address in dotted form, or "localhost" when it has none; empty when the
// sockets library cannot be started. Raises std::bad_alloc when the address could not be looked up
// for want of storage.
void res_local_host_address(String_desc* out);

// Writes the 16-bit text as a UTF-16 file: the byte-order mark FF FE, then the units in
// little-endian order, no terminator. True when the whole file was written.
bool res_write_text_file(const String_desc* path, const String_desc* text);

// Compares two NUL-terminated 8-bit texts with the letters A to Z folded to one case: negative, 0
// (equal) or positive, as the first differing byte orders them. Null counts as empty.
int res_compare_nocase(const char* a, const char* b);

#endif  // LUMORA_PLUGIN_RESOURCE_MODULE_H

// Message files and language modules: loading the catalogue's texts for a language.
//
// A message file is written in the message-definition language (message_compiler.h) and named from a
// folder, a base name (the library's is "vuduvi"), "_", a language code and ".msg":
// "C:\Program\vuduvi_deu.msg". Language codes are the lower-case three-letter abbreviations of the
// locale functions ("deu", "enu") or their two-letter forms ("de", "en"); "vuduvi.msg", without a
// language, is the last fallback. Each message is stored under the table position its facility
// prefix and key name; the first definition of a message wins, across files too, so English files
// read after a language's own file only fill what it left out.
//
// Texts may hold "\n" and "\t" (a line feed and a tab) and placeholders "!{name}": "!{YEAR}" is the
// link year of the program; the product-name placeholders give the names of the current edition;
// facilities whose prefix begins with "oem" define further placeholders of their own.
//
// Folders are given with their final separator ("C:\Program\"). Everything here is process-wide and
// unlocked: load once at start-up, before other threads ask for texts.
#ifndef LUMORA_RTL_TEXT_MESSAGE_FILES_H
#define LUMORA_RTL_TEXT_MESSAGE_FILES_H

#include <cstdint>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_compiler.h"
#include "rtl/text/string_desc.h"
#include "win/modules.h"

// The library's own base name of message files.
inline constexpr char16_t msg_library_base_name[] = u"vuduvi";

// Loads the catalogue for the language (16-bit code, or null or empty for the user's) from the folder
// (16-bit, or null or empty for the folder of the program's executable), after setting the
// application index and the edition for prefixes and placeholders. A catalogue already loaded is
// kept when no language or its own language is asked for, and reset before loading another.
// Returns the loaded flag (1 or 0); on 0 the error text (16-bit, when given) says why.
int msg_init(std::uint32_t application, std::uint32_t edition, String_desc* error_text, const String_desc* folder,
             const String_desc* language);

// Reads folder + base + "_" + language + ".msg" with its fallbacks into the catalogue:
//   1. the language ("en" read as "enu", "de" as "deu"; none: the user's locale), then for a
//      three-letter code its two-letter form, then (only when no language was given) the primary
//      language's default locale;
//   2. unless the language is English, "enu" (else "en") fills the gaps, and stands in for a
//      language file that could not be read (the language becomes "en");
//   3. when nothing could be read, folder + base + ".msg" (the language becomes empty).
// The language read goes to *language_out (16-bit, "de" for "deu", "en" for "enu"). Returns the status
// of the read that decided (odd when something was loaded); the error text of the last failed read
// goes to the error output.
Cond_value msg_load_language_file(const String_desc* language, String_desc* language_out, String_desc* error_text,
                                  const String_desc* folder, const String_desc* base_name);

// Compiles one message file into the table array (null: the process-wide catalogue). 1 when the file
// was opened and compiled (lines that do not parse are skipped), 0 when it could not be opened; the
// error text then says why.
int msg_read_file(const String_desc* file_name, String_desc* error_text, Msg_table_array* tables);

// The compiler's message callback behind msg_read_file; the context is the Msg_table_array. Stores
// the text under its key's table position unless one is stored there already; keys no table lists
// are dropped, except under an "oem" prefix of the default or the current edition, where they define
// the placeholder "!{key}" while file placeholders are not fixed. Returns 1.
Cond_value msg_store_message(void* context, Cond_value value, const String_desc* prefix, const String_desc* key,
                             std::span<const char16_t> text);

// Expands "\n", "\t" and the placeholders of the 16-bit text into *out (16-bit). While the files have
// defined no placeholders, "!{YEAR}" and the product names are replaced; once they have, each
// placeholder from left to right is looked up (lower case) until one is not defined, which ends the
// expansion. Returns whether the text changed.
bool msg_expand_placeholders(const String_desc* text, String_desc* out);

// ---- Plain text files in the same language, through the caller's callbacks.

// For each message of the file: its key (16-bit, lower case) and a view of its text, valid for the call.
using Msg_text_key_callback = Cond_value (*)(void* context, const String_desc* key, const String_desc* text);

// Reads folder + base + ".txt" when the base name ends in "_" and three characters (a language of
// its own); else folder + base + "_" + the user's language abbreviation + ".txt", else the primary
// language's default, else (unless that is English) "enu". The first file that opens is compiled; the
// key callback receives its messages and the line callback, when given, its lines. Returns 1 when a
// file was compiled, else 0 with the error text of the last file tried.
Cond_value msg_load_text_files(const String_desc* folder, const String_desc* base_name, Msg_text_key_callback on_key,
                               Msg_line_callback on_line, void* context, String_desc* error_text);

// Loads a language resource module: with `localized`, base + the user's language abbreviation + ".dll",
// then the primary language's default; finally (always, without `localized`) base + "ENU.dll". The base
// name is 8-bit ANSI. The module is the caller's; null when none loads.
win::HMODULE msg_load_language_dll(const String_desc* base_name, bool localized);

// ---- Progress and the link year.

// Called after each message file: "Reading messages: ", "ok" or "error", "" (all 8-bit) and the file
// name (16-bit), each borrowed for the call.
using Msg_progress_hook = void (*)(const String_desc* label, const String_desc* result, const String_desc* detail,
                                   const String_desc* file_name);
// None by default; null removes it.
void msg_set_progress_hook(Msg_progress_hook hook) noexcept;

// "!{YEAR}" is the year the program was linked, which the version services of the system run-time
// know; they register the answer here (system_register_services). Until they have, the placeholder
// stays in the texts as it is written, so that a missing registration shows instead of passing for a
// year.
struct Msg_link_year {
    int (*year)();
};

// Registers the record, which is borrowed: it must stay alive and unchanged until it is replaced or
// the process ends; true. Null removes the registration. A record with a null entry is refused with
// false, and what was registered stays. Texts loaded before keep the year they were given.
bool msg_register_link_year(const Msg_link_year* record) noexcept;

#endif  // LUMORA_RTL_TEXT_MESSAGE_FILES_H

// File-system operations beside reading and writing: existence and attribute tests, times and sizes
// by path, copy, move and delete (also of folder trees), folders, listings, temporary files, unique
// names, companion files and the Adler-32 checksum of a file. Paths are 16-bit descriptors; most
// routines parse them first, so a malformed path gives rms_syn before the file system is touched.
#ifndef LUMORA_RTL_SYSTEM_FS_OPS_H
#define LUMORA_RTL_SYSTEM_FS_OPS_H

#include <cstdint>

#include "rtl/system/path_parts.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/files.h"

// ---- Tests and attributes.

// 1 when a file or folder exists, rms_fnf when not, rms_syn for a path with a wildcard or one that
// does not parse. A bare device ("C:") asks whether the drive has a root. An installed hook that
// claims the path answers instead.
[[nodiscard]] Cond_value file_exists(const String_desc* path);
// As file_exists, but an existing folder gives rms_fnf.
[[nodiscard]] Cond_value file_exists_as_file(const String_desc* path);
// 1 when the path, less one trailing separator, names a folder (`folder`, when given, receives it
// with exactly one trailing "\"); rms_dnf when it does not; 0 for an empty path.
Cond_value dir_exists(const String_desc* path, String_desc* folder);
int file_is_read_only(const String_desc* path);
// 0 when the file does not exist; 1 when the attribute is already as wanted; else the result of
// setting it.
int file_set_read_only(const String_desc* path, bool on);
// The times of the first match of the path: 1, rms_fnf or the parse status. Outputs may be null.
Cond_value file_get_times(const String_desc* path, win::FILETIME* last_write, win::FILETIME* creation);
// Sets the last-write time, then the creation time (either may be null); 1 or a status.
Cond_value file_set_times(const String_desc* path, const win::FILETIME* last_write, const win::FILETIME* creation);
Cond_value file_query_size(const String_desc* path, std::uint64_t* size);
// The last-write time as text: "YYYY-MM-DD hh:mm:ss" in UTC when `fixed_form`, else the user's
// local date and time. An even value when the file cannot be found.
Cond_value file_format_time(const String_desc* path, String_desc* out, bool fixed_form);

// ---- Copy, move, delete.

// Replaces an existing target.
Cond_value file_copy(const String_desc* from, const String_desc* to);
// Replaces an existing target and may copy across file systems.
Cond_value file_move(const String_desc* from, const String_desc* to);
// Fails when the target exists.
Cond_value file_move_plain(const String_desc* from, const String_desc* to);
Cond_value file_delete(const String_desc* path);
// 1, or rms_dnf when the folder cannot be removed.
Cond_value dir_remove(const String_desc* path);
// Deletes a file, or a folder (with everything below it when `whole_tree`), clearing read-only
// first when asked. 0 when the path does not exist, else the status of the last delete. A link
// inside the tree is removed as a link: the walk never follows it out of the tree.
Cond_value file_delete_tree(const String_desc* path, bool whole_tree, bool clear_read_only);

// ---- Folders.

// Creates every missing folder of the path's folder part (the text up to its last separator).
// 1 when it exists or was made; 0 when a file stands where a folder is needed; else the mapped
// failure (default rms_dnf).
Cond_value dir_create_tree(const char16_t* path);
Cond_value dir_create_tree_desc(const String_desc* path);
// Creates the folder part of the path, granting Everyone the Modify rights when `with_security`.
// 1; zazo_err_create_existing_folder when the given path itself exists already; or a status.
Cond_value dir_create_path(const String_desc* path, bool with_security);
// The configured temporary folder (with a trailing "\"), used before the system's.
void file_set_temp_dir(const String_desc* folder);
void file_get_configured_temp_dir(String_desc* out);
// The configured folder, else the system's, else `fallback`.
void file_get_temp_dir(const String_desc* fallback, String_desc* out);

// ---- Listings.

// One listing, from file_find_first until file_find_close or the end.
struct File_find {
    Path_parts parts;                // the pattern's device and directory; the entry's name and type
    String_desc folder{dsc_type_w};  // device + directory, when names are asked for
    win::HANDLE find = win::INVALID_HANDLE_VALUE;
    File_find() = default;
    File_find(const File_find&) = delete;
    File_find& operator=(const File_find&) = delete;
    ~File_find();
};

// 1 with the first entry other than "." and ".."; rms_fnf when there is none; zazo_vmgeterr; or
// the parse status. `names`, when given, is three descriptors: folder (with its separator), name
// and type of the entry.
[[nodiscard]] Cond_value file_find_first(const String_desc* pattern, File_find** out, String_desc* names);
// 1 with the next entry, or rms_nmf at the end, when the listing is closed and freed.
[[nodiscard]] Cond_value file_find_next(File_find* find, String_desc* names);
void file_find_close(File_find* find);

// ---- Names and files.

// A new empty file folder + prefix + process id (5 hex digits) + counter + type; defaults "TMP",
// ".TMP" and the temporary folder. 1, zazo_nonexdir or zazo_errcrefil.
[[nodiscard]] Cond_value file_make_temp(const String_desc* folder, const String_desc* prefix, const String_desc* type,
                                        String_desc* out);
// When the file exists, the path becomes folder + name + "_" + N + type for a free N (the highest
// existing suffix + 1, at least 2) and the result is 1; else rms_fnf and the path stays.
[[nodiscard]] Cond_value file_unique_name(String_desc* path);
// The highest N among existing files folder + name + "_" + N + type, or -1. Only whole decimal
// numbers below 2^31 - 1 count as suffixes.
std::int32_t file_highest_suffix(const String_desc* path);
// 1 when a companion of the reference file exists (it goes to `out`), else 0 or the parse status.
Cond_value file_find_companion(String_desc* out, const String_desc* name, const String_desc* reference);
// An 8-bit path with each component after the root spelt as stored; copied unchanged when a
// component is missing or the path has no root.
void path_true_case_n(const String_desc* path, String_desc* out);
void path_make_legal_name(String_desc* out, const String_desc* name);
// 1 and the Adler-32 checksum of the file's bytes, or 0 when it cannot be read whole.
int file_adler32(const String_desc* path, std::uint32_t* checksum);
// The text as UTF-8 without a byte-order mark, as the whole new content of the file (written through
// file_replace_contents); a surrogate pair is written as the one 4-byte sequence of its character.
Cond_value file_write_text_utf8(const String_desc* path, const String_desc* text);

#endif  // LUMORA_RTL_SYSTEM_FS_OPS_H

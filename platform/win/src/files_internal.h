// Private to the file stand-ins: mapping Windows paths to POSIX and back, name conversion, file
// times and the translation of errno values.
#ifndef LUMORA_PLATFORM_WIN_SRC_FILES_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_FILES_INTERNAL_H

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "win/files.h"

namespace win::detail {

// Strict conversions: false for a lone surrogate or a byte sequence that is not UTF-8.
bool utf16_to_utf8(std::u16string_view text, std::string& out);
bool utf8_to_utf16(std::string_view text, std::u16string& out);

// Upper case by our own tables (case-insensitive name lookup and listing order).
std::u16string upper_case(std::u16string_view text);

// ERROR_INVALID_NAME for a component holding a character Windows refuses in names (a wildcard
// unless allowed), else ERROR_SUCCESS.
DWORD check_component(std::u16string_view name, bool wildcards_allowed);

inline bool is_separator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

// A Windows path mapped to POSIX.
struct Resolved_path {
    std::string posix;           // absolute POSIX path, spelt as stored where the names exist
    bool exists = false;         // the last component exists (not following a final link)
    bool parent_exists = false;  // the folder that would hold it exists
    bool is_root = false;        // the path names a drive root or "/"
    bool trailing_separator = false;
};

// Maps a Windows path. False with the last error set when it cannot be mapped: ERROR_INVALID_NAME
// (a character Windows refuses, or a wildcard where none is allowed), ERROR_PATH_NOT_FOUND (empty,
// or an unmapped drive), ERROR_BAD_NETPATH (UNC). Wildcards are allowed in the last component only
// when asked for (listings).
bool resolve_path(const char16_t* path, Resolved_path& out, bool wildcards_in_last = false);

// resolve_path for a name about to be opened, created or written over: also false, with
// ERROR_PATH_NOT_FOUND, when neither the name nor the folder that would hold it exists.
bool resolve_target(const char16_t* path, Resolved_path& out);

// ERROR_FILE_NOT_FOUND when the folder exists and the name does not, else ERROR_PATH_NOT_FOUND.
DWORD missing_error(const Resolved_path& path);

// The folder a drive letter names ("/" for C: by default), without a trailing "/".
std::optional<std::string> drive_root(char16_t letter);

// A POSIX path in Windows form: the drive whose folder is the longest prefix, else rooted without a
// drive.
std::u16string windows_from_posix(const std::string& posix);

// The process's current folder as a POSIX path (empty when it cannot be had).
std::string current_posix_folder();

// The folder of a POSIX path ("/" for a name in the root).
std::string parent_of(const std::string& posix);
// The temporary folder as a POSIX path without a trailing "/": LUMORA_TEMP, else TMPDIR, else /tmp.
std::string temp_folder();

// Sets the last error from errno (after a failed POSIX call).
void set_error_from_errno(int error);

FILETIME filetime_from_timespec(const struct timespec& time);
struct timespec timespec_from_filetime(const FILETIME& time);

// The creation time: the file system's birth time where it records one, else the last status
// change. `fd` and `path` as for statx (AT_FDCWD and a path, or a descriptor and "").
FILETIME creation_time(int fd, const char* path, int flags, const struct timespec& fallback);

// File attributes of a stat record. `link` is the record of the link itself (lstat); `target`, when
// given, that of what it leads to.
DWORD attributes_from_stat(const struct stat& link, const struct stat* target);
// The read-only attribute: the owner may not write.
inline bool is_read_only(const struct stat& info)
{
    return (info.st_mode & S_IWUSR) == 0;
}
// The permission bits of a file of `mode` given the attributes: read-only takes every write
// permission away; without it the owner's is given.
inline mode_t mode_with_attributes(mode_t mode, DWORD attributes)
{
    mode &= 07777;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                       : mode | S_IWUSR;
}

// The claim of the program that holds files (set_held_file_claim), a copy taken under its lock;
// empty when none is set.
Held_file_claim held_file_claim();
void set_held_file_claim(Held_file_claim claim);

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_FILES_INTERNAL_H

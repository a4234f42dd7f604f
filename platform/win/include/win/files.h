// File services: handles over files, directory listings, attributes, copy, move and delete, folders,
// temporary and full paths, file times and read-only mappings.
//
// Paths are Windows paths in 16-bit text. They are mapped to POSIX paths at this boundary:
//   - "\" and "/" are both separators; "." and ".." are resolved as text, never above the root.
//   - A drive letter X: names the folder in the setting LUMORA_DRIVE_X (for example
//     LUMORA_DRIVE_D=/srv/data). Drive C: defaults to "/"; any other letter without a setting has no
//     root (ERROR_PATH_NOT_FOUND, DRIVE_NO_ROOT_DIR). "X:name" is relative to the current folder
//     when that lies on drive X, else to the drive's root.
//   - A rooted path without a drive ("\tmp\x") names the POSIX path from "/" ("/tmp/x").
//   - A relative path is relative to the process's current folder.
//   - UNC paths (\\server\share\...) reach no network: ERROR_BAD_NETPATH.
//   - A name that is not spelt exactly as stored is found without regard to case (by our own
//     case tables); where several spellings match, the first in ordinal order is taken.
//   - Names are UTF-8 on disk. A stored name that Windows cannot show (it holds "\", ":", a
//     wildcard, a control character, or is not UTF-8) is left out of listings.
// POSIX paths come back in Windows form through the same table: the drive whose folder is the
// longest prefix, else a rooted path without a drive.
//
// Attributes: FILE_ATTRIBUTE_READONLY is the absence of the owner's write permission, checked by
// these stand-ins themselves (so it holds for root too); a symbolic link carries
// FILE_ATTRIBUTE_REPARSE_POINT (plus FILE_ATTRIBUTE_DIRECTORY when it leads to a folder), and
// DeleteFileW / RemoveDirectoryW remove the link itself, never what it leads to.
//
// Share modes are accepted and not enforced: POSIX has no mandatory locks.
//
// Settings (environment variables):
//   LUMORA_DRIVE_<letter>  folder that the drive letter names (C: defaults to "/")
//   LUMORA_TEMP            folder that GetTempPathW reports; else TMPDIR; else /tmp
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_FILES_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_FILES_H

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/types.h"

namespace win {

using HANDLE = void*;
using LPVOID = void*;
using LONGLONG = std::int64_t;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD MAX_PATH = 260;

// Error codes of the file services that kernel.h does not carry.
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Access rights.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;

// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Positioning.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Moving.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

// Mappings.
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x0004;

// Drive types.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char16_t cFileName[MAX_PATH];
    char16_t cAlternateFileName[14];
};

// The 8-bit form: names as Windows-1252; a name 1252 cannot hold is left out of the listing.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// ---- Handles.

// Closes a handle of any kind these stand-ins hand out (files, mappings, tokens). FALSE with
// ERROR_INVALID_HANDLE for a value that is not an open handle.
BOOL CloseHandle(HANDLE handle);

// Opens or creates a file. The last error after success: ERROR_ALREADY_EXISTS when CREATE_ALWAYS or
// OPEN_ALWAYS found the file, else 0. Failures (INVALID_HANDLE_VALUE): ERROR_FILE_EXISTS (CREATE_NEW
// on an existing file), ERROR_FILE_NOT_FOUND (the folder exists, the file does not),
// ERROR_PATH_NOT_FOUND (a folder of the path is missing), ERROR_ACCESS_DENIED (a folder, or write
// access or CREATE_ALWAYS on a read-only file), ERROR_INVALID_NAME, and the errors of the file system.
// A new file made with FILE_ATTRIBUTE_READONLY is read-only. The security attributes are not used.
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share_mode, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file);

// Reads up to `count` bytes; *read is 0 at the end of the file (still TRUE). ERROR_ACCESS_DENIED
// without read access.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
// ERROR_ACCESS_DENIED without write access.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);

// Without `distance_high` the distance is a signed 32-bit value. Returns the new position's low
// 32 bits, INVALID_SET_FILE_POINTER with the last error set on failure (ERROR_NEGATIVE_SEEK for a
// position before the start); a valid position whose low half is 0xFFFFFFFF sets the last error 0.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD method);
// Cuts or extends the file at the current position.
BOOL SetEndOfFile(HANDLE file);
// The low 32 bits of the size; INVALID_FILE_SIZE with the last error set on failure (a size whose
// low half is 0xFFFFFFFF sets the last error 0).
DWORD GetFileSize(HANDLE file, DWORD* size_high);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Creation time is the file system's birth time where it records one, else the last change.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write);
// The last-access and last-write times are set; a creation time is accepted and not kept, since
// POSIX file systems cannot set it.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access, const FILETIME* last_write);

// Read-only mappings of a whole file. An empty file cannot be mapped (ERROR_FILE_INVALID). The view
// stays valid after the mapping handle is closed, until UnmapViewOfFile.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect, DWORD size_high, DWORD size_low,
                          const char16_t* name);
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, std::size_t bytes);
BOOL UnmapViewOfFile(const void* view);

// ---- Listings. "." and ".." come first, then the entries in ordinal order of their upper-cased
// names. "*" matches any run of characters, "?" one character, "*.*" every name; matching ignores
// case. ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing;
// FindNextFileW answers ERROR_NO_MORE_FILES at the end.
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// ---- Attributes and operations by path.

DWORD GetFileAttributesW(const char16_t* path);
// Only FILE_ATTRIBUTE_READONLY changes anything: set, every write permission is taken away; clear,
// the owner's write permission is given. A path that a program holds (set_held_file_claim) is
// changed, or refused, as that program says.
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes);

// Which file a name leads to, and whether it has been written since it was last looked at (not a
// Win32 type): the device and inode say which file it is; the size, the modification time and the
// change time (each time to the nanosecond) whether it was written or changed since. The change time
// is the system's to set, at every write and every change of the file's attributes: a program that
// puts the modification time back after a write (touch -r) cannot put it back.
struct File_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static File_identity of(const struct stat& info) noexcept
    {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool same_file(const File_identity& other) const noexcept { return device == other.device && inode == other.inode; }
    bool unchanged_since(const File_identity& other) const noexcept
    {
        return same_file(other) && size == other.size && same_time(modified, other.modified) &&
               same_time(changed, other.changed);
    }

private:
    static bool same_time(const timespec& a, const timespec& b) noexcept
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

// Files a program holds open (not a Win32 call). On Windows a program holding a file open keeps its
// name: no other program can rename a file over it or delete it meanwhile, so a change of attributes
// by that name reaches the file held. Here a name can be taken by another file while it is held, and
// the holder says what such a change reaches: the claim is asked with the path (POSIX, "." and ".."
// resolved) and the change, made on an open file; for a name it holds it opens the file it knows
// there, hands it to the change and answers what that answered (or FALSE, the last error set, to
// refuse the change: the name leads to another file now); for any other name it answers nothing, and
// the change is made by the name. An empty change asks only whether the name leads to the file as the
// holder knows it (held_file_is_as_known): the holder answers TRUE or FALSE and changes nothing. The
// claim runs on the caller's thread.
using Attribute_change = std::function<BOOL(int fd)>;
using Held_file_claim =
    std::function<std::optional<BOOL>(const std::string& posix_path, const Attribute_change& change)>;
// Sets the process's claim (empty: none).
void set_held_file_claim(Held_file_claim claim);
// Whether the name still leads to the file a program holds there, as that program last knew it (not
// a Win32 call). On Windows the file a program holds open cannot be written or replaced by another
// meanwhile, so what the program read of it is what the name leads to; here it can, and the holder's
// claim says. TRUE when the name leads to the held file as the holder knows it; FALSE with
// ERROR_SHARING_VIOLATION when it leads to another file, or to that file written or changed since
// (or with the error that kept the holder from looking); FALSE with ERROR_FILE_INVALID when no
// program holds the name, since nothing then says which file was meant; FALSE with
// ERROR_NOT_ENOUGH_MEMORY when storage ran out on the way (it raises nothing, the holder's claim
// included).
BOOL held_file_is_as_known(const char16_t* path);

// Copies contents and permissions. ERROR_FILE_EXISTS when the target exists and `fail_if_exists` is
// set; ERROR_ACCESS_DENIED when the target is read-only or a folder.
BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL fail_if_exists);
// ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileW(const char16_t* from, const char16_t* to);
// MOVEFILE_REPLACE_EXISTING replaces an existing file (never a folder: ERROR_ACCESS_DENIED), and
// MOVEFILE_COPY_ALLOWED copies and deletes a file across file systems (else ERROR_NOT_SAME_DEVICE).
BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags);
// ERROR_ACCESS_DENIED for a read-only file or a folder.
BOOL DeleteFileW(const char16_t* path);

// ERROR_ALREADY_EXISTS when anything exists there; ERROR_PATH_NOT_FOUND when the parent is missing.
BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* security);
// ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
BOOL RemoveDirectoryW(const char16_t* path);
// Creates the folder and every missing folder above it. Returns ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS (the folder, or a file of that name, exists), ERROR_PATH_NOT_FOUND,
// ERROR_BAD_PATHNAME for a relative path, or the error of the file system. The window is not used.
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
int SHCreateDirectoryExW(void* window, const char16_t* path, const SECURITY_ATTRIBUTES* security);

// Units written without the terminator; when the buffer is too small, the size needed with it.
// The temporary folder (see LUMORA_TEMP) with a trailing "\".
DWORD GetTempPathW(DWORD size, char16_t* buffer);
// The absolute form of the path, made as text: current folder and drive applied, "." and ".."
// resolved, separators turned into "\". `file_part`, when given, receives the start of the last
// component (null when the path ends with a separator).
DWORD GetFullPathNameW(const char16_t* path, DWORD size, char16_t* buffer, char16_t** file_part);
DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer);
BOOL SetCurrentDirectoryW(const char16_t* path);
// DRIVE_FIXED for a drive whose folder exists, DRIVE_NO_ROOT_DIR otherwise.
UINT GetDriveTypeW(const char16_t* root);

// The C run-time's wide open (modes as fopen's, "r", "rb", "w", "a", "wb" ...): the path mapped as
// above; a failure sets errno (ENOENT, EACCES, EISDIR, EINVAL for a bad name, ...).
std::FILE* _wfopen(const char16_t* path, const char16_t* mode);

// The Windows error number for a POSIX errno value, as Windows would report the same failure
// (ERROR_ACCESS_DENIED for EACCES and EPERM, ERROR_FILE_NOT_FOUND for ENOENT, ...). Unknown values
// give ERROR_GEN_FAILURE.
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
DWORD win32_error_from_errno(int error);

// ---- Whole-file saves (not a Win32 call). Every writer that replaces a file whole goes through a
// File_save: the library's files, the stand-ins' state files (the registry hives, the display
// settings) and the stand-in viewer's documents.
//
// prepare() chooses where the writer puts the new contents; the writer writes and closes them, then
// commit() puts them in the file's place (or abandon() throws them away, leaving the file as it was):
//   - sibling: a new file beside the file, given its owner, group, extended attributes (its access
//     list included, and no attribute the old file lacks) and permission bits, synced and renamed over
//     it by commit(), which then syncs the folder. commit() locks the file (flock) once the new file
//     is synced and holds the lock until the new file has its name. A reader sees the old or the new
//     file, and a kill or a power cut leaves one of them whole.
//   - copy_in, where a rename would lose something: further hard links name the file (they would keep
//     the old contents), the owner, group or an extended attribute cannot be given to a new file, or
//     the folder takes no new file. The writer writes a private scratch file in the temporary folder;
//     commit() syncs it, takes an exclusive lock on the file (flock) for the whole copy, keeps a synced
//     copy of the old contents ("~NAME.PID.N.old" beside the file, in the temporary folder when the
//     file's folder takes no new file), allocates the room for the new contents (refused on a
//     copy-on-write file system, where an overwrite takes new blocks whatever was allocated), copies
//     them over the file's own bytes, syncs it, and only then deletes the copy of the old contents.
//     Between the first and the last byte copied that copy is the old file, whole. A reader that has
//     the file open sees its bytes change: one that must go on reading the old ones (the stand-in
//     viewer's open document) asks for the copy of the old contents to be handed over
//     (hand_over_old_contents).
//   - in_place: the file itself, as a plain open for writing would: a device, pipe or folder, a file
//     the process may not write (the writer's open refuses it as before), or a new file whose folder
//     takes no sibling.
// Both lock the file its name leads to (should another save rename a new file over it between the
// open and the lock, that one is locked instead). A save that finds it locked by another save (or by
// any program that locks it exclusively) is refused at once (ERROR_SHARING_VIOLATION, errno EBUSY),
// the file left to the other, so two savers end with one whole version. A save that finds readers
// holding it (open_between_saves) waits for them, up to 30 seconds (wait_for_readers_at_most), and
// readers that come meanwhile let it go first; readers that still hold it then refuse the save
// (ERROR_SHARING_VIOLATION, errno ETIMEDOUT). The caller's last check (check_before_replacing) runs
// under that lock, so no other save can come between it and the replacement.
// A read-only file (the owner may not write it) is refused by prepare() for every user, the superuser
// included, as the read-only attribute promises; a writer that means to replace it clears the
// attribute first. A symbolic link (or a chain of them) stays a link: what it finally leads to is
// saved, and a dangling link gets the file it names. The new files are named "~NAME.PID.N.tmp" (NAME
// the file's name, cut to fit; PID the process id; N a number counted up until the name is free), so
// that files a killed save leaves behind never stand in the way of a later one.
class File_save {
public:
    enum class Way { in_place, sibling, copy_in };

    File_save() = default;
    File_save(const File_save&) = delete;
    File_save& operator=(const File_save&) = delete;
    // Abandons a save not committed, and closes the copy of the old contents nobody took.
    ~File_save();

    // For the path in Windows form; write_path() is then in Windows form too. FALSE with the last
    // error set when the path cannot be mapped, the file is read-only (ERROR_ACCESS_DENIED) or the
    // scratch file cannot be made: the save is refused and nothing was made.
    BOOL prepare(const char16_t* path);
    // The same for a POSIX path (the stand-ins' own files, the viewer's documents).
    BOOL prepare_posix(const std::string& path);

    Way way() const noexcept { return way_; }
    // Where the writer writes: the sibling, the scratch file, or the path given to prepare.
    const std::u16string& write_path() const noexcept { return write_windows_; }
    const std::string& write_posix() const noexcept { return write_posix_; }
    // Opens write_posix() for writing, emptied (made when missing, with 0666 less the umask): the
    // descriptor, or -1 with errno set. A read-only file is refused (EACCES) before anything of it is
    // lost, and a pipe in the file's place that nobody reads (ENXIO) instead of waited on.
    int open_for_writing() const;

    // After the writer closed with success. FALSE with the last error set when the new contents could
    // not take the file's place (ERROR_DISK_FULL when their room cannot be had, ERROR_NOT_SUPPORTED on
    // a copy-on-write file system for a copy_in): the file is then as it was. Only a copy_in that
    // fails half-way all the same (a failing disk) puts the old contents back from their copy, and
    // leaves that copy in place when it cannot (kept_copy() names it). The sibling or scratch file is
    // gone either way.
    BOOL commit();
    // Deletes the sibling or scratch file.
    void abandon() noexcept;
    // Before commit(): the caller's last check of the file, which commit() makes once the new contents
    // are on disk and the file is locked against every other save, immediately before they take its
    // place. When it answers false, commit() refuses (ERROR_CANCELLED, errno ECANCELED) and leaves the
    // file as it is. prepare() forgets it.
    void check_before_replacing(std::function<bool()> still_current);
    // After commit(): the file as the save left it (its device, inode, size and times), looked at while
    // the lock still kept every other save out: with the new contents, or after a copy_in that failed
    // once it had changed the file (cut back, or the old contents put back); nothing when the save did
    // not change the file.
    const struct stat* file_as_left() const noexcept { return left_known_ ? &file_as_left_ : nullptr; }
    // The errno behind the last failure of prepare or commit, for a message (0 when the path could not
    // be mapped).
    int failure_errno() const noexcept { return failure_; }
    // After a failed commit(): the POSIX path of the whole copy of the old contents that was left in
    // place because the file itself may hold neither the old nor the new contents whole (the only
    // whole version the user has); empty when no copy was left.
    const std::string& kept_copy() const noexcept { return kept_copy_; }
    // A file the save made and then could not delete (its deletion was refused), and why.
    struct Left_file {
        std::string path;
        int error;
    };
    // After commit() or abandon(): the files the save made and could not delete: the copy of the old
    // contents after a completed copy_in (the file holds the new contents whole; that copy is stale and
    // must not be put back), or the sibling or scratch file. None of them holds a version the file
    // needs; a caller names them so that they can be deleted. kept_copy() is never among them.
    const std::vector<Left_file>& left_behind() const noexcept { return left_behind_; }

    // Before commit(): a copy_in hands over the copy of the old contents it makes, open for reading,
    // instead of only deleting it, so that a reader of the file's old bytes can read on from there once
    // the file's own bytes have changed.
    void hand_over_old_contents() noexcept { hand_over_ = true; }
    // After commit(), whether it succeeded or not: a descriptor open for reading on that copy, which
    // the caller now owns (its name is gone from the folder, unless kept_copy() or left_behind() names
    // it); -1 when it was not asked for or no copy was made (no copy_in, or refused before the copy).
    // The copy is made before the first byte of the file changes, and a save that cannot open it for
    // the caller changes nothing.
    int take_old_contents() noexcept;

    // For kill tests: the process stops itself with SIGKILL just before the `count`-th change that
    // saves make to the disk from now on (a file made, a write, an allocation, a cut, a rename, a
    // delete, a change of owner or mode), counted across every save in the process; 0 stops nothing.
    static void stop_before_change(unsigned count) noexcept;
    // How long every save in the process waits from now on for the readers that hold the file it
    // replaces (30 seconds unless set; tests shorten it).
    static void wait_for_readers_at_most(std::chrono::milliseconds wait) noexcept;
    static std::chrono::milliseconds readers_wait() noexcept;

private:
    void start_over() noexcept;
    void note_left(const std::string& path, int error) noexcept;
    void note_file_as_left(int fd) noexcept;
    BOOL choose(bool windows);
    BOOL prepare_copy_in(bool windows);
    BOOL in_place();
    BOOL copy_in();
    BOOL fail(int error);

    Way way_ = Way::in_place;
    bool pending_ = false;  // a sibling or scratch file exists that nobody has moved or deleted yet
    int failure_ = 0;
    std::string target_posix_;  // the path given to prepare
    std::u16string target_windows_;
    std::string file_;  // the file saved: the path given, or what its links lead to
    std::string write_posix_;
    std::u16string write_windows_;
    std::string kept_copy_;
    std::vector<Left_file> left_behind_;
    bool hand_over_ = false;
    int old_contents_ = -1;  // the descriptor hand_over_old_contents() asked for, until taken
    std::function<bool()> last_check_;
    bool left_known_ = false;
    struct stat file_as_left_ {};
};

// ---- Reading a file that no save is writing over (not a Win32 call). Every whole-file save holds
// an exclusive lock (flock) on the file while it replaces it (File_save above); a reader that must
// read one version of the file whole holds a shared lock meanwhile, which keeps every save off the
// file (a save waits for it, within its bound) and no other reader. A reader that comes while a save
// waits for the readers before it lets that save go first (for up to half its own wait). The
// descriptor, open for reading (and without waiting for a writer, should a pipe be there), of the
// file `path` leads to once the shared lock on it is held, after waiting up to `wait` for a save that
// holds the file's lock to end; a save that renamed a new file over the name meanwhile leaves that one
// to be opened and locked instead. The lock is let go with the descriptor's
// close or flock(fd, LOCK_UN). On a file system that keeps no such locks the descriptor comes without
// one, and every save there is refused. -1 with errno set when the file cannot be opened, and EBUSY
// when its lock was still held when the wait ran out.
int open_between_saves(const std::string& path, std::chrono::milliseconds wait);

// ---- The user's state folders (not a Win32 call): where a stand-in, or the stand-in viewer, keeps
// what it carries from one run to the next (the registry hives, the display settings, the plug-in
// files that passed their trial load). The folder the setting `setting` names; without it, `leaf`
// below $XDG_CONFIG_HOME/lumora, else below ~/.config/lumora, the home folder being $HOME, else the
// user's entry in the user database. A relative XDG_CONFIG_HOME or HOME counts as unset. Nothing when
// no home folder can be found. The folder need not exist yet.
std::optional<std::string> user_state_folder(const char* setting, const char* leaf);

// ---- Where a path leads (not a Win32 call).
// Whether an existing path lies inside `folder` once every symbolic link on the way of each is
// followed, in its folders as at its end, and the ".." after them resolved by the file system
// (realpath): so whichever part of a name is a link, a name that leads out of the folder says so.
// The folder itself does not count as inside. TRUE with `*inside` set; FALSE with the last error set
// and `*inside` untouched when either cannot be resolved: ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when nothing is there (a dangling link included), ERROR_CANT_RESOLVE_FILENAME
// for a loop, ERROR_NOT_ENOUGH_MEMORY when the system ran short of storage on the way (which says
// nothing of the path). Its own storage it asks of operator new, which may raise std::bad_alloc.
BOOL final_path_within(const char16_t* path, const char16_t* folder, BOOL* inside);

// The process id (GetCurrentProcessId).
DWORD GetCurrentProcessId();

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_FILES_H

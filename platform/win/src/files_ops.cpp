// Operations by path: attributes, copy, move, delete, folders, temporary and full paths, the
// current folder and drive types.
#include "win/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files_internal.h"
#include "security_internal.h"

namespace win::detail {

namespace {

// Carries out Win32 file operations that name their subject by path. An operation typically
// resolves the Windows path to a POSIX one, looks at what is there to apply the Windows rules that
// POSIX lacks, makes the system call and turns errno into the last error. CopyFileW and moves
// between file systems share one routine for the contents. The state kept here is a single claim
// callback behind a mutex, through which the holder of an open file can answer for its path in
// SetFileAttributesW and held_file_is_as_known. The full-path functions work on text, with the
// process's current folder as their base.
struct Held_files {
    std::mutex lock;
    Held_file_claim claim;
};

Held_files& held_files()
{
    static Held_files files;
    return files;
}

}  // namespace

// Hands out a copy, so the callback runs after the lock is released. It may then take its time, or
// set another claim, without blocking on this mutex.
Held_file_claim held_file_claim()
{
    Held_files& files = held_files();
    const std::lock_guard<std::mutex> hold(files.lock);
    return files.claim;
}

// Replaces the previous claim. An empty one turns the asking off, since the users test the claim
// before calling it.
void set_held_file_claim(Held_file_claim claim)
{
    Held_files& files = held_files();
    const std::lock_guard<std::mutex> hold(files.lock);
    files.claim = std::move(claim);
}

namespace {

// Resolves a path that must name something that exists; `info` is the record of the name itself
// (a link is not followed). False with the last error set.
bool resolve_existing(const char16_t* path, Resolved_path& resolved, struct stat& info)
{
    if (!resolve_path(path, resolved)) {
        return false;
    }
    // resolve_path succeeds for names that do not exist, so existence is a separate test with its
    // own error.
    if (!resolved.exists) {
        SetLastError(missing_error(resolved));
        return false;
    }
    // Callers get the link's own record and call stat themselves when they need what it leads to.
    if (lstat(resolved.posix.c_str(), &info) != 0) {
        set_error_from_errno(errno);
        return false;
    }
    return true;
}

// The Windows out-buffer rule: the text and a terminator when it fits (the units without the
// terminator are returned), else the size needed with the terminator.
DWORD copy_out(const std::u16string& text, DWORD size, char16_t* buffer)
{
    // Equality is too small as well, because the terminator needs a unit: a text of 3 with size 3
    // returns 4, and with size 4 is written and returns 3. A caller knows it worked when the
    // result is below the size it passed.
    if (buffer == nullptr || size <= text.size()) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// Copies the bytes, permissions and last-write time of a regular file.
bool copy_contents(const std::string& from, const std::string& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        set_error_from_errno(errno);
        return false;
    }
    struct stat info {};
    if (fstat(source, &info) != 0) {
        set_error_from_errno(errno);
        ::close(source);
        return false;
    }
    // A new file starts open to its owner alone, and gets the source's permissions only once the
    // contents are in place.
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (target < 0) {
        set_error_from_errno(errno);
        ::close(source);
        return false;
    }
    std::vector<char> block(65536);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(source, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Zero is the end of the source and a success; a negative count is a failed read,
            // whose errno is still needed below.
            ok = got == 0;
            break;
        }
        // write may take less than it is given. Of a block of 65536 with 40000 taken, the next
        // round offers the remaining 25536 from offset 40000.
        ssize_t done = 0;
        while (ok && done < got) {
            const ssize_t put = ::write(target, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            // A write that takes nothing counts as a failure, as the loop would otherwise never
            // end.
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok) {
            break;
        }
    }
    // errno is translated before the descriptors are closed, because close may change it.
    if (!ok) {
        set_error_from_errno(errno);
    } else {
        // The times are set after the last write, since a write would replace the last-write time
        // with the present. They come from the fstat made before reading, so the access time is
        // the earlier one too.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(target, times);
        fchmod(target, info.st_mode & 07777);
    }
    ::close(target);
    ::close(source);
    return ok;
}

// The last component of a Windows path as it was written (for renames that only change case).
std::string written_last_name(const char16_t* path)
{
    std::u16string_view text(path);
    // Trailing separators are dropped first, otherwise "C:\dir\Name\" would yield an empty name
    // instead of "Name".
    while (!text.empty() && is_separator(text.back())) {
        text.remove_suffix(1);
    }
    // The colon also splits, so "C:Name" gives "Name". Without any separator the whole text is the
    // name.
    const std::size_t split = text.find_last_of(u"\\/:");
    std::string name;
    utf16_to_utf8(split == std::u16string_view::npos ? text : text.substr(split + 1), name);
    return name;
}

}  // namespace

// "/a/b" gives "/a", while "/a" and a name without a slash both give "/". The result is never
// empty.
std::string parent_of(const std::string& posix)
{
    const std::size_t slash = posix.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : posix.substr(0, slash);
}

// Takes the first of the two variables that holds an absolute path; an unset, empty or relative
// value is passed over. Trailing slashes are cut, but "/" itself stays. Whether the folder exists
// is not looked at.
std::string temp_folder()
{
    for (const char* variable : {"LUMORA_TEMP", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/') {
            std::string folder = value;
            while (folder.size() > 1 && folder.back() == '/') {
                folder.pop_back();
            }
            return folder;
        }
    }
    return "/tmp";
}

namespace {

// Splits a Windows path into its root ("X:", "\\server\share" or empty) and the rest, applying the
// current folder and drive as GetFullPathNameW does.
void absolute_text(const std::u16string& path, std::u16string& root, std::u16string& rest)
{
    // Parts a drive from the path behind it; a text without a drive letter gets an empty root and
    // stays whole.
    auto split_root = [](const std::u16string& full, std::u16string& head, std::u16string& tail) {
        if (full.size() >= 2 && full[1] == u':') {
            head = full.substr(0, 2);
            tail = full.substr(2);
        } else {
            head.clear();
            tail = full;
        }
    };
    const std::u16string current = windows_from_posix(current_posix_folder());
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        // In "\\srv\share\a" the root is "\\srv\share" and the rest "\a". The search starts at 2
        // to step over the leading pair.
        std::size_t server_end = path.find_first_of(u"\\/", 2);
        // Without a second separator there is no share to look for. Adding 1 to npos would wrap to
        // 0 and find the leading separator instead.
        std::size_t share_end =
            server_end == std::u16string::npos ? server_end : path.find_first_of(u"\\/", server_end + 1);
        root = path.substr(0, share_end);
        rest = share_end == std::u16string::npos ? std::u16string() : path.substr(share_end);
        // Only the root needs its slashes turned, as the rest is split at either kind and joined
        // again by GetFullPathNameW.
        for (char16_t& unit : root) {
            unit = unit == u'/' ? u'\\' : unit;
        }
    } else if (path.size() >= 2 && path[1] == u':') {
        root = path.substr(0, 2);
        rest = path.substr(2);
        // A drive without a separator is relative to the current folder on that drive. With
        // "C:\work" current, "c:a" gives the root "c:" and the rest "\work\a".
        if (rest.empty() || !is_separator(rest[0])) {
            std::u16string current_root;
            std::u16string current_rest;
            split_root(current, current_root, current_rest);
            if (upper_case(current_root) == upper_case(root)) {
                rest = current_rest + u"\\" + rest;
            } else {
                // The process has one current folder, so for a different drive the path starts at
                // that drive's root: "D:a" becomes "D:\a".
                rest = u"\\" + rest;
            }
        }
    } else if (!path.empty() && is_separator(path[0])) {
        std::u16string ignored;
        // A path from the root takes the drive that "/" maps to, which need not be that of the
        // current folder.
        split_root(windows_from_posix("/"), root, ignored);
        rest = path;
    } else {
        split_root(current, root, rest);
        // The current folder may already end in a separator; the empty part that a doubled one
        // leaves is dropped when the names are split.
        rest += u"\\" + path;
    }
}

}  // namespace

}  // namespace win::detail

namespace win {

using detail::Resolved_path;

DWORD GetFileAttributesW(const char16_t* path)
{
    Resolved_path resolved;
    struct stat link {};
    if (!detail::resolve_existing(path, resolved, link)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat target {};
    // Both records are passed for a link that leads somewhere. For a link that leads nowhere, or a
    // name that is no link, the second is null.
    const bool has_target = S_ISLNK(link.st_mode) && stat(resolved.posix.c_str(), &target) == 0;
    return detail::attributes_from_stat(link, has_target ? &target : nullptr);
}

BOOL SetFileAttributesW(const char16_t* path, DWORD attributes)
{
    Resolved_path resolved;
    struct stat link {};
    if (!detail::resolve_existing(path, resolved, link)) {
        return FALSE;
    }
    if (const Held_file_claim claim = detail::held_file_claim()) {
        // Made on the file the holder opened, so that what it looked at is what is changed.
        const Attribute_change change = [attributes](int fd) -> BOOL {
            // fstat and fchmod work on the holder's descriptor, so a change of what the name
            // points to cannot redirect them. A folder is left alone and reported as done.
            struct stat info {};
            if (fstat(fd, &info) != 0 ||
                (!S_ISDIR(info.st_mode) && fchmod(fd, detail::mode_with_attributes(info.st_mode, attributes)) != 0)) {
                detail::set_error_from_errno(errno);
                return FALSE;
            }
            return TRUE;
        };
        // An empty answer means that the holder does not speak for this path, and the change is
        // then made by name below. A FALSE answer is final.
        if (const std::optional<BOOL> answer = claim(resolved.posix, change)) {
            return *answer;
        }
    }
    struct stat info {};
    // stat and chmod both follow links, so for a link the mode read and the mode changed are those
    // of its target.
    if (stat(resolved.posix.c_str(), &info) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        return TRUE;  // as on Windows, read-only means nothing to a folder
    }
    if (chmod(resolved.posix.c_str(), detail::mode_with_attributes(info.st_mode, attributes)) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    return TRUE;
}

void set_held_file_claim(Held_file_claim claim)
{
    detail::set_held_file_claim(std::move(claim));
}

// TRUE comes only from a holder that vouches for the path. A failed resolution, no claim, or a
// holder that does not know the path all give FALSE.
BOOL held_file_is_as_known(const char16_t* path)
{
    // Asked where nothing may be raised (a send's last look runs inside the Internet services): storage
    // that runs out in the path's resolution or the holder's look is an answer, not an exception.
    try {
        Resolved_path resolved;
        if (!detail::resolve_path(path, resolved)) {
            return FALSE;
        }
        if (const Held_file_claim claim = detail::held_file_claim()) {
            // The empty change asks the holder for its look alone; SetFileAttributesW passes a
            // real one through the same claim.
            if (const std::optional<BOOL> answer = claim(resolved.posix, Attribute_change())) {
                return *answer;
            }
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Reached when nobody answered for the path, which is a refusal and not a pass.
    SetLastError(ERROR_FILE_INVALID);
    return FALSE;
}

BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL fail_if_exists)
{
    Resolved_path source;
    struct stat source_link {};
    if (!detail::resolve_existing(from, source, source_link)) {
        return FALSE;
    }
    struct stat source_info {};
    // The source may be a link, and what it leads to is copied. Folders, devices and FIFOs are
    // refused before anything is opened.
    if (stat(source.posix.c_str(), &source_info) != 0 || !S_ISREG(source_info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Resolved_path target;
    if (!detail::resolve_target(to, target)) {
        return FALSE;
    }
    struct stat target_info {};
    if (target.exists && stat(target.posix.c_str(), &target_info) == 0) {
        if (fail_if_exists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        // The read-only test is made here because the superuser could open such a file for writing
        // all the same.
        if (S_ISDIR(target_info.st_mode) || detail::is_read_only(target_info)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Device and inode together identify a file, so this also catches a hard link or a
        // symbolic link to the source. It has to come before the copy, which truncates its target
        // on opening and would empty the source.
        if (target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION);  // Windows cannot open a file over itself either
            return FALSE;
        }
    }
    return detail::copy_contents(source.posix, target.posix) ? TRUE : FALSE;
}

BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags)
{
    Resolved_path source;
    struct stat source_link {};
    if (!detail::resolve_existing(from, source, source_link)) {
        return FALSE;
    }
    Resolved_path target;
    if (!detail::resolve_target(to, target)) {
        return FALSE;
    }
    std::string destination = target.posix;
    // Existing names are resolved to their stored spelling, so equal paths mean one and the same
    // entry. Moving "readme.txt" to "README.TXT" would otherwise rename the file to the name it
    // already has.
    if (target.exists && destination == source.posix) {
        // Only the case differs: the name is written anew as given.
        destination = detail::parent_of(destination) + "/" + detail::written_last_name(to);
    } else if (target.exists) {
        struct stat target_link {};
        // lstat, because a rename replaces the entry itself and leaves the target of a link alone.
        if (lstat(destination.c_str(), &target_link) == 0) {
            if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            // Folders are not replaced, nor do they replace anything. A link's own mode says
            // nothing about being read-only, so links skip that test.
            if (S_ISDIR(target_link.st_mode) || S_ISDIR(source_link.st_mode) ||
                (!S_ISLNK(target_link.st_mode) && detail::is_read_only(target_link))) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
        }
    }
    if (::rename(source.posix.c_str(), destination.c_str()) == 0) {
        return TRUE;
    }
    // EXDEV says that the two names lie on different file systems, where rename cannot work. Any
    // other error is final.
    if (errno != EXDEV) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    // Only a regular file is carried over by copying; source_link comes from lstat, so a link is
    // refused here as a folder is.
    if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || !S_ISREG(source_link.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    // The source is removed only after the copy has succeeded, so a failed copy leaves it in
    // place.
    if (!detail::copy_contents(source.posix, destination)) {
        return FALSE;
    }
    if (::unlink(source.posix.c_str()) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    return TRUE;
}

// Passes no replace flag, so an existing target other than the source itself fails with
// ERROR_ALREADY_EXISTS.
BOOL MoveFileW(const char16_t* from, const char16_t* to)
{
    return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileW(const char16_t* path)
{
    Resolved_path resolved;
    struct stat link {};
    if (!detail::resolve_existing(path, resolved, link)) {
        return FALSE;
    }
    // A link goes, never what it leads to.
    if (!S_ISLNK(link.st_mode) && (S_ISDIR(link.st_mode) || detail::is_read_only(link))) {
        // unlink asks for permission on the folder and not on the file, so a read-only file would
        // go if it were not refused here.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(resolved.posix.c_str()) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    // Comes after the unlink, so a delete that was refused changes nothing about the path's
    // security.
    detail::forget_security(resolved.posix);
    return TRUE;
}

BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* security)
{
    Resolved_path resolved;
    if (!detail::resolve_path(path, resolved)) {
        return FALSE;
    }
    if (resolved.exists) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // Only the last folder is made. A missing parent is an error here, whereas
    // SHCreateDirectoryExW builds the whole chain.
    if (!resolved.parent_exists) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(resolved.posix.c_str(), 0777) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    detail::apply_security(resolved.posix, security);
    return TRUE;
}

BOOL RemoveDirectoryW(const char16_t* path)
{
    Resolved_path resolved;
    struct stat link {};
    if (!detail::resolve_existing(path, resolved, link)) {
        return FALSE;
    }
    // rmdir does not accept a link, so links are handled apart. One that leads to a file, or
    // nowhere, is not a folder.
    if (S_ISLNK(link.st_mode)) {
        struct stat target {};
        if (stat(resolved.posix.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        // A link to a folder is removed as a folder would be, leaving the folder it leads to.
        if (::unlink(resolved.posix.c_str()) != 0) {
            detail::set_error_from_errno(errno);
            return FALSE;
        }
        return TRUE;
    }
    if (!S_ISDIR(link.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (resolved.is_root) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::rmdir(resolved.posix.c_str()) != 0) {
        // POSIX allows either code for a folder that still has entries, so both mean
        // ERROR_DIR_NOT_EMPTY.
        SetLastError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : win32_error_from_errno(errno));
        return FALSE;
    }
    detail::forget_security(resolved.posix);
    return TRUE;
}

// Returns the error code itself, with ERROR_SUCCESS for success, so callers compare the result and
// do not test it as a BOOL.
int SHCreateDirectoryExW(void* /*window*/, const char16_t* path, const SECURITY_ATTRIBUTES* security)
{
    // The order of the tests keeps the reads inside the string: path[1] is read only after path[0]
    // proved nonzero, and path[2] only after path[1] proved a colon.
    const bool absolute = path != nullptr && ((path[0] != 0 && path[1] == u':' && detail::is_separator(path[2])) ||
                                              detail::is_separator(path[0]));
    if (!absolute) {
        return static_cast<int>(ERROR_BAD_PATHNAME);
    }
    Resolved_path resolved;
    if (!detail::resolve_path(path, resolved)) {
        return static_cast<int>(GetLastError());
    }
    if (resolved.exists) {
        return static_cast<int>(ERROR_ALREADY_EXISTS);
    }
    // Every missing folder from the top down; the names that exist are already spelt as stored.
    std::size_t from = 1;
    for (;;) {
        const std::size_t slash = resolved.posix.find('/', from);
        const std::string prefix = resolved.posix.substr(0, slash);
        struct stat info {};
        // stat follows links, so a link to a folder serves as a folder along the way.
        if (stat(prefix.c_str(), &info) != 0) {
            if (::mkdir(prefix.c_str(), 0777) != 0) {
                return static_cast<int>(win32_error_from_errno(errno));
            }
            // Each folder made by this call gets the security attributes, not only the last one;
            // those already there keep theirs.
            detail::apply_security(prefix, security);
        } else if (!S_ISDIR(info.st_mode)) {
            return static_cast<int>(ERROR_PATH_NOT_FOUND);
        }
        if (slash == std::string::npos) {
            break;
        }
        from = slash + 1;
    }
    return static_cast<int>(ERROR_SUCCESS);
}

DWORD GetTempPathW(DWORD size, char16_t* buffer)
{
    std::u16string folder = detail::windows_from_posix(detail::temp_folder());
    // The result must end in a backslash for callers to append a name. A drive root such as "X:\"
    // has one already and gets no second.
    if (folder.empty() || folder.back() != u'\\') {
        folder.push_back(u'\\');
    }
    return detail::copy_out(folder, size, buffer);
}

// Works on the text alone: the path need not exist, and links are not resolved. Returns 0 on
// failure, otherwise what copy_out returns.
DWORD GetFullPathNameW(const char16_t* path, DWORD size, char16_t* buffer, char16_t** file_part)
{
    if (file_part != nullptr) {
        *file_part = nullptr;
    }
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::u16string text(path);
    std::u16string root;
    std::u16string rest;
    detail::absolute_text(text, root, rest);
    std::vector<std::u16string> names;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed without a separator behind it.
    // "C:\a\.\b\..\c" leaves the names a and c.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || detail::is_separator(rest[i])) {
            const std::u16string part = rest.substr(start, i - start);
            if (part == u"..") {
                // A ".." at the root has nothing to remove and is ignored, so the path cannot
                // climb above its root.
                if (!names.empty()) {
                    names.pop_back();
                }
            } else if (!part.empty() && part != u".") {
                names.push_back(part);
            }
            start = i + 1;
        }
    }
    std::u16string result = root + u"\\";
    for (std::size_t i = 0; i < names.size(); ++i) {
        result += names[i];
        if (i + 1 < names.size()) {
            result.push_back(u'\\');
        }
    }
    // A separator at the end is kept, except where no names remain: the root has its own backslash
    // already, and "C:\" must not become "C:\\".
    const bool trailing = detail::is_separator(text.back()) && !names.empty();
    if (trailing) {
        result.push_back(u'\\');
    }
    const DWORD written = detail::copy_out(result, size, buffer);
    // copy_out returns exactly the length only when the text was written; otherwise it returns one
    // more and the buffer holds nothing to point into. For "C:\a\c" the pointer is buffer + 5. It
    // stays null for a root or a path that ends in a separator.
    if (written == result.size() && file_part != nullptr && !trailing && !names.empty()) {
        *file_part = buffer + (result.size() - names.back().size());
    }
    return written;
}

DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer)
{
    const std::string current = detail::current_posix_folder();
    if (current.empty()) {
        // Relies on errno as current_posix_folder left it, so no other call may come in between.
        detail::set_error_from_errno(errno);
        return 0;
    }
    return detail::copy_out(detail::windows_from_posix(current), size, buffer);
}

BOOL SetCurrentDirectoryW(const char16_t* path)
{
    Resolved_path resolved;
    struct stat link {};
    if (!detail::resolve_existing(path, resolved, link)) {
        return FALSE;
    }
    // The current folder belongs to the whole process, so this changes how relative paths resolve
    // in every thread.
    if (::chdir(resolved.posix.c_str()) != 0) {
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : win32_error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

// Accepts null, "X:", "X:\" and a lone separator; "X:\dir" is not a root and gives
// DRIVE_NO_ROOT_DIR. Each root that is an existing folder is reported as DRIVE_FIXED, whatever the
// storage beneath it.
UINT GetDriveTypeW(const char16_t* root)
{
    std::string folder;
    if (root == nullptr) {
        folder = detail::current_posix_folder();
    } else if (root[0] != 0 && root[1] == u':' && (root[2] == 0 || (detail::is_separator(root[2]) && root[3] == 0))) {
        auto mapped = detail::drive_root(root[0]);
        if (!mapped) {
            return DRIVE_NO_ROOT_DIR;
        }
        folder = *mapped;
    } else if (detail::is_separator(root[0]) && root[1] == 0) {
        folder = "/";
    } else {
        return DRIVE_NO_ROOT_DIR;
    }
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

// The return value says whether the question could be answered, and *inside holds the answer. Both
// names must exist, as realpath resolves each link on the way; on failure *inside is not written.
BOOL final_path_within(const char16_t* path, const char16_t* folder, BOOL* inside)
{
    const auto real_path = [](const char16_t* name, std::string& out) {
        Resolved_path resolved;
        if (!detail::resolve_path(name, resolved)) {
            return false;
        }
        // Into storage of its own: the C library's copy of the result would be a request that the
        // process's new-handler never sees.
        std::string real(PATH_MAX, '\0');
        if (::realpath(resolved.posix.c_str(), real.data()) == nullptr) {
            detail::set_error_from_errno(errno);
            return false;
        }
        // Cuts the buffer at the terminator. Its full PATH_MAX length would otherwise enter the
        // size comparison below.
        real.resize(std::char_traits<char>::length(real.c_str()));
        out = std::move(real);
        return true;
    };
    std::string found;
    std::string within;
    if (!real_path(path, found) || !real_path(folder, within)) {
        return FALSE;
    }
    // The closing slash makes the prefix end at a whole name: "/a/bc" does not lie within "/a/b".
    // The folder itself is not inside either, being shorter than the prefix. "/" already ends in a
    // slash and gets no second.
    if (within.back() != '/') {
        within.push_back('/');
    }
    *inside = found.size() > within.size() && found.compare(0, within.size(), within) == 0 ? TRUE : FALSE;
    return TRUE;
}

}  // namespace win

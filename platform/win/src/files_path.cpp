// Windows paths to POSIX paths and back, name conversion and the errno translation shared by the
// file stand-ins.
#include "files_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "win/nls.h"

namespace win::detail {

// Converts names between UTF-16 and UTF-8, maps Windows paths onto the POSIX tree and back, and
// translates errno values, times and file attributes into their Windows forms. A Windows path goes
// through resolve_path, which picks a starting folder from the drive letter or the current folder,
// cancels "." and ".." as text, then walks the disk name by name to find the stored spelling.
// windows_from_posix goes the other way and shares drive_root with it, so both directions follow
// the same drive settings. The two converters are strict and write their output only on success,
// so a caller may rely on its string being unchanged after false. Path failures are reported as
// false with the last error set.
bool utf16_to_utf8(std::u16string_view text, std::string& out)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            // Each half of a surrogate pair carries ten bits above 0x10000: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which comes out as the four bytes F0 9F 98
            // 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out = std::move(result);
    return true;
}

// Decodes one sequence per round: the lead byte fixes how many bytes follow and the smallest value
// that length may carry. Malformed input is refused, not replaced, and `out` then keeps its old
// value.
bool utf8_to_utf16(std::string_view text, std::u16string& out)
{
    std::u16string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1Fu;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0Fu;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
        // `i` is below the size here, so the subtraction cannot wrap. It must come before the loop
        // below, which reads `extra` bytes past the lead without a check of its own.
        if (extra > text.size() - i - 1) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3Fu);
        }
        // Refuses overlong forms, values past the end of Unicode, and surrogates written as UTF-8.
        // E0 80 80, for example, decodes to 0, below the minimum of 0x800 for three bytes;
        // accepting it would give one name several byte spellings.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        if (c >= 0x10000) {
            // The reverse of the pairing in utf16_to_utf8: 0x1F600 less 0x10000 is 0xF600, whose
            // upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(c));
        }
        i += extra + 1;
    }
    out = std::move(result);
    return true;
}

std::u16string upper_case(std::u16string_view text)
{
    std::u16string result(text);
    if (!result.empty()) {
        CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
    }
    return result;
}

// The POSIX folder a drive letter stands for, taken from the environment at each call. The result
// is absolute and has no trailing slash unless it is "/" itself; is_within and the length
// arithmetic in resolve_path depend on that form.
std::optional<std::string> drive_root(char16_t letter)
{
    if (letter >= u'a' && letter <= u'z') {
        letter = static_cast<char16_t>(letter - u'a' + u'A');
    }
    if (letter < u'A' || letter > u'Z') {
        return std::nullopt;
    }
    const std::string variable = std::string("LUMORA_DRIVE_") + static_cast<char>(letter);
    const char* setting = std::getenv(variable.c_str());
    std::string root;
    // An empty variable counts as unset, so C still falls back to "/" and the other letters have
    // no drive.
    if (setting != nullptr && *setting != '\0') {
        root = setting;
    } else if (letter == u'C') {
        root = "/";
    } else {
        return std::nullopt;
    }
    if (root.front() != '/') {
        return std::nullopt;  // a relative setting would move with the current folder
    }
    // "/data//" becomes "/data", while "///" stops at "/" because one character must stay.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// Checks a single component, already split at the separators. Wildcards are let through only when
// the caller is going to match names with them.
DWORD check_component(std::u16string_view name, bool wildcards_allowed)
{
    for (char16_t unit : name) {
        if (unit < 32 || unit == u'<' || unit == u'>' || unit == u'"' || unit == u'|' || unit == u':') {
            return ERROR_INVALID_NAME;
        }
        if ((unit == u'*' || unit == u'?') && !wildcards_allowed) {
            return ERROR_INVALID_NAME;
        }
    }
    return ERROR_SUCCESS;
}

namespace {

// True when `path` is `root` or lies below it.
bool is_within(const std::string& path, const std::string& root)
{
    // "/" needs its own case: the test below looks for a slash just after the root, and in "/home"
    // that position holds "h".
    if (root == "/") {
        return !path.empty() && path.front() == '/';
    }
    // The character after the prefix decides: with root "/data", "/data/x" is within and
    // "/database" is not.
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string join_posix(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// The stored spelling of `name` in `folder` when only its case differs: the first match in ordinal
// order, so that the choice does not depend on the order the file system lists names in.
std::optional<std::string> find_other_case(const std::string& folder, const std::string& name)
{
    std::u16string wide;
    if (!utf8_to_utf16(name, wide)) {
        return std::nullopt;
    }
    const std::u16string wanted = upper_case(wide);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir)) {
        const std::string stored = entry->d_name;
        std::u16string stored_wide;
        // Stored names that are not UTF-8 cannot be compared in upper case and are passed over, so
        // such a file is reached by no other spelling.
        if (!utf8_to_utf16(stored, stored_wide) || upper_case(stored_wide) != wanted) {
            continue;
        }
        if (!best || stored < *best) {
            best = stored;
        }
    }
    closedir(dir);
    return best;
}

// Uses stat, so a symbolic link that leads to a folder counts as one.
bool is_directory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The process's current folder, or an empty string when it cannot be had; resolve_path tests for
// the empty result before relying on it.
std::string current_posix_folder()
{
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::string(buffer.data());
        }
        // ERANGE means the buffer was too small, and it is doubled from 256 bytes up. Any other
        // error, or a buffer already above 1 MiB, ends the attempts.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Works in three steps: choose floor and base, build the list of names as text, then walk the disk
// from the floor. True means only that the path could be interpreted; whether it names something
// is in `out.exists`, and whether its folder is there in `out.parent_exists`. After false `out`
// may be partly reset and must not be used.
bool resolve_path(const char16_t* path, Resolved_path& out, bool wildcards_in_last)
{
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::u16string_view rest(path);
    if (rest.size() >= 4 && is_separator(rest[0]) && is_separator(rest[1]) && rest[2] == u'?' &&
        is_separator(rest[3])) {
        rest.remove_prefix(4);
    }
    // Tested after the "\\?\" prefix is gone, since that prefix also starts with two separators
    // and would otherwise be refused as a network path.
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }

    // The floor is the folder ".." cannot climb above; the base is where the path starts from.
    std::string floor;
    std::string base;
    const std::string current = current_posix_folder();
    if (rest.size() >= 2 && rest[1] == u':') {
        auto root = drive_root(rest[0]);
        if (!root) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        floor = *root;
        rest.remove_prefix(2);
        if (!rest.empty() && is_separator(rest[0])) {
            base = floor;
        } else {
            // "D:x" without a separator is relative to the drive. The process has one current
            // folder, not one per drive, so it serves only when it lies within this drive's root;
            // otherwise the path starts at the root.
            base = (!current.empty() && is_within(current, floor)) ? current : floor;
        }
    } else if (!rest.empty() && is_separator(rest[0])) {
        floor = "/";
        base = "/";
    } else {
        if (current.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        floor = "/";
        base = current;
    }

    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is closed too. Empty pieces are
    // dropped, which makes "a\\\\b" the same as "a\\b".
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_separator(rest[i])) {
            if (i > start) {
                parts.push_back(rest.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    out = Resolved_path{};
    out.trailing_separator = !rest.empty() && is_separator(rest.back());

    // Names below the floor, made from the base and then the path's components as text.
    std::vector<std::string> names;
    if (base.size() > floor.size()) {
        // Skips the floor and the slash after it: floor "/data" and base "/data/docs/a" leave
        // "docs/a". The floor "/" is itself the slash, so only one character goes.
        std::string below = base.substr(floor == "/" ? 1 : floor.size() + 1);
        std::size_t from = 0;
        while (from <= below.size()) {
            const std::size_t slash = below.find('/', from);
            const std::size_t end = slash == std::string::npos ? below.size() : slash;
            if (end > from) {
                names.push_back(below.substr(from, end - from));
            }
            from = end + 1;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::u16string_view part = parts[i];
        if (part == u".") {
            continue;
        }
        if (part == u"..") {
            // At the floor ".." does nothing, so "C:\..\x" is the same as "C:\x". Names are
            // cancelled as text before any symbolic link is looked at.
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        const DWORD error = check_component(part, wildcards_in_last && i + 1 == parts.size());
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return false;
        }
        std::string name;
        if (!utf16_to_utf8(part, name)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        names.push_back(std::move(name));
    }

    // Walk down from the floor, taking each name as stored.
    std::string walked = floor;
    bool parent_ok = true;
    bool found = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // Below a missing name nothing can exist, so the rest is appended as typed without
        // touching the disk, and the direct parent is known to be absent.
        if (!found) {
            walked = join_posix(walked, names[i]);
            parent_ok = false;
            continue;
        }
        std::string candidate = join_posix(walked, names[i]);
        struct stat info {};
        // lstat does not follow links, so a dangling link counts as existing. The exact spelling
        // is tried first and wins over a name that differs only in case.
        if (lstat(candidate.c_str(), &info) != 0) {
            std::optional<std::string> other;
            // Only a plain absence leads to the search by case; after other errors, such as a file
            // standing where a folder is needed, the name is taken as missing.
            if (errno == ENOENT) {
                other = find_other_case(walked, names[i]);
            }
            if (other) {
                candidate = join_posix(walked, *other);
            } else {
                found = false;
                if (last) {
                    // The walk can stop at a file as well as at a folder. With "a.txt\b" the
                    // parent exists but is no folder, so parent_exists becomes false.
                    parent_ok = is_directory(walked);
                }
            }
        }
        walked = std::move(candidate);
    }
    out.posix = walked;
    out.exists = found;
    // With no names left the path is the floor itself, which has no parent to miss.
    out.parent_exists = names.empty() || parent_ok;
    out.is_root = names.empty();
    return true;
}

// For callers that may create the file: a missing last name is accepted as long as its folder is
// there.
bool resolve_target(const char16_t* path, Resolved_path& out)
{
    if (!resolve_path(path, out)) {
        return false;
    }
    if (!out.exists && !out.parent_exists) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// Meant for a path resolved as not existing: tells a missing last name from a missing folder, a
// difference that ENOENT alone does not carry.
DWORD missing_error(const Resolved_path& path)
{
    return path.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

std::u16string windows_from_posix(const std::string& posix)
{
    char16_t best_letter = 0;
    std::size_t best_length = 0;
    std::string best_root;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        auto root = drive_root(letter);
        // The longest root wins, and the earlier letter on a tie. With C at "/" and D at "/data",
        // "/data/a.txt" becomes "D:\a.txt" and not "C:\data\a.txt".
        if (root && is_within(posix, *root) && (best_letter == 0 || root->size() > best_length)) {
            best_letter = letter;
            best_length = root->size();
            best_root = *root;
        }
    }
    std::string rest = posix;
    std::u16string result;
    if (best_letter != 0) {
        rest = best_root == "/" ? posix.substr(1) : posix.substr(best_root.size());
        if (!rest.empty() && rest.front() == '/') {
            rest.erase(0, 1);
        }
        result.push_back(best_letter);
        result += u":\\";
    }
    std::u16string wide;
    if (!utf8_to_utf16(rest, wide)) {
        // Not UTF-8: each byte as its 1252 character keeps the path readable, if not usable.
        wide.clear();
        for (char c : rest) {
            // The step through unsigned char keeps byte E9 as U+00E9; where char is signed, a
            // direct cast would give U+FFE9.
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        }
    }
    for (char16_t& unit : wide) {
        if (unit == u'/') {
            unit = u'\\';
        }
    }
    // Without a drive the result still starts with a backslash, which resolve_path reads as a path
    // from "/".
    if (best_letter == 0 && (wide.empty() || wide.front() != u'\\')) {
        result.push_back(u'\\');
    }
    result += wide;
    return result;
}

}  // namespace win::detail

namespace win {

// Several errno values share one Windows code, so the original errno cannot be recovered from the
// result. Values not listed become ERROR_GEN_FAILURE.
DWORD win32_error_from_errno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case EPERM:
    case EACCES:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EIO:
        return 1117;  // ERROR_IO_DEVICE
    case ENXIO:
        return 55;  // ERROR_DEV_NOT_EXIST
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EFAULT:
        return 487;  // ERROR_INVALID_ADDRESS
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    // On Linux EWOULDBLOCK is the same number, so a refused non-blocking flock lands here as well;
    // a separate case for it would not compile.
    case EAGAIN:
        return 33;  // ERROR_LOCK_VIOLATION
    case ECANCELED:
        return 1223;  // ERROR_CANCELLED
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENODEV:
        return ERROR_INVALID_DRIVE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENFILE:
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EFBIG:
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EDQUOT:
        return 1295;  // ERROR_DISK_QUOTA_EXCEEDED
    case ESPIPE:
        return 25;  // ERROR_SEEK
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EMLINK:
        return 1142;  // ERROR_TOO_MANY_LINKS
    case EPIPE:
        return 109;  // ERROR_BROKEN_PIPE
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

}  // namespace win

namespace win::detail {

void set_error_from_errno(int error)
{
    SetLastError(win32_error_from_errno(error));
}

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t unix_epoch_seconds = 11644473600;
// A FILETIME tick is 100 nanoseconds.
constexpr std::int64_t ticks_per_second = 10000000;
}  // namespace

FILETIME filetime_from_timespec(const struct timespec& time)
{
    std::int64_t seconds = time.tv_sec;
    if (seconds < -unix_epoch_seconds) {
        seconds = -unix_epoch_seconds;  // before 1601: the earliest FILETIME
    }
    // Moves the start from 1970 to 1601 and then scales, so second 0 of 1970 becomes
    // 116444736000000000 ticks. The clamp above keeps the sum from going negative before the
    // unsigned cast. Nanoseconds below a full tick are dropped.
    const auto ticks = static_cast<std::uint64_t>(seconds + unix_epoch_seconds) * ticks_per_second +
                       static_cast<std::uint64_t>(time.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

struct timespec timespec_from_filetime(const FILETIME& time)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    struct timespec result {};
    // The division is done on the unsigned count from 1601 and the epoch taken off afterwards in
    // signed arithmetic. Times before 1970 thus get negative seconds while tv_nsec stays between 0
    // and 999999900, as timespec requires.
    result.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(ticks / ticks_per_second) - unix_epoch_seconds);
    result.tv_nsec = static_cast<long>((ticks % ticks_per_second) * 100);
    return result;
}

FILETIME creation_time(int fd, const char* path, int flags, const struct timespec& fallback)
{
    struct statx info {};
    // statx can succeed without supplying a birth time on file systems that keep none, so the
    // returned mask is checked as well; otherwise the caller's fallback is used.
    if (statx(fd, path, flags, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0) {
        struct timespec birth {};
        birth.tv_sec = static_cast<time_t>(info.stx_btime.tv_sec);
        birth.tv_nsec = static_cast<long>(info.stx_btime.tv_nsec);
        return filetime_from_timespec(birth);
    }
    return filetime_from_timespec(fallback);
}

// `link` describes the name itself and `target` what it leads to, or null when there is nothing
// further to describe. The reparse flag comes from the link and the other flags from the target,
// so a link to a folder carries both REPARSE_POINT and DIRECTORY.
DWORD attributes_from_stat(const struct stat& link, const struct stat* target)
{
    DWORD attributes = 0;
    const struct stat& info = target != nullptr ? *target : link;
    if (S_ISLNK(link.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    if (S_ISDIR(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if (is_read_only(info)) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it stands in for an empty set and is
    // never combined with another flag.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace win::detail

#include "own_record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

bool writable_by_others(const struct stat& info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The rule for a folder on the way to a record (`holds_record` for the record's own folder).
bool folder_kept_from_others(const struct stat& folder, bool holds_record)
{
    const uid_t user = ::geteuid();
    if (!S_ISDIR(folder.st_mode) || (folder.st_uid != user && folder.st_uid != 0)) return false;
    if (!writable_by_others(folder)) return true;
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_uid == user || !holds_record);
}

bool is_users_own_record(const struct stat& file)
{
    return S_ISREG(file.st_mode) && file.st_uid == ::geteuid() && !writable_by_others(file);
}

struct Record_place {
    Owned_fd folder;
    std::string name;
};

// The folder at `resolved` (a path without links), open, when it and every folder above it keep to
// the rule (`holds_record` for the record's own folder).
std::optional<Owned_fd> open_judged_folder(const char* resolved, bool holds_record)
{
    struct stat judged {};
    bool first = true;
    for (std::filesystem::path at = resolved;; at = at.parent_path()) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !folder_kept_from_others(info, first && holds_record)) {
            return std::nullopt;
        }
        if (first) judged = info;
        first = false;
        if (at == at.root_path()) break;
    }
    // The folder opened is the folder judged (nobody else may have swapped it meanwhile).
    Owned_fd opened(::open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (opened.get() < 0 || ::fstat(opened.get(), &info) != 0 || info.st_dev != judged.st_dev ||
        info.st_ino != judged.st_ino || !folder_kept_from_others(info, holds_record)) {
        return std::nullopt;
    }
    return opened;
}

// Whether a folder may have a new folder made in it: the user's own, writable by nobody else.
bool users_own_folder(const struct stat& folder)
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && !writable_by_others(folder);
}

// Makes the folder `name` in `parent` for the user alone, unless it is there, and opens it: one made
// meanwhile only when it keeps to the rule (`holds_record` for the record's own folder), and one on
// the way to it only when it is the user's own that nobody else may write.
std::optional<Owned_fd> make_folder(int parent, const std::string& name, bool holds_record)
{
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    Owned_fd made(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (made.get() < 0 || ::fstat(made.get(), &info) != 0 || !folder_kept_from_others(info, holds_record) ||
        (!holds_record && !users_own_folder(info))) {
        return std::nullopt;
    }
    return made;
}

// The record's folder, open, and the record's name in it, when the folder and every folder above it
// keep to the rule. With `make_missing`, the folders missing on the way are made, for the user alone,
// but only below a folder of the user's own that nobody else may write: the existing part of the way
// is judged first, and nothing is made anywhere else.
std::optional<Record_place> record_place(const std::string& path, bool make_missing)
{
    const std::filesystem::path record(path);
    std::string name = record.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // The folders missing below the deepest one there, the deepest missing first.
    const auto folder_of = [](const std::filesystem::path& at) {
        return at.has_parent_path() ? at.parent_path() : std::filesystem::path(".");
    };
    std::vector<std::string> missing;
    std::filesystem::path existing = folder_of(record);
    char resolved[PATH_MAX];
    while (::realpath(existing.c_str(), resolved) == nullptr) {
        const std::string below = existing.filename().string();
        if (!make_missing || errno != ENOENT || below == "." || below == "..") return std::nullopt;
        // A trailing separator names no folder of its own.
        if (!below.empty()) missing.push_back(below);
        existing = folder_of(existing);
    }
    std::optional<Owned_fd> folder = open_judged_folder(resolved, missing.empty());
    if (folder && !missing.empty()) {
        struct stat info {};
        if (::fstat(folder->get(), &info) != 0 || !users_own_folder(info)) return std::nullopt;
    }
    for (auto below = missing.rbegin(); folder && below != missing.rend(); ++below) {
        folder = make_folder(folder->get(), *below, below + 1 == missing.rend());
    }
    if (!folder) return std::nullopt;
    return Record_place{std::move(*folder), std::move(name)};
}

// The names a writer tries for its new file beside the record: "~NAME.PID.N.tmp".
constexpr int names_tried = 100;

std::string new_file_name(const std::string& name, int n)
{
    return "~" + name + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp";
}

// Whether `entry` is a name a writer gives its new file beside the record `name`.
bool is_new_file_name(std::string_view entry, const std::string& name)
{
    const auto digits = [&entry]() {
        const std::size_t count = std::min(entry.find_first_not_of("0123456789"), entry.size());
        entry.remove_prefix(count);
        return count > 0;
    };
    const auto word = [&entry](std::string_view text) {
        if (entry.substr(0, text.size()) != text) return false;
        entry.remove_prefix(text.size());
        return true;
    };
    return word("~") && word(name) && word(".") && digits() && word(".") && digits() && word(".tmp") && entry.empty();
}

bool same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A new file of the writer's own beside the record, made here and now (never one that was there),
// and held: a lock (flock, LOCK_EX) on a descriptor of its own, taken before the file has its name and
// kept until the writer has given it the record's name or deleted it, so that a later start tells a
// file a writer that no longer runs left (nobody holds it) from one being written
// (remove_left_new_files).
struct New_file {
    Owned_fd file{-1};
    Owned_fd lock{-1};
    std::string name;
};

// The new file made without a name (O_TMPFILE), held, then named. Nothing where the file system makes
// no such file or /proc cannot name it: the writer then makes a named one.
std::optional<New_file> unnamed_new_file(int folder, const std::string& name)
{
    New_file made;
    made.file = Owned_fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (made.file.get() < 0) return std::nullopt;
    const std::string reached = "/proc/self/fd/" + std::to_string(made.file.get());
    made.lock = Owned_fd(::open(reached.c_str(), O_RDWR | O_CLOEXEC));
    if (made.lock.get() < 0 || ::flock(made.lock.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    for (int n = 0; n < names_tried; ++n) {
        const std::string tried = new_file_name(name, n);
        if (::linkat(AT_FDCWD, reached.c_str(), folder, tried.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            made.name = tried;
            return made;
        }
        if (errno != EEXIST) break;
    }
    return std::nullopt;
}

// The new file made with its name at once (O_CREAT | O_EXCL), then held. A start that looked at it
// between the two (and found nobody holding it) may have deleted it, or hold it to do so: the writer
// then gives up rather than write a file nobody can name. No file when it cannot be made.
New_file named_new_file(int folder, const std::string& name)
{
    New_file made;
    for (int n = 0; n < names_tried && made.name.empty(); ++n) {
        const std::string tried = new_file_name(name, n);
        made.file =
            Owned_fd(::openat(folder, tried.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made.file.get() >= 0) made.name = tried;
        if (made.file.get() < 0 && errno != EEXIST) return made;
    }
    if (made.name.empty()) return made;
    made.lock = Owned_fd(::openat(folder, made.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat file {};
    struct stat lock {};
    struct stat named {};
    const bool still_named = ::fstat(made.file.get(), &file) == 0 &&
                             ::fstatat(folder, made.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                             same_file(file, named);
    // A file system that takes no locks (a network share without its lock service) has every file
    // written unheld, and left there by a writer that ended, as one that keeps no lock would.
    const bool held = still_named && made.lock.get() >= 0 &&
                      (::flock(made.lock.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                      ::fstat(made.lock.get(), &lock) == 0 && same_file(file, lock);
    if (!held) {
        if (still_named) ::unlinkat(folder, made.name.c_str(), 0);
        made.file = Owned_fd(-1);
        made.name.clear();
    }
    return made;
}

// What has the record's name in its folder now.
enum class Name_holds { nothing, users_record, other };

Name_holds what_has_name(int folder, const std::string& name)
{
    struct stat there {};
    if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Name_holds::nothing : Name_holds::other;
    }
    // A read-only record is the user's to keep as it is.
    return is_users_own_record(there) && (there.st_mode & S_IWUSR) != 0 ? Name_holds::users_record : Name_holds::other;
}

// Gives the new file `made` the record's name: over the user's own record, which nobody else may
// rename or delete (in a sticky folder neither), or, where the name was free, only while it still is,
// so that whatever another user put there meanwhile is never replaced. The name taken meanwhile by
// the user's own record (another viewer writing at the same time) is looked at once more.
bool take_name(int folder, const std::string& made, const std::string& name)
{
    for (int look = 0; look < 2; ++look) {
        const Name_holds holds = what_has_name(folder, name);
        if (holds == Name_holds::other) return false;
        if (holds == Name_holds::users_record) return ::renameat(folder, made.c_str(), folder, name.c_str()) == 0;
        if (::renameat2(folder, made.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
        // A file system without a rename that refuses to replace (NFS): a new link refuses it too.
        if ((errno == EINVAL || errno == ENOSYS) && ::linkat(folder, made.c_str(), folder, name.c_str(), 0) == 0) {
            ::unlinkat(folder, made.c_str(), 0);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

Owned_fd open_own_record(const std::string& path)
{
    const auto place = record_place(path, false);
    if (!place) return Owned_fd(-1);
    Owned_fd file(::openat(place->folder.get(), place->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !is_users_own_record(info)) return Owned_fd(-1);
    return file;
}

bool replace_own_record(const std::string& path, std::string_view bytes)
{
    const auto place = record_place(path, true);
    if (!place) return false;
    const int folder = place->folder.get();
    if (what_has_name(folder, place->name) == Name_holds::other) return false;
    std::optional<New_file> unnamed = unnamed_new_file(folder, place->name);
    New_file made = unnamed ? std::move(*unnamed) : named_new_file(folder, place->name);
    if (made.file.get() < 0) return false;
    // The file just made is the user's own regular file: it alone has its mode set.
    const bool written = ::fchmod(made.file.get(), S_IRUSR | S_IWUSR) == 0 && write_whole(made.file.get(), bytes) &&
                         ::fsync(made.file.get()) == 0 && made.file.close_now() == 0;
    if (!written || !take_name(folder, made.name, place->name)) {
        ::unlinkat(folder, made.name.c_str(), 0);
        return false;
    }
    ::fsync(folder);
    return true;
}

void remove_left_new_files(const std::string& path)
{
    const auto place = record_place(path, false);
    if (!place) return;
    const int folder = place->folder.get();
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        if (listed >= 0) ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (!is_new_file_name(entry->d_name, place->name)) continue;
        // Nobody holds it: its writer ended before it gave the file the record's name or deleted it.
        const Owned_fd left(::openat(folder, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {};
        struct stat named {};
        if (left.get() < 0 || ::fstat(left.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() ||
            ::flock(left.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(held, named)) {
            continue;
        }
        ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

}  // namespace host

#include "own_record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The new file: "~NAME.PID.N.tmp" beside the record, made here and now (never one that was there).
Owned_fd make_new_file(int folder, const std::string& name, std::string& made)
{
    constexpr int names_tried = 100;
    for (int n = 0; n < names_tried; ++n) {
        made = "~" + name + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp";
        Owned_fd file(::openat(folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() >= 0 || errno != EEXIST) return file;
    }
    return Owned_fd(-1);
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
    std::string made;
    Owned_fd file = make_new_file(folder, place->name, made);
    if (file.get() < 0) return false;
    // The file just made is the user's own regular file: it alone has its mode set.
    const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0 && write_whole(file.get(), bytes) &&
                         ::fsync(file.get()) == 0 && file.close_now() == 0;
    if (!written || !take_name(folder, made, place->name)) {
        ::unlinkat(folder, made.c_str(), 0);
        return false;
    }
    ::fsync(folder);
    return true;
}

}  // namespace host

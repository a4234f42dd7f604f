#include "own_record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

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

// The record's folder, open, and the record's name in it, when the folder and every folder above it
// keep to the rule.
std::optional<Record_place> record_place(const std::string& path)
{
    const std::filesystem::path record(path);
    std::string name = record.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::string folder = record.has_parent_path() ? record.parent_path().string() : std::string(".");
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) return std::nullopt;
    struct stat folder_info {};
    bool holds_record = true;
    for (std::filesystem::path at = resolved;; at = at.parent_path()) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !folder_kept_from_others(info, holds_record)) return std::nullopt;
        if (holds_record) folder_info = info;
        holds_record = false;
        if (at == at.root_path()) break;
    }
    // The folder opened is the folder judged (nobody else may have swapped it meanwhile).
    Owned_fd opened(::open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (opened.get() < 0 || ::fstat(opened.get(), &info) != 0 || info.st_dev != folder_info.st_dev ||
        info.st_ino != folder_info.st_ino || !folder_kept_from_others(info, true)) {
        return std::nullopt;
    }
    return Record_place{std::move(opened), std::move(name)};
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

}  // namespace

Owned_fd open_own_record(const std::string& path)
{
    const auto place = record_place(path);
    if (!place) return Owned_fd(-1);
    Owned_fd file(::openat(place->folder.get(), place->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !is_users_own_record(info)) return Owned_fd(-1);
    return file;
}

bool replace_own_record(const std::string& path, std::string_view bytes)
{
    const std::filesystem::path record(path);
    if (record.has_parent_path()) {
        // The folders above as a plain mkdir makes them, the record's own for the user alone.
        std::error_code ignored;
        std::filesystem::create_directories(record.parent_path().parent_path(), ignored);
        ::mkdir(record.parent_path().c_str(), 0700);
    }
    const auto place = record_place(path);
    if (!place) return false;
    const int folder = place->folder.get();
    struct stat old {};
    if (::fstatat(folder, place->name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!is_users_own_record(old) || (old.st_mode & S_IWUSR) == 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    std::string made;
    Owned_fd file = make_new_file(folder, place->name, made);
    if (file.get() < 0) return false;
    // The file just made is the user's own regular file: it alone has its mode set.
    const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0 && write_whole(file.get(), bytes) &&
                         ::fsync(file.get()) == 0 && file.close_now() == 0;
    if (!written || ::renameat(folder, made.c_str(), folder, place->name.c_str()) != 0) {
        ::unlinkat(folder, made.c_str(), 0);
        return false;
    }
    ::fsync(folder);
    return true;
}

}  // namespace host

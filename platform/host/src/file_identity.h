// Which file a name leads to, and whether it has been written since it was last looked at: the
// device and inode say which file it is; the size, the modification time and the change time (each
// time to the nanosecond) whether it was written or changed since. The change time is the system's to
// set, at every write and every change of the file's attributes: a program that puts the
// modification time back after a write (touch -r) cannot put it back.
#ifndef LUMORA_PLATFORM_HOST_SRC_FILE_IDENTITY_H
#define LUMORA_PLATFORM_HOST_SRC_FILE_IDENTITY_H

#include <sys/stat.h>

#include <optional>
#include <string>

namespace host {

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

// What the name leads to now (links followed); nothing when nothing is there or it cannot be looked at.
inline std::optional<File_identity> identity_of(const std::string& path) noexcept
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return File_identity::of(info);
}

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_FILE_IDENTITY_H

// Which file a name leads to, and whether it has been written since it was last looked at: the
// device and inode say which file it is, the size and the modification time (to the nanosecond)
// whether its contents were replaced or written since.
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

    static File_identity of(const struct stat& info) noexcept
    {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }
    bool same_file(const File_identity& other) const noexcept { return device == other.device && inode == other.inode; }
    bool unchanged_since(const File_identity& other) const noexcept
    {
        return same_file(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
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

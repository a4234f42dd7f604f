// The hive files: where they live, reading them when they have changed, and writing a change so that
// no other writer's change is lost and no reader sees half a file.
#include "registry_internal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace win::detail {

namespace {

// What tells one version of a hive file from another. Every write renames a new file into place, so
// the inode changes with every change; the times and size guard against an inode number reused.
struct File_identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    static File_identity of(const struct stat& info)
    {
        return File_identity{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const File_identity& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct Hive_cache {
    bool valid = false;  // `tree` (or `corrupt`) is what the file of `identity` in `folder` holds
    std::string folder;
    File_identity identity;
    bool corrupt = false;
    std::unique_ptr<Reg_key> tree;
};

std::mutex store_mutex;
Hive_cache hive_caches[2];

Hive_cache& cache_of(Hive hive)
{
    return hive_caches[hive == Hive::local_machine ? 0 : 1];
}

class Unique_fd {
public:
    explicit Unique_fd(int fd) : fd_(fd) {}
    ~Unique_fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Unique_fd(const Unique_fd&) = delete;
    Unique_fd& operator=(const Unique_fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the close's failure (a write may only fail there).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

LONG error_from_errno(int error)
{
    return static_cast<LONG>(win32_error_from_errno(error));
}

std::optional<std::string> registry_folder()
{
    if (const char* setting = std::getenv("LUMORA_REGISTRY_DIR"); setting != nullptr && setting[0] != '\0') {
        return std::string(setting);
    }
    // A relative XDG_CONFIG_HOME is invalid and to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/lumora/registry";
    }
    std::string home;
    if (const char* setting = std::getenv("HOME"); setting != nullptr && setting[0] != '\0') {
        home = setting;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
            found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
            return std::nullopt;
        }
        home = found->pw_dir;
    }
    return home + "/.config/lumora/registry";
}

std::string hive_path(const std::string& folder, Hive hive, const char* suffix)
{
    return folder + "/" + hive_file_stem(hive) + suffix;
}

// Makes the folder and every missing folder above it.
LONG make_folders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return error_from_errno(errno);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return error_from_errno(errno);
    }
    return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : static_cast<LONG>(ERROR_PATH_NOT_FOUND);
}

// Reads the hive file into `cache` (valid afterwards unless the file could not be read at all). A
// missing file, or a folder that does not exist, is an empty hive.
LONG load(Hive hive, const std::string& folder, Hive_cache& cache)
{
    cache.valid = false;
    cache.folder = folder;
    cache.corrupt = false;
    auto tree = std::make_unique<Reg_key>();
    const std::string path = hive_path(folder, hive, ".reg");
    // Without blocking, so that a FIFO in the hive's place is refused (as corrupt, below) instead of
    // holding the process.
    Unique_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            return error_from_errno(errno);
        }
        cache.identity = File_identity{};
    } else {
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) {
            return error_from_errno(errno);
        }
        cache.identity = File_identity::of(info);
        std::string text;
        if (!S_ISREG(info.st_mode) || info.st_size < 0 ||
            static_cast<std::uint64_t>(info.st_size) > reg_max_file_bytes) {
            cache.corrupt = true;
        } else {
            text.resize(static_cast<std::size_t>(info.st_size));
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t got = ::read(file.get(), text.data() + done, text.size() - done);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0) {
                    return error_from_errno(errno);
                }
                if (got == 0) {
                    break;
                }
                done += static_cast<std::size_t>(got);
            }
            text.resize(done);
            cache.corrupt = !reg_parse_hive(text, hive, *tree);
        }
    }
    if (cache.corrupt) {
        cache.tree.reset();
    } else {
        tree->ensure_subkey(hive_software_name(hive));
        cache.tree = std::move(tree);
    }
    cache.valid = true;
    return cache.corrupt ? static_cast<LONG>(ERROR_BADDB) : ERROR_SUCCESS;
}

LONG write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return error_from_errno(errno);
        }
        done += static_cast<std::size_t>(put);
    }
    return ERROR_SUCCESS;
}

// Writes the text beside the hive file and renames it into place; the caller holds the lock.
LONG replace_file(Hive hive, const std::string& folder, const std::string& text)
{
    const std::string path = hive_path(folder, hive, ".reg");
    const std::string temporary = hive_path(folder, hive, (".reg." + std::to_string(::getpid()) + ".tmp").c_str());
    Unique_fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        return error_from_errno(errno);
    }
    LONG result = write_all(file.get(), text);
    // The new text reaches the disk before it replaces the old, so that a crash leaves one whole
    // version or the other, never an empty file. The folder is not flushed: losing the rename in a
    // crash only keeps the version before, as the Windows registry's lazy flush may too.
    if (result == ERROR_SUCCESS && ::fsync(file.get()) != 0) {
        result = error_from_errno(errno);
    }
    if (!file.close() && result == ERROR_SUCCESS) {
        result = error_from_errno(errno);
    }
    if (result == ERROR_SUCCESS && ::rename(temporary.c_str(), path.c_str()) != 0) {
        result = error_from_errno(errno);
    }
    if (result != ERROR_SUCCESS) {
        ::unlink(temporary.c_str());
        return result;
    }
    return ERROR_SUCCESS;
}

// Holds the hive's lock file: another process's change waits until this one is written.
class Hive_lock {
public:
    Hive_lock(Hive hive, const std::string& folder)
        : file_(::open(hive_path(folder, hive, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666))
    {
        if (file_.get() < 0) {
            error_ = error_from_errno(errno);
            return;
        }
        while (::flock(file_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = error_from_errno(errno);
                return;
            }
        }
    }
    LONG error() const { return error_; }

private:
    Unique_fd file_;  // closing it lets the lock go
    LONG error_ = ERROR_SUCCESS;
};

}  // namespace

LONG reg_store_read(Hive hive, const std::function<LONG(const Reg_key& root)>& action)
{
    const std::lock_guard<std::mutex> guard(store_mutex);
    const std::optional<std::string> folder = registry_folder();
    if (!folder) {
        return ERROR_PATH_NOT_FOUND;
    }
    Hive_cache& cache = cache_of(hive);
    struct stat info {};
    const File_identity current = ::stat(hive_path(*folder, hive, ".reg").c_str(), &info) == 0
                                      ? File_identity::of(info)
                                      : File_identity{};
    if (!cache.valid || cache.folder != *folder || !(cache.identity == current)) {
        if (const LONG result = load(hive, *folder, cache); result != ERROR_SUCCESS) {
            return result;
        }
    }
    if (cache.corrupt) {
        return ERROR_BADDB;
    }
    return action(*cache.tree);
}

LONG reg_store_change(Hive hive, const std::function<LONG(Reg_key& root, bool& changed)>& action)
{
    const std::lock_guard<std::mutex> guard(store_mutex);
    const std::optional<std::string> folder = registry_folder();
    if (!folder) {
        return ERROR_PATH_NOT_FOUND;
    }
    if (const LONG result = make_folders(*folder); result != ERROR_SUCCESS) {
        return result;
    }
    const Hive_lock lock(hive, *folder);
    if (lock.error() != ERROR_SUCCESS) {
        return lock.error();
    }
    // Always read afresh under the lock: the cache may be a write behind another process's.
    Hive_cache& cache = cache_of(hive);
    if (const LONG result = load(hive, *folder, cache); result != ERROR_SUCCESS) {
        return result;
    }
    bool changed = false;
    const LONG result = action(*cache.tree, changed);
    if (result != ERROR_SUCCESS || !changed) {
        // A failed action may have left part of its edit behind.
        cache.valid = cache.valid && result == ERROR_SUCCESS;
        return result;
    }
    cache.valid = false;
    const std::string text = reg_format_hive(*cache.tree, hive);
    if (text.size() > reg_max_file_bytes) {
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    if (const LONG written = replace_file(hive, *folder, text); written != ERROR_SUCCESS) {
        return written;
    }
    struct stat info {};
    if (::stat(hive_path(*folder, hive, ".reg").c_str(), &info) == 0) {
        cache.identity = File_identity::of(info);
        cache.valid = true;
    }
    return ERROR_SUCCESS;
}

}  // namespace win::detail

// The hive files: where they live, reading them when they have changed, and writing a change so that
// no other writer's change is lost and no reader sees half a file.
#include "registry_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "state_files.h"

namespace win::detail {

namespace {

// What tells one version of a hive file from another. A write mostly renames a new file into place, so
// that the inode changes; a hive with further names is written over in place, and the times and size
// (which also guard against an inode number reused) tell its versions apart.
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

private:
    int fd_;
};

LONG error_from_errno(int error)
{
    return static_cast<LONG>(win32_error_from_errno(error));
}

// The hives' folder: LUMORA_REGISTRY_DIR, else the stand-ins' state folder "registry".
std::optional<std::string> registry_folder()
{
    return user_state_folder("LUMORA_REGISTRY_DIR", "registry");
}

std::string hive_path(const std::string& folder, Hive hive, const char* suffix)
{
    return folder + "/" + hive_file_stem(hive) + suffix;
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
    const File_identity current =
        ::stat(hive_path(*folder, hive, ".reg").c_str(), &info) == 0 ? File_identity::of(info) : File_identity{};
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
    if (const DWORD result = make_folders(*folder); result != ERROR_SUCCESS) {
        return static_cast<LONG>(result);
    }
    // Another process's change waits until this one is written.
    const State_lock lock(hive_path(*folder, hive, ".lock"));
    if (lock.error() != ERROR_SUCCESS) {
        return static_cast<LONG>(lock.error());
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
    if (const DWORD written = replace_state_file(hive_path(*folder, hive, ".reg"), text); written != ERROR_SUCCESS) {
        return static_cast<LONG>(written);
    }
    struct stat info {};
    if (::stat(hive_path(*folder, hive, ".reg").c_str(), &info) == 0) {
        cache.identity = File_identity::of(info);
        cache.valid = true;
    }
    return ERROR_SUCCESS;
}

}  // namespace win::detail

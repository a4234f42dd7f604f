// Whole-file saves: where the new contents go, and how they take the file's place so that the old or
// the new contents are whole on disk at every moment.
#include "win/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files_internal.h"

namespace win::detail {

namespace {

// The piece of a file copied at a time.
constexpr std::size_t save_copy_block = 1024 * 1024;
// The most bytes of the file's own name that a new file's name carries: room is left for the process
// id, the number and the ending within the 255 bytes a name may have.
constexpr std::size_t save_name_bytes = 200;
// New names tried before a save gives up on a folder.
constexpr unsigned save_name_tries = 1000;
// Locks taken on a file before a save gives up on it: each try after the first follows another save
// that renamed a new file over it between the open and the lock.
constexpr int save_lock_tries = 8;

std::atomic<unsigned> save_changes_before_stop{0};
std::atomic<unsigned> save_name_number{0};

// Called just before every change a save makes to the disk, so that kill tests can stop a save at each.
void before_save_change() noexcept
{
    if (save_changes_before_stop.load() != 0 && save_changes_before_stop.fetch_sub(1) == 1) {
        std::raise(SIGKILL);
    }
}

class Save_fd {
public:
    explicit Save_fd(int fd) noexcept : fd_(fd) {}
    ~Save_fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Save_fd(const Save_fd&) = delete;
    Save_fd& operator=(const Save_fd&) = delete;
    int get() const noexcept { return fd_; }
    // The descriptor, which the caller now closes.
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // 0, or the errno of the close (a file system that reports a failed write only at the close).
    int close_checked() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// What a file is locked for (flock), by whom: a save that copies over its bytes (opened for reading
// and writing) or renames a new file over it (opened for reading, or for writing where the process may
// not read it) locks it exclusively, against every other save and every reader; a reader locks it
// shared, against the saves alone. A save that finds the file locked by another save (or by any
// program that locks it exclusively) is refused at once, the file left to the other. A save that finds
// readers waits for them, and a reader waits for a save that holds the file, each up to its bound.
enum class Lock_for { copying_in, renaming_over, reading };

// The longest pause between two looks at a lock someone waits for: a save's lock is let go within
// milliseconds of its last write being synced, a reader's when its document is read.
constexpr std::chrono::milliseconds lock_poll_most{20};

// How long a save waits for the readers that hold the file (File_save::wait_for_readers_at_most).
std::atomic<std::chrono::milliseconds::rep> readers_wait_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(30)).count()};

// A save that waits for readers says so with a shared byte-range lock of its open file description
// (F_OFD_SETLK) on one byte far past the end of any file, where no reader's flock lock is seen: readers
// that come while it is there let the save go first, so that no stream of readers, each taking the
// file before the last has let it go, keeps the save out for ever. Only a reader's look at the byte
// (F_OFD_GETLK) sees it; nobody's data lies there.
constexpr off_t save_waiting_byte = std::numeric_limits<off_t>::max() - 1;

// A reader lets a waiting save go first for at most this share of its own wait: past it, it takes the
// file whenever no save holds it, so that saves in a row cannot keep a reader out until its wait runs
// out either.
constexpr int reader_yields_for_part = 2;

// Where flock is carried to the server as a byte-range lock on the whole file (NFS, SMB), the sign
// would stand in the way of the save's own lock: there a save waits without it.
bool can_signal_waiting_save(int fd) noexcept
{
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0) {
        return false;
    }
    constexpr unsigned long whole_file_flock_volumes[] = {0x6969UL /* nfs */, 0xFF534D42UL /* cifs */,
                                                          0xFE534D42UL /* smb2 */, 0x517BUL /* smb */};
    const auto volume_type = static_cast<unsigned long>(volume.f_type);
    return std::find(std::begin(whole_file_flock_volumes), std::end(whole_file_flock_volumes), volume_type) ==
           std::end(whole_file_flock_volumes);
}

struct flock save_waiting_lock(short type) noexcept
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = save_waiting_byte;
    lock.l_len = 1;
    return lock;
}

// Puts up or takes down the sign of a waiting save on the open file `fd`. Putting it up needs the file
// open for reading; where it cannot be put up the save waits all the same, only without the readers'
// help.
void signal_waiting_save(int fd, bool waiting) noexcept
{
    struct flock lock = save_waiting_lock(waiting ? F_RDLCK : F_UNLCK);
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

// Whether another open file description shows the sign of a waiting save on the file `fd` is open on.
bool save_waits(int fd) noexcept
{
    struct flock lock = save_waiting_lock(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// flock without waiting, tried again when a signal comes: 0 or the errno.
int try_flock(int fd, int operation) noexcept
{
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// Whether those who hold the lock on the file `fd` is open on, which an exclusive lock was refused
// for, are readers only (a shared lock is granted beside them) and no save or other program that holds
// it exclusively.
bool only_readers_hold(int fd) noexcept
{
    if (try_flock(fd, LOCK_SH) != 0) {
        return false;
    }
    (void)::flock(fd, LOCK_UN);
    return true;
}

void pause_between_looks(std::chrono::milliseconds& pause)
{
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, lock_poll_most);
}

// Takes the shared lock of a reader on the open file `fd`, waiting until `until` for a save that holds
// the file, and letting a save that waits for the readers go first. 0 or the errno: EWOULDBLOCK when a
// save (or another program) still held it when the wait ran out.
int take_reader_lock(int fd, std::chrono::steady_clock::time_point until)
{
    const auto start = std::chrono::steady_clock::now();
    const auto yield_until = until <= start ? start : start + (until - start) / reader_yields_for_part;
    const bool signs = can_signal_waiting_save(fd);
    std::chrono::milliseconds pause{1};
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!(signs && now < yield_until && save_waits(fd))) {
            const int error = try_flock(fd, LOCK_SH);
            if (error != EWOULDBLOCK) {
                return error;
            }
        }
        if (now >= until) {
            return EWOULDBLOCK;
        }
        pause_between_looks(pause);
    }
}

// Takes the exclusive lock of a save on the open file `fd`. Refused at once (EWOULDBLOCK) when another
// save or program holds the file exclusively; where readers hold it, waits for them until `until`,
// showing the sign of a waiting save meanwhile, and gives up with ETIMEDOUT when they still hold it
// then. 0 or the errno.
int take_save_lock(int fd, std::chrono::steady_clock::time_point until)
{
    int error = try_flock(fd, LOCK_EX);
    if (error != EWOULDBLOCK || !only_readers_hold(fd)) {
        return error;
    }
    const bool signs = can_signal_waiting_save(fd);
    if (signs) {
        signal_waiting_save(fd, true);
    }
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (std::chrono::steady_clock::now() >= until) {
            error = ETIMEDOUT;
            break;
        }
        pause_between_looks(pause);
        error = try_flock(fd, LOCK_EX);
        if (error != EWOULDBLOCK || !only_readers_hold(fd)) {
            break;
        }
    }
    if (signs) {
        signal_waiting_save(fd, false);
    }
    return error;
}

// Opens the file at `path` and locks it for `purpose`, waiting until `until` for what the lock waits
// for (a reader for a save, a save for the readers): the lock is held until the descriptor is closed,
// on the file the name still leads to once the lock is held (another save may have renamed a new file
// over it between the open and the lock). The descriptor, or -errno: EBUSY when a save or another
// program holds the lock (for a reader: still, when the wait ran out), ETIMEDOUT when readers still
// held it when a save's wait ran out, ENOENT when no file is there. A reader on a file system that keeps
// no such locks has the descriptor without one: every save is refused there.
int lock_named_file(const std::string& path, Lock_for purpose, std::chrono::steady_clock::time_point until)
{
    // Without waiting for a writer, should a pipe have taken the file's place.
    const int flags = O_CLOEXEC | O_NONBLOCK;
    for (int tries = 0; tries < save_lock_tries; ++tries) {
        int fd = ::open(path.c_str(), (purpose == Lock_for::copying_in ? O_RDWR : O_RDONLY) | flags);
        if (fd < 0 && errno == EACCES && purpose == Lock_for::renaming_over) {
            fd = ::open(path.c_str(), O_WRONLY | flags);
        }
        if (fd < 0) {
            return -errno;
        }
        Save_fd file(fd);
        const int error = purpose == Lock_for::reading ? take_reader_lock(fd, until) : take_save_lock(fd, until);
        if (error != 0) {
            if (error == EWOULDBLOCK) {
                return -EBUSY;
            }
            if (purpose != Lock_for::reading) {
                return -error;
            }
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) != 0) {
            return -errno;
        }
        if (::stat(path.c_str(), &named) != 0 && errno != ENOENT) {
            return -errno;
        }
        if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            return file.release();
        }
    }
    return -EBUSY;
}

// The moment until which a save that starts locking now waits for readers.
std::chrono::steady_clock::time_point readers_wait_end()
{
    return std::chrono::steady_clock::now() + File_save::readers_wait();
}

// The last error a save's failure sets: readers that held the file past the save's wait share it as a
// save's lock does.
DWORD save_error_code(int error)
{
    return error == ETIMEDOUT ? ERROR_SHARING_VIOLATION : win32_error_from_errno(error);
}

std::string leaf_of(const std::string& posix)
{
    return posix.substr(posix.find_last_of('/') + 1);
}

// The file's name cut to save_name_bytes, never inside a UTF-8 sequence (the name must stay one the
// Windows form can carry).
std::string name_part(const std::string& leaf)
{
    std::size_t size = std::min(leaf.size(), save_name_bytes);
    while (size > 0 && size < leaf.size() && (static_cast<unsigned char>(leaf[size]) & 0xC0) == 0x80) {
        --size;
    }
    return leaf.substr(0, size);
}

// A new file "~NAME.PID.N<ending>" in `folder`, open for writing, that no one else made: its descriptor,
// or -errno.
int make_save_file(const std::string& folder, const std::string& leaf, const char* ending, mode_t mode,
                   std::string& made)
{
    const std::string stem =
        (folder == "/" ? std::string() : folder) + "/~" + name_part(leaf) + "." + std::to_string(::getpid()) + ".";
    for (unsigned tries = 0; tries < save_name_tries; ++tries) {
        std::string path = stem + std::to_string(save_name_number.fetch_add(1)) + ending;
        before_save_change();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            made = std::move(path);
            return fd;
        }
        if (errno != EEXIST) {
            return -errno;
        }
    }
    return -EEXIST;
}

// The Windows form of a POSIX path, when it leads back to the same name and not to another spelling.
bool windows_form_of(const std::string& posix, std::u16string& out)
{
    std::u16string windows = windows_from_posix(posix);
    Resolved_path back;
    if (!resolve_path(windows.c_str(), back) || back.posix != posix) {
        return false;
    }
    out = std::move(windows);
    return true;
}

// What a POSIX path names once every final symbolic link is followed, with the folder as the file
// system resolves it (links and ".." inside the link texts included); a dangling link gives the name
// it leads to. 0, ELOOP for a loop or a chain of more than 40 links, or the errno of readlink.
int follow_final_links(const std::string& path, std::string& out)
{
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            break;
        }
        // The kernel's own bound on a chain of links.
        constexpr int max_link_hops = 40;
        if (hops == max_link_hops) {
            return ELOOP;
        }
        std::string text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
            return length < 0 ? errno : ENAMETOOLONG;
        }
        text.resize(static_cast<std::size_t>(length));
        current = !text.empty() && text.front() == '/' ? text : parent_of(current) + "/" + text;
        // The folder as the file system resolves it: links and ".." in it are the kernel's to follow,
        // not ours to cancel as text.
        const std::size_t slash = current.find_last_of('/');
        const std::string name = current.substr(slash + 1);
        const std::string folder = slash == 0 ? std::string("/") : current.substr(0, slash);
        if (name.empty() || name == "." || name == "..") {
            if (char* real = ::realpath(current.c_str(), nullptr)) {
                current = real;
                std::free(real);
            }
        } else if (char* real = ::realpath(folder.c_str(), nullptr)) {
            current = std::string(real) + (std::string_view(real) == "/" ? "" : "/") + name;
            std::free(real);
        }
    }
    out = std::move(current);
    return 0;
}

// What `read` (getxattr or listxattr bound to a file, and a name) gives: a value, or a list of names.
// 0 or the errno (ENODATA when the file has no such attribute).
template <class Read>
int attribute_bytes(Read read, std::string& out)
{
    // It may grow between asking its size and reading it: a few tries.
    constexpr int attribute_tries = 8;
    for (int tries = 0; tries < attribute_tries; ++tries) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) {
            return errno;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got < 0 && errno == ERANGE) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        bytes.resize(static_cast<std::size_t>(got));
        out = std::move(bytes);
        return 0;
    }
    return ERANGE;
}

// The names of a file's extended attributes, as `list` (listxattr bound to the file) gives them. 0 or
// the errno; a file system that keeps no attributes has none.
template <class List>
int attribute_names(List list, std::vector<std::string>& names)
{
    std::string text;
    if (const int error = attribute_bytes(list, text); error != 0) {
        return error == ENOTSUP ? 0 : error;
    }
    names.clear();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}

// Gives the new file the extended attributes of the file at `from` (its access list included) and no
// others: a new file may have taken an access list from its folder's default one. 0 or the errno
// (EPERM or EACCES where the process may not read or set one of them).
int take_attributes(int fd, const std::string& from)
{
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    int error =
        attribute_names([&](char* list, std::size_t size) { return ::llistxattr(from.c_str(), list, size); }, wanted);
    if (error == 0) {
        error = attribute_names([&](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }, present);
    }
    for (const std::string& name : present) {
        if (error == 0 && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            before_save_change();
            error = ::fremovexattr(fd, name.c_str()) == 0 || errno == ENODATA ? 0 : errno;
        }
    }
    for (const std::string& name : wanted) {
        std::string value;
        std::string already;
        if (error == 0) {
            error = attribute_bytes(
                [&](char* data, std::size_t size) { return ::lgetxattr(from.c_str(), name.c_str(), data, size); },
                value);
        }
        // An attribute the new file has already (a label the system gave it) is not set again: setting
        // it may take a privilege that keeping it does not.
        const bool same =
            error == 0 &&
            attribute_bytes([&](char* data, std::size_t size) { return ::fgetxattr(fd, name.c_str(), data, size); },
                            already) == 0 &&
            already == value;
        if (error == 0 && !same) {
            before_save_change();
            error = ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
        }
    }
    return error;
}

// Gives the new file the owner, group, extended attributes and permission bits of the one at `from`.
// 0 or the errno; EPERM when the process may not give the file away (only the superuser may) or may
// not set one of the attributes.
int take_owner_attributes_and_mode(int fd, const std::string& from, const struct stat& from_info)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        return errno;
    }
    // The owner first: a change of owner clears the set-id bits that the mode then gives back, and the
    // file capabilities that the attributes then give back.
    if (made.st_uid != from_info.st_uid || made.st_gid != from_info.st_gid) {
        before_save_change();
        if (::fchown(fd, from_info.st_uid, from_info.st_gid) != 0) {
            return errno;
        }
    }
    if (const int error = take_attributes(fd, from); error != 0) {
        return error;
    }
    // The mode last: it also sets the access list's mask, to the group bits the old file had.
    before_save_change();
    return ::fchmod(fd, from_info.st_mode & 07777) == 0 ? 0 : errno;
}

// The folder's entries on disk (a rename made durable). A folder that cannot be synced keeps the
// rename all the same; nothing is to be undone.
void sync_folder(const std::string& folder) noexcept
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// The same for the folder of `path`; nor is anything undone when its name cannot be had for want of
// storage (the rename stands, only not yet synced).
void sync_folder_of(const std::string& path) noexcept
{
    try {
        sync_folder(parent_of(path));
    } catch (const std::bad_alloc&) {
    }
}

// Copies every byte of `from` over the start of `to`, a piece of `block`'s size at a time. 0 or the
// errno. The block is the caller's, had before anything was made: a copy that has begun cannot then
// be stopped half-way for want of storage.
int copy_file_bytes(int from, int to, std::vector<char>& block)
{
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(from, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        ssize_t done = 0;
        while (done < got) {
            before_save_change();
            const ssize_t put = ::pwrite(to, block.data() + done, static_cast<std::size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return put < 0 ? errno : ENOSPC;
            }
            done += put;
        }
        offset += got;
    }
}

// Cuts the file to `size` bytes and puts it on disk. 0 or the errno.
int cut_and_sync(int fd, off_t size)
{
    before_save_change();
    if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

// Allocates the file's storage up to `size` bytes, so that writing that much cannot fail for want of
// space or for the process's file-size limit; a smaller file grows to `size` with zeros. 0 or the
// errno: ENOSPC or EFBIG when the space or the limit is not there (the caller cuts the file back), and
// EOPNOTSUPP on a copy-on-write file system (btrfs, ZFS, bcachefs), where an overwrite takes new blocks
// whatever was allocated.
int reserve_room(int fd, off_t size)
{
    struct statfs volume {};
    if (fstatfs(fd, &volume) != 0) {
        return errno;
    }
    constexpr unsigned long copy_on_write_volumes[] = {0x9123683EUL /* btrfs */, 0x2FC12FC1UL /* zfs */,
                                                       0xCA451A4EUL /* bcachefs */};
    const auto volume_type = static_cast<unsigned long>(volume.f_type);
    if (std::find(std::begin(copy_on_write_volumes), std::end(copy_on_write_volumes), volume_type) !=
        std::end(copy_on_write_volumes)) {
        return EOPNOTSUPP;
    }
    if (size <= 0) {
        return 0;
    }
    // Past the process's file-size limit the kernel refuses with EFBIG (raising SIGXFSZ, as a write
    // past it does).
    before_save_change();
    return ::posix_fallocate(fd, 0, size);
}

}  // namespace

}  // namespace win::detail

namespace win {

File_save::~File_save()
{
    abandon();
    if (old_contents_ >= 0) {
        ::close(old_contents_);
    }
}

int File_save::take_old_contents() noexcept
{
    const int fd = old_contents_;
    old_contents_ = -1;
    return fd;
}

void File_save::start_over() noexcept
{
    abandon();
    failure_ = 0;
    kept_copy_.clear();
    left_behind_.clear();
    hand_over_ = false;
    last_check_ = nullptr;
    left_known_ = false;
    if (old_contents_ >= 0) {
        ::close(old_contents_);
        old_contents_ = -1;
    }
}

void File_save::note_file_as_left(int fd) noexcept
{
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        file_as_left_ = info;
        left_known_ = true;
    }
}

void File_save::check_before_replacing(std::function<bool()> still_current)
{
    last_check_ = std::move(still_current);
}

void File_save::note_left(const std::string& path, int error) noexcept
{
    try {
        left_behind_.push_back({path, error});
    } catch (...) {
        // Without storage to note it the file stays unnamed, as any file a killed save leaves.
    }
}

void File_save::stop_before_change(unsigned count) noexcept
{
    detail::save_changes_before_stop.store(count);
}

void File_save::wait_for_readers_at_most(std::chrono::milliseconds wait) noexcept
{
    detail::readers_wait_ms.store(wait.count());
}

std::chrono::milliseconds File_save::readers_wait() noexcept
{
    return std::chrono::milliseconds(detail::readers_wait_ms.load());
}

BOOL File_save::prepare(const char16_t* path)
{
    start_over();
    detail::Resolved_path resolved;
    if (!detail::resolve_path(path, resolved)) {
        return FALSE;
    }
    target_posix_ = resolved.posix;
    target_windows_ = path;
    return choose(true);
}

BOOL File_save::prepare_posix(const std::string& path)
{
    start_over();
    target_posix_ = path;
    target_windows_.clear();
    return choose(false);
}

BOOL File_save::in_place()
{
    way_ = Way::in_place;
    write_posix_ = target_posix_;
    write_windows_ = target_windows_;
    return TRUE;
}

BOOL File_save::choose(bool windows)
{
    in_place();
    file_ = target_posix_;
    struct stat info {};
    if (lstat(file_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // A rename over the link would put a plain file in its place: what it leads to is saved.
        std::string final_name;
        if (detail::follow_final_links(file_, final_name) != 0) {
            return prepare_copy_in(windows);  // a loop: reached through the link, whose open fails as before
        }
        file_ = std::move(final_name);
    }
    const bool exists = lstat(file_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return in_place();  // what cannot be examined fails in the writer's open as before
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return in_place();  // a device, pipe or folder fails in the writer's open as before
    }
    // Read-only is ours to keep, for every user: POSIX lets the superuser write anything, and a rename
    // would lift the protection for everyone.
    if (exists && detail::is_read_only(info)) {
        return fail(EACCES);
    }
    // A rename would leave the other names of the file with the old contents.
    if (exists && info.st_nlink > 1) {
        return prepare_copy_in(windows);
    }
    std::string sibling;
    detail::Save_fd made(
        detail::make_save_file(detail::parent_of(file_), detail::leaf_of(file_), ".tmp", 0666, sibling));
    if (made.get() < 0) {
        // A new file has nothing to lose; an existing one is not risked.
        return exists ? prepare_copy_in(windows) : in_place();
    }
    // Named before anything else can fail (a move takes no storage), so that the file made is deleted
    // on every way out, an exception included.
    write_posix_ = std::move(sibling);
    pending_ = true;
    int error = exists ? detail::take_owner_attributes_and_mode(made.get(), file_, info) : 0;
    if (const int closed = made.close_checked(); closed != 0 && error == 0) {
        error = closed;
    }
    if (error != 0 || (windows && !detail::windows_form_of(write_posix_, write_windows_))) {
        abandon();
        // The process may not give the new file the old one's owner or attributes, or its name has no
        // Windows form.
        return exists ? prepare_copy_in(windows) : in_place();
    }
    way_ = Way::sibling;
    return TRUE;
}

BOOL File_save::prepare_copy_in(bool windows)
{
    // A file the process may not write is left to the writer's open, which refuses it as before.
    const int probe = ::open(file_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        return in_place();
    }
    ::close(probe);
    // The document's contents must not be open to every user of a shared temporary folder.
    std::string scratch;
    const int fd = detail::make_save_file(detail::temp_folder(), detail::leaf_of(file_), ".tmp", 0600, scratch);
    if (fd < 0) {
        return fail(-fd);
    }
    ::close(fd);
    write_posix_ = std::move(scratch);
    pending_ = true;
    if (windows && !detail::windows_form_of(write_posix_, write_windows_)) {
        abandon();
        in_place();
        return fail(EINVAL);
    }
    way_ = Way::copy_in;
    return TRUE;
}

int File_save::open_for_writing() const
{
    // Emptied only once it is known not to be read-only (prepare refused such a file, but another
    // process may have made one since).
    int fd = ::open(write_posix_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat info {};
    int error = fd < 0 || ::fstat(fd, &info) != 0 ? errno : 0;
    if (error == 0 && S_ISREG(info.st_mode) && detail::is_read_only(info)) {
        error = EACCES;
    }
    const int flags = error != 0 ? -1 : ::fcntl(fd, F_GETFL);
    if (error == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
                       (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0))) {
        error = errno;
    }
    if (error != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        errno = error;
        fd = -1;
    }
    return fd;
}

BOOL File_save::commit()
{
    if (!pending_) {
        return TRUE;
    }
    if (way_ == Way::copy_in) {
        const BOOL copied = copy_in();
        abandon();
        if (!copied) {
            SetLastError(detail::save_error_code(failure_));
        }
        return copied;
    }
    // On disk before it replaces the old file: a power cut must not leave an empty or short file.
    detail::Save_fd written(::open(write_posix_.c_str(), O_RDONLY | O_CLOEXEC));
    int error = written.get() < 0 || ::fsync(written.get()) != 0 ? errno : 0;
    if (error == 0) {
        error = written.close_checked();
    }
    // The new file is locked too, before it takes the file's name: what this save left is looked at
    // before another save can lock the file by that name.
    detail::Save_fd renamed(error == 0 ? ::open(write_posix_.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (error == 0 && (renamed.get() < 0 || ::flock(renamed.get(), LOCK_EX | LOCK_NB) != 0)) {
        error = errno;
    }
    // The file replaced, locked from the last check until the new file has its name. A file that is
    // not there (a new one, or one deleted meanwhile) has no lock to take.
    int locked =
        error == 0 ? detail::lock_named_file(file_, detail::Lock_for::renaming_over, detail::readers_wait_end()) : -1;
    if (error == 0 && locked < 0 && locked != -ENOENT) {
        error = -locked;
    }
    const detail::Save_fd old_file(locked);
    if (error == 0 && last_check_ && !last_check_()) {
        error = ECANCELED;
    }
    if (error == 0) {
        detail::before_save_change();
        if (::rename(write_posix_.c_str(), file_.c_str()) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        abandon();
        return fail(error);
    }
    pending_ = false;
    note_file_as_left(renamed.get());
    detail::sync_folder_of(file_);
    return TRUE;
}

BOOL File_save::copy_in()
{
    // What the copies need is had before anything is made or changed: from the first byte copied on,
    // the old contents must go back or stay named whatever happens, storage running out included.
    std::vector<char> block(detail::save_copy_block);
    const std::string beside = detail::parent_of(file_);
    const std::string leaf = detail::leaf_of(file_);
    const std::string temp = detail::temp_folder();
    const detail::Save_fd source(::open(write_posix_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat new_info {};
    if (source.get() < 0 || ::fstat(source.get(), &new_info) != 0 || ::fsync(source.get()) != 0) {
        return fail(errno);
    }
    // Read as well as written: the old contents are copied out first. Locked from the last check until
    // the copy is complete (the descriptor's close lets it go): two saves copying over the same bytes
    // at once would leave a mix of both, so the later one is refused, the file left to the first.
    const int locked = detail::lock_named_file(file_, detail::Lock_for::copying_in, detail::readers_wait_end());
    if (locked < 0) {
        return fail(-locked);
    }
    detail::Save_fd target(locked);
    struct stat old_info {};
    if (::fstat(target.get(), &old_info) != 0) {
        return fail(errno);
    }
    // Made read-only since the save was prepared.
    if (detail::is_read_only(old_info)) {
        return fail(EACCES);
    }
    if (last_check_ && !last_check_()) {
        return fail(ECANCELED);
    }
    // The old contents whole on disk beside the file (or in the temporary folder) before its first
    // byte changes.
    std::string kept_path;
    const std::string* kept_folder = &beside;
    int kept_fd = detail::make_save_file(beside, leaf, ".old", 0600, kept_path);
    if (kept_fd < 0) {
        kept_folder = &temp;
        kept_fd = detail::make_save_file(temp, leaf, ".old", 0600, kept_path);
    }
    if (kept_fd < 0) {
        return fail(-kept_fd);
    }
    detail::Save_fd kept(kept_fd);
    int error = detail::copy_file_bytes(target.get(), kept.get(), block);
    if (error == 0) {
        error = ::fsync(kept.get()) == 0 ? kept.close_checked() : errno;
    }
    // The copy is only deleted once the file needs it no more; a deletion that is refused leaves it
    // named in left_behind(), never silently, since a copy left unnamed marks a save that did not
    // complete.
    const auto drop_kept = [&] {
        detail::before_save_change();
        if (::unlink(kept_path.c_str()) != 0 && errno != ENOENT) {
            note_left(kept_path, errno);
        }
    };
    if (error != 0) {
        drop_kept();
        return fail(error);
    }
    detail::sync_folder(*kept_folder);
    // Opened for the caller before the file's first byte changes: once it has, a caller still reading
    // the old bytes could no longer be given them.
    if (hand_over_) {
        old_contents_ = ::open(kept_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (old_contents_ < 0) {
            error = errno;
            drop_kept();
            return fail(error);
        }
    }
    if (const int refused = detail::reserve_room(target.get(), new_info.st_size); refused != 0) {
        // The allocation may have grown the file: it is cut back to its old length.
        (void)detail::cut_and_sync(target.get(), old_info.st_size);
        note_file_as_left(target.get());
        drop_kept();
        return fail(refused);
    }
    error = detail::copy_file_bytes(source.get(), target.get(), block);
    if (error == 0) {
        error = detail::cut_and_sync(target.get(), new_info.st_size);
    }
    if (error != 0) {
        // A failing disk: the old contents go back, and their copy stays when they cannot.
        const detail::Save_fd old_copy(::open(kept_path.c_str(), O_RDONLY | O_CLOEXEC));
        if (old_copy.get() >= 0 && detail::copy_file_bytes(old_copy.get(), target.get(), block) == 0 &&
            detail::cut_and_sync(target.get(), old_info.st_size) == 0) {
            drop_kept();
        } else {
            kept_copy_ = std::move(kept_path);
        }
        note_file_as_left(target.get());
        return fail(error);
    }
    note_file_as_left(target.get());
    if (const int closed = target.close_checked(); closed != 0) {
        kept_copy_ = std::move(kept_path);
        return fail(closed);
    }
    drop_kept();
    return TRUE;
}

int open_between_saves(const std::string& path, std::chrono::milliseconds wait)
{
    const int fd = detail::lock_named_file(path, detail::Lock_for::reading, std::chrono::steady_clock::now() + wait);
    if (fd < 0) {
        errno = -fd;
        return -1;
    }
    return fd;
}

BOOL File_save::fail(int error)
{
    failure_ = error;
    SetLastError(detail::save_error_code(error));
    return FALSE;
}

void File_save::abandon() noexcept
{
    if (pending_) {
        pending_ = false;
        detail::before_save_change();
        if (::unlink(write_posix_.c_str()) != 0 && errno != ENOENT) {
            note_left(write_posix_, errno);
        }
    }
}

}  // namespace win

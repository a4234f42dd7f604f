// File handles: CreateFileW and the reads, writes, positioning, sizes, times and mappings on them.
#include "win/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "files_internal.h"
#include "handle_table.h"

namespace win::detail {

namespace {

// Backs Win32 file handles with POSIX descriptors. CreateFileW opens a descriptor, wraps it in an
// object and registers that object in one process-wide table, where its address serves as the
// HANDLE. Later calls look the address up to reach the descriptor, and CloseHandle takes the
// object out so that its destructor closes it. A mapping is a second kind of object in the same
// table, while the views made from it are kept by address in a table of their own. Failures are
// reported through the last error, or through errno in the case of _wfopen.
struct Handle_table {
    std::mutex lock;
    std::unordered_map<void*, std::unique_ptr<Kernel_object>> objects;
};

// The table is built on the first call, so a handle can be registered before the other statics of
// the program are ready; the language makes that first call safe between threads.
Handle_table& handles()
{
    static Handle_table table;
    return table;
}

}  // namespace

HANDLE handle_register(std::unique_ptr<Kernel_object> object)
{
    auto& table = handles();
    std::lock_guard guard(table.lock);
    // The address is taken before the move, since the pointer is empty afterwards. It is unique
    // among open handles because the table keeps the object alive for as long as the key exists.
    void* key = object.get();
    table.objects.emplace(key, std::move(object));
    return key;
}

// Returns a borrowed pointer, or null for an unknown handle. The lock covers the search and not
// the use of the result, so the pointer holds only until the handle is closed.
Kernel_object* handle_lookup(HANDLE handle)
{
    auto& table = handles();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second.get();
}

bool handle_close(HANDLE handle)
{
    // Declared before the inner block so that it outlives the guard. A destructor that closes a
    // descriptor may take a while, and other threads can use the table meanwhile.
    std::unique_ptr<Kernel_object> object;
    {
        auto& table = handles();
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(handle);
        if (found == table.objects.end()) {
            return false;
        }
        object = std::move(found->second);
        table.objects.erase(found);
    }
    return true;  // the object is destroyed outside the lock
}

namespace {

// Owns one descriptor and closes it when the handle goes. Copying is deleted because two owners
// would close the same number twice, the second time perhaps hitting a file opened since.
class File_object final : public Kernel_object {
public:
    File_object(int descriptor, bool read, bool write) : fd(descriptor), can_read(read), can_write(write) {}
    ~File_object() override { ::close(fd); }
    File_object(const File_object&) = delete;
    File_object& operator=(const File_object&) = delete;

    int fd;
    // The access the caller asked for, which can be narrower than that of the descriptor:
    // CREATE_ALWAYS with GENERIC_READ alone opens O_RDWR in order to truncate, and WriteFile must
    // still refuse.
    bool can_read;
    bool can_write;
};

// Holds a duplicate of the file's descriptor, so the mapping handle stays usable after the file
// handle it came from has been closed.
class Mapping_object final : public Kernel_object {
public:
    Mapping_object(int descriptor, std::size_t bytes) : fd(descriptor), size(bytes) {}
    ~Mapping_object() override { ::close(fd); }
    Mapping_object(const Mapping_object&) = delete;
    Mapping_object& operator=(const Mapping_object&) = delete;

    int fd;
    // The bytes that views may cover. CreateFileMappingW makes it at least 1 and no more than the
    // file's length at that moment.
    std::size_t size;
};

// Views made by MapViewOfFile and their lengths, for UnmapViewOfFile.
struct View_table {
    std::mutex lock;
    // Keyed by the exact start of a view, so an address inside a view is not found. The length is
    // kept because munmap needs it and UnmapViewOfFile is not given it.
    std::map<const void*, std::size_t> views;
};

View_table& views()
{
    static View_table table;
    return table;
}

// The callers return at once on null without setting an error of their own, so they depend on
// handle_get for the last error.
File_object* file_of(HANDLE handle)
{
    return handle_get<File_object>(handle);
}

// Moves `count` bytes by repeated calls of `move_some(bytes done so far)` (a read or a write of the
// rest), again after an interruption, until all are moved or a call moves none (the end of a file
// being read). The bytes moved go to *done_out, also on failure, which sets the last error.
template <class Move_some>
BOOL transfer_all(DWORD count, DWORD* done_out, Move_some move_some)
{
    // With a count of 10, moves of 4 and 6 end the loop at 10, while a move of 4 followed by 0
    // ends it at 4 and still returns TRUE. A count of 0 makes no call at all.
    DWORD done = 0;
    BOOL result = TRUE;
    while (done < count) {
        const ssize_t moved = move_some(done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0) {
            set_error_from_errno(errno);
            result = FALSE;
            break;
        }
        if (moved == 0) {
            break;
        }
        done += static_cast<DWORD>(moved);
    }
    // Written on both paths, so a caller whose transfer broke off halfway learns how many bytes
    // had already moved.
    if (done_out != nullptr) {
        *done_out = done;
    }
    return result;
}

}  // namespace

}  // namespace win::detail

namespace win {

using detail::File_object;
using detail::file_of;

BOOL CloseHandle(HANDLE handle)
{
    if (!detail::handle_close(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Works in stages: resolve the name, look at what is there, turn the disposition into open flags,
// open, check the opened descriptor, then register it. Each failing stage returns
// INVALID_HANDLE_VALUE, not null.
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD /*share_mode*/, SECURITY_ATTRIBUTES* /*security*/,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE /*template_file*/)
{
    detail::Resolved_path target;
    if (!detail::resolve_target(path, target)) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    // stat follows links, so a link whose target cannot be reached counts as not existing here.
    const bool existed = target.exists && stat(target.posix.c_str(), &info) == 0;
    // Only regular files are files here: opening a FIFO would wait for a writer for good, and a device
    // or socket is nothing the library reads or writes.
    if (existed && !S_ISREG(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool want_read = (access & GENERIC_READ) != 0;
    const bool want_write = (access & GENERIC_WRITE) != 0;
    // Without blocking: should a FIFO take the name's place after the check above, the open returns
    // at once and the check below refuses it.
    int open_flags = O_CLOEXEC | O_NONBLOCK;
    bool truncates = false;
    switch (disposition) {
    case CREATE_NEW:
        if (existed) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // O_EXCL makes the test and the creation one step: a file that appears after the check
        // above fails the open with EEXIST, which is reported below as ERROR_FILE_EXISTS too.
        open_flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        open_flags |= O_CREAT;
        truncates = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        open_flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Truncating needs the caller to have asked for writing. CREATE_ALWAYS has no such
        // condition, which is why the open mode below looks at truncates as well as want_write.
        if (!want_write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncates = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The two dispositions that do not create stop here. missing_error picks the code from the
    // resolved path.
    if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        SetLastError(detail::missing_error(target));
        return INVALID_HANDLE_VALUE;
    }
    // Read-only is ours to enforce: POSIX lets the superuser write anything.
    if (existed && (want_write || truncates) && detail::is_read_only(info)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (truncates) {
        open_flags |= O_TRUNC;
    }
    if (want_write || truncates) {
        // O_TRUNC needs a writable descriptor. GENERIC_WRITE with OPEN_ALWAYS gives O_WRONLY, with
        // CREATE_ALWAYS O_RDWR; any access beyond the request is held back by can_read and
        // can_write.
        open_flags |= want_read || truncates ? O_RDWR : O_WRONLY;
    } else {
        open_flags |= O_RDONLY;
    }
    // The mode matters only when the file is created, and the process's umask is taken off it.
    const int fd = ::open(target.posix.c_str(), open_flags, 0666);
    if (fd < 0) {
        if (errno == ENOENT) {
            SetLastError(detail::missing_error(target));
        } else if (errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
        } else {
            detail::set_error_from_errno(errno);
        }
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened {};
    // fstat asks about the descriptor and not the name, so the answer is about what was really
    // opened. O_NONBLOCK is then cleared while the other status flags are kept, as it was wanted
    // for the open alone.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The attribute applies only to a file made by this call. It can be set while the file is open
    // for writing because POSIX checks permissions at open: mode 0644 becomes 0444 and this
    // descriptor still writes.
    if (!existed && (flags_and_attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        fchmod(fd, opened.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
    }
    HANDLE handle = detail::handle_register(std::make_unique<File_object>(fd, want_read, want_write));
    const bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // Set last so that no earlier step overwrites it. ERROR_ALREADY_EXISTS accompanies a valid
    // handle here, and tells the caller that the file was not new.
    SetLastError(existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* /*overlapped*/)
{
    // Cleared before the checks, so that a call refused for its handle or access also reports zero
    // bytes.
    if (read != nullptr) {
        *read = 0;
    }
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    if (!object->can_read) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Reads from the descriptor's current position and moves it on. At the end of the file the
    // result is TRUE with a count below the one asked for, or zero.
    return detail::transfer_all(count, read,
                                [&](DWORD done) { return ::read(object->fd, bytes + done, count - done); });
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* /*overlapped*/)
{
    // Cleared first for the same reason as in ReadFile: the early returns never reach
    // transfer_all.
    if (written != nullptr) {
        *written = 0;
    }
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    if (!object->can_write) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // A short write is continued from where it stopped, so TRUE with the full count is the usual
    // outcome even when the system takes the data in pieces.
    return detail::transfer_all(count, written,
                                [&](DWORD done) { return ::write(object->fd, bytes + done, count - done); });
}

BOOL FlushFileBuffers(HANDLE file)
{
    return file_of(file) != nullptr ? TRUE : FALSE;
}

namespace {

// Moves the file position; false with the last error set.
bool move_pointer(File_object& object, std::int64_t distance, DWORD method, std::int64_t& position)
{
    int whence = SEEK_SET;
    if (method == FILE_CURRENT) {
        whence = SEEK_CUR;
    } else if (method == FILE_END) {
        whence = SEEK_END;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A position past the end is accepted and leaves the size alone until something is written
    // there or SetEndOfFile is called.
    const off_t moved = lseek(object.fd, static_cast<off_t>(distance), whence);
    if (moved < 0) {
        // The method has been checked above, so EINVAL speaks of the resulting offset, such as a
        // move of -5 from position 3.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : win32_error_from_errno(errno));
        return false;
    }
    position = moved;
    return true;
}

}  // namespace

// The 32-bit form: the position is split between the return value and *distance_high, which is
// both input and output.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high half the distance is signed, so -1 steps back one byte. With one, the low
    // half is plain bits: high 1 and low 0 give 4294967296, and high -1 with low -1 gives -1. The
    // cast through uint32_t keeps a negative low half from filling the upper bits.
    std::int64_t wanted = distance;
    if (distance_high != nullptr) {
        const std::uint64_t combined = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distance_high)) << 32) |
                                       static_cast<std::uint32_t>(distance);
        wanted = static_cast<std::int64_t>(combined);
    }
    std::int64_t position = 0;
    if (!move_pointer(*object, wanted, method, position)) {
        return INVALID_SET_FILE_POINTER;
    }
    const auto unsigned_position = static_cast<std::uint64_t>(position);
    if (distance_high != nullptr) {
        *distance_high = static_cast<LONG>(unsigned_position >> 32);
    }
    const auto low = static_cast<DWORD>(unsigned_position & 0xFFFFFFFFu);
    // A low half of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER, so callers tell success from
    // failure by the last error, which must therefore be cleared.
    SetLastError(ERROR_SUCCESS);
    return low;
}

// Carries the position in one 64-bit value, so the BOOL alone tells whether the move worked and
// the last error need not be cleared.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD method)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    std::int64_t position = 0;
    if (!move_pointer(*object, distance.QuadPart, method, position)) {
        return FALSE;
    }
    if (new_position != nullptr) {
        new_position->QuadPart = position;
    }
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    if (!object->can_write) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A seek of 0 from the current place only asks for the position. The file is cut there, or
    // extended with zero bytes if the position lies past the end; ftruncate does not move the
    // position.
    const off_t position = lseek(object->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(object->fd, position) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    struct stat info {};
    if (fstat(object->fd, &info) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    if (size != nullptr) {
        size->QuadPart = info.st_size;
    }
    return TRUE;
}

// Splits the result of GetFileSizeEx: a file of 5368709120 bytes gives high 1 and low 1073741824.
DWORD GetFileSize(HANDLE file, DWORD* size_high)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        return INVALID_FILE_SIZE;
    }
    const auto unsigned_size = static_cast<std::uint64_t>(size.QuadPart);
    if (size_high != nullptr) {
        *size_high = static_cast<DWORD>(unsigned_size >> 32);
    }
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, and a cleared last error
    // is what marks it as real.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(unsigned_size & 0xFFFFFFFFu);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    struct stat info {};
    if (fstat(object->fd, &info) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    // Each of the three results is optional, and all come from the one fstat above, so they
    // describe the same moment.
    if (creation != nullptr) {
        *creation = detail::creation_time(object->fd, "", AT_EMPTY_PATH, info.st_ctim);
    }
    if (last_access != nullptr) {
        *last_access = detail::filetime_from_timespec(info.st_atim);
    }
    if (last_write != nullptr) {
        *last_write = detail::filetime_from_timespec(info.st_mtim);
    }
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* last_access, const FILETIME* last_write)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return FALSE;
    }
    struct timespec times[2]{};
    // The array starts zeroed, which futimens would take as the start of 1970. UTIME_OMIT leaves a
    // time the caller did not pass as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (last_access != nullptr) {
        times[0] = detail::timespec_from_filetime(*last_access);
    }
    if (last_write != nullptr) {
        times[1] = detail::timespec_from_filetime(*last_write);
    }
    if (futimens(object->fd, times) != 0) {
        detail::set_error_from_errno(errno);
        return FALSE;
    }
    return TRUE;
}

// Returns null on failure, unlike CreateFileW. Only unnamed read-only mappings are offered.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* /*security*/, DWORD protect, DWORD size_high,
                          DWORD size_low, const char16_t* name)
{
    File_object* object = file_of(file);
    if (object == nullptr) {
        return nullptr;
    }
    if (protect != PAGE_READONLY || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat info {};
    if (fstat(object->fd, &info) != 0) {
        detail::set_error_from_errno(errno);
        return nullptr;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    // Zero in both halves asks for the whole file. Any other size may be smaller than the file but
    // not larger.
    const std::uint64_t asked = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
    if (asked != 0) {
        if (asked > size) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a read-only mapping cannot grow the file
            return nullptr;
        }
        size = asked;
    }
    // Reached only by an empty file mapped with size 0; a nonzero size on an empty file has
    // already failed above. mmap cannot map zero bytes.
    if (size == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    const int copy = fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        detail::set_error_from_errno(errno);
        return nullptr;
    }
    return detail::handle_register(std::make_unique<detail::Mapping_object>(copy, static_cast<std::size_t>(size)));
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, std::size_t bytes)
{
    auto* object = detail::handle_get<detail::Mapping_object>(mapping);
    if (object == nullptr) {
        return nullptr;
    }
    // The test below compares offset with the size before subtracting, as the unsigned difference
    // would otherwise wrap. With a size of 100000 and an offset of 65536, up to 34464 bytes may be
    // asked for.
    const std::uint64_t offset = (static_cast<std::uint64_t>(offset_high) << 32) | offset_low;
    // Views start on the 64 KiB allocation granularity, as on Windows.
    if (access != FILE_MAP_READ || offset % 65536 != 0 || offset >= object->size || bytes > object->size - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zero bytes means everything from the offset to the end of the mapping, which is at least 1
    // because the offset lies below the size.
    const std::size_t length = bytes != 0 ? bytes : static_cast<std::size_t>(object->size - offset);
    // The view no longer depends on the descriptor once made, so it survives the closing of the
    // mapping handle and lasts until UnmapViewOfFile.
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, object->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        detail::set_error_from_errno(errno);
        return nullptr;
    }
    auto& table = detail::views();
    std::lock_guard guard(table.lock);
    table.views[view] = length;
    return view;
}

BOOL UnmapViewOfFile(const void* view)
{
    std::size_t length = 0;
    {
        auto& table = detail::views();
        std::lock_guard guard(table.lock);
        auto found = table.views.find(view);
        if (found == table.views.end()) {
            SetLastError(487);  // ERROR_INVALID_ADDRESS
            return FALSE;
        }
        length = found->second;
        // The entry goes before the memory does. After munmap another thread's view could be given
        // the same address, and erasing then would remove that view's entry.
        table.views.erase(found);
    }
    munmap(const_cast<void*>(view), length);
    return TRUE;
}

std::FILE* _wfopen(const char16_t* path, const char16_t* mode)
{
    std::string narrow_mode;
    // Each unit must be ASCII so that it narrows to one char unchanged. A null mode skips the loop
    // and is refused below along with an empty one.
    for (const char16_t* unit = mode; unit != nullptr && *unit != 0; ++unit) {
        if (*unit > 0x7F) {
            errno = EINVAL;
            return nullptr;
        }
        narrow_mode.push_back(static_cast<char>(*unit));
    }
    if (narrow_mode.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    detail::Resolved_path target;
    if (!detail::resolve_path(path, target)) {
        // This function answers in the C manner, so the Win32 error left by the path's resolution
        // is turned into an errno value.
        errno = GetLastError() == ERROR_INVALID_NAME ? EINVAL : ENOENT;
        return nullptr;
    }
    struct stat info {};
    const bool existed = target.exists && stat(target.posix.c_str(), &info) == 0;
    // "r" and "rb" only read; "r+" writes as well, which is why the plus sign is looked for.
    const bool writes = narrow_mode.find_first_of("wa+") != std::string::npos;
    // fopen can open a folder for reading and fail only at the first read, so folders are turned
    // away here.
    if (existed && S_ISDIR(info.st_mode)) {
        errno = writes ? EISDIR : EACCES;
        return nullptr;
    }
    if (existed && writes && detail::is_read_only(info)) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(target.posix.c_str(), narrow_mode.c_str());
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

}  // namespace win

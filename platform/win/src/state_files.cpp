// State folders and files of the stand-ins over POSIX calls.
#include "state_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "win/files.h"

namespace win::detail {

namespace {

// $HOME when it is an absolute path, else the user's entry in the user database. A relative HOME (set
// by mistake, or empty) is passed over as unset: it would put the state folders below whatever the
// current folder happens to be.
std::optional<std::string> home_folder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home);
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// write() may take fewer bytes than asked, and signals may interrupt it.
DWORD write_whole(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(file, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return win32_error_from_errno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return ERROR_SUCCESS;
}

}  // namespace

DWORD make_folders(const std::string& folder)
{
    std::size_t next = 0;
    do {
        next = folder.find('/', next + 1);
        const std::string part = folder.substr(0, next);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return win32_error_from_errno(errno);
        }
    } while (next != std::string::npos);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return win32_error_from_errno(errno);
    }
    return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

DWORD read_state_file(const std::string& path, std::size_t limit, std::string& out)
{
    // A FIFO in the file's place must not hold the reader: it opens without waiting and is refused.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return win32_error_from_errno(errno);
    }
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        return ERROR_ACCESS_DENIED;
    }
    std::string text;
    DWORD result = ERROR_SUCCESS;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = win32_error_from_errno(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        if (static_cast<std::size_t>(got) > limit - text.size()) {
            result = ERROR_INVALID_DATA;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(file);
    if (result == ERROR_SUCCESS) {
        out = std::move(text);
    }
    return result;
}

DWORD replace_state_file(const std::string& path, std::string_view bytes)
{
    File_save save;
    if (!save.prepare_posix(path)) {
        return GetLastError();
    }
    const int file = save.open_for_writing();
    if (file < 0) {
        return win32_error_from_errno(errno);
    }
    DWORD result = write_whole(file, bytes);
    if (::close(file) != 0 && result == ERROR_SUCCESS) {
        result = win32_error_from_errno(errno);
    }
    if (result == ERROR_SUCCESS && !save.commit()) {
        result = GetLastError();
    }
    return result;
}

State_lock::State_lock(const std::string& lock_path)
    : file_(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666))
{
    if (file_ < 0) {
        error_ = win32_error_from_errno(errno);
        return;
    }
    while (::flock(file_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = win32_error_from_errno(errno);
            return;
        }
    }
}

State_lock::~State_lock()
{
    if (file_ >= 0) {
        ::close(file_);  // lets the lock go
    }
}

}  // namespace win::detail

namespace win {

std::optional<std::string> user_state_folder(const char* setting, const char* leaf)
{
    if (const char* value = std::getenv(setting); value != nullptr && value[0] != '\0') {
        return std::string(value);
    }
    // A relative XDG_CONFIG_HOME is invalid by its own rules and is passed over.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/lumora/" + leaf;
    }
    const auto home = detail::home_folder();
    if (!home) {
        return std::nullopt;
    }
    return *home + "/.config/lumora/" + leaf;
}

}  // namespace win

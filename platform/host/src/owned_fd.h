// A POSIX file descriptor of the stand-in viewer's own (a document's file or the copy of its old bytes,
// a plug-in file checked, a document written), closed on every way out; and a whole write to one.
#ifndef LUMORA_PLATFORM_HOST_OWNED_FD_H
#define LUMORA_PLATFORM_HOST_OWNED_FD_H

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace host {

// Writes all of `bytes` to `fd`, on through short writes and interruptions. False, with errno set,
// when a write fails.
inline bool write_whole(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

class Owned_fd {
public:
    explicit Owned_fd(int fd) noexcept : fd_(fd) {}
    ~Owned_fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Owned_fd(const Owned_fd&) = delete;
    Owned_fd& operator=(const Owned_fd&) = delete;
    Owned_fd(Owned_fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Owned_fd& operator=(Owned_fd&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const noexcept { return fd_; }
    // Closes now: 0, or the errno of a failed close (NFS and some file systems report write errors
    // only here).
    [[nodiscard]] int close_now() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_OWNED_FD_H

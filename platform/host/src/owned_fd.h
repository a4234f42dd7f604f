// A POSIX file descriptor of the stand-in viewer's own (a document's file or the copy of its old bytes,
// a plug-in file checked, a document written), closed on every way out.
#ifndef LUMORA_PLATFORM_HOST_OWNED_FD_H
#define LUMORA_PLATFORM_HOST_OWNED_FD_H

#include <unistd.h>

#include <cerrno>

namespace host {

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

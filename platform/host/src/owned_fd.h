// A POSIX file descriptor of the stand-in viewer's own (a document read whole, a plug-in file checked,
// a document written), closed on every way out.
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

// A file descriptor that is closed on every path out of the scope that opened it.
#pragma once

#include <unistd.h>

namespace win::detail {

class File_descriptor {
public:
    // `fd`: what open() answered; a negative value holds nothing.
    explicit File_descriptor(int fd) noexcept : fd_(fd) {}
    ~File_descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    File_descriptor(const File_descriptor&) = delete;
    File_descriptor& operator=(const File_descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

}  // namespace win::detail

// A scratch folder for the fuzz targets whose readers take a file name: one per process, on a memory
// file system where there is one (replacing a file's bytes on a disk file system can wait for its
// writeback, which would cost more than the reading), and a file in it whose bytes each input
// replaces in place.
#ifndef LUMORA_FUZZ_FUZZ_SCRATCH_H
#define LUMORA_FUZZ_FUZZ_SCRATCH_H

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz_scratch {

// Where scratch files go: the memory file system, else the temporary folder.
inline const std::string& base()
{
    static const std::string found = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    return found;
}

// The process's folder, with a trailing "/", made on first use.
inline const std::string& folder(const char* name)
{
    static const std::string made = [name] {
        std::string path = base() + "/lumora_fuzz_" + name + "_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(path);
        return path;
    }();
    return made;
}

// A file of the folder, kept open for the life of the process.
class File {
public:
    explicit File(std::string path)
        : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    const std::string& path() const { return path_; }

    // The file holds exactly these bytes afterwards; false when they could not be written.
    bool replace(const std::uint8_t* data, std::size_t size) const
    {
        if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) {
            return false;
        }
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    std::string path_;
    int fd_;
};

}  // namespace fuzz_scratch

#endif  // LUMORA_FUZZ_FUZZ_SCRATCH_H

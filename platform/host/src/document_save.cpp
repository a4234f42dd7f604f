// Saving a document: the whole file is written beside the original, every write, the sync and the
// close checked, and only then renamed over it, so that a full disk, a file-size limit or an I/O error
// leaves the original as it was, byte for byte. Through a symbolic link the link's target is saved
// (the link stays a link), and the saved file keeps the original's permissions and owner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "viewer_internal.h"

namespace host {

namespace {

// Links followed before a path counts as a loop (the kernel's own limit for path resolution).
constexpr int max_link_hops = 40;

[[noreturn]] void fail_errno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The file a path names once its symbolic links are followed; the path itself when it is no link (or
// does not exist yet). A dangling link names the file it would point to.
std::filesystem::path final_target(std::filesystem::path path)
{
    for (int hop = 0;; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        if (hop == max_link_hops) throw std::system_error(ELOOP, std::generic_category(), "following links");
        const std::filesystem::path next = std::filesystem::read_symlink(path);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

// A file descriptor closed on every way out unless its close was taken over (and checked) by the
// writer.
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
    // Closes now and reports a failed close (NFS and some file systems report write errors only here).
    void close_checked()
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail_errno("closing the temporary file");
    }

private:
    int fd_;
};

// The writer's output: every byte goes to the descriptor, a short or failed write raises. Nothing is
// buffered here, so nothing is left to flush when the writer finishes.
class Checked_file_pipeline final : public Pipeline {
public:
    explicit Checked_file_pipeline(int fd) : Pipeline("document file", nullptr), fd_(fd) {}

    void write(unsigned char const* data, size_t len) override
    {
        while (len > 0) {
            const ssize_t done = ::write(fd_, data, len);
            if (done < 0) {
                if (errno == EINTR) continue;
                fail_errno("writing the temporary file");
            }
            if (done == 0) throw std::system_error(ENOSPC, std::generic_category(), "writing the temporary file");
            data += done;
            len -= static_cast<size_t>(done);
        }
    }
    void finish() override {}

private:
    int fd_;
};

// A new, empty file beside `target` that no one else opened: its path and descriptor.
std::pair<std::string, int> make_temporary(const std::filesystem::path& target)
{
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".lumora-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) fail_errno("creating the temporary file");
    return {std::string(name.data()), fd};
}

// The permissions (and, where the process may, the owner) of the file being replaced; for a new file
// what an ordinary create would give under the process's umask.
void take_over_attributes(int fd, const std::filesystem::path& target)
{
    struct stat original {};
    if (::stat(target.c_str(), &original) == 0) {
        if (::fchmod(fd, original.st_mode & 07777) != 0) fail_errno("setting the permissions");
        struct stat made {};
        if (::fstat(fd, &made) == 0 && (made.st_uid != original.st_uid || made.st_gid != original.st_gid)) {
            // Only a privileged process may give the file away; an ordinary one saves as itself.
            (void)::fchown(fd, original.st_uid, original.st_gid);
        }
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) fail_errno("setting the permissions");
}

void write_all(QPDF& pdf, const std::filesystem::path& target)
{
    auto [temporary, fd] = make_temporary(target);
    Owned_fd file(fd);
    try {
        take_over_attributes(file.get(), target);
        Checked_file_pipeline output(file.get());
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&output);
        // Streams keep the data and filters they have: saving is no occasion to re-encode them.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        if (::fsync(file.get()) != 0) fail_errno("syncing the temporary file");
        file.close_checked();
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail_errno("replacing the document");
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // The new name itself is made durable; a failure here leaves the saved file in place all the same.
    const int folder =
        ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

bool write_document(Doc_object& doc, const std::string& target)
{
    try {
        write_all(*doc.pdf, final_target(target));
    } catch (const std::exception& e) {
        *state().err << "lumora-host: cannot save " << target << ": " << e.what() << '\n';
        return false;
    }
    doc.dirty = false;
    return true;
}

}  // namespace host

// Saving a document through the one whole-file save every writer uses (win::File_save): every write and
// the close are checked before the new file takes the original's place, so that a full disk, a
// file-size limit or an I/O error leaves the original as it was, byte for byte, and a kill or a power
// cut leaves one whole version. Through a symbolic link the link's target is saved (the link stays a
// link); the saved file keeps the original's permissions, owner, access list and further names. A
// read-only file is refused, and so is a file another process is saving at the same moment.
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

#include "owned_fd.h"
#include "viewer_internal.h"
#include "win/files.h"

namespace host {

namespace {

[[noreturn]] void fail_errno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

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
                fail_errno("writing the document");
            }
            if (done == 0) throw std::system_error(ENOSPC, std::generic_category(), "writing the document");
            data += done;
            len -= static_cast<size_t>(done);
        }
    }
    void finish() override {}

private:
    int fd_;
};

void write_all(QPDF& pdf, const std::string& target)
{
    win::File_save save;
    if (!save.prepare_posix(target)) {
        struct stat info {};
        if (save.failure_errno() == EACCES && ::stat(target.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
            throw std::runtime_error("the file is read-only");
        }
        throw std::system_error(save.failure_errno(), std::generic_category(), "preparing the save");
    }
    Owned_fd file(save.open_for_writing());
    if (file.get() < 0) fail_errno("opening the file to write");
    Checked_file_pipeline output(file.get());
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&output);
    // Streams keep the data and filters they have: saving is no occasion to re-encode them.
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    if (const int error = file.close_now(); error != 0) {
        throw std::system_error(error, std::generic_category(), "closing the written file");
    }
    if (!save.commit()) {
        std::string why = "replacing the document: ";
        why += save.failure_errno() == EBUSY ? "another process is saving the same file"
                                             : std::strerror(save.failure_errno());
        if (!save.kept_copy().empty()) {
            why += "; the old contents are kept whole in " + save.kept_copy();
        }
        throw std::runtime_error(why);
    }
}

}  // namespace

bool write_document(Doc_object& doc, const std::string& target)
{
    try {
        write_all(*doc.pdf, target);
    } catch (const std::exception& e) {
        *state().err << "lumora-host: cannot save " << target << ": " << e.what() << '\n';
        return false;
    }
    doc.dirty = false;
    return true;
}

}  // namespace host

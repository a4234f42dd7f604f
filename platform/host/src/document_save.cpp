// Saving a document through the one whole-file save every writer uses (win::File_save): every write and
// the close are checked before the new file takes the original's place, so that a full disk, a
// file-size limit or an I/O error leaves the original as it was, byte for byte, and a kill or a power
// cut leaves one whole version. Through a symbolic link the link's target is saved (the link stays a
// link); the saved file keeps the original's permissions, owner, access list and further names. A
// read-only file is refused, and so is a file another program holds locked for writing at the same
// moment (another process saving it), or that readers (an open, a status report) still hold after the
// save waited for them.
//
// A save over the document's own file is refused when the file is no longer as the session last knew
// it (opened, or saved by the session itself): another program or review session wrote it meanwhile,
// and this save would drop what that one wrote. It is looked at before anything is written, and last
// by the whole-file save itself, once the new file is on disk and the file is locked against every
// other save until the new contents have taken its place: of two sessions saving at once, the later
// one finds the file changed (or locked) and is refused. A document read while storage ran out may
// lack objects the file holds, and is never written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "document_losses.h"
#include "file_identity.h"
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

// The session's own saves are what it last knew of the file; anything else that wrote or replaced it
// since (another review session that saved its stamps, say) would be undone by this save.
bool unchanged_since_known(const Doc_object& doc)
{
    const std::optional<File_identity> now = identity_of(doc.path);
    return now && now->unchanged_since(doc.file_as_known);
}

// The file is no longer the version the reviewer saw (a newer one delivered over it, another
// session's save): what this session did belongs to the version that was replaced, and the next step
// is to review the one now there.
[[noreturn]] void refuse_as_changed()
{
    throw std::runtime_error(
        "the file changed since it was opened, and is left as it is now: open it again and review the version now "
        "there, since this session's stamps were made on the version it replaced");
}

// A document that may have lost objects is not written: the loss would replace what the file holds.
// Over its own file that another program or session wrote meanwhile (the likelier cause of damage met
// then: it wrote over the bytes the document reads), that is the reason given.
void refuse_if_not_whole(Doc_object& doc, bool own_file)
{
    if (const std::optional<std::string> why = why_not_whole(doc)) {
        if (own_file && !unchanged_since_known(doc)) refuse_as_changed();
        throw std::runtime_error(*why + "; it is not written");
    }
}

std::string why_not_committed(const win::File_save& save)
{
    std::string why = "replacing the document: ";
    if (save.failure_errno() == EBUSY) {
        why += "the file is locked by another program";
    } else if (save.failure_errno() == ETIMEDOUT) {
        why +=
            "a reader holds the file: another program or session kept it open for reading for the " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(win::File_save::readers_wait()).count()) +
            " seconds the save waits";
    } else {
        why += std::strerror(save.failure_errno());
    }
    if (!save.kept_copy().empty()) {
        why += "; the old contents are kept whole in " + save.kept_copy();
    }
    for (const win::File_save::Left_file& left : save.left_behind()) {
        why += "; " + left.path + " could not be deleted (" + std::strerror(left.error) + ")";
    }
    return why;
}

// Writes the document to `target`; what the user should know of a save that completed (files it could
// not delete) goes to `notes`.
void write_all(Doc_object& doc, const std::string& target, std::ostream& notes)
{
    const std::optional<File_identity> found = identity_of(target);
    // The document's own file, by its name or by another that leads to it.
    const bool own_file = target == doc.path || (found && found->same_file(doc.file_as_known));
    refuse_if_not_whole(doc, own_file);
    if (own_file && !unchanged_since_known(doc)) refuse_as_changed();
    win::File_save save;
    if (!save.prepare_posix(target)) {
        struct stat info {};
        if (save.failure_errno() == EACCES && ::stat(target.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
            throw std::runtime_error("the file is read-only");
        }
        throw std::system_error(save.failure_errno(), std::generic_category(), "preparing the save");
    }
    // The open documents that read the file this save replaces (this one, or another view of the same
    // file), as they opened it. A copy over its bytes would change them under them: they read on from
    // the copy of the old contents the save keeps. A rename over it leaves them their bytes, and gives
    // the file a change time of its own that is no change of them. A document whose file another
    // program already wrote over stays so.
    std::vector<Document_source*> readers;
    if (found) {
        for (const auto& view : state().views) {
            Document_source& source = *view->doc->source;
            if (source.reads(*found) && !source.file_written_since_open()) readers.push_back(&source);
        }
    }
    if (!readers.empty() && save.way() == win::File_save::Way::copy_in) save.hand_over_old_contents();
    bool changed_meanwhile = false;
    if (own_file) {
        save.check_before_replacing([&doc, &changed_meanwhile] {
            changed_meanwhile = !unchanged_since_known(doc);
            return !changed_meanwhile;
        });
    }
    Owned_fd file(save.open_for_writing());
    if (file.get() < 0) fail_errno("opening the file to write");
    Checked_file_pipeline output(file.get());
    {
        QPDFWriter writer(*doc.pdf);
        writer.setOutputPipeline(&output);
        // Streams keep the data and filters they have: saving is no occasion to re-encode them.
        writer.setStreamDataMode(qpdf_s_preserve);
        try {
            writer.write();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // What the writer could not read may be another program's bytes, or damage that cost
            // something: that is the reason to give.
            refuse_if_not_whole(doc, own_file);
            throw;
        }
    }
    if (const int error = file.close_now(); error != 0) {
        throw std::system_error(error, std::generic_category(), "closing the written file");
    }
    // The writer read every object the session had not.
    refuse_if_not_whole(doc, own_file);
    const bool committed = save.commit() != win::FALSE;
    // A reader whose copy of the descriptor cannot be made reads nothing more (its reads fail, and fail
    // its saves) rather than the changed bytes.
    if (Owned_fd old_contents(save.take_old_contents()); old_contents.get() >= 0) {
        for (Document_source* reader : readers) {
            reader->read_from(reader == readers.back() ? std::move(old_contents)
                                                       : Owned_fd(::fcntl(old_contents.get(), F_DUPFD_CLOEXEC, 0)));
        }
    } else if (committed && save.way() == win::File_save::Way::sibling) {
        for (Document_source* reader : readers) reader->note_renamed_over();
    }
    // What the session now knows of its file: as its own save left it, even a failed copy over the
    // file's bytes (which changed them, or put them back), looked at before another save could enter;
    // nothing new after a refusal that left the file to another saver.
    if (own_file) {
        if (const struct stat* left = save.file_as_left()) doc.file_as_known = File_identity::of(*left);
    }
    if (changed_meanwhile) refuse_as_changed();
    if (!committed) throw std::runtime_error(why_not_committed(save));
    for (const win::File_save::Left_file& left : save.left_behind()) {
        notes << "lumora-host: saved " << target << ", but could not delete " << left.path << " ("
              << std::strerror(left.error) << "): the save is complete and that file is stale; delete it, do not "
              << "copy it back\n";
    }
}

}  // namespace

bool write_document(Doc_object& doc, const std::string& target)
{
    renew_storage_reserve();
    try {
        write_all(doc, target, *state().err);
    } catch (const std::bad_alloc&) {
        *state().err << "lumora-host: cannot save " << target << ": out of memory\n";
        return false;
    } catch (const std::exception& e) {
        // A library's own words for storage that ran short (the cryptography library's checksum) follow.
        const bool ran_out = tells_of_storage_running_out(e);
        if (ran_out) note_storage_refused();
        *state().err << "lumora-host: cannot save " << target << ": " << (ran_out ? "out of memory: " : "") << e.what()
                     << '\n';
        return false;
    }
    doc.dirty = false;
    return true;
}

}  // namespace host

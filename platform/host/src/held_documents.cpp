// The files of the open documents as the viewer holds them. A change of attributes by a document's
// name (the plug-in makes a read-only proof writable before its send saves the stamps it marked) is
// made on the file the session knows there, opened and looked at first, never on another file that
// has taken the name since; the session's own change is no change by another program, and its save
// goes on. Asked only whether the name still leads to that file unchanged (the plug-in asks right
// before its send posts the verdicts), the same look answers. See win::set_held_file_claim.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_identity.h"
#include "owned_fd.h"
#include "viewer_internal.h"
#include "win/files.h"

namespace host {

namespace {

// The change made on the document's file: FALSE, the last error set, when the name no longer leads to
// the file as the session last knew it (another program replaced or wrote it meanwhile: it is not the
// session's to change, and the save that follows is refused as usual).
win::BOOL change_document_file(Doc_object& doc, const win::Attribute_change& change)
{
    // Without waiting: a pipe put in the file's place would hold the open until a writer comes.
    const Owned_fd file(::open(doc.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat before {};
    if (file.get() < 0 || ::fstat(file.get(), &before) != 0) {
        win::SetLastError(win::win32_error_from_errno(errno));
        return win::FALSE;
    }
    if (!S_ISREG(before.st_mode) || !File_identity::of(before).unchanged_since(doc.file_as_known)) {
        win::SetLastError(win::ERROR_SHARING_VIOLATION);
        return win::FALSE;
    }
    // Asked only whether the file is still the one the session knows (before the send, say).
    if (!change) return win::TRUE;
    // Every open document that knows the file as it is now (another view of it, under this name or
    // another), and every one that reads its bytes from it.
    const File_identity was = File_identity::of(before);
    std::vector<Doc_object*> knowing;
    std::vector<Document_source*> reading;
    for (auto& view : state().views) {
        Doc_object& open = *view->doc;
        if (open.file_as_known.unchanged_since(was)) knowing.push_back(&open);
        if (open.source->reads(was) && !open.source->file_written_since_open()) reading.push_back(open.source.get());
    }
    const win::BOOL done = change(file.get());
    struct stat after {};
    if (::fstat(file.get(), &after) == 0) {
        // What the change gave the file (a new change time, the mode) is the session's own doing. A
        // program that wrote the file in the moment between the two looks is not told apart.
        for (Doc_object* open : knowing) open->file_as_known = File_identity::of(after);
        for (Document_source* source : reading) source->note_changed_by_session();
    }
    return done;
}

// The document the name belongs to: the active one when it is of that name (the plug-in acts on the
// active document), else the first opened. Two documents of one name may know two versions of the
// file (the second opened after another program replaced it).
std::optional<win::BOOL> claim_document_file(const std::string& posix_path, const win::Attribute_change& change)
{
    const std::filesystem::path named = std::filesystem::path(posix_path).lexically_normal();
    const auto holds_name = [&named](const Doc_object& doc) {
        return std::filesystem::path(doc.path).lexically_normal() == named;
    };
    Viewer_state& viewer = state();
    if (viewer.active >= 0 && static_cast<std::size_t>(viewer.active) < viewer.views.size()) {
        Doc_object& active = *viewer.views[static_cast<std::size_t>(viewer.active)]->doc;
        if (holds_name(active)) return change_document_file(active, change);
    }
    for (auto& view : viewer.views) {
        if (holds_name(*view->doc)) return change_document_file(*view->doc, change);
    }
    return std::nullopt;
}

}  // namespace

void hold_document_files(bool hold)
{
    win::set_held_file_claim(hold ? win::Held_file_claim(claim_document_file) : win::Held_file_claim());
}

}  // namespace host

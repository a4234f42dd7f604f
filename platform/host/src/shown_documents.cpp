// Whether what the viewer shows may come from its open documents (see may_show_documents in
// viewer_internal.h).
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "document_losses.h"
#include "viewer_internal.h"

namespace host {

namespace {

// Why nothing read of `doc` may be shown; nothing when it may.
std::optional<std::string> why_not_shown(Doc_object& doc)
{
    // A program that wrote the file's bytes without the saves' lock, while the document still read from
    // them: what it read may be half one version and half the other.
    if (doc.source->read_after_change()) return "the file changed while it was being read";
    try {
        if (const std::optional<std::string> fault = why_objects_are_not_the_files_whole(doc)) {
            return "the file is damaged: " + *fault;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        raise_if_pdf_storage_failure(e);
        return std::string("the file could not be read to see whether it is damaged: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace

bool may_show_documents()
{
    Viewer_state& s = state();
    for (const auto& view : s.views) {
        Doc_object& doc = *view->doc;
        if (const std::optional<std::string> why = why_not_shown(doc)) {
            ++s.shows_withheld;
            if (!s.withheld_said) {
                *s.err << "lumora-host: nothing read of " << doc.path << " is shown: " << *why << '\n';
                s.withheld_said = true;
            }
            return false;
        }
    }
    return true;
}

}  // namespace host

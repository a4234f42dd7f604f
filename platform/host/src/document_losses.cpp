// What a document may have lost while it was read (see document_losses.h).
#include "document_losses.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFExc.hh>

#include <new>
#include <vector>

namespace host {

void check_read_whole_at_open(Doc_object& doc, std::uint64_t refused_before)
{
    bool ran_out = storage_refusals() != refused_before;
    for (const QPDFExc& warning : doc.pdf->getWarnings()) {
        ran_out = ran_out || tells_of_storage_running_out(warning.getMessageDetail());
    }
    if (ran_out) throw std::bad_alloc();
    doc.refused_allocations_at_open = storage_refusals();
}

std::optional<std::string> why_not_whole(Doc_object& doc)
{
    if (storage_refusals() != doc.refused_allocations_at_open) {
        return "storage ran out while the document was in use, and it may have lost parts of it";
    }
    // Warnings of damage only: a request of the wrong type on an object (the library answers it as
    // empty) loses nothing of the document.
    for (const QPDFExc& warning : doc.pdf->getWarnings()) {
        if (warning.getErrorCode() == qpdf_e_damaged_pdf) doc.lost_objects = true;
    }
    if (doc.lost_objects)
        return "the PDF library met damage in the document after it was opened, and parts of it may be lost";
    return std::nullopt;
}

}  // namespace host

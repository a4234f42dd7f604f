// What lumora-host says of a send once it ran.
#include "send_outcome.h"

#include <new>
#include <optional>
#include <ostream>

namespace host {

namespace {

// The annotations of the active document marked sent; 0 without one.
std::size_t sent_marks(const Viewer_state& s)
{
    if (s.active < 0) return 0;
    std::size_t count = 0;
    for (const auto& page : s.views[static_cast<std::size_t>(s.active)]->doc->page_objects) {
        for (QPDFObjectHandle annot : annotations(*page)) {
            auto sent = annot.getKey("/CSFeedback");
            count += sent.isBool() && sent.getBoolValue() ? 1 : 0;
        }
    }
    return count;
}

constexpr char not_delivered[] = "lumora-host: the send was not delivered: it marked nothing sent\n";
constexpr char not_known_unread[] =
    "lumora-host: whether the send was delivered is not known: the message went out, but the production system's "
    "answer was not read whole; it marked nothing sent. Check with the production system before sending again\n";
constexpr char delivered_unsaved[] =
    "lumora-host: the send was delivered, but the document could not be saved with what it marked sent: the file "
    "on disk does not say it was sent\n";

}  // namespace

Send_outcome::Send_outcome(const Viewer_state& s)
    : marks_before_(sent_marks(s)),
      requests_before_(win::internet_requests_sent_by_this_thread()),
      saves_before_(s.own_file_saves),
      saves_asked_before_(s.own_file_saves_asked),
      refusals_before_(storage_refusals())
{
}

bool Send_outcome::tell(Viewer_state& s, bool completed) const
{
    std::ostream& err = *s.err;
    const win::Internet_requests_sent after = win::internet_requests_sent_by_this_thread();
    if (after.certificates_refused != requests_before_.certificates_refused) {
        err << "lumora-host: the production system's certificate was refused";
        if (after.certificate_refusal.front() != '\0') err << ": " << after.certificate_refusal.data();
        err << '\n';
    }
    // Counting the marks reads the document, which takes storage: marks that could not be counted are
    // not known.
    std::optional<bool> marked;
    try {
        marked = sent_marks(s) > marks_before_;
    } catch (const std::bad_alloc&) {
        note_storage_refused();
    }
    const bool went_out = after.written != requests_before_.written;
    const bool saved = s.own_file_saves != saves_before_;
    const bool storage_ran_out = storage_refusals() != refusals_before_;
    if (completed && marked && !storage_ran_out) {
        // The plug-in judged the answer with storage to spare, and marks only what the production
        // system took. When it marked nothing, the last message that went out got no whole answer, or
        // its answer was left unread past its start (longer than the plug-in reads): not known.
        // Nothing went out, or an answer read to its end that the plug-in did not take: not delivered.
        if (!*marked) {
            err << (went_out && (!after.answered || after.answer_left_unread) ? not_known_unread : not_delivered);
            return false;
        }
        if (!saved) {
            err << delivered_unsaved;
            return false;
        }
        return true;
    }
    // Cut short: storage ran out (whether or not the plug-in caught it), or the command failed. A
    // judgement made then may rest on what could not be computed, so only what is sure is told: a
    // message that never went out was not delivered; marks, or a save asked for (the plug-in marks and
    // saves only after a delivery), say it was delivered; anything else after the message went out is
    // not known.
    const char* const cut_short = storage_ran_out ? "storage ran out in the command" : "the command failed";
    if (!went_out) {
        err << not_delivered;
    } else if (saved) {
        err << "lumora-host: the send was delivered, and the document was saved with what it marked sent, but "
            << cut_short << '\n';
    } else if (marked.value_or(false) || s.own_file_saves_asked != saves_asked_before_) {
        err << delivered_unsaved;
    } else {
        err << "lumora-host: whether the send was delivered is not known: the message went out, but " << cut_short
            << "; the file on disk does not say it was sent. Check with the production system before sending again\n";
    }
    return false;
}

}  // namespace host

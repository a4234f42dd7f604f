// What lumora-host says of a send (the plug-in's command 105) once it ran: whether the production
// system took the message, by what the viewer can see of it. The plug-in marks what it sent
// (`/CSFeedback` true) and saves the document only when the production system took the message; the
// Internet services say whether a message went out on the viewer's thread, whether its whole answer
// came back and was read to its end, and why a server's certificate was refused. docs/send.md has the
// table of outcomes and lines.
#ifndef LUMORA_PLATFORM_HOST_SRC_SEND_OUTCOME_H
#define LUMORA_PLATFORM_HOST_SRC_SEND_OUTCOME_H

#include <cstddef>
#include <cstdint>

#include "viewer_internal.h"
#include "win/wininet.h"

namespace host {

class Send_outcome {
public:
    // Notes, before the command runs, what the active document marks sent, what the thread's requests
    // came to, the saves asked for and made, and the refusals of storage counted.
    explicit Send_outcome(const Viewer_state& s);

    // Once the command ran (`completed`: nothing escaped it): says on the error stream what became of
    // the send where it is anything but delivered and saved, and answers whether the line succeeds
    // (delivered and saved, and nothing failed). Once the message went out, the line never says that
    // it was not delivered unless the plug-in judged the whole answer with storage to spare: storage
    // that ran out, or a command that failed, after the message went out leaves the delivery not
    // known, or delivered with what could not be done after. Writes only literal text and the TLS
    // library's words, so it can speak when storage is gone.
    bool tell(Viewer_state& s, bool completed) const;

private:
    std::size_t marks_before_;
    win::Internet_requests_sent requests_before_;
    std::uint64_t saves_before_;
    std::uint64_t saves_asked_before_;
    std::uint64_t refusals_before_;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_SEND_OUTCOME_H

// The send command: the reviewer's verdicts go to the production system that the proof names, as a
// JMF 1.1 Signal (class Event, type Milestone) posted as UTF-8 over HTTP; the answer tells whether it
// was taken (what counts as taken, and what the reviewer sees otherwise: docs/send.md). When it was,
// the stamps are marked as sent, the undo list is emptied and the document saved.
//
// The message, in this order (JMF 1.1, section 5 "Signal", Milestone notifications):
//   JMF           SenderID="Lumora Workstation (<local address>)" TimeStamp Version="1.1" xmlns:Vrk
//    Signal       ID="S<seconds since 1970, hexadecimal>" Type="Notification"
//     Notification Class="Event" Type="Milestone"
//      Comment    the page count and how many pages carry each verdict (string 117)
//      Comment    the gamut, colour-difference or monitor state of the proof
//      Milestone  MilestoneType="PageApproved" Vrk:JobPartID=<page> Vrk:Status=<approval name>
//       Vrk:ApprovalAnnotation Type=<subtype> rect="l t r b" title=<title>, text = the Contents
//      ... one Milestone per page, each with the page's annotations (stamps and notes)
//
// Texts enter the message as 16-bit text, without the characters XML cannot carry, and go on the
// wire as UTF-8. Everything runs on the viewer's user-interface thread and blocks it while the POST
// runs. Host errors are swallowed where noted; no routine here raises except for running out of
// memory.
#ifndef LUMORA_PLUGIN_JMF_STATUS_H
#define LUMORA_PLUGIN_JMF_STATUS_H

#include <cstdint>
#include <vector>

#include "host/host_abi.h"
#include "plugin/stamp_annotation.h"
#include "rtl/text/string_desc.h"

// What the message needs of the proof status, the report and the document's information values.
// The proof status implements it; tests give their own.
class Jmf_status_source {
public:
    virtual ~Jmf_status_source() = default;
    // The approval name whose state equals the kind ("release", "reject", the document's own name
    // for Approved-but) as 16-bit text; empty for stamp_none or when there is no such entry.
    virtual void approval_name(Stamp_kind kind, String_desc* out) const = 0;
    // Values of the current document's evaluation.
    virtual bool approved() const = 0;
    virtual std::int32_t measured_gamut() const = 0;
    virtual std::int32_t minimum_gamut() const = 0;
    virtual float largest_difference() const = 0;
    virtual float difference_tolerance() const = 0;
    // The report's monitor-state paragraph (16-bit).
    virtual void monitor_state_line(String_desc* out) const = 0;
    // The document's colour-server entry (Vrk_Lumora_ColorServerURL) as 16-bit text, empty when
    // missing.
    virtual void server_url_template(host_abi::Doc doc, String_desc* out) const = 0;
};

// One collected annotation.
struct Annot_info {
    String_desc subtype{dsc_type_n};  // "Stamp", "Text" or "FreeText"
    String_desc title{dsc_type_w};
    String_desc contents{dsc_type_w};
    float rect[4] = {0.0F, 0.0F, 0.0F, 0.0F};  // left, top, right, bottom in page space
    std::int32_t page = 0;                     // 1-based
    String_desc status{dsc_type_w};            // approval name of the page's stamp kind

    // Fills the record from the annotation, under a host exception frame: the page number and
    // status always; the rest only when the annotation has a Contents string. A host error leaves
    // the fields read so far.
    void read(host_abi::Annot annot, std::int32_t page_number, const String_desc* status_text);
};
using Annot_record_array = std::vector<Annot_info>;

// Longest title read from an annotation, in bytes; a longer one is left out.
inline constexpr std::int32_t jmf_max_title_bytes = 65536;

// Appends a record for each Stamp, Text and FreeText annotation of every page, in page order and
// the page's annotation order (Popups and other kinds are skipped). 1, or 0 for a missing document
// or array, or when a host error stopped the walk.
int annot_collect_page(const Jmf_status_source& source, host_abi::Doc doc, Annot_record_array* records);

// Builds the message tree and writes it, with the UTF-8 declaration, into `out` (16-bit). 1, or 0
// with `out` untouched when the annotations cannot be collected or the text cannot be written.
int jmf_build_status(const Jmf_status_source& source, host_abi::Doc doc, String_desc* out);

// The refusal text of a JMF answer (its bytes as received). Elements are JMF's when they are of the
// JMF namespace, under any prefix, or of none. The answers judged are the root when it is a Response
// or an Acknowledge, else the first Response and the first Acknowledge among the root's children that
// have a ReturnCode; each with its first Notification with a Class. An answer refuses when the class
// is "error" or "fatal" (any letter case): the class as received, " = " and the return code; else
// when the return code is not 0: the words for a return code (string 142), " = " and the code;
// either followed, when that Notification has a Comment, by two line feeds and the comment's text.
// The Response's refusal is the one named when both refuse. Empty when no answer refuses. 1 when the
// answer is empty or was read as XML, 0 (and `out` empty) when it does not parse or, refusing nothing,
// holds Responses or Acknowledges of a kind none of which has a ReturnCode; storage running out while
// it is read raises std::bad_alloc. What counts as delivered, and why: docs/send.md.
int jmf_parse_response(String_desc* out, const String_desc* answer);

// What came of a POST, turned into the send's answer: 1 when the production system took the
// message (no system error, a 2xx status, an answer that is empty or XML without a JMF refusal), else
// 0. `out` (16-bit) receives what the reviewer is to see, empty when nothing: for an answer longer
// than the client reads (ERROR_INSUFFICIENT_BUFFER) that it was not read to its end and what became
// of the message is not known (string 148), whatever part of it was read; else the JMF refusal text;
// else after a system error the answer text or, when there is none, the system's text for the
// error; else for a status outside 2xx the status and the answer text; else for an answer that
// does not parse the system's text for an answer that could not be parsed and the answer text.
// `went_out_unanswered`: the message went out and no answer that can be read came back
// (Http_post_watch); after a system error the system's text is then followed by two line feeds and
// string 149, that whether the production system took the message is not known, or for an answer in a
// content coding the request did not take (ERROR_INTERNET_DECODING_FAILED) string 151, which says so.
// A request that failed for want of storage (ERROR_NOT_ENOUGH_MEMORY), and storage running out
// while the answer is read, raise std::bad_alloc.
int jmf_answer_outcome(int posted, std::uint32_t error, std::uint32_t status, const String_desc* answer,
                       bool went_out_unanswered, String_desc* out);

// Expands the template, builds the message, POSTs it to the expanded address and reads the answer
// (all texts 16-bit). 1 when the message was delivered; `out` as jmf_answer_outcome gives it. Once the
// connection to the production system stands, right before the message's first byte, the viewer is
// asked whether `path` still leads to the file it opened or last saved, unchanged
// (win::held_file_is_as_known, asked through Http_post_watch): when not, nothing of the message is
// written there, and 0 with `out` saying so (string 147, then the path; string 150 where an address
// before received the message and passed it on with a redirect). A look the system had no storage
// for raises std::bad_alloc once the POST has returned.
int jmf_send_status(const Jmf_status_source& source, host_abi::Doc doc, const String_desc* url_template,
                    const String_desc* path, const String_desc* computer_name, const String_desc* user_name,
                    String_desc* out);

// Shows the send's alert: the message under the title "Send Lumora Status to Production System"
// (string 107). A host error on the way is swallowed.
void jmf_show_alert(const String_desc* message);

// The send command (id 105) for a document whose path is given as 8-bit ANSI text. On success marks
// the stamps of every page and the annotations of the page in view as sent, empties the undo list and
// saves the document; otherwise
// shows what the send answered (when anything) in an alert titled with string 107. Nothing happens
// for a missing document.
void jmf_transmit_command(const Jmf_status_source& source, host_abi::Doc doc, const char* path);

#endif  // LUMORA_PLUGIN_JMF_STATUS_H

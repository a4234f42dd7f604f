// Stamp annotations: the verdicts a reviewer places on pages, and what the rest of the plug-in asks
// of a document's annotations (which pages carry a plug-in stamp, of which kind, how many, and
// whether the verdicts were sent to the production system).
//
// A plug-in stamp is a Stamp annotation whose `Name` holds "Kelm_Lumora_". Its normal appearance is
// a Form XObject drawn from the resource module's STAMP resource of its kind, so German users get
// German stamps. `CSFeedback` (a boolean) is false when the stamp is made and true once the verdicts
// were sent.
//
// Every routine runs on the viewer's user-interface thread and reaches the viewer only through the
// imported host tables. Host errors while reading are swallowed: a value that cannot be read counts
// as missing. No routine here raises.
#ifndef LUMORA_PLUGIN_STAMP_ANNOTATION_H
#define LUMORA_PLUGIN_STAMP_ANNOTATION_H

#include <cstdint>
#include <string_view>

#include "host/host_abi.h"
#include "rtl/text/string_desc.h"

// The verdict of a stamp; `stamp_none` in the answers of the classification routines means "no
// plug-in stamp".
enum Stamp_kind : std::int32_t {
    stamp_none = 0,
    stamp_approved = 1,
    stamp_rejected = 2,
    stamp_approved_but = 3,
};

// What every plug-in stamp's `Name` holds.
inline constexpr std::string_view stamp_name_marker = "Kelm_Lumora_";

// The `Name`, `Subj` and STAMP resource id of a kind.
struct Stamp_kind_info {
    std::string_view name;     // PDF name, without the slash
    std::string_view subject;  // `Subj` string
    std::uint16_t resource;    // STAMP resource id
};
// The entry of kinds 1 to 3; null for any other value.
const Stamp_kind_info* stamp_kind_info(Stamp_kind kind);

// The kind a `Name` text stands for: the first of Approved, Rejected and Approved-but whose full name
// contains the text (so a part such as "Accept" still means Approved, and "Kelm_Lumora_Accept_But"
// is not taken for Approved). An empty text is no plug-in stamp.
Stamp_kind stamp_kind_of_name(std::string_view name);
// True when the text contains one of the three full names.
bool stamp_name_holds_full_name(std::string_view name);

// Builds a stamp on the page the view shows: a new Stamp annotation appended to the page, its
// dictionary and its appearance. `rect` is in device space (left, top, right, bottom); a rectangle of
// zero width or height is first widened in place to 150 by 75 device units around its point.
// `contents` is 16-bit text, written as a PDF text string (PDFDocEncoding when every character has a
// code there, else UTF-16BE with its byte-order mark).
// Answers the annotation as far as it was built ({0, 0} when the viewer made none). A host error
// ends the building and is shown to the reviewer in a note alert.
host_abi::Annot stamp_create_annotation(host_abi::Page_view view, host_abi::Device_rect* rect, Stamp_kind kind,
                                        const String_desc* contents);
// The same stamp on a page given by the caller, at a rectangle in page space (left, top, right,
// bottom in points): what redoing a placed stamp needs, whatever page and zoom the view shows then.
host_abi::Annot stamp_create_on_page(host_abi::Page page, const host_abi::Fixed_rect* page_rect, Stamp_kind kind,
                                     const String_desc* contents);

// ---- Classification. A null or unknown document or page gives 0 (stamp_none).

// The kind of the first valid annotation of the page, in page order, whose `Name` names a kind.
Stamp_kind annot_stamp_kind(host_abi::Page page);
// 1 when some valid annotation's `Name` contains one of the three full names, else 0.
std::int32_t annot_page_has_stamp(host_abi::Page page);
// The number of annotations whose `Name` contains "Kelm_Lumora_" on the page in view of `current`
// (the proof status's current document) or, when that is null, of the active document.
std::int32_t annot_count_stamps(host_abi::Doc current);
// 1 when every page carries a plug-in stamp (also for a document without pages), else 0.
std::int32_t annot_all_pages_stamped(host_abi::Doc doc);
// The number of pages whose kind (annot_stamp_kind) is `kind`.
std::int32_t annot_count_pages(host_abi::Doc doc, Stamp_kind kind);
// The 1-based numbers of those pages joined with commas ("1,3,4"); empty when there is none.
// `out` is a 16-bit descriptor.
void annot_page_list(String_desc* out, host_abi::Doc doc, Stamp_kind kind);
// The kind of the page the document's view shows.
Stamp_kind annot_page_kind_in_view(host_abi::Doc doc);

// ---- The sent flag (`CSFeedback`) of the page in view.

// The value of the last annotation of the page in view whose `CSFeedback` is a boolean; 0 when none.
std::int32_t annot_get_feedback(host_abi::Doc doc);
// Writes `CSFeedback` = value (0 or 1, a direct boolean) into every annotation of the page in view
// whose current value differs (a missing entry counts as 0). Annotations of any kind are written.
void annot_set_feedback(host_abi::Doc doc, std::int32_t value);
// The same for every plug-in stamp of every page: once the verdicts went out, each stamp the status
// message carried counts as sent, whichever page was in view when it was sent.
void annot_set_feedback_on_stamps(host_abi::Doc doc, std::int32_t value);

#endif  // LUMORA_PLUGIN_STAMP_ANNOTATION_H

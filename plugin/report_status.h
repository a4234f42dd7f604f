// The status report, the alert box and the About text.
//
// The reviewer's status command (id 6) shows a multi-line report in a viewer alert: the file name,
// whether the active document is a valid proof with its information values (and why no tiles load
// when its tile location leads out of its folder, and which tiles were not loaded for their size),
// the state of colour management and of the monitor profile, and the gamut and colour-difference
// results. Each value from the document stays on its line, its control characters shown as marks
// (shown_text.h). The About command (id 8) shows the version and contact texts the same way. Every
// text comes from the string table of the resource module; numbers go through the directive
// formatter. The report is built anew for each command; nothing is kept between commands.
//
// User-interface thread only. Host errors are caught inside; a missing string-table entry shortens
// the text and is not reported, but one not loaded for want of storage fails the command.
#ifndef LUMORA_PLUGIN_REPORT_STATUS_H
#define LUMORA_PLUGIN_REPORT_STATUS_H

#include <cstdint>

#include "host/host_abi.h"
#include "plugin/proof_status.h"
#include "rtl/text/string_desc.h"

// The viewer's parameterised alert, with its parameter record zeroed until shown.
class Alert_box {
public:
    // `owner` is the document view the alert belongs to; null is allowed.
    explicit Alert_box(host_abi::Doc_view owner) noexcept : owner_(owner) {}
    virtual ~Alert_box() = default;
    Alert_box(const Alert_box&) = delete;
    Alert_box& operator=(const Alert_box&) = delete;

    // Fills the record and shows it (AcroView 370) under a host exception frame. The viewer's result,
    // or 0 when a host error interrupted it. The texts stay the caller's.
    std::int32_t show(std::int32_t icon, std::uint16_t button_set, host_abi::Host_text message,
                      host_abi::Host_text first, host_abi::Host_text second, host_abi::Host_text third,
                      std::uint16_t seventh);
    // Shows the alert and maps the viewer's result by the button set (alert_map_result).
    std::int32_t ask(std::int32_t icon, std::uint16_t button_set, host_abi::Host_text message,
                     host_abi::Host_text first, host_abi::Host_text second, host_abi::Host_text third,
                     std::uint16_t seventh);

    const host_abi::Alert_params& params() const noexcept { return params_; }

private:
    host_abi::Doc_view owner_;
    host_abi::Alert_params params_{};
};

// The answer of Ask for a viewer result: button set 1 answers 1 for result 1; set 2 answers 1 or 2
// for results 1 or 2; set 3 answers 3 or 4 for results 1 or 2; set 4 answers 3, 4 or 2 for results
// 1, 2 or 3; everything else answers 0.
std::int32_t alert_map_result(std::uint16_t button_set, std::int32_t result) noexcept;

// Shows a 16-bit text in a note alert (icon kind 3, button set 1) owned by the active document view.
void report_alert(const String_desc* text);

// The active document view's document; null without a view, a document, or when a host error
// interrupts the query.
host_abi::Doc report_active_document();

// ---- The status command.

// Takes the active document and the name it is shown under, then builds and shows the report. When
// storage runs out while the report is put together (storage_watch.h), nothing is shown and
// std::bad_alloc is raised: the command fails rather than show a report with a line missing or a value
// read another way.
void report_show(const Proof_status* status);
// The name shown for the document: its "Vrk_Lumora_OrigTitle" value, else its file name; empty
// without a document. `out` is 16-bit.
void report_document_name(host_abi::Doc doc, String_desc* out);
// Builds the whole report for the document (null: none) shown under `name` into the 16-bit `out`.
void report_text(const Proof_status* status, host_abi::Doc doc, const String_desc* name, String_desc* out);
// Builds the report and shows it; as report_show when storage runs out.
void report_build(const Proof_status* status, host_abi::Doc doc, const String_desc* name);

// The three sections; each appends to the 16-bit `out`.
void report_proof_lines(const Proof_status* status, host_abi::Doc doc, String_desc* out);
void report_color_lines(const Proof_status* status, String_desc* out);
void report_gamut_lines(const Proof_status* status, host_abi::Doc doc, String_desc* out);

// ---- The About command.

// The About text (16-bit): title, version, and the contact blocks that load.
void report_about_text(String_desc* out);
void report_show_about();

#endif  // LUMORA_PLUGIN_REPORT_STATUS_H

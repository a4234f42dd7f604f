// The send command's view of the proof status: the approval names, the evaluation's values and the
// document's colour-server entry come from the status and the document; the monitor-state paragraph
// from the status report, whose routine the caller names.
#ifndef LUMORA_PLUGIN_JMF_PROOF_SOURCE_H
#define LUMORA_PLUGIN_JMF_PROOF_SOURCE_H

#include "plugin/jmf_status.h"
#include "plugin/proof_status.h"

// Writes the report's monitor-state paragraph of the status into `out` (16-bit).
using Jmf_monitor_line_fn = void (*)(const Proof_status* status, String_desc* out);

class Proof_jmf_source final : public Jmf_status_source {
public:
    // Borrows the status for its own lifetime.
    Proof_jmf_source(const Proof_status& status, Jmf_monitor_line_fn monitor_line) noexcept
        : status_(status), monitor_line_(monitor_line)
    {
    }

    void approval_name(Stamp_kind kind, String_desc* out) const override;
    bool approved() const override { return status_.approved != 0; }
    std::int32_t measured_gamut() const override { return status_.gamut_match; }
    std::int32_t minimum_gamut() const override { return status_.minimum_gamut; }
    float largest_difference() const override { return status_.max_difference; }
    float difference_tolerance() const override { return status_.tolerance; }
    void monitor_state_line(String_desc* out) const override;
    // "Vrk_Lumora_ColorServerURL" (string 104), read as 16-bit text and re-encoded.
    void server_url_template(host_abi::Doc doc, String_desc* out) const override;

private:
    const Proof_status& status_;
    Jmf_monitor_line_fn monitor_line_;
};

#endif  // LUMORA_PLUGIN_JMF_PROOF_SOURCE_H

/*
 * Answers the status message's questions from the borrowed proof status and the document. Texts
 * that cannot be had come back empty, never as what `out` held before.
 */
#include "plugin/jmf_proof_source.h"

#include "plugin/proof_info.h"
#include "plugin/resource_module.h"
#include "plugin/string_ids.h"

void Proof_jmf_source::approval_name(Stamp_kind kind, String_desc* out) const
{
    if (kind == stamp_none) {
        dsc_clear_w(out);
        return;
    }
    proof_keyword_name(&status_, kind, out);
}

void Proof_jmf_source::monitor_state_line(String_desc* out) const
{
    dsc_clear_w(out);
    if (monitor_line_ != nullptr) monitor_line_(&status_, out);
}

void Proof_jmf_source::server_url_template(host_abi::Doc doc, String_desc* out) const
{
    dsc_clear_w(out);
    char key[proof_info_key_size];
    if (res_load_text8_into(ids_key_server_url, key, proof_info_key_size) == 0) return;
    // Clears again on failure, so that no partly written address is left for the caller.
    if (!proof_info_display_text(doc, key, out)) dsc_clear_w(out);
}

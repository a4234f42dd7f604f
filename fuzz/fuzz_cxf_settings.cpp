// The CxF tool's settings read from outside input: the input as an illuminant list (the value of a
// metamerism tag) and as a CxF document whose FileInformation tags carry a job's settings. Whatever
// is read names only illuminants the table knows, reads the same twice, and comes back unchanged
// when the job is written by the CxF3 writer in job mode and its settings are read from what it wrote.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/cxf/cxf3_writer.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/cxf_tool_settings.h"
#include "fuzz/cxf_fuzz_support.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/text_encoding.h"

namespace {

// Inputs beyond this size add nothing the readers have not met in smaller ones.
constexpr std::size_t input_max = 64 * 1024;

std::vector<std::int32_t> ids_of(const Cxf_illuminant_list& list)
{
    return {list.begin(), list.end()};
}

void check_known(const Cxf_illuminant_list& list)
{
    String_desc name(dsc_type_w);
    for (const std::int32_t id : list) {
        if (!cxf_illuminant_name(id, &name) || dsc_is_empty_w(&name)) {
            cxf_fuzz::fail("an illuminant list names an id the table does not know");
        }
    }
}

// The list's text parses back into the same list.
void check_list_text(const Cxf_illuminant_list& list)
{
    String_desc text(dsc_type_w);
    cxf_illuminant_list_text(&text, {list.begin(), list.end()});
    Cxf_illuminant_list again;
    cxf_illuminant_list_parse(&text, &again);
    if (ids_of(again) != ids_of(list)) {
        cxf_fuzz::fail("an illuminant list does not read back from its text");
    }
}

bool same_settings(const Cxf_job& a, const Cxf_job& b)
{
    return dsc_equals_w(&a.job_name, &b.job_name) != 0 && dsc_equals_w(&a.icc_profile, &b.icc_profile) != 0 &&
           a.icc_profile_enabled == b.icc_profile_enabled && a.hide_ignored_patches == b.hide_ignored_patches &&
           a.media_relative == b.media_relative && ids_of(a.reference_illuminants) == ids_of(b.reference_illuminants) &&
           ids_of(a.test_illuminants) == ids_of(b.test_illuminants);
}

// The settings written into FileInformation tags of a job-mode document and read from its tree.
void check_written(const Cxf_job& settings)
{
    Cxf_job job = settings;
    Cxf_spot_ink ink;
    dsc_assign_cstr_w(&ink.name, u"Ink");
    dsc_assign_cstr_w(&ink.document_name, u"Ink");
    cxf_job_append_ink(job.inks, ink);
    Xml_element parent;
    if (!cond_ok(cxf_write_job_under(job, true, &parent)) || parent.child_count() != 1) {
        cxf_fuzz::fail("a job with one ink is not written in job mode");
    }
    Cxf_document written;
    if (!cond_ok(cxf_document_read_element(written, parent.child_at(0)))) {
        cxf_fuzz::fail("a written job does not read back");
    }
    Cxf_job read;
    // The writer leaves out the default illuminant lists, which a reader keeps as it had them.
    if (cxf_job_default_illuminants(settings) != 0) {
        cxf_job_set_default_illuminants(read);
    }
    static_cast<void>(cxf_job_read_settings(written, read));
    if (!same_settings(read, settings)) {
        cxf_fuzz::fail("a job's settings do not read back from the document written with them");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > input_max) {
        return 0;
    }
    String_desc bytes(dsc_type_n);
    dsc_view_buf_n(&bytes, reinterpret_cast<const char*>(data), size);

    String_desc text(dsc_type_w);
    static_cast<void>(dsc_decode_utf8_or_ansi_w(&text, &bytes));
    Cxf_illuminant_list list;
    cxf_illuminant_list_parse(&text, &list);
    check_known(list);
    check_list_text(list);

    Cxf_document document;
    if (!cond_ok(cxf_document_read_buffer(document, &bytes))) {
        return 0;
    }
    cxf_fuzz::check_read(document);
    Cxf_job job;
    cxf_job_set_default_illuminants(job);
    if (cxf_job_read_settings(document, job) != 1) {
        cxf_fuzz::fail("reading the settings failed");
    }
    check_known(job.reference_illuminants);
    check_known(job.test_illuminants);
    Cxf_job again = job;
    static_cast<void>(cxf_job_read_settings(document, again));
    if (!same_settings(again, job)) {
        cxf_fuzz::fail("the settings read twice differ");
    }
    check_written(job);
    return 0;
}

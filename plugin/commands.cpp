#include "plugin/commands.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/jmf_proof_source.h"
#include "plugin/jmf_status.h"
#include "plugin/proof_monitor.h"
#include "plugin/proof_status.h"
#include "plugin/report_status.h"
#include "plugin/resource_module.h"
#include "plugin/shown_text.h"
#include "plugin/stamp_annotation.h"
#include "plugin/stamp_tool.h"
#include "plugin/string_ids.h"
#include "rtl/system/fs_ops.h"

using namespace host_abi;

namespace {

// The path of the document file as 8-bit text, as the viewer writes it into a buffer: first one of
// this size; a path that does not fit is asked for again with room, up to the longest path Windows
// knows (32,767 units and the terminating zero).
constexpr std::int32_t path_buffer_size = 256;
constexpr std::int32_t path_buffer_most = 32768;

// The viewer's document permission query: object 6 (annotations), operation 2 (modify). 0 means the
// document lets the reviewer add stamps.
constexpr std::int32_t permission_object_annots = 6;
constexpr std::int32_t permission_operation_modify = 2;

struct Registry {
    std::array<Stamp_tool_part*, 3> tools{};
    Toolbar_part* toolbar = nullptr;
};

Registry& registry()
{
    static Registry state;
    return state;
}

Stamp_tool_part* tool(Command_tool slot)
{
    return registry().tools.at(static_cast<std::size_t>(slot));
}

// A stamp tool that the command procedures can find while it exists.
class Registered_stamp_tool final : public Stamp_tool_part {
public:
    Registered_stamp_tool() = default;
    ~Registered_stamp_tool() override
    {
        for (Stamp_tool_part*& entry : registry().tools) {
            if (entry == this) entry = nullptr;
        }
    }
    Registered_stamp_tool(const Registered_stamp_tool&) = delete;
    Registered_stamp_tool& operator=(const Registered_stamp_tool&) = delete;

    bool setup(Callback enable, Callback click, const char* suffix) override
    {
        if (!tool_.setup(enable, click, suffix)) return false;
        if (suffix == nullptr) return true;
        if (std::strcmp(suffix, "_ok") == 0) registry().tools[0] = this;
        if (std::strcmp(suffix, "_failed") == 0) registry().tools[1] = this;
        if (std::strcmp(suffix, "_ok_but") == 0) registry().tools[2] = this;
        return true;
    }
    void register_tool() override { tool_.register_tool(); }
    void activate_tool() override { tool_.activate_tool(); }
    std::int32_t is_active() const override { return tool_.is_active(); }

private:
    Stamp_tool tool_;
};

// The plug-in's stamps on the page shown, counted in the status's current document or else the
// active one.
std::int32_t stamps_in_view(const Proof_status* status)
{
    return annot_count_stamps(status->current());
}

// True when the document lets annotations be added; a host error counts as not allowed.
bool annotations_allowed(Doc doc)
{
    std::int32_t denied = 1;
    host_guarded([&] {
        denied = host_call<Table_id::PDModel, 361>(doc, permission_object_annots, permission_operation_modify, nullptr);
    });
    return denied == 0;
}

// Runs the test with the status and the active document; 0 without either.
template <class Test>
std::int32_t enable_with_document(Test test)
{
    Proof_status* status = proof_status();
    Doc doc = report_active_document();
    if (status == nullptr || doc == nullptr) return 0;
    return test(status, doc) ? 1 : 0;
}

std::int32_t marked(Command_tool slot)
{
    Stamp_tool_part* part = tool(slot);
    return part != nullptr && part->is_active() != 0 ? 1 : 0;
}

void reevaluate(Proof_status* status, Doc doc)
{
    std::int32_t state = status->evaluate(doc);
    if (registry().toolbar != nullptr) registry().toolbar->update_status_button(state);
}

// What keeps the document's path from the send, which hands it to the production system's address.
enum class Path_refusal {
    none,
    no_8bit_form,  // a character Windows-1252 lacks: the address carries the name as 8-bit text
    unavailable,   // the viewer gives no path that fits (longer than path_buffer_most), or none at all
};

// The document file's path as 8-bit text, as the viewer writes it into a buffer: one of 256 bytes
// first, then, when the viewer says the path does not fit, one with room for it. The viewer's
// refusal is a refusal: never an empty path, which would send the verdicts without the proof's name.
// `shown` receives the 16-bit path for the reviewer's eyes (empty when the viewer gives none).
Path_refusal document_path_for_send(Doc doc, std::string* path, String_desc* shown)
{
    Path_refusal refusal = Path_refusal::unavailable;
    std::string buffer;
    host_guarded([&] {
        Host_file file = host_call<Table_id::PDModel, pdmodel_doc_file>(doc);
        const Host_path_holder held(host_call<Table_id::AcroSupport, acrosupport_file_path>(file));
        const Host_text_holder text(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::AcroSupport, acrosupport_full_path>(nullptr, held.get(), text.get());
        dsc_assign_cstr_w(shown, host_call<Table_id::ASExtra, asextra_text_utf16>(text.get(), 1));
        for (std::int32_t size = path_buffer_size;; size *= 2) {
            buffer.assign(static_cast<std::size_t>(size), '\0');
            try {
                const Host_frame frame;
                host_call<Table_id::AcroSupport, 64>(nullptr, held.get(), buffer.data(), size);
                refusal = Path_refusal::none;
                return;
            } catch (const Host_error& error) {
                if (error.code == error_out_of_range && size < path_buffer_most) continue;
                refusal = error.code == error_bad_parameter ? Path_refusal::no_8bit_form : Path_refusal::unavailable;
                return;
            }
        }
    });
    if (refusal != Path_refusal::none) return refusal;
    // The viewer may fill the whole buffer; the text ends at the buffer's end in any case.
    buffer.back() = '\0';
    path->assign(buffer.c_str());
    return Path_refusal::none;
}

// A read-only file is made writable before the send, since sending saves the document. The viewer
// makes the change on the file it holds, never on another that has taken its name since.
void make_writable(const String_desc* path)
{
    if (file_is_read_only(path) == 1) (void)file_set_read_only(path, false);
}

void send_status(Proof_status* status)
{
    Doc doc = report_active_document();
    if (doc == nullptr) return;
    std::string path;
    String_desc shown(dsc_type_w);
    const Path_refusal refusal = document_path_for_send(doc, &path, &shown);
    if (refusal != Path_refusal::none) {
        // Nothing goes out and nothing is marked: the production system would receive the verdicts
        // under no name (or another's), and the reviewer is told why.
        String_desc message(dsc_type_w);
        res_load_text16(refusal == Path_refusal::no_8bit_form ? ids_send_name_not_ansi : ids_send_name_unavailable,
                        &message);
        shown_text_mark_controls(&shown);
        dsc_append_w(&message, &shown);
        jmf_show_alert(&message);
        return;
    }
    make_writable(&shown);
    // The message quotes the report's monitor paragraph; the state it answers is not needed here.
    Proof_jmf_source source(
        *status, [](const Proof_status* current, String_desc* out) { (void)report_monitor_state_line(current, out); });
    jmf_transmit_command(source, doc, path.c_str());
    reevaluate(status, doc);
}

constexpr std::array<std::int32_t, 7> command_ids{command_status,          command_about,       command_approve_tool,
                                                  command_delete_stamps,   command_send_status, command_reject_tool,
                                                  command_approve_but_tool};

}  // namespace

const std::int32_t* command_id_word(std::int32_t id)
{
    for (const std::int32_t& word : command_ids) {
        if (word == id) return &word;
    }
    return nullptr;
}

std::unique_ptr<Stamp_tool_part> command_make_stamp_tool()
{
    return std::make_unique<Registered_stamp_tool>();
}

void command_register_toolbar(Toolbar_part* toolbar)
{
    registry().toolbar = toolbar;
}

std::int32_t host_enable_if_document(void*)
{
    return enable_with_document([](const Proof_status*, Doc) { return true; });
}

std::int32_t host_enable_approve_tool(void*)
{
    return enable_with_document([](const Proof_status* status, Doc doc) {
        return proof_is_valid(status, doc) != 0 && stamps_in_view(status) == 0 &&
               proof_get_state(status, doc) == proof_state_ok && annotations_allowed(doc);
    });
}

std::int32_t host_enable_approve_but_tool(void*)
{
    return enable_with_document([](const Proof_status* status, Doc doc) {
        return proof_has_server_url(status, doc) && stamps_in_view(status) == 0 &&
               proof_get_state(status, doc) == proof_state_attention && annotations_allowed(doc);
    });
}

std::int32_t host_enable_reject_tool(void*)
{
    return enable_with_document([](const Proof_status* status, Doc doc) {
        return proof_is_valid(status, doc) != 0 && stamps_in_view(status) == 0 && annotations_allowed(doc);
    });
}

std::int32_t host_marked_approve_tool(void*)
{
    return marked(Command_tool::approve);
}
std::int32_t host_marked_approve_but_tool(void*)
{
    return marked(Command_tool::approve_but);
}
std::int32_t host_marked_reject_tool(void*)
{
    return marked(Command_tool::reject);
}

std::int32_t host_enable_if_unsent_stamps(void*)
{
    return enable_with_document(
        [](const Proof_status* status, Doc doc) { return annot_get_feedback(doc) == 0 && stamps_in_view(status) > 0; });
}

std::int32_t host_enable_if_unsent_state(void*)
{
    return enable_with_document([](const Proof_status* status, Doc doc) {
        return annot_all_pages_stamped(doc) != 0 && annot_get_feedback(doc) == 0 &&
               proof_get_state(status, doc) != proof_state_none;
    });
}

std::int32_t host_enable_if_server_url(void*)
{
    return enable_with_document([](const Proof_status* status, Doc doc) { return proof_has_server_url(status, doc); });
}

std::int32_t host_enable_if_server_url_tool(void*)
{
    return enable_with_document([](const Proof_status* status, Doc doc) {
        return proof_has_server_url(status, doc) && proof_has_keyword_state(status, keyword_release_but);
    });
}

void host_execute_command(void* client_data)
{
    if (client_data == nullptr) return;
    const std::int32_t id = *static_cast<const std::int32_t*>(client_data);
    Proof_status* status = proof_status();
    switch (id) {
    case command_status:
        // The report shows the values of the document it names, not what an earlier document or an
        // evaluation that failed on the way left in the status: the document is evaluated first (one
        // whose read ran out of storage fails the command).
        if (Doc doc = report_active_document(); status != nullptr && doc != nullptr) reevaluate(status, doc);
        report_show(status);
        return;
    case command_about:
        report_show_about();
        return;
    case command_approve_tool:
    case command_reject_tool:
    case command_approve_but_tool: {
        const Command_tool slot = id == command_approve_tool  ? Command_tool::approve
                                  : id == command_reject_tool ? Command_tool::reject
                                                              : Command_tool::approve_but;
        if (Stamp_tool_part* part = tool(slot)) part->activate_tool();
        return;
    }
    case command_delete_stamps: {
        if (status == nullptr) return;
        annot_delete_stamps(status);
        if (Doc doc = report_active_document()) reevaluate(status, doc);
        return;
    }
    case command_send_status:
        if (status != nullptr) send_status(status);
        return;
    default:
        return;
    }
}

Host_text host_button_label(void* client_data)
{
    const auto id = reinterpret_cast<std::uintptr_t>(client_data);
    if (id == 0 || id > UINT32_MAX) return nullptr;
    String_desc text(dsc_type_w);
    if (!res_load_text16(static_cast<win::UINT>(id), &text)) return nullptr;
    std::u16string label(text.text_w() != nullptr ? text.text_w() : u"", dsc_length_w(&text));
    Host_text out = nullptr;
    host_guarded([&] { out = host_call<Table_id::ASExtra, asextra_text_from_utf16>(label.c_str(), 1); });
    return out;
}

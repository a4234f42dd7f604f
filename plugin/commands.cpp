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
#include "plugin/stamp_annotation.h"
#include "plugin/stamp_tool.h"
#include "rtl/system/fs_ops.h"

using namespace host_abi;

namespace {

// The path of the document file as 8-bit text, as the viewer writes it into a fixed buffer.
constexpr std::int32_t path_buffer_size = 256;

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

// The document file's path as 8-bit text; a read-only file is made writable first, since sending
// saves the document. Empty when the viewer cannot give it.
std::string writable_document_path(Doc doc)
{
    std::array<char, path_buffer_size> buffer{};
    host_guarded([&] {
        Host_file file = host_call<Table_id::PDModel, pdmodel_doc_file>(doc);
        const Host_path_holder path(host_call<Table_id::AcroSupport, acrosupport_file_path>(file));
        host_call<Table_id::AcroSupport, 64>(nullptr, path.get(), buffer.data(), path_buffer_size);
        const Host_text_holder text(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::AcroSupport, acrosupport_full_path>(nullptr, path.get(), text.get());
        String_desc wide(dsc_type_w);
        dsc_assign_cstr_w(&wide, host_call<Table_id::ASExtra, asextra_text_utf16>(text.get(), 1));
        if (file_is_read_only(&wide) == 1) (void)file_set_read_only(&wide, false);
    });
    // The viewer may fill the whole buffer; the text ends at the buffer's end in any case.
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void send_status(Proof_status* status)
{
    Doc doc = report_active_document();
    if (doc == nullptr) return;
    std::string path = writable_document_path(doc);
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

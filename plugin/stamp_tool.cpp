/*
 * Connects the viewer's tool callbacks to Stamp_tool objects and turns a click into a placed
 * stamp. setup fills a record whose owner field points back at the object, and the callbacks find
 * their tool through that field, so setup has to succeed before register_tool or activate_tool
 * hands the record over. A click runs from the dragged rectangle through the kind, derived from
 * the type atom, and the contents, chosen from the proof facts, to stamp_add_with_undo. Calls to
 * the viewer go through host_guarded, and the value set before each guard is the answer when a
 * host error cuts it short.
 */
#include "plugin/stamp_tool.h"

#include <string>

#include "plugin/host_binding.h"
#include "plugin/plugin_startup.h"
#include "plugin/resource_module.h"
#include "plugin/stamp_undo.h"
#include "plugin/string_ids.h"

using namespace host_abi;

namespace {

constexpr win::UINT cursor_id = 121;
// String 1 is read into a buffer of this size before the suffix is appended.
constexpr int type_name_buffer = 256;

// The type atom of a tool: string 1 of the resource module followed by the suffix.
Atom host_atom_from_res(const char* suffix)
{
    char name[type_name_buffer] = {};
    // When the string can't be loaded the name is empty and the atom is made from the suffix
    // alone.
    if (res_load_text8_into(ids_plugin_name, name, type_name_buffer) <= 0) name[0] = '\0';
    std::string type = std::string(name) + suffix;
    return host_call<Table_id::Core, core_make_atom>(type.c_str());
}

// Valid only for a record filled by setup, which stores a Stamp_tool pointer in owner.
Stamp_tool* owner_of(Tool_record* record)
{
    return static_cast<Stamp_tool*>(record->owner);
}

void stamp_tool_activate(Tool_record* record, std::int32_t value)
{
    owner_of(record)->set_active(value);
}
void stamp_tool_deactivate(Tool_record* record)
{
    owner_of(record)->clear_active();
}
Atom stamp_tool_get_type(Tool_record* record)
{
    return owner_of(record)->type_atom();
}

// True when the viewer should handle the point itself: an annotation lies under it and the viewer
// does not ask tools to act over annotations (bit 0 of its state word).
bool over_annotation(Page_view view, std::int32_t x, std::int32_t y)
{
    // Stays false when the state bit is set or a host error interrupts the test, so the tool then
    // takes the point.
    bool over = false;
    host_guarded([&] {
        if ((host_call<Table_id::AcroView, 156>() & 1u) != 0) return;
        Annot annot{};
        over = host_call<Table_id::AcroView, 426>(view, x, y, &annot) != 0;
    });
    return over;
}

// Answers 0 over an annotation, without touching the cursor, and 1 once the tool has shown its
// own.
std::int32_t stamp_tool_adjust_cursor(Tool_record* record, Page_view view, std::int32_t x, std::int32_t y)
{
    if (over_annotation(view, x, y)) return 0;
    owner_of(record)->show_cursor();
    return 1;
}

}  // namespace

void stamp_choose_contents(const Stamp_proof_facts& facts, String_desc* contents)
{
    // Cleared before any choice, so the early return for a server URL leaves the text empty
    // whatever it held.
    dsc_clear_w(contents);
    if (facts.server_url) return;
    if (facts.approved) {
        dsc_assign_w(contents, &facts.monitor_state_line);
    } else if (facts.gamut_match < facts.minimum_gamut) {
        // Strictly below: a match of 90 with a minimum of 90 goes on to the tolerance test, 89
        // ends here.
        res_load_text16(ids_gamut_failed_notice, contents);
    } else if (!(facts.tolerance < facts.max_difference)) {
        // Equality passes: tolerance 3.0 with a largest difference of 3.0 gives the state line,
        // 3.1 gives the notice.
        dsc_assign_w(contents, &facts.monitor_state_line);
    } else {
        res_load_text16(ids_tolerance_exceeded_notice, contents);
    }
}

// Rebuilds each atom from the resource string on every call, so the kind is recognised only if
// setup was given one of these three suffixes. A host error part way leaves stamp_none.
Stamp_kind stamp_kind_of_type(Atom type)
{
    Stamp_kind kind = stamp_none;
    host_guarded([&] {
        if (type == host_atom_from_res("_failed")) {
            kind = stamp_rejected;
        } else if (type == host_atom_from_res("_ok")) {
            kind = stamp_approved;
        } else if (type == host_atom_from_res("_ok_but")) {
            kind = stamp_approved_but;
        }
    });
    return kind;
}

bool Stamp_tool::setup(Callback enable, Callback click, const char* suffix)
{
    return host_guarded([&] {
        Extension extension = host_binding().extension;
        // A null suffix counts as empty, so the type is then string 1 alone.
        type_ = host_atom_from_res(suffix != nullptr ? suffix : "");
        cursor_ = const_cast<win::Cursor_object*>(res_load_cursor(cursor_id));
        // Resets the record first, so that no field of an earlier setup survives if a later call
        // fails.
        record_ = Tool_record{};
        record_.size = tool_record_size;
        record_.activate = host_call<Table_id::Core, core_new_callback>(extension, as_proc(stamp_tool_activate));
        record_.deactivate = host_call<Table_id::Core, core_new_callback>(extension, as_proc(stamp_tool_deactivate));
        record_.get_type = host_call<Table_id::Core, core_new_callback>(extension, as_proc(stamp_tool_get_type));
        record_.enable = enable;
        record_.enable_data = nullptr;
        record_.click = click;
        record_.adjust_cursor =
            host_call<Table_id::Core, core_new_callback>(extension, as_proc(stamp_tool_adjust_cursor));
        // Set last: a setup cut short after the reset leaves owner null, and stamp_tool_click
        // answers 0 for such a record.
        record_.owner = this;
    });
}

// Passes the address of the member itself, so this object must stay alive for as long as the
// viewer uses the tool.
void Stamp_tool::register_tool()
{
    host_guarded([&] { host_call<Table_id::AcroView, 443>(&record_); });
}

void Stamp_tool::activate_tool()
{
    host_guarded([&] { host_call<Table_id::AcroView, acroview_set_active_tool>(&record_, 1); });
}

void Stamp_tool::show_cursor() const
{
    host_guarded([&] { host_call<Table_id::AcroView, 160>(cursor_); });
}

std::int32_t stamp_tool_click(Tool_record* tool, Page_view view, std::int32_t x, std::int32_t y)
{
    if (tool == nullptr || tool->owner == nullptr || over_annotation(view, x, y)) return 0;
    // Starts as an empty rectangle at the click point; the viewer call below receives its address
    // for the dragged result.
    Device_rect rect{x, y, x, y};
    Doc doc = nullptr;
    const bool dragged = host_guarded([&] {
        host_call<Table_id::AcroView, 424>(view, x, y, &rect);
        // With no active view doc stays null, which stamp_facts accepts.
        if (Doc_view active = host_call<Table_id::AcroView, acroview_active_view>()) {
            doc = host_call<Table_id::AcroView, acroview_doc_of_view>(active);
        }
    });
    // Covers both the drag and the document lookup, as they share one guard: a host error in
    // either places no stamp.
    if (!dragged) return 0;
    const Stamp_kind kind = stamp_kind_of_type(owner_of(tool)->type_atom());
    // Without a status object the defaults stand: 0 < 0 fails both comparisons, so the contents
    // come from the default state line.
    Stamp_proof_facts facts;
    if (const Status_part* status = host_status()) status->stamp_facts(doc, &facts);
    String_desc contents(dsc_type_w);
    stamp_choose_contents(facts, &contents);
    stamp_add_with_undo(view, &rect, kind, &contents);
    return 1;
}

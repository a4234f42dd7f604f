/*
 * Builds the toolbar through numbered host calls and later swaps the Status icon. The build step
 * walks a table of button descriptions, creates each button whose conditions hold, attaches its
 * procedures, adds it to the toolbar and finally places the toolbar window. Button handles stay in
 * the object, so the update can reach the Status button and the destructor can release what
 * exists. Creation and update run inside host_guarded, and the build reports its outcome as a
 * bool.
 */
#include "plugin/toolbar.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "plugin/commands.h"
#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/resource_module.h"
#include "plugin/startup_text.h"
#include "plugin/string_ids.h"

using namespace host_abi;

namespace {

// Longest name and title texts handed to the viewer, as its fixed buffers hold them.
constexpr std::size_t name_limit = 255;

std::string limited(std::string text)
{
    // Longer text is cut, not rejected: 300 bytes become the first 255.
    if (text.size() > name_limit) text.resize(name_limit);
    return text;
}

// One button; the numbers are Command_procs entries, 0 for none.
struct Button_spec {
    win::UINT name_id;
    int icon;
    std::int32_t command;
    int enable;
    int marked;
    int visibility;
    win::UINT label;
    // Every nonzero entry listed must have a procedure, or the button is left out.
    std::array<int, 2> present_when;  // 0: no condition
    std::int32_t add_flag;
    // Member that receives the handle; it stays null for a button that is left out.
    Button* slot;
};

// The resource services hand out shared read-only bitmaps; the viewer's entries take them as plain
// handles and never write through them.
Bitmap icon_bitmap(int id)
{
    return const_cast<win::Bitmap_object*>(res_load_bitmap(static_cast<win::UINT>(id)));
}

void release_button(Button button)
{
    // Null means the button was never created, so there is nothing to give back.
    if (button != nullptr) host_given_back([&] { host_call<Table_id::AcroView, 170>(button); });
}

}  // namespace

Plugin_toolbar::Plugin_toolbar()
{
    command_register_toolbar(this);
}

Plugin_toolbar::~Plugin_toolbar()
{
    // Withdrawn before the buttons go, so that no command can update a Status button already
    // released.
    command_register_toolbar(nullptr);
    for (Button button : {status_, approve_, approve_but_, reject_, about_, send_status_}) release_button(button);
}

bool Plugin_toolbar::build(const Command_procs& procs)
{
    // Every button needs the execute procedure, so this is checked before the first host call.
    if (procs[1] == nullptr) return false;
    const bool built = host_guarded([&] {
        const std::string name = limited(startup_text8(ids_plugin_name));
        const std::string title = limited(startup_text8(ids_toolbar_title));
        // Thrown inside the guarded call, so a missing text ends the build the same way as a host
        // error.
        if (name.empty() || title.empty()) throw Host_error{error_general};
        toolbar_ = host_call<Table_id::AcroView, 348>(name.c_str(), title.c_str());

        const Button_spec buttons[] = {
            {ids_about_button, 108, command_about, 0, 0, 0, ids_about_button_label, {0, 0}, 1, &about_},
            {ids_status_button, 110, command_status, 2, 0, 0, ids_status_button_label, {0, 0}, 0, &status_},
            {ids_approve_button, 123, command_approve_tool, 3, 6, 0, ids_approve_button_label, {3, 6}, 0, &approve_},
            {ids_approve_but_button,
             134,
             command_approve_but_tool,
             4,
             7,
             12,
             ids_approve_but_button_label,
             {4, 7},
             0,
             &approve_but_},
            {ids_reject_button, 132, command_reject_tool, 5, 8, 0, ids_reject_button_label, {5, 8}, 0, &reject_},
            {ids_send_status_button,
             320,
             command_send_status,
             10,
             0,
             11,
             ids_send_status_title,
             {10, 0},
             0,
             &send_status_},
        };
        for (const Button_spec& spec : buttons) {
            bool present = true;
            for (int entry : spec.present_when) {
                // Approve lists {3, 6}: with procs[6] null it is skipped, while Reject with {5, 8}
                // is judged on its own entries.
                if (entry != 0 && procs[entry] == nullptr) present = false;
            }
            if (!present) continue;
            const std::string button_name = limited(startup_text8(spec.name_id));
            Bitmap icon = icon_bitmap(spec.icon);
            // Stored in its member before any further host call, so the destructor still finds the
            // button if a later step fails.
            Button button = host_call<Table_id::AcroView, 169>(
                host_call<Table_id::Core, core_make_atom>(button_name.c_str()), icon);
            *spec.slot = button;
            host_call<Table_id::AcroView, 175>(button, procs[1], command_data(spec.command));
            if (spec.enable != 0) host_call<Table_id::AcroView, 176>(button, procs[spec.enable], nullptr);
            if (spec.marked != 0) host_call<Table_id::AcroView, 177>(button, procs[spec.marked], nullptr);
            if (spec.visibility != 0) host_call<Table_id::AcroView, 532>(button, procs[spec.visibility], nullptr);
            const std::u16string label = startup_text16(spec.label);
            // The viewer copies the label; the text stays ours to destroy.
            const Host_text_holder label_text(host_call<Table_id::ASExtra, asextra_text_from_utf16>(label.c_str(), 1));
            host_call<Table_id::AcroView, 576>(button, label_text.get());
            // The label's string id travels as a number inside the pointer; it is not an address
            // and must not be dereferenced.
            host_call<Table_id::AcroView, 515>(button, procs[13],
                                               reinterpret_cast<void*>(static_cast<std::uintptr_t>(spec.label)));
            host_call<Table_id::AcroView, 165>(toolbar_, button, spec.add_flag, nullptr);
        }

        // Same text as the toolbar's name above, because the placement call finds the toolbar by
        // name, not by handle.
        const std::string window_name = limited(startup_text8(ids_plugin_name));
        const std::string window_title = limited(startup_text8(ids_toolbar_window_title));
        Toolbar_placement placement{toolbar_placement_size, 0, window_title.c_str(), 1, INT32_MAX, INT32_MAX, {}};
        host_call<Table_id::AcroView, 534>(window_name.c_str(), 0, &placement);
    });
    // State 0 matches the Status button as built: its icon 110 is the one for every state but 1.
    if (built) shown_ = 0;
    return built;
}

void Plugin_toolbar::update_status_button(std::int32_t state)
{
    if (state == shown_) return;
    // Recorded even when there is no Status button, so shown_state still follows the latest state.
    shown_ = state;
    if (status_ == nullptr) return;
    host_guarded([&] {
        Bitmap icon = icon_bitmap(state == 1 ? toolbar_icon_state_ok : toolbar_icon_state_other);
        host_call<Table_id::AcroView, 280>(status_, icon);
        host_call<Table_id::AcroView, 168>(toolbar_);
    });
}

/*
 * Builds the plug-in's menu items from a table of entry numbers and takes them out again on
 * destruction. build() creates and wires one item per table row, then hangs the filled submenu in
 * the Advanced menu and adds the About item. Callbacks are looked up by number in Command_procs,
 * so that array must be filled beforehand. Created items are kept in members, which is how the
 * destructor finds what a failed build left behind.
 */
#include "plugin/menus.h"

#include <string>

#include "plugin/commands.h"
#include "plugin/host_binding.h"
#include "plugin/startup_text.h"
#include "plugin/string_ids.h"

using namespace host_abi;

namespace {

constexpr std::int32_t append_position = 9999;

// One command item of the submenu; the numbers are Command_procs entries, 0 for none.
struct Item_spec {
    win::UINT name_id;
    win::UINT title_id;
    std::int32_t command;
    int enable;
    int marked;
    int visibility;
    // An empty procs entry here drops the whole row, whereas 0 in marked or visibility only leaves
    // out that one procedure.
    int present_when;
    Menu_item* slot;
};

// Null slots are passed over, so a partly built set can be removed; a viewer error is swallowed
// and the destructor goes on to the next item.
void remove_item(Menu_item item)
{
    if (item != nullptr) host_given_back([&] { host_call<Table_id::AcroView, 93>(item); });
}

}  // namespace

// The host text made for the title must be destroyed on both ways out, hence the catch that
// destroys it and rethrows. The empty check comes first, so returning null leaves nothing to free.
Menu_item menu_create_item(win::UINT name_id, win::UINT title_id, Extension extension, Menu submenu)
{
    const std::string name = startup_text8(name_id);
    const std::u16string title = startup_text16(title_id);
    if (name.empty() || title.empty()) return nullptr;
    Host_text text = host_call<Table_id::ASExtra, asextra_text_from_utf16>(title.c_str(), 1);
    Menu_item item = nullptr;
    try {
        item = host_call<Table_id::AcroView, 480>(text, name.c_str(), submenu, 0, 0, 0, 0, extension);
    } catch (const Host_error&) {
        host_call<Table_id::ASExtra, asextra_destroy_text>(text);
        throw;
    }
    host_call<Table_id::ASExtra, asextra_destroy_text>(text);
    return item;
}

Plugin_menus::~Plugin_menus()
{
    for (Menu_item item :
         {status_, submenu_item_, about_, delete_stamps_, approve_, approve_but_, reject_, send_status_}) {
        remove_item(item);
    }
}

bool Plugin_menus::build(Extension extension, const Command_procs& procs)
{
    Menu advanced = nullptr;
    Menu_item anchor = nullptr;
    const bool built = host_guarded([&] {
        Menu_bar bar = host_call<Table_id::AcroView, 16>();
        if (bar == nullptr || procs[1] == nullptr) throw Host_error{error_general};
        const std::string name = startup_text8(ids_plugin_name);
        if (name.empty()) throw Host_error{error_general};
        Menu submenu = host_call<Table_id::AcroView, 78>("", name.c_str(), extension);

        // In the Approve row, entry 3 enables the item, 6 marks it, and the row is used only if
        // entry 6 is filled. Row order is submenu order.
        const Item_spec items[] = {
            {ids_status_item, ids_status_item_title, command_status, 2, 0, 0, 1, &status_},
            {ids_approve_item, ids_approve_item_title, command_approve_tool, 3, 6, 0, 6, &approve_},
            {ids_approve_but_button, ids_approve_but_item_title, command_approve_but_tool, 4, 7, 12, 7, &approve_but_},
            {ids_reject_button, ids_reject_item_title, command_reject_tool, 5, 8, 0, 8, &reject_},
            {ids_send_status_button, ids_send_status_title, command_send_status, 10, 0, 11, 10, &send_status_},
            {ids_delete_stamps_item, ids_delete_stamps_item_title, command_delete_stamps, 9, 0, 0, 9, &delete_stamps_},
        };
        for (const Item_spec& spec : items) {
            // Delete stamp hangs on entry 9, which host_init fills only after the toolbar is
            // built; building the menus earlier would silently lose the item.
            if (procs[spec.present_when] == nullptr) continue;
            Menu_item item = menu_create_item(spec.name_id, spec.title_id, extension, nullptr);
            // The slot is set right after this check, before further viewer calls that may raise,
            // so a half-wired item is still removed later.
            if (item == nullptr) throw Host_error{error_general};
            *spec.slot = item;
            // The Send status item goes into the submenu before it gets its procedures.
            const bool append_first = spec.command == command_send_status;
            if (append_first) host_call<Table_id::AcroView, acroview_add_item>(submenu, item, append_position);
            host_call<Table_id::AcroView, acroview_set_execute>(item, procs[1], command_data(spec.command));
            host_call<Table_id::AcroView, 100>(item, procs[spec.enable], nullptr);
            if (spec.marked != 0) host_call<Table_id::AcroView, 101>(item, procs[spec.marked], nullptr);
            if (spec.visibility != 0) host_call<Table_id::AcroView, 530>(item, procs[spec.visibility], nullptr);
            if (!append_first) host_call<Table_id::AcroView, acroview_add_item>(submenu, item, append_position);
        }

        advanced = host_call<Table_id::AcroView, acroview_bar_menu>(bar, "Advanced");
        anchor = host_call<Table_id::AcroView, 74>(bar, "endToolsGroup1");
        // Inserting at the anchor's own index pushes the anchor down: if it stands at 7, the
        // submenu takes 7 and the anchor moves to 8.
        const std::int32_t position = host_call<Table_id::AcroView, 86>(advanced, anchor);
        submenu_item_ = menu_create_item(ids_plugin_name, ids_submenu_title, extension, submenu);
        if (submenu_item_ == nullptr) throw Host_error{error_general};
        host_call<Table_id::AcroView, acroview_add_item>(advanced, submenu_item_, position);

        if (Menu about_menu = host_call<Table_id::AcroView, acroview_bar_menu>(bar, "AboutExtensions")) {
            about_ = menu_create_item(ids_about_item, ids_about_item_title, extension, nullptr);
            if (about_ != nullptr) {
                host_call<Table_id::AcroView, acroview_add_item>(about_menu, about_, append_position);
                host_call<Table_id::AcroView, acroview_set_execute>(about_, procs[1], command_data(command_about));
            }
            // Released before the null check, so the throw below cannot skip it.
            host_call<Table_id::AcroView, acroview_release_menu>(about_menu);
            if (about_ == nullptr) throw Host_error{error_general};
        }
    });
    // Runs after success and failure alike, which is why both handles are declared outside the
    // first block. Its result is ignored: a failed release does not undo a finished build.
    host_guarded([&] {
        if (anchor != nullptr) host_call<Table_id::AcroView, 92>(anchor);
        if (advanced != nullptr) host_call<Table_id::AcroView, acroview_release_menu>(advanced);
    });
    return built;
}

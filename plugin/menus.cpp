#include "plugin/menus.h"

#include <string>

#include "plugin/commands.h"
#include "plugin/host_binding.h"
#include "plugin/startup_text.h"

using namespace host_abi;

namespace {

constexpr std::int32_t append_position = 9999;
constexpr int text_plugin_name = 1;
constexpr int text_submenu_title = 12;
constexpr int text_about_name = 8;
constexpr int text_about_title = 18;

void* command_data(std::int32_t id) { return const_cast<std::int32_t*>(command_id_word(id)); }

// One command item of the submenu; the numbers are Command_procs entries, 0 for none.
struct Item_spec {
    int name_id;
    int title_id;
    std::int32_t command;
    int enable;
    int marked;
    int visibility;
    int present_when;
    Menu_item* slot;
};

void remove_item(Menu_item item) {
    if (item != nullptr) host_guarded([&] { host_call<Table_id::AcroView, 93>(item); });
}

}  // namespace

Menu_item menu_create_item(int name_id, int title_id, Extension extension, Menu submenu) {
    const std::string name = startup_text8(name_id);
    const std::u16string title = startup_text16(title_id);
    if (name.empty() || title.empty()) return nullptr;
    Host_text text = host_call<Table_id::ASExtra, 4>(title.c_str(), 1);
    Menu_item item = nullptr;
    try {
        item = host_call<Table_id::AcroView, 480>(text, name.c_str(), submenu, 0, 0, 0, 0, extension);
    } catch (const Host_error&) {
        host_call<Table_id::ASExtra, 12>(text);
        throw;
    }
    host_call<Table_id::ASExtra, 12>(text);
    return item;
}

Plugin_menus::~Plugin_menus() {
    for (Menu_item item : {status_, submenu_item_, about_, delete_stamps_, approve_, approve_but_, reject_, send_status_}) {
        remove_item(item);
    }
}

bool Plugin_menus::build(Extension extension, const Command_procs& procs) {
    Menu advanced = nullptr;
    Menu_item anchor = nullptr;
    const bool built = host_guarded([&] {
        Menu_bar bar = host_call<Table_id::AcroView, 16>();
        if (bar == nullptr || procs[1] == nullptr) throw Host_error{error_general};
        const std::string name = startup_text8(text_plugin_name);
        if (name.empty()) throw Host_error{error_general};
        Menu submenu = host_call<Table_id::AcroView, 78>("", name.c_str(), extension);

        const Item_spec items[] = {
            {6, 16, command_status, 2, 0, 0, 1, &status_},
            {74, 75, command_approve_tool, 3, 6, 0, 6, &approve_},
            {115, 114, command_approve_but_tool, 4, 7, 12, 7, &approve_but_},
            {111, 110, command_reject_tool, 5, 8, 0, 8, &reject_},
            {106, 107, command_send_status, 10, 0, 11, 10, &send_status_},
            {94, 95, command_delete_stamps, 9, 0, 0, 9, &delete_stamps_},
        };
        for (const Item_spec& spec : items) {
            if (procs[spec.present_when] == nullptr) continue;
            Menu_item item = menu_create_item(spec.name_id, spec.title_id, extension, nullptr);
            if (item == nullptr) throw Host_error{error_general};
            *spec.slot = item;
            // The Send status item goes into the submenu before it gets its procedures.
            const bool append_first = spec.command == command_send_status;
            if (append_first) host_call<Table_id::AcroView, 89>(submenu, item, append_position);
            host_call<Table_id::AcroView, 99>(item, procs[1], command_data(spec.command));
            host_call<Table_id::AcroView, 100>(item, procs[spec.enable], nullptr);
            if (spec.marked != 0) host_call<Table_id::AcroView, 101>(item, procs[spec.marked], nullptr);
            if (spec.visibility != 0) host_call<Table_id::AcroView, 530>(item, procs[spec.visibility], nullptr);
            if (!append_first) host_call<Table_id::AcroView, 89>(submenu, item, append_position);
        }

        advanced = host_call<Table_id::AcroView, 71>(bar, "Advanced");
        anchor = host_call<Table_id::AcroView, 74>(bar, "endToolsGroup1");
        const std::int32_t position = host_call<Table_id::AcroView, 86>(advanced, anchor);
        submenu_item_ = menu_create_item(text_plugin_name, text_submenu_title, extension, submenu);
        if (submenu_item_ == nullptr) throw Host_error{error_general};
        host_call<Table_id::AcroView, 89>(advanced, submenu_item_, position);

        if (Menu about_menu = host_call<Table_id::AcroView, 71>(bar, "AboutExtensions")) {
            about_ = menu_create_item(text_about_name, text_about_title, extension, nullptr);
            if (about_ != nullptr) {
                host_call<Table_id::AcroView, 89>(about_menu, about_, append_position);
                host_call<Table_id::AcroView, 99>(about_, procs[1], command_data(command_about));
            }
            host_call<Table_id::AcroView, 80>(about_menu);
            if (about_ == nullptr) throw Host_error{error_general};
        }
    });
    host_guarded([&] {
        if (anchor != nullptr) host_call<Table_id::AcroView, 92>(anchor);
        if (advanced != nullptr) host_call<Table_id::AcroView, 80>(advanced);
    });
    return built;
}

// Minimal forms of the objects start-up builds, so that start-up, registration and tear-down run
// whole while the full report, menus and toolbar are still to come. They keep the viewer-facing
// contract of the full objects (names, command ids, callbacks, order of tear-down). The proof status
// (plugin/proof_status.h) and the stamp tools (plugin/stamp_tool.h) are the full ones.
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/tile_worker.h"
#include "plugin/host_binding.h"
#include "plugin/proof_status.h"
#include "plugin/resource_module.h"
#include "plugin/stamp_tool.h"
#include "plugin/startup_parts.h"
#include "plugin/startup_text.h"

using namespace host_abi;

namespace {

std::int32_t command_status = 6;
std::int32_t command_about = 8;

// ---- Toolbar: the toolbar with its Status button.
class Minimal_toolbar final : public Toolbar_part {
public:
    ~Minimal_toolbar() override {
        if (status_ != nullptr) host_guarded([&] { host_call<Table_id::AcroView, 170>(status_); });
    }
    bool build(const Command_procs& procs) override {
        if (procs[1] == nullptr) return false;
        return host_guarded([&] {
            std::string name = startup_text8(1);
            std::string title = startup_text8(14);
            std::string button_name = startup_text8(9);
            std::u16string label = startup_text16(19);
            if (name.empty() || title.empty() || button_name.empty()) throw Host_error{error_general};
            toolbar_ = host_call<Table_id::AcroView, 348>(name.c_str(), title.c_str());
            status_ = host_call<Table_id::AcroView, 169>(host_call<Table_id::Core, 5>(button_name.c_str()), nullptr);
            host_call<Table_id::AcroView, 175>(status_, procs[1], &command_status);
            host_call<Table_id::AcroView, 176>(status_, procs[2], nullptr);
            Host_text text = host_call<Table_id::ASExtra, 4>(label.c_str(), 1);
            host_call<Table_id::AcroView, 576>(status_, text);
            host_call<Table_id::ASExtra, 12>(text);
            host_call<Table_id::AcroView, 515>(status_, procs[13], reinterpret_cast<void*>(std::intptr_t{19}));
            host_call<Table_id::AcroView, 165>(toolbar_, status_, 0, nullptr);
            std::string window_title = startup_text8(22);
            Toolbar_placement placement{toolbar_placement_size, 0, window_title.c_str(), 1, 2147483647, 2147483647, {}};
            host_call<Table_id::AcroView, 534>(name.c_str(), 0, &placement);
            shown_ = 0;
        });
    }
    void update_status_button(std::int32_t state) override {
        if (state == shown_ || status_ == nullptr) return;
        shown_ = state;
        host_guarded([&] { host_call<Table_id::AcroView, 168>(toolbar_); });
    }

private:
    Toolbar toolbar_ = nullptr;
    Button status_ = nullptr;
    std::int32_t shown_ = 0;
};

// ---- Menus: the plug-in submenu before "endToolsGroup1" with the Status item; About.
class Minimal_menus final : public Menus_part {
public:
    ~Minimal_menus() override {
        for (Menu_item item : {status_, submenu_item_, about_}) {
            if (item != nullptr) host_guarded([&] { host_call<Table_id::AcroView, 93>(item); });
        }
    }
    bool build(Extension ext, const Command_procs& procs) override {
        Menu advanced = nullptr;
        Menu_item anchor = nullptr;
        bool built = host_guarded([&] {
            Menu_bar bar = host_call<Table_id::AcroView, 16>();
            std::string name = startup_text8(1);
            if (bar == nullptr || procs[1] == nullptr || name.empty()) throw Host_error{error_general};
            Menu submenu = host_call<Table_id::AcroView, 78>("", name.c_str(), ext);
            status_ = make_item(6, 16, ext, nullptr);
            host_call<Table_id::AcroView, 99>(status_, procs[1], &command_status);
            host_call<Table_id::AcroView, 100>(status_, procs[2], nullptr);
            host_call<Table_id::AcroView, 89>(submenu, status_, 9999);
            advanced = host_call<Table_id::AcroView, 71>(bar, "Advanced");
            anchor = host_call<Table_id::AcroView, 74>(bar, "endToolsGroup1");
            std::int32_t position = host_call<Table_id::AcroView, 86>(advanced, anchor);
            submenu_item_ = make_item(1, 12, ext, submenu);
            host_call<Table_id::AcroView, 89>(advanced, submenu_item_, position);
            if (Menu about_menu = host_call<Table_id::AcroView, 71>(bar, "AboutExtensions")) {
                about_ = make_item(8, 18, ext, nullptr);
                host_call<Table_id::AcroView, 89>(about_menu, about_, 9999);
                host_call<Table_id::AcroView, 99>(about_, procs[1], &command_about);
                host_call<Table_id::AcroView, 80>(about_menu);
            }
        });
        host_guarded([&] {
            if (anchor != nullptr) host_call<Table_id::AcroView, 92>(anchor);
            if (advanced != nullptr) host_call<Table_id::AcroView, 80>(advanced);
        });
        return built;
    }

private:
    static Menu_item make_item(int name_id, int title_id, Extension ext, Menu submenu) {
        std::string name = startup_text8(name_id);
        std::u16string title = startup_text16(title_id);
        if (name.empty() || title.empty()) throw Host_error{error_general};
        Host_text text = host_call<Table_id::ASExtra, 4>(title.c_str(), 1);
        Menu_item item = host_call<Table_id::AcroView, 480>(text, name.c_str(), submenu, 0, 0, 0, 0, ext);
        host_call<Table_id::ASExtra, 12>(text);
        return item;
    }

    Menu_item status_ = nullptr;
    Menu_item submenu_item_ = nullptr;
    Menu_item about_ = nullptr;
};

// ---- Command procedures.
Doc active_document() {
    Doc doc = nullptr;
    host_guarded([&] {
        if (Doc_view view = host_call<Table_id::AcroView, 12>()) doc = host_call<Table_id::AcroView, 48>(view);
    });
    return doc;
}

std::int32_t enable_if_document(void*) { return active_document() != nullptr ? 1 : 0; }
// Proof-only commands stay disabled while every document evaluates to state 0.
std::int32_t enable_never(void*) { return 0; }

std::u16string document_name(Doc doc) {
    std::u16string name;
    host_guarded([&] {
        Host_file file = host_call<Table_id::PDModel, 79>(doc);
        Host_path path = host_call<Table_id::AcroSupport, 37>(file);
        Host_text text = host_call<Table_id::ASExtra, 3>();
        host_call<Table_id::AcroSupport, 98>(nullptr, path, text);
        name = host_call<Table_id::ASExtra, 22>(text, 1);
        host_call<Table_id::ASExtra, 12>(text);
        host_call<Table_id::AcroSupport, 25>(nullptr, path);
    });
    return name;
}

void show_alert(const std::u16string& message) {
    host_guarded([&] {
        Alert_params params{};
        params.size = alert_params_size;
        params.owner = host_call<Table_id::AcroView, 12>();
        params.icon = 3;
        params.message = host_call<Table_id::ASExtra, 4>(message.c_str(), 1);
        params.button_set = 1;
        try {
            host_call<Table_id::AcroView, 370>(&params);
        } catch (const Host_error&) {
        }
        host_call<Table_id::ASExtra, 12>(params.message);
    });
}

void execute_command(void* client_data) {
    if (client_data == nullptr) return;
    std::int32_t id = *static_cast<const std::int32_t*>(client_data);
    if (id == 6) {
        Doc doc = active_document();
        std::u16string name = doc != nullptr ? document_name(doc) : std::u16string();
        std::u16string text = startup_text16(61) + (name.empty() ? startup_text16(62) : name) + u"\r\n\r\n" +
                              startup_text16(57) + startup_text16(doc == nullptr ? 58 : 59) + u"\r\n";
        show_alert(text);
    }
}

Host_text button_label(void* client_data) {
    auto id = static_cast<int>(reinterpret_cast<std::intptr_t>(client_data));
    if (id == 0) return nullptr;
    std::u16string text = startup_text16(id);
    if (text.empty()) return nullptr;
    Host_text out = nullptr;
    host_guarded([&] { out = host_call<Table_id::ASExtra, 4>(text.c_str(), 1); });
    return out;
}


template <typename Fn>
Proc proc(Fn fn) {
    return reinterpret_cast<Proc>(fn);
}

}  // namespace

Startup_parts& startup_parts() {
    static Startup_parts parts{
        [] { return std::unique_ptr<Status_part>(std::make_unique<Proof_status>()); },
        [] { return std::unique_ptr<Toolbar_part>(std::make_unique<Minimal_toolbar>()); },
        [] { return std::unique_ptr<Menus_part>(std::make_unique<Minimal_menus>()); },
        [] { return std::unique_ptr<Stamp_tool_part>(std::make_unique<Stamp_tool>()); },
        Startup_procs{
            proc(execute_command),
            // entries 2, 9, 10, 11, 12, 3, 4, 5 enable; 6, 7, 8 marked
            {proc(enable_if_document), proc(enable_never), proc(enable_never), proc(enable_never), proc(enable_never),
             proc(enable_never), proc(enable_never), proc(enable_never), proc(enable_never), proc(enable_never),
             proc(enable_never)},
            proc(stamp_tool_click),
            proc(button_label),
            proc(tile_page_view_hook),
        },
    };
    return parts;
}

void* startup_load_language_module() { return res_load_language_module(); }

std::u16string startup_text16(int id) {
    String_desc text(dsc_type_w);
    res_load_text16(static_cast<win::UINT>(id), &text);
    return std::u16string(text.text_w() != nullptr ? text.text_w() : u"", dsc_length_w(&text));
}

std::string startup_text8(int id) {
    String_desc text;
    res_load_text8(static_cast<win::UINT>(id), &text);
    return std::string(text.text_n() != nullptr ? text.text_n() : "", dsc_length_n(&text));
}

void startup_release_mail_library() {}

#include "plugin/plugin_startup.h"

#include <array>
#include <memory>
#include <new>
#include <string>

#include "color/convdata/convdata_services.h"
#include "color/icc/icm_backend.h"
#include "color/icc/logosync_backend.h"
#include "color/values/values_services.h"
#include "plugin/tile_worker.h"
#include "plugin/host_binding.h"
#include "plugin/resource_module.h"
#include "plugin/stamp_undo.h"
#include "plugin/startup_parts.h"
#include "plugin/startup_text.h"
#include "plugin/string_ids.h"
#include "rtl/system/system_services.h"

using namespace host_abi;

namespace {

// The tables and the versions the plug-in needs of them, in import order after AcroSupport.
struct Required_table {
    Table_id id;
    Version version;
};
constexpr std::array<Required_table, 12> required_tables{{
    {Table_id::Core, make_version(5, 0)},
    {Table_id::Cos, make_version(6, 0)},
    {Table_id::PDModel, make_version(6, 0)},
    {Table_id::PDFEditWrite, make_version(6, 0)},
    {Table_id::PDFEditRead, make_version(6, 0)},
    {Table_id::PDSysFont, make_version(4, 0)},
    {Table_id::PagePDEContent, make_version(6, 0)},
    {Table_id::AcroView, make_version(6, 0)},
    {Table_id::PDSWrite, make_version(6, 0)},
    {Table_id::PDSRead, make_version(6, 0)},
    {Table_id::Win, make_version(5, 0)},
    {Table_id::ASExtra, make_version(6, 0)},
}};
constexpr Version acro_support_version = make_version(8, 0);

// Older versions tried, newest first, when the exact one is not to be had.
constexpr std::array<Version, 7> fallback_versions{
    make_version(5, 1), make_version(5, 0), make_version(4, 5), make_version(4, 0),
    make_version(2, 3), make_version(2, 2), make_version(2, 1),
};

// Registration creates these callbacks, in this order; the last is the closing-entry replacement's.
enum Callback_slot : std::size_t {
    cb_enable_first = 0,  // 11 enable and marked procedures
    cb_click = 11,
    cb_execute = 12,
    cb_idle = 13,
    cb_notify_opened = 14,
    cb_notify_closing = 15,
    cb_notify_activated = 16,
    cb_notify_deactivated = 17,
    cb_notify_pref = 18,
    cb_notify_ready = 19,
    cb_label = 20,
    cb_replacement = 21,
    cb_count = 22,
};
// Command_procs entries of the eleven enable and marked callbacks, in creation order.
constexpr std::array<int, 11> enable_entries{2, 9, 10, 11, 12, 3, 4, 5, 6, 7, 8};

constexpr std::uint32_t idle_period = 1800;

struct Startup_state {
    void* module = nullptr;
    bool closing = false;
    std::unique_ptr<Status_part> status;
    std::unique_ptr<Toolbar_part> toolbar;
    std::unique_ptr<Menus_part> menus;
    // Approved, Rejected, Approved-but.
    std::array<std::unique_ptr<Stamp_tool_part>, 3> tools;
    std::array<Callback, cb_count> callbacks{};
    bool registered = false;
    Command_procs procs;
};

Startup_state& startup()
{
    static Startup_state state;
    return state;
}

Version& acro_support_obtained()
{
    return host_binding().versions[static_cast<std::size_t>(Table_id::AcroSupport)];
}

// ---- Notification handlers.
void on_doc_opened(Doc_view view, std::int32_t, void*)
{
    auto& s = startup();
    if (s.status == nullptr) return;
    Doc doc = host_call<Table_id::AcroView, acroview_doc_of_view>(view);
    if (doc != nullptr) s.status->doc_opened(doc);
}

void on_doc_closing(Doc_view view, void*)
{
    auto& s = startup();
    if (s.status == nullptr) return;
    Doc doc = host_call<Table_id::AcroView, acroview_doc_of_view>(view);
    if (doc != nullptr) s.status->doc_closing(doc);
}

void evaluate_and_show(Doc doc)
{
    auto& s = startup();
    std::int32_t state = s.status->evaluate(doc);
    if (s.toolbar != nullptr) s.toolbar->update_status_button(state);
}

void on_doc_activated(Doc_view view, void*)
{
    auto& s = startup();
    if (s.closing || s.status == nullptr) return;
    Doc doc = host_call<Table_id::AcroView, acroview_doc_of_view>(view);
    if (doc != nullptr) evaluate_and_show(doc);
}

void on_doc_deactivated(Doc_view, void*)
{
    auto& s = startup();
    if (s.status == nullptr) return;
    s.status->clear_current();
    if (!s.closing && s.toolbar != nullptr) s.toolbar->update_status_button(0);
}

void on_pref_changed(const char* section, const char* key, void*)
{
    auto& s = startup();
    if (section == nullptr || key == nullptr || s.status == nullptr) return;
    // Case matters: only the viewer's own spelling of these settings names them.
    if (std::string(section) != "Originals") return;
    std::string k(key);
    if (k != "ColorSettingsFile" && k != "ProofPaperWhite") return;
    s.status->reread_color_management();
    if (Doc doc = s.status->current()) evaluate_and_show(doc);
}

void on_app_ready(void*)
{
    auto& s = startup();
    // Rejected, Approved, Approved-but: the order the viewer lists them in.
    for (std::size_t index : {std::size_t{1}, std::size_t{0}, std::size_t{2}}) {
        if (s.tools[index] != nullptr) s.tools[index]->register_tool();
    }
}

void on_idle(void*) {}

// Replaces the viewer's closing entry: from here on the viewer is closing, so activation and
// deactivation leave the status alone. Every call is forwarded unchanged to the displaced entry.
std::int32_t closing_replacement(void* argument)
{
    auto& s = startup();
    s.closing = true;
    Table view_table = host_binding().tables[static_cast<std::size_t>(Table_id::AcroView)];
    Proc displaced = host_call<Table_id::AcroSupport, 11>(view_table, 11, s.callbacks[cb_replacement]);
    if (displaced == nullptr) return 1;
    return reinterpret_cast<App_closing_fn>(displaced)(argument);
}

Callback make_callback(Proc proc)
{
    return host_call<Table_id::Core, core_new_callback>(host_binding().extension, proc);
}

constexpr std::array<Notification, 6> handled_notifications{
    notify_doc_opened,      notify_doc_closing,  notify_doc_activated,
    notify_doc_deactivated, notify_pref_changed, notify_app_ready,
};

Callback notification_callback(const Startup_state& s, std::size_t index)
{
    return s.callbacks[cb_notify_opened + index];
}

void host_register_callbacks()
{
    auto& s = startup();
    const auto& procs = startup_parts().procs;
    Extension ext = host_binding().extension;
    for (std::size_t i = 0; i < enable_entries.size(); ++i)
        s.callbacks[cb_enable_first + i] = make_callback(procs.enable[i]);
    s.callbacks[cb_click] = make_callback(procs.click);
    s.callbacks[cb_execute] = make_callback(procs.execute);
    s.callbacks[cb_idle] = make_callback(as_proc(on_idle));
    s.callbacks[cb_notify_opened] = make_callback(as_proc(on_doc_opened));
    s.callbacks[cb_notify_closing] = make_callback(as_proc(on_doc_closing));
    s.callbacks[cb_notify_activated] = make_callback(as_proc(on_doc_activated));
    s.callbacks[cb_notify_deactivated] = make_callback(as_proc(on_doc_deactivated));
    s.callbacks[cb_notify_pref] = make_callback(as_proc(on_pref_changed));
    s.callbacks[cb_notify_ready] = make_callback(as_proc(on_app_ready));
    s.callbacks[cb_label] = make_callback(procs.button_label);
    s.callbacks[cb_replacement] = make_callback(as_proc(closing_replacement));
    s.registered = true;

    Table view_table = host_binding().tables[static_cast<std::size_t>(Table_id::AcroView)];
    host_call<Table_id::AcroSupport, 81>(view_table, 11, s.callbacks[cb_replacement], ext, 1);
    for (std::size_t i = 0; i < handled_notifications.size(); ++i) {
        host_call<Table_id::AcroView, acroview_register_notification>(handled_notifications[i], ext,
                                                                      notification_callback(s, i), nullptr);
    }
    // The quitting notification reaches the replacement directly. Our interface has no raw
    // procedures where a callback is expected, so it goes with the replacement's own callback,
    // which stays in force with it.
    host_call<Table_id::AcroView, acroview_register_notification>(notify_app_quitting, ext, s.callbacks[cb_replacement],
                                                                  nullptr);
    host_call<Table_id::AcroView, 39>(s.callbacks[cb_idle], nullptr, idle_period);
    host_call<Table_id::AcroView, 397>(reinterpret_cast<Draw_hook_fn>(procs.draw_hook), s.status.get());
}

}  // namespace

namespace {

// Withdraws what registration did. The closing-entry replacement and its callback stay in force
// with the quitting notification: the viewer may still be closing when the plug-in unloads.
void host_unregister_callbacks(Status_part* status)
{
    auto& s = startup();
    if (!s.registered) return;
    s.registered = false;
    Extension ext = host_binding().extension;
    const auto& procs = startup_parts().procs;
    host_guarded([&] { host_call<Table_id::AcroView, 545>(reinterpret_cast<Draw_hook_fn>(procs.draw_hook), status); });
    host_guarded([&] { host_call<Table_id::AcroView, 40>(s.callbacks[cb_idle], nullptr); });
    for (std::size_t i = 0; i < handled_notifications.size(); ++i) {
        host_guarded([&] {
            host_call<Table_id::AcroView, 42>(handled_notifications[i], ext, notification_callback(s, i), nullptr);
        });
    }
    for (std::size_t i = 0; i < cb_replacement; ++i) {
        if (s.callbacks[i] == nullptr) continue;
        host_guarded([&] { host_call<Table_id::Core, 9>(s.callbacks[i]); });
        s.callbacks[i] = nullptr;
    }
}

// Deletes the objects of init in the order unload uses; safe on a partly built set.
void tear_down_objects()
{
    auto& s = startup();
    // The tile worker's drain reads the status object: stop and join it first.
    tile_worker_stop();
    for (auto& tool : s.tools) tool.reset();
    s.menus.reset();
    s.toolbar.reset();
    host_unregister_callbacks(s.status.get());
    s.status.reset();
}

}  // namespace

Version host_answer_version(Version offered)
{
    return offered < handshake_version ? offered : handshake_version;
}

void host_set_module(void* module)
{
    startup().module = module;
    // Every resource (texts, bitmaps, the cursor, stamp appearances) comes from this module.
    res_set_module(static_cast<win::HMODULE>(module));
}
void* host_module()
{
    return startup().module;
}
bool host_is_closing()
{
    return startup().closing;
}
Status_part* host_status()
{
    return startup().status.get();
}

bool host_get_table(const char* name, Version required, Version* out_version, Table* out_table)
{
    Version version = 0;
    Table table = nullptr;
    Table fallback_table = nullptr;
    Atom atom = host_call<Table_id::Core, core_make_atom>(name);
    if (acro_support_obtained() >= make_version(6, 0)) {
        Table exact = host_call<Table_id::Core, core_get_table>(atom, required);
        if (exact != nullptr) {
            std::int32_t answered = host_call<Table_id::AcroSupport, acrosupport_table_version>(exact);
            if (answered != -1) {
                table = exact;
                version = static_cast<Version>(answered);
            } else {
                fallback_table = exact;
            }
        }
    }
    if (table == nullptr) {
        for (Version listed : fallback_versions) {
            if (listed < required) break;
            if (Table found = host_call<Table_id::Core, core_get_table>(atom, listed)) {
                table = found;
                version = listed;
                break;
            }
        }
    }
    if (table == nullptr && fallback_table != nullptr) {
        // The viewer gave the exact table but could not tell its version: take it at the first
        // listed version, as the viewers that answer so report nothing better.
        table = fallback_table;
        version = fallback_versions.front();
    }
    *out_table = table;
    *out_version = table != nullptr ? version : 0;
    return table != nullptr;
}

int host_setup_sdk(Version handshake, Setup_record* record)
{
    if (record == nullptr || handshake != handshake_version || record->handshake_version != handshake_version) return 0;
    auto& binding = host_binding();
    binding = Host_binding{};
    binding.extension = record->extension;
    binding.tables[static_cast<std::size_t>(Table_id::Core)] = record->core;
    binding.versions[static_cast<std::size_t>(Table_id::Core)] = handshake_version;
    try {
        // Probe AcroSupport first: its version decides how every table is asked for.
        binding.tables[static_cast<std::size_t>(Table_id::AcroSupport)] = host_call<Table_id::Core, core_get_table>(
            host_call<Table_id::Core, core_make_atom>("AcroSupport"), make_version(6, 0));
        if (Table probe = binding.tables[static_cast<std::size_t>(Table_id::AcroSupport)]) {
            acro_support_obtained() = make_version(6, 0);
            acro_support_obtained() =
                static_cast<Version>(host_call<Table_id::AcroSupport, acrosupport_table_version>(probe));
        }
        Version version = 0;
        Table table = nullptr;
        if (!host_get_table("AcroSupport", acro_support_version, &version, &table)) return 0;
        binding.tables[static_cast<std::size_t>(Table_id::AcroSupport)] = table;
        acro_support_obtained() = version;
        for (const auto& required : required_tables) {
            if (!host_get_table(table_name(required.id), required.version, &version, &table)) return 0;
            binding.tables[static_cast<std::size_t>(required.id)] = table;
            binding.versions[static_cast<std::size_t>(required.id)] = version;
        }
        record->handshake =
            host_call<Table_id::Core, core_new_callback>(binding.extension, reinterpret_cast<Proc>(host_handshake));
    } catch (const Host_error&) {
        return 0;
    }
    return 1;
}

int host_handshake(Version handshake, Handshake_record* record)
{
    if (record == nullptr || handshake != handshake_version) return 0;
    try {
        if (void* language = startup_load_language_module()) host_set_module(language);
        std::string name = startup_text8(ids_plugin_name);
        record->name = host_call<Table_id::Core, core_make_atom>(name.c_str());
        Extension ext = host_binding().extension;
        record->export_tables =
            host_call<Table_id::Core, core_new_callback>(ext, reinterpret_cast<Proc>(host_export_tables));
        record->import_replace =
            host_call<Table_id::Core, core_new_callback>(ext, reinterpret_cast<Proc>(host_import_replace));
        record->init = host_call<Table_id::Core, core_new_callback>(ext, reinterpret_cast<Proc>(host_init));
        record->unload = host_call<Table_id::Core, core_new_callback>(ext, reinterpret_cast<Proc>(host_unload));
    } catch (const Host_error&) {
        return 0;
    }
    return 1;
}

int host_export_tables()
{
    return 1;
}
int host_import_replace()
{
    return 1;
}

int host_init()
{
    // The library's lower modules reach the higher ones only through what these register, one call
    // per module that lends; nothing may parse a number or format or compare a colour before they ran.
    // Each registers complete static records, so a refusal is a broken build, not a condition to run on.
    if (!system_register_services() || !values_register_services() || !convdata_register_services()) {
        return 0;
    }
    // The Windows colour system and the outside module are selectable like Little CMS; each binds its
    // library only when chosen.
    if (!cmm_icm_register() || !cmm_logosync_register()) return 0;
    auto& s = startup();
    auto& parts = startup_parts();
    s.closing = false;
    try {
        s.status = parts.make_status();
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const Host_error&) {
        return 0;
    }
    if (s.status == nullptr) return 0;
    try {
        host_register_callbacks();
        s.procs = Command_procs{};
        s.procs[1] = s.callbacks[cb_execute];
        for (std::size_t i = 0; i < enable_entries.size(); ++i) {
            if (enable_entries[i] != 9) s.procs[enable_entries[i]] = s.callbacks[cb_enable_first + i];
        }
        s.procs[13] = s.callbacks[cb_label];
        s.toolbar = parts.make_toolbar();
        if (s.toolbar == nullptr || !s.toolbar->build(s.procs)) throw Host_error{error_general};
        s.procs[9] = s.callbacks[cb_enable_first + 1];
        s.menus = parts.make_menus();
        if (s.menus == nullptr || !s.menus->build(host_binding().extension, s.procs)) throw Host_error{error_general};
        struct Tool_setup {
            int enable_entry;
            const char* suffix;
        };
        constexpr std::array<Tool_setup, 3> tool_setups{{{3, "_ok"}, {5, "_failed"}, {4, "_ok_but"}}};
        for (std::size_t i = 0; i < tool_setups.size(); ++i) {
            s.tools[i] = parts.make_stamp_tool();
            if (s.tools[i] == nullptr || !s.tools[i]->setup(s.procs[tool_setups[i].enable_entry], s.callbacks[cb_click],
                                                            tool_setups[i].suffix)) {
                throw Host_error{error_general};
            }
        }
    } catch (const Host_error&) {
        tear_down_objects();
        return 0;
    } catch (const std::bad_alloc&) {
        tear_down_objects();
        return 0;
    }
    return 1;
}

int host_unload()
{
    tear_down_objects();
    stamp_undo_forget_map();
    startup_release_mail_library();
    // Little CMS's global context holds nothing of the plug-in's: the colour library registers its
    // interpolation and error handler in a context of its own (color/icc/lcms_backend_internal.h).
    return 1;
}

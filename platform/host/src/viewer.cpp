// The viewer: its start-up state, loading and unloading the plug-in, and the document actions.
#include "host/viewer.h"

#include <dlfcn.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <sstream>
#include <string>

#include "bounded_filters.h"
#include "document_losses.h"
#include "document_source.h"
#include "plugin_library.h"
#include "send_outcome.h"
#include "viewer_internal.h"
#include "win/display.h"
#include "win/modules.h"

namespace host {

namespace {

// The versions the viewer serves by default: what the plug-in requires of each table.
constexpr Version default_version(Table_id id)
{
    switch (id) {
    case Table_id::Core:
    case Table_id::Win:
        return make_version(5, 0);
    case Table_id::PDSysFont:
        return make_version(4, 0);
    case Table_id::AcroSupport:
        return make_version(8, 0);
    default:
        return make_version(6, 0);
    }
}

Menu add_menu(Viewer_state& s, const std::string& name, Menu parent)
{
    s.menus.push_back(std::make_unique<Menu_object>(Menu_object{name, name, {}}));
    Menu menu = s.menus.back().get();
    if (parent == nullptr) {
        s.menu_bar.menus.push_back(menu);
    } else {
        s.menu_items.push_back(std::make_unique<Menu_item_object>());
        auto& item = *s.menu_items.back();
        item.name = name;
        item.title = from_utf8(name);
        item.submenu = menu;
        item.parent = parent;
        parent->items.push_back(&item);
    }
    return menu;
}

void add_item(Viewer_state& s, Menu menu, const std::string& name)
{
    s.menu_items.push_back(std::make_unique<Menu_item_object>());
    auto& item = *s.menu_items.back();
    item.name = name;
    item.title = from_utf8(name);
    item.parent = menu;
    menu->items.push_back(&item);
}

// The viewer's own menus, with the anchors plug-ins place their items by.
void build_viewer_menus(Viewer_state& s)
{
    Menu file = add_menu(s, "File", nullptr);
    add_item(s, file, "Open");
    add_item(s, file, "Close");
    Menu edit = add_menu(s, "Edit", nullptr);
    add_item(s, edit, "Undo");
    add_item(s, edit, "Redo");
    if (s.options.advanced_menu) {
        Menu advanced = add_menu(s, "Advanced", nullptr);
        add_item(s, advanced, "endToolsGroup0");
        add_item(s, advanced, "endToolsGroup1");
        add_item(s, advanced, "endToolsGroup2");
    }
    Menu help = add_menu(s, "Help", nullptr);
    if (s.options.about_extensions_menu) add_menu(s, "AboutExtensions", help);
}

// An enable or marked procedure's answer; `unset` when none is set.
bool slot_answer(const Proc_slot& slot, bool unset)
{
    if (slot.proc == nullptr) return unset;
    return callback_proc<Enable_fn>(slot.proc)(slot.data) != 0;
}

// Whether the viewer lets an item act: hidden (a visibility procedure answering 0) or greyed out (an
// enable procedure answering 0) it does not. Without procedures an item is shown and enabled.
bool item_available(const Proc_slot& visible, const Proc_slot& enable)
{
    return slot_answer(visible, true) && slot_answer(enable, true);
}

// The name a script gives a plug-in tool, from the end of its type name; empty for none of ours.
std::string tool_script_name(const std::string& type)
{
    static const std::pair<const char*, const char*> names[] = {
        {"_ok_but", "approved-but"}, {"_failed", "rejected"}, {"_ok", "approved"}};
    for (const auto& [suffix, name] : names) {
        const std::string end(suffix);
        if (type.size() >= end.size() && type.compare(type.size() - end.size(), end.size(), end) == 0) return name;
    }
    return {};
}

// The stamps on a page: the plug-in's tools each add one.
std::size_t stamp_count(const Page_object& page)
{
    const auto list = annotations(page);
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](QPDFObjectHandle annot) {
        auto subtype = annot.getKey("/Subtype");
        return subtype.isName() && subtype.getName() == "/Stamp";
    }));
}

// The plug-in's send command, on its menu item and its button alike (what it came to: send_outcome.h).
constexpr std::int32_t send_command = 105;

// The command a menu item or button runs: the word its client data points at, 0 for none.
std::int32_t command_of(const Proc_slot& execute)
{
    return execute.data != nullptr ? *static_cast<const std::int32_t*>(execute.data) : 0;
}

// Runs plug-in code; a host error or any other exception escaping it counts as a failure. Storage
// running out is counted too (storage_refusals), so that the action around the call fails even
// where the viewer goes on past a failed call (a notification).
template <typename F>
bool guarded(std::ostream& err, const char* what, F&& call)
{
    try {
        call();
        return true;
    } catch (const Host_error& e) {
        err << "lumora-host: viewer error " << e.code << " escaped the plug-in in " << what << '\n';
    } catch (const std::bad_alloc&) {
        note_storage_refused();
        err << "lumora-host: out of memory in " << what << '\n';
    } catch (const std::exception& e) {
        err << "lumora-host: the plug-in failed in " << what << ": " << e.what() << '\n';
    } catch (...) {
        err << "lumora-host: the plug-in failed in " << what << '\n';
    }
    return false;
}

// Runs a menu item's or button's execute procedure unless the plug-in greys it out ("[disabled]
// NAME", no failure). A send that the production system did not take, or of which it cannot be told
// whether it did, fails as a click that made no stamp does; so does one after which the document could
// not be saved with the marks (on disk the proof still reads as unsent): Send_outcome says which.
bool execute_item(Viewer_state& s, const Proc_slot& execute, const Proc_slot& visible, const Proc_slot& enable,
                  const std::string& name, const char* what)
{
    std::optional<Send_outcome> send;
    if (command_of(execute) == send_command) send.emplace(s);
    bool ran = false;
    const bool completed = guarded(*s.err, what, [&] {
        if (!item_available(visible, enable)) {
            if (may_show_documents()) *s.out << "[disabled] " << name << '\n';
            return;
        }
        ran = true;
        callback_proc<Execute_fn>(execute.proc)(execute.data);
    });
    if (ran && send) return send->tell(s, completed);
    return completed;
}

}  // namespace

struct Viewer::Plugin {
    Storage_watch storage_watch;
    Viewer_state state;
    void* library = nullptr;
    Extension extension = nullptr;
    Handshake_record handshake{};
    bool initialised = false;
};

Viewer::Viewer(Viewer_options options, std::ostream& out, std::ostream& err)
    : plugin_(std::make_unique<Plugin>()), options_(std::move(options))
{
    auto& s = plugin_->state;
    s.options = options_;
    s.out = &out;
    s.err = &err;
    s.frames.reserve(max_exception_frames);
    set_state(&s);
    // No stream the PDF library reads for a document decodes past the viewer's bound.
    register_bounded_filters();
    hold_document_files(true);
    serve_core_entries();
    serve_text_entries();
    serve_document_entries();
    serve_cos_entries();
    serve_annot_entries();
    serve_content_entries();
    serve_view_entries();
    serve_page_view_entries();
    serve_tool_entries();
    serve_undo_entries();
    serve_save_entries();
    for (int i = 0; i < table_count; ++i) {
        s.offered[static_cast<std::size_t>(i)] = {default_version(static_cast<Table_id>(i))};
    }
    // Plug-ins probe AcroSupport at 6.0 before asking for the version they need.
    s.offered[static_cast<std::size_t>(Table_id::AcroSupport)] = {make_version(6, 0), make_version(8, 0)};
    s.preferences[pref_color_management] = options_.color_management ? "Color Management On" : "Color Management Off";
    s.default_tool.size = tool_record_size;
    s.active_tool = &s.default_tool;
    build_viewer_menus(s);
    // The display stand-in answers this profile for the primary display (win/display.h), for this
    // run only; the display settings are left as they are.
    if (!options_.display_profile.empty()) {
        std::error_code ec;
        const auto profile = std::filesystem::absolute(options_.display_profile, ec);
        win::set_run_display_profile(ec ? options_.display_profile : profile.string());
    }
}

Viewer::~Viewer()
{
    // The plug-in's unload procedure runs here when no quit ran (a run that stopped half-way); what
    // fails in it has been reported, and nothing may leave a destructor.
    try {
        if (plugin_loaded()) unload_plugin();
    } catch (const std::bad_alloc&) {
        *plugin_->state.err << "lumora-host: out of memory while unloading the plug-in\n";
    } catch (...) {
        *plugin_->state.err << "lumora-host: unloading the plug-in failed\n";
    }
    try {
        if (!options_.display_profile.empty()) win::set_run_display_profile({});
    } catch (...) {
        // The run's display profile ends with the process.
    }
    hold_document_files(false);
    set_state(nullptr);
}

void Viewer::offer_table(Table_id table, std::vector<Version> versions)
{
    plugin_->state.offered[static_cast<std::size_t>(table)] = std::move(versions);
}

void Viewer::set_version_query_unknown(bool unknown)
{
    plugin_->state.version_query_unknown = unknown;
}

bool Viewer::plugin_loaded() const
{
    return plugin_->library != nullptr;
}

Load_result Viewer::load_plugin(const std::string& path, Version offered)
{
    const std::uint64_t refused_before = storage_refusals();
    Load_result result{Load_status::loaded, {}, 0};
    try {
        result = load_plugin_stages(path, offered);
    } catch (const std::bad_alloc&) {
        note_storage_refused();
    }
    // A plug-in whose start-up ran short of storage, whatever it answered, may hold half of what it
    // set up: it is not kept.
    if (storage_refusals() != refused_before) {
        if (plugin_loaded()) unload_plugin();
        std::string reason = "out of memory while loading " + path;
        if (result.status != Load_status::loaded && !result.reason.empty()) reason += " (" + result.reason + ")";
        return {Load_status::out_of_memory, reason, result.answered_version};
    }
    return result;
}

Load_result Viewer::load_plugin_stages(const std::string& path, Version offered)
{
    auto& p = *plugin_;
    auto& s = p.state;
    auto& err = *s.err;
    if (plugin_loaded()) return {Load_status::refused_main, "a plug-in is already loaded", 0};
    const Plugin_library opened = load_plugin_library(path);
    if (opened.library == nullptr) return opened.refusal;
    void* const library = opened.library;
    auto main = reinterpret_cast<Plugin_main_fn>(dlsym(library, "PlugInMain"));
    if (main == nullptr) {
        dlclose(library);
        return {Load_status::no_entry, path + " exports no PlugInMain", 0};
    }
    p.library = library;
    win::HMODULE module = nullptr;
    win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<const void*>(main), &module);
    s.extensions.push_back(std::make_unique<Extension_object>(Extension_object{"Lumora"}));
    p.extension = s.extensions.back().get();

    Load_result result{Load_status::loaded, {}, 0};
    Host_data data{nullptr, module};
    Proc setup = nullptr;
    int ok = 0;
    if (!guarded(err, "PlugInMain", [&] { ok = main(offered, &result.answered_version, &setup, &data); }) || ok == 0 ||
        setup == nullptr) {
        result = {Load_status::refused_main, "the plug-in refused to start (PlugInMain)", result.answered_version};
    } else {
        // The Core table goes with the set-up record at the first version the viewer offers it.
        const auto& core_versions = s.offered[static_cast<std::size_t>(Table_id::Core)];
        Table core = nullptr;
        if (!core_versions.empty()) {
            Atom name = make_atom("Core");
            core = reinterpret_cast<Entry<Table_id::Core, 10>::Fn>(current_entry(Table_id::Core, 10))(
                name, core_versions.front());
        }
        Setup_record record{result.answered_version, p.extension, core, nullptr};
        if (!guarded(err, "set-up",
                     [&] { ok = reinterpret_cast<Setup_fn>(setup)(result.answered_version, &record); }) ||
            ok == 0 || record.handshake == nullptr) {
            result.status = Load_status::refused_setup;
            result.reason = "the plug-in refused to load: its set-up found the viewer's tables unsuitable";
        } else {
            p.handshake.size = sizeof(Handshake_record);
            if (!guarded(err, "handshake",
                         [&] {
                             ok = callback_proc<Handshake_fn>(record.handshake)(result.answered_version, &p.handshake);
                         }) ||
                ok == 0 || p.handshake.init == nullptr) {
                result.status = Load_status::refused_handshake;
                result.reason = "the plug-in refused the handshake";
            } else {
                auto stage = [&](Callback callback, const char* what) {
                    int answer = 1;
                    if (callback != nullptr &&
                        !guarded(err, what, [&] { answer = callback_proc<Stage_fn>(callback)(); })) {
                        answer = 0;
                    }
                    return answer != 0;
                };
                if (!stage(p.handshake.export_tables, "export") || !stage(p.handshake.import_replace, "import") ||
                    !stage(p.handshake.init, "init")) {
                    result.status = Load_status::refused_init;
                    result.reason = "the plug-in failed to initialise";
                }
            }
        }
    }
    if (result.status != Load_status::loaded) {
        // Nothing of the plug-in may stay reachable once its code is gone.
        p.handshake.unload = nullptr;
        unload_plugin();
        return result;
    }
    p.initialised = true;
    return result;
}

bool Viewer::app_ready()
{
    return viewer_action("the application-ready notification", [&]() -> bool {
        return guarded(*plugin_->state.err, "the application-ready notification",
                       [&] { notify(notify_app_ready, {}); });
    });
}

void Viewer::unload_plugin()
{
    auto& p = *plugin_;
    auto& s = p.state;
    if (p.library == nullptr) return;
    Extension ext = p.extension;
    auto owned_by_plugin = [&](Callback callback) {
        for (auto& owned : s.callbacks) {
            if (owned.get() == callback) return owned->extension == ext;
        }
        return false;
    };
    // Tool records live in the plug-in's memory and go with its objects at unload: let go of them
    // while they can still be read.
    erase_where(s.tools, [&](Tool_record* tool) {
        bool ours = owned_by_plugin(tool->activate) || owned_by_plugin(tool->click) || owned_by_plugin(tool->get_type);
        if (ours && s.active_tool == tool) s.active_tool = &s.default_tool;
        return ours;
    });
    // Undo records hold the plug-in's handlers and memory: release them while its code is there.
    for (auto& view : s.views) release_undo_list(*view);
    if (p.initialised && p.handshake.unload != nullptr) {
        Callback unload = p.handshake.unload;
        guarded(*s.err, "unload", [&] { callback_proc<Stage_fn>(unload)(); });
    }
    p.initialised = false;
    // The plug-in may leave registrations in force past its unload (its closing-entry replacement
    // among them). Before its code goes away, restore every entry it replaced and drop everything
    // that still points into it, so no later call can reach unloaded code.
    int left = 0;
    for (const auto& n : s.notifications) left += n.extension == ext && n.number != notify_app_quitting;
    for (const auto& h : s.idle_procs) left += owned_by_plugin(h.proc);
    for (const auto& item : s.menu_items) left += item->extension == ext && item->parent != nullptr;
    for (const auto& button : s.buttons) left += owned_by_plugin(button->execute.proc) && button->toolbar != nullptr;
    s.left_at_unload = left;
    erase_where(s.replacements,
                [&](const Replacement& r) { return r.extension == ext || owned_by_plugin(r.replacement); });
    erase_where(s.notifications,
                [&](const Notification_entry& n) { return n.extension == ext || owned_by_plugin(n.proc); });
    erase_where(s.idle_procs, [&](const Hook_entry& h) { return owned_by_plugin(h.proc); });
    // Drawing hooks are plain procedures: recognise ours by the module their code lies in.
    Dl_info plugin_info{};
    void* plugin_base = nullptr;
    if (void* main = dlsym(p.library, "PlugInMain"); main != nullptr && dladdr(main, &plugin_info) != 0) {
        plugin_base = plugin_info.dli_fbase;
    }
    erase_where(s.draw_hooks, [&](const Draw_hook_entry& h) {
        Dl_info info{};
        return dladdr(reinterpret_cast<void*>(h.proc), &info) != 0 && info.dli_fbase == plugin_base;
    });
    for (auto& item : s.menu_items) {
        if ((item->extension == ext || owned_by_plugin(item->execute.proc)) && item->parent != nullptr) {
            auto& items = item->parent->items;
            items.erase(std::remove(items.begin(), items.end(), item.get()), items.end());
            item->parent = nullptr;
        }
        if (owned_by_plugin(item->execute.proc))
            item->execute = item->enable = item->marked = item->visible = Proc_slot{};
    }
    for (auto& button : s.buttons) {
        if (owned_by_plugin(button->execute.proc) && button->toolbar != nullptr) {
            auto& list = button->toolbar->buttons;
            list.erase(std::remove(list.begin(), list.end(), button.get()), list.end());
            button->toolbar = nullptr;
        }
    }
    erase_where(s.callbacks, [&](const auto& owned) { return owned->extension == ext; });
    // Its code stays mapped until the process ends (see load_plugin): this only lets go of it.
    dlclose(p.library);
    p.library = nullptr;
}

std::int32_t Viewer::call_closing_entry()
{
    auto closing = reinterpret_cast<App_closing_fn>(current_entry(Table_id::AcroView, 11));
    std::int32_t answer = 1;
    guarded(*plugin_->state.err, "the closing entry", [&] { answer = closing(nullptr); });
    return answer;
}

int Viewer::registrations_left_at_unload() const
{
    return plugin_->state.left_at_unload;
}
int Viewer::document_count() const
{
    return static_cast<int>(plugin_->state.views.size());
}
int Viewer::alerts_shown() const
{
    return plugin_->state.alerts_shown;
}

namespace {

// The document at `path`, read for a view of its own; raises what went wrong, std::bad_alloc when
// storage ran out (refusals counted since `refused_before`).
std::unique_ptr<Doc_view_object> read_document(const std::string& path, std::uint64_t refused_before)
{
    auto view = std::make_unique<Doc_view_object>();
    view->doc = std::make_unique<Doc_object>();
    auto& doc = *view->doc;
    doc.path = std::filesystem::absolute(path).string();
    doc.source = std::make_shared<Document_source>(doc.path);
    doc.file_as_known = doc.source->opened();
    doc.pdf = std::make_unique<QPDF>();
    doc.pdf->setSuppressWarnings(true);
    // The saves of the project are held off while the document is read; a program that writes the file
    // without the saves' lock is seen by the file's change, and what it did to the bytes read is no
    // damage of the document.
    const auto refuse_if_changed = [&doc] {
        if (doc.source->file_written_since_open()) {
            throw std::runtime_error("the file changed while it was being read; it is not opened");
        }
    };
    try {
        doc.pdf->processInputSource(doc.source);
        for (auto& page : QPDFPageDocumentHelper(*doc.pdf).getAllPages()) {
            doc.pages.push_back(page.getObjectHandle());
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        refuse_if_changed();
        throw;
    }
    refuse_if_changed();
    check_read_whole_at_open(doc, refused_before);
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        doc.page_objects.push_back(std::make_unique<Page_object>(Page_object{&doc, static_cast<int>(i)}));
    }
    doc.view = view.get();
    return view;
}

}  // namespace

bool Viewer::open(const std::string& path, Hold_off_saves hold)
{
    return viewer_action("opening the document", [&]() -> bool {
        auto& s = plugin_->state;
        // The PDF library recovers from damage as it reads, and takes an allocation it was refused for
        // damage too: a document read while storage ran out may lack what the file holds, and is not
        // opened. Its recovery may then fail for another reason, which is not the one to give.
        const std::uint64_t refused_before = storage_refusals();
        // The PDF library would try to read a folder as a file and report a failed read, block on a
        // pipe until a writer comes, and read a device such as /dev/zero for ever. What does not exist
        // is left to it to report.
        if (std::error_code ec; std::filesystem::is_directory(path, ec)) {
            *s.err << "lumora-host: cannot open " << path << ": it is a folder, not a PDF file\n";
            return false;
        }
        if (std::error_code ec; std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
            *s.err << "lumora-host: cannot open " << path << ": it is not a regular file\n";
            return false;
        }
        try {
            s.views.push_back(read_document(path, refused_before));
        } catch (const std::bad_alloc&) {
            *s.err << "lumora-host: cannot open " << path << ": out of memory\n";
            return false;
        } catch (const std::exception& e) {
            // A library's own words for storage that ran short (a path it could not make absolute) are
            // that too, and follow.
            const bool said = tells_of_storage_running_out(e);
            if (said && storage_refusals() == refused_before) note_storage_refused();
            const bool ran_out = said || storage_refusals() != refused_before;
            *s.err << "lumora-host: cannot open " << path << ": " << (ran_out ? "out of memory" : e.what());
            if (said) *s.err << " (" << e.what() << ')';
            *s.err << '\n';
            return false;
        }
        Doc_view opened = s.views.back().get();
        // The plug-in reads the document as it is opened and activated: the saves stay held off until
        // then, however the open ends.
        struct Saves_let_in_after {
            std::shared_ptr<Document_source> source;
            ~Saves_let_in_after()
            {
                if (source) source->let_saves_in();
            }
        } const let_in{hold == Hold_off_saves::while_opening ? opened->doc->source : nullptr};
        guarded(*s.err, "the opening notification", [&] { notify(notify_doc_opened, {opened}); });
        return activate(static_cast<int>(s.views.size()) - 1);
    });
}

bool Viewer::activate(int index)
{
    return viewer_action("activating the document", [&]() -> bool {
        auto& s = plugin_->state;
        if (index < 0 || static_cast<std::size_t>(index) >= s.views.size()) {
            *s.err << "lumora-host: no document " << index + 1 << '\n';
            return false;
        }
        if (s.active == index) return true;
        if (s.active >= 0) {
            Doc_view old = s.views[static_cast<std::size_t>(s.active)].get();
            guarded(*s.err, "the deactivation notification", [&] { notify(notify_doc_deactivated, {old}); });
        }
        s.active = index;
        Doc_view now = s.views[static_cast<std::size_t>(index)].get();
        guarded(*s.err, "the activation notification", [&] { notify(notify_doc_activated, {now}); });
        return true;
    });
}

bool Viewer::close()
{
    return viewer_action("closing the document", [&]() -> bool {
        auto& s = plugin_->state;
        if (s.active < 0) {
            *s.err << "lumora-host: no document is open\n";
            return false;
        }
        auto index = static_cast<std::size_t>(s.active);
        Doc_view view = s.views[index].get();
        guarded(*s.err, "the deactivation notification", [&] { notify(notify_doc_deactivated, {view}); });
        guarded(*s.err, "the closing notification", [&] { notify(notify_doc_closing, {view}); });
        release_undo_list(*s.views[index]);
        s.views.erase(s.views.begin() + static_cast<std::ptrdiff_t>(index));
        s.active = -1;
        // The document opened just before it comes to the front, or, for the first one opened, the
        // one opened after it.
        if (!s.views.empty()) activate(index > 0 ? static_cast<int>(index) - 1 : 0);
        return true;
    });
}

namespace {
Page_view_object* active_page_view(Viewer_state& s)
{
    if (s.active < 0) {
        *s.err << "lumora-host: no document is open\n";
        return nullptr;
    }
    return &s.views[static_cast<std::size_t>(s.active)]->page_view;
}
}  // namespace

bool Viewer::go_to_page(int page_number)
{
    return viewer_action("going to the page", [&]() -> bool {
        auto* view = active_page_view(plugin_->state);
        if (view == nullptr) return false;
        auto count = view->doc_view->doc->pages.size();
        if (page_number < 1 || static_cast<std::size_t>(page_number) > count) {
            *plugin_->state.err << "lumora-host: no page " << page_number << '\n';
            return false;
        }
        view->page_index = page_number - 1;
        return true;
    });
}

bool Viewer::set_zoom(double factor)
{
    return viewer_action("zooming", [&]() -> bool {
        auto* view = active_page_view(plugin_->state);
        if (view == nullptr) return false;
        if (!(factor >= 0.01 && factor <= 64.0)) {
            *plugin_->state.err << "lumora-host: zoom must lie between 0.01 and 64\n";
            return false;
        }
        view->zoom = factor;
        return true;
    });
}

bool Viewer::scroll(double x, double y)
{
    return viewer_action("scrolling", [&]() -> bool {
        auto* view = active_page_view(plugin_->state);
        if (view == nullptr) return false;
        view->scroll_x = x;
        view->scroll_y = y;
        return true;
    });
}

bool Viewer::command(std::int32_t id)
{
    // Named by its number without asking for storage, which may be what runs short.
    char what[32];
    std::snprintf(what, sizeof what, "command %ld", static_cast<long>(id));
    return viewer_action(what, [&]() -> bool {
        auto& s = plugin_->state;
        for (auto& item : s.menu_items) {
            if (item->parent == nullptr || item->execute.proc == nullptr || item->execute.data == nullptr) continue;
            if (command_of(item->execute) != id) continue;
            return execute_item(s, item->execute, item->visible, item->enable, std::to_string(id), "a command");
        }
        *s.err << "lumora-host: no menu item carries command " << id << '\n';
        return false;
    });
}

bool Viewer::button(const std::string& name)
{
    return viewer_action("the button", [&]() -> bool {
        auto& s = plugin_->state;
        for (auto& button : s.buttons) {
            if (button->toolbar == nullptr || button->execute.proc == nullptr) continue;
            if (atom_text(button->name) != name) continue;
            return execute_item(s, button->execute, button->visible, button->enable, name, "a button");
        }
        *s.err << "lumora-host: no toolbar button " << name << '\n';
        return false;
    });
}

bool Viewer::select_tool(const std::string& suffix)
{
    return viewer_action("picking the tool", [&]() -> bool {
        auto& s = plugin_->state;
        if (suffix != "approved" && suffix != "rejected" && suffix != "approved-but") {
            *s.err << "lumora-host: no tool " << suffix << '\n';
            return false;
        }
        for (Tool_record* tool : s.tools) {
            bool matched = false;
            bool ok = guarded(*s.err, "a tool", [&] {
                const std::string& type = atom_text(callback_proc<Tool_get_type_fn>(tool->get_type)(tool));
                if (tool_script_name(type) != suffix) return;
                matched = true;
                // A greyed-out tool cannot be picked.
                if (!slot_answer(Proc_slot{tool->enable, tool->enable_data}, true)) {
                    if (may_show_documents()) *s.out << "[disabled] " << suffix << '\n';
                    return;
                }
                reinterpret_cast<Entry<Table_id::AcroView, 21>::Fn>(current_entry(Table_id::AcroView, 21))(tool, 1);
            });
            if (!ok) return false;
            if (matched) return true;
        }
        *s.err << "lumora-host: no tool " << suffix << " is registered\n";
        return false;
    });
}

bool Viewer::click(std::int32_t x, std::int32_t y, std::optional<std::pair<std::int32_t, std::int32_t>> drag_to)
{
    return viewer_action("the click", [&]() -> bool {
        auto& s = plugin_->state;
        auto* view = active_page_view(s);
        if (view == nullptr) return false;
        Tool_record* tool = s.active_tool;
        if (tool == nullptr || tool == &s.default_tool || tool->click == nullptr) return true;
        // Beside the page there is nothing to click on: the tool is not asked.
        if (!point_on_page(*view, x, y)) return true;
        s.drag_to = drag_to;
        const Page_object& page = page_of_view(*view);
        const std::size_t stamps_before = stamp_count(page);
        std::string name;
        std::int32_t taken = 0;
        bool ok = guarded(*s.err, "a click", [&] {
            if (tool->get_type != nullptr) {
                name = tool_script_name(atom_text(callback_proc<Tool_get_type_fn>(tool->get_type)(tool)));
            }
            // The tool may have been picked while it was enabled; the viewer asks again before it lets
            // the tool act (the page or the document may have changed since).
            if (!slot_answer(Proc_slot{tool->enable, tool->enable_data}, true)) {
                if (may_show_documents()) *s.out << "[disabled] " << (name.empty() ? "tool" : name) << '\n';
                return;
            }
            // The pointer reaches the point before it is pressed: the tool sets its cursor first.
            if (tool->adjust_cursor != nullptr) callback_proc<Tool_pointer_fn>(tool->adjust_cursor)(tool, view, x, y);
            taken = callback_proc<Tool_pointer_fn>(tool->click)(tool, view, x, y);
        });
        s.drag_to.reset();
        if (!ok) return false;
        // A stamp tool that took the click has stamped the page, or the click did not happen.
        if (taken != 0 && !name.empty() && stamp_count(page) <= stamps_before) {
            *s.err << "lumora-host: the " << name << " tool took the click but made no stamp\n";
            return false;
        }
        return true;
    });
}

bool Viewer::draw()
{
    return viewer_action("drawing", [&]() -> bool {
        auto& s = plugin_->state;
        auto* view = active_page_view(s);
        if (view == nullptr) return false;
        auto hooks = s.draw_hooks;
        for (const auto& hook : hooks) {
            guarded(*s.err, "a drawing hook", [&] { hook.proc(view, nullptr, hook.client_data); });
        }
        return true;
    });
}

bool Viewer::pump(std::uint32_t milliseconds)
{
    return viewer_action("the user-interface loop", [&]() -> bool {
        auto& s = plugin_->state;
        auto procs = s.idle_procs;
        for (const auto& idle : procs) {
            guarded(*s.err, "an idle procedure", [&] { callback_proc<Idle_fn>(idle.proc)(idle.client_data); });
        }
        // Messages the plug-in's threads posted to its windows reach them only here.
        deliver_posted_messages(milliseconds);
        return true;
    });
}

bool Viewer::preference_changed(const std::string& section, const std::string& key)
{
    return viewer_action("the preference change", [&]() -> bool {
        auto& s = plugin_->state;
        guarded(*s.err, "the preference notification", [&] {
            notify(notify_pref_changed, {const_cast<char*>(section.c_str()), const_cast<char*>(key.c_str())});
        });
        return true;
    });
}

bool Viewer::answer_next_alert(std::int32_t answer)
{
    return viewer_action("queueing the answer", [&]() -> bool {
        plugin_->state.answers.push_back(answer);
        return true;
    });
}

bool Viewer::save(const std::string& path)
{
    return viewer_action("the save", [&]() -> bool {
        auto& s = plugin_->state;
        if (s.active < 0) {
            *s.err << "lumora-host: no document is open\n";
            return false;
        }
        auto& doc = *s.views[static_cast<std::size_t>(s.active)]->doc;
        return write_document(doc, path.empty() ? doc.path : std::filesystem::absolute(path).string());
    });
}

namespace {
void print_menu(Viewer_state& s, Menu menu, const std::string& path)
{
    for (Menu_item item : menu->items) {
        if (item->extension != nullptr) {
            bool enabled = true;
            bool marked = false;
            guarded(*s.err, "a menu procedure", [&] {
                enabled = slot_answer(item->enable, true);
                marked = slot_answer(item->marked, false);
            });
            *s.out << path << '/' << item->name << " \"" << to_utf8(item->title) << "\""
                   << (enabled ? " enabled" : " disabled") << (marked ? " marked" : "") << '\n';
        }
        if (item->submenu != nullptr) print_menu(s, item->submenu, path + "/" + item->submenu->name);
    }
}
}  // namespace

bool Viewer::print_menus()
{
    return viewer_action("listing the menus", [&]() -> bool {
        auto& s = plugin_->state;
        if (!may_show_documents()) return false;
        for (Menu menu : s.menu_bar.menus) print_menu(s, menu, menu->name);
        return true;
    });
}

bool Viewer::print_toolbar()
{
    return viewer_action("listing the toolbar", [&]() -> bool {
        auto& s = plugin_->state;
        if (!may_show_documents()) return false;
        for (auto& toolbar : s.toolbars) {
            for (Button button : toolbar->buttons) {
                bool enabled = true;
                std::u16string label = button->label;
                guarded(*s.err, "a button procedure", [&] {
                    enabled = slot_answer(button->enable, true);
                    if (button->label_proc.proc != nullptr) {
                        Host_text text = callback_proc<Label_fn>(button->label_proc.proc)(button->label_proc.data);
                        if (text != nullptr) {
                            label = checked(text).text;
                            reinterpret_cast<Entry<Table_id::ASExtra, 12>::Fn>(current_entry(Table_id::ASExtra, 12))(
                                text);
                        }
                    }
                });
                *s.out << toolbar->name << '/' << atom_text(button->name) << " \"" << to_utf8(label) << "\" icon "
                       << (button->icon != nullptr ? "set" : "none") << (enabled ? " enabled" : " disabled") << '\n';
            }
        }
        return true;
    });
}

bool Viewer::print_annots()
{
    return viewer_action("listing the annotations", [&]() -> bool {
        auto& s = plugin_->state;
        auto* view = active_page_view(s);
        if (view == nullptr) return false;
        auto page = view->doc_view->doc->pages.at(static_cast<std::size_t>(view->page_index));
        auto annots = page.getKey("/Annots");
        // Every line is read before any is shown.
        std::ostringstream lines;
        // One line each: subtype, name, rectangle, the sent flag and the contents.
        for (auto& annot : annots.isArray() ? annots.getArrayAsVector() : std::vector<QPDFObjectHandle>()) {
            if (!annot.isDictionary()) continue;
            auto subtype = annot.getKey("/Subtype");
            auto name = annot.getKey("/Name");
            auto rect = annot.getKey("/Rect");
            auto sent = annot.getKey("/CSFeedback");
            auto contents = annot.getKey("/Contents");
            lines << (subtype.isName() ? subtype.getName() : std::string("?"));
            if (name.isName()) lines << ' ' << name.getName();
            if (rect.isRectangle()) {
                auto r = rect.getArrayAsRectangle();
                lines << " [" << r.llx << ' ' << r.lly << ' ' << r.urx << ' ' << r.ury << ']';
            }
            if (sent.isBool()) lines << (sent.getBoolValue() ? " sent" : " unsent");
            if (contents.isString()) lines << " \"" << contents.getUTF8Value() << '"';
            lines << '\n';
        }
        if (!may_show_documents()) return false;
        *s.out << lines.str();
        return true;
    });
}

bool Viewer::quit()
{
    return viewer_action("quitting", [&]() -> bool {
        auto& s = plugin_->state;
        call_closing_entry();
        guarded(*s.err, "the quitting notification", [&] { notify(notify_app_quitting, {}); });
        while (!s.views.empty()) {
            if (s.active < 0) s.active = static_cast<int>(s.views.size()) - 1;
            const std::size_t open_before = s.views.size();
            close();
            // A document that could not be let go of would be closed again for ever.
            if (s.views.size() == open_before) break;
        }
        unload_plugin();
        return true;
    });
}

}  // namespace host

host_abi::Doc_object::~Doc_object()
{
    // With storage this short, the PDF library's document is let go of without being destroyed: its
    // destructor would ask for storage it cannot get, and end the process. Only a run whose storage
    // has run out comes so far, and its action fails.
    host::destroy_pdf(pdf, "closing", path.c_str());
}

// AcroView entries: registrations (notifications, idle procedures, drawing hooks), preferences,
// identity, alerts, menus, toolbars and the document views. Tools are in entries_tools.cpp.
#include "viewer_internal.h"

#include <algorithm>
#include <ostream>

namespace host {

// These overloads turn a plug-in's handle into the object behind it, and the handle's type picks
// the list that is searched. Entries go through them before they touch an object, so a new handle
// type needs an overload of its own.
Menu_item_object& checked(Menu_item item)
{
    return find_owned(state().menu_items, item);
}
Menu_object& checked(Menu menu)
{
    return find_owned(state().menus, menu);
}
Button_object& checked(Button button)
{
    return find_owned(state().buttons, button);
}
Toolbar_object& checked(Toolbar toolbar)
{
    return find_owned(state().toolbars, toolbar);
}
Doc_view_object& checked(Doc_view view)
{
    return find_owned(state().views, view);
}

// A page view is a member of its document view and has no list of its own. The handle is compared
// with the address of each view's member and is not dereferenced before it matches, so it is valid
// just as long as the document view is listed. Null or an unknown handle raises.
Page_view_object& checked(Page_view view)
{
    for (auto& owned : state().views) {
        if (&owned->page_view == view && view != nullptr) return owned->page_view;
    }
    raise(error_bad_object);
}

// Calls the handlers registered for the number, in order of registration. What `args` must hold
// depends on the number: nothing for app ready and quitting, the document view first for the
// document notifications, two C strings for a changed preference. Too few arguments make at()
// throw, and an exception from a handler leaves the remaining ones uncalled.
void notify(std::int32_t number, const std::vector<void*>& args)
{
    // A handler may register or remove handlers: walk a copy.
    auto entries = state().notifications;
    // Because of the copy, a handler registered during this walk is first called at the next
    // notification, and one removed during it is still visited here.
    for (const auto& entry : entries) {
        if (entry.number != number) continue;
        Proc proc = checked(entry.proc).proc;
        switch (number) {
        case notify_app_ready:
            reinterpret_cast<Notify_app_ready_fn>(proc)(entry.client_data);
            break;
        case notify_doc_opened:
            reinterpret_cast<Notify_doc_opened_fn>(proc)(static_cast<Doc_view>(args.at(0)), 0, entry.client_data);
            break;
        // These three share one procedure type and pass just the view and the client data; the
        // opened notification has an extra argument and needs its own case.
        case notify_doc_activated:
        case notify_doc_deactivated:
        case notify_doc_closing:
            reinterpret_cast<Notify_doc_fn>(proc)(static_cast<Doc_view>(args.at(0)), entry.client_data);
            break;
        case notify_pref_changed:
            reinterpret_cast<Notify_pref_fn>(proc)(static_cast<const char*>(args.at(0)),
                                                   static_cast<const char*>(args.at(1)), entry.client_data);
            break;
        case notify_app_quitting:
            reinterpret_cast<App_closing_fn>(proc)(entry.client_data);
            break;
        default:
            break;
        }
    }
}

namespace {

// The viewer's own closing entry: it always lets the viewer quit.
std::int32_t view_app_closing(void*)
{
    return 1;
}

// The lookup result is dropped; it is there to check the callback before it is stored, long before
// notify uses it. Duplicates are not filtered: registering the same handler twice gives two
// entries and two calls.
void view_register_notification(std::int32_t number, Extension extension, Callback proc, void* client_data)
{
    checked(proc);
    state().notifications.push_back(Notification_entry{number, extension, proc, client_data});
}

// All four values must equal those given at registration. One matching entry is removed per call,
// so a handler registered twice must be unregistered twice; no match is not an error.
void view_unregister_notification(std::int32_t number, Extension extension, Callback proc, void* client_data)
{
    auto& list = state().notifications;
    auto it = std::find_if(list.begin(), list.end(), [&](const Notification_entry& e) {
        return e.number == number && e.extension == extension && e.proc == proc && e.client_data == client_data;
    });
    if (it != list.end()) list.erase(it);
}

void view_register_idle(Callback proc, void* client_data, std::uint32_t period)
{
    checked(proc);
    state().idle_procs.push_back(Hook_entry{proc, client_data, period});
}

// An entry is identified by procedure and client data together, so one procedure can be listed
// several times with different data. The period is not compared. The first match goes, and a
// missing one is ignored.
void remove_hook(std::vector<Hook_entry>& list, Callback proc, void* client_data)
{
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Hook_entry& e) { return e.proc == proc && e.client_data == client_data; });
    if (it != list.end()) list.erase(it);
}

void view_unregister_idle(Callback proc, void* client_data)
{
    remove_hook(state().idle_procs, proc, client_data);
}

// A draw hook arrives as a plain function pointer and not as a Callback handle, so null is the one
// thing that can be tested here.
void view_register_draw_hook(Draw_hook_fn proc, void* client_data)
{
    if (proc == nullptr) raise(error_bad_parameter);
    state().draw_hooks.push_back(Draw_hook_entry{proc, client_data});
}

void view_unregister_draw_hook(Draw_hook_fn proc, void* client_data)
{
    auto& list = state().draw_hooks;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Draw_hook_entry& e) { return e.proc == proc && e.client_data == client_data; });
    if (it != list.end()) list.erase(it);
}

// An unknown number raises instead of returning null. The returned pointer leads into the stored
// preference, so it holds only while that value stays unchanged.
const char* view_preference(std::int32_t number)
{
    ++state().calls[{Table_id::AcroView, 31}];
    auto& prefs = state().preferences;
    auto found = prefs.find(number);
    if (found == prefs.end()) raise(error_out_of_range);
    return found->second.c_str();
}

void view_identity(std::int32_t item, Host_text out)
{
    if (item != 0) raise(error_out_of_range);
    checked(out).text = from_utf8(state().options.user);
}

// Prints an alert as "[alert] TITLE", its lines verbatim and an empty line.
void print_alert(const std::u16string& title, const std::u16string& message)
{
    auto& out = *state().out;
    out << "[alert] " << to_utf8(title) << '\n';
    std::string text = to_utf8(message);
    std::string line;
    // Splitting works on the UTF-8 bytes, which is sound because CR and LF bytes never occur
    // inside a multi-byte UTF-8 character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out << line << '\n';
            line.clear();
            // CR LF counts as one break: "a\r\nb" prints two lines, while "a\r\rb" prints an empty
            // line between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    // Prints a last line that has no break after it. A message ending in a break has nothing left
    // here, so it gains no extra line.
    if (!line.empty()) out << line << '\n';
    out << '\n';
    ++state().alerts_shown;
}

// The answer does not depend on the printing: when documents may not be shown, nothing is printed
// or counted in alerts_shown, yet a queued answer is still used up. Answers are taken in the order
// queued, and an empty queue answers 1.
std::int32_t view_alert(const Alert_params* params)
{
    if (params == nullptr || params->size != alert_params_size) raise(error_bad_parameter);
    std::u16string title = params->title != nullptr ? checked(params->title).text : u"Alert";
    std::u16string message = params->message != nullptr ? checked(params->message).text : u"";
    if (may_show_documents()) print_alert(title, message);
    auto& answers = state().answers;
    if (answers.empty()) return 1;
    std::int32_t answer = answers.front();
    answers.pop_front();
    return answer;
}

// Unlike view_alert, a note is printed without asking may_show_documents and takes no queued
// answer. The message is read in the system encoding, and null prints as an empty note.
void view_note(const char* message)
{
    print_alert(u"Note", from_system(message == nullptr ? "" : message));
}

// ---- Menus.
Menu_bar view_menu_bar()
{
    return &state().menu_bar;
}

// Depth-first search that tests the menu itself before its submenus, in item order, so the first
// match wins when names repeat. It compares the internal name, not the title.
Menu find_menu(Menu menu, const std::string& name)
{
    if (checked(menu).name == name) return menu;
    for (auto item : menu->items) {
        if (item->submenu != nullptr) {
            if (Menu found = find_menu(item->submenu, name)) return found;
        }
    }
    return nullptr;
}

// An item is tested before its own submenu is searched, and the names of the menus themselves play
// no part. Only items already added to a menu can be found; a fresh one from view_new_item is
// known just by its handle.
Menu_item find_item(Menu menu, const std::string& name)
{
    for (auto item : menu->items) {
        if (item->name == name) return item;
        if (item->submenu != nullptr) {
            if (Menu_item found = find_item(item->submenu, name)) return found;
        }
    }
    return nullptr;
}

void check_bar(Menu_bar bar)
{
    if (bar != &state().menu_bar) raise(error_bad_object);
}

// A name that is not found gives null, while a wrong bar or a null name raises. view_bar_item
// follows the same rule.
Menu view_bar_menu(Menu_bar bar, const char* name)
{
    check_bar(bar);
    if (name == nullptr) raise(error_bad_parameter);
    for (auto menu : bar->menus) {
        if (Menu found = find_menu(menu, name)) return found;
    }
    return nullptr;
}

Menu_item view_bar_item(Menu_bar bar, const char* name)
{
    check_bar(bar);
    if (name == nullptr) raise(error_bad_parameter);
    for (auto menu : bar->menus) {
        if (Menu_item found = find_item(menu, name)) return found;
    }
    return nullptr;
}

// The menu is stored but hangs nowhere yet: lookups by name reach it once an item that has it as
// submenu is in a menu of the bar. Null for the name or title is kept as empty text.
Menu view_new_menu(const char* title, const char* name, Extension)
{
    auto& s = state();
    s.menus.push_back(
        std::make_unique<Menu_object>(Menu_object{name == nullptr ? "" : name, title == nullptr ? "" : title, {}}));
    return s.menus.back().get();
}

// The viewer keeps menus and items for its whole life; releasing an acquired handle only checks it.
void view_release_menu(Menu menu)
{
    checked(menu);
}
void view_release_item(Menu_item item)
{
    checked(item);
}

std::int32_t view_item_index(Menu menu, Menu_item item)
{
    auto& items = checked(menu).items;
    auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : static_cast<std::int32_t>(it - items.begin());
}

// The position is the index the item will have afterwards; a negative one, or one past the end,
// appends. With three items, 1 inserts before the second, and both 3 and -1 append.
void view_add_item(Menu menu, Menu_item item, std::int32_t position)
{
    auto& items = checked(menu).items;
    auto& object = checked(item);
    // An item sits in at most one menu, because it has a single parent field that view_remove_item
    // uses to find the list. Moving it means removing it first.
    if (object.parent != nullptr) raise(error_bad_parameter);
    auto at = position < 0 || static_cast<std::size_t>(position) > items.size() ? items.size()
                                                                                : static_cast<std::size_t>(position);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
    object.parent = menu;
}

// Takes the item out of its menu but does not destroy it: the handle stays valid and the item can
// be added again. An item without a parent is left as it is.
void view_remove_item(Menu_item item)
{
    auto& object = checked(item);
    if (object.parent == nullptr) return;
    auto& items = object.parent->items;
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    object.parent = nullptr;
}

Menu_item view_new_item(Host_text title, const char* name, Menu submenu, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, Extension extension)
{
    // The submenu is checked before anything is created, so a bad handle leaves no item behind.
    // The four integer arguments are not read.
    if (submenu != nullptr) checked(submenu);
    auto item = std::make_unique<Menu_item_object>();
    item->title = title == nullptr ? u"" : checked(title).text;
    item->name = name == nullptr ? "" : name;
    item->submenu = submenu;
    item->extension = extension;
    auto& s = state();
    s.menu_items.push_back(std::move(item));
    // `item` is empty after the move, so the handle has to come from the list.
    return s.menu_items.back().get();
}

// Sets one of the procedures of a menu item or a button.
template <typename Handle, typename Object, Proc_slot Object::*slot>
void set_proc(Handle handle, Callback proc, void* data)
{
    // The `slot` template argument chooses the member to write, which lets one function serve the
    // menu item and button procedures. The procedure and its data are replaced together, so old
    // data is never paired with a new procedure.
    checked(handle).*slot = Proc_slot{proc, data};
}

// ---- Toolbars and buttons.
Toolbar view_new_toolbar(const char* name, const char* title)
{
    auto& s = state();
    s.toolbars.push_back(std::make_unique<Toolbar_object>());
    s.toolbars.back()->name = name == nullptr ? "" : name;
    s.toolbars.back()->title = title == nullptr ? "" : title;
    return s.toolbars.back().get();
}

// Marks the toolbars with this name as placed; a name that matches none is not an error. Of the
// placement record only the size is read, as a check that the plug-in uses the same layout.
void view_place_toolbar(const char* name, std::int32_t, const Toolbar_placement* placement)
{
    if (name == nullptr || placement == nullptr || placement->size != toolbar_placement_size) {
        raise(error_bad_parameter);
    }
    for (auto& toolbar : state().toolbars) {
        if (toolbar->name == name) toolbar->placed = true;
    }
}

void view_toolbar_refresh(Toolbar toolbar)
{
    ++checked(toolbar).refreshes;
}

Button view_new_button(Atom name, Bitmap icon)
{
    // The result is not used. Calling it before the button is created means that, if it raises, no
    // half-made button is left in the list.
    atom_text(name);
    auto& s = state();
    s.buttons.push_back(std::make_unique<Button_object>());
    s.buttons.back()->name = name;
    s.buttons.back()->icon = icon;
    return s.buttons.back().get();
}

// The button stays in the state's list, marked as released, and only leaves its toolbar. Clearing
// both sides of the link keeps the toolbar from listing a released button.
void view_release_button(Button button)
{
    auto& object = checked(button);
    object.released = true;
    if (object.toolbar != nullptr) {
        auto& list = object.toolbar->buttons;
        list.erase(std::remove(list.begin(), list.end(), button), list.end());
        object.toolbar = nullptr;
    }
}

// Buttons are appended in the order of the calls; the integer and the second button are not read.
void view_toolbar_add(Toolbar toolbar, Button button, std::int32_t, Button)
{
    auto& bar = checked(toolbar);
    auto& object = checked(button);
    // A button belongs to at most one toolbar, since view_release_button uses this single link to
    // find the list to clean.
    if (object.toolbar != nullptr) raise(error_bad_parameter);
    bar.buttons.push_back(button);
    object.toolbar = toolbar;
}

void view_button_icon(Button button, Bitmap icon)
{
    checked(button).icon = icon;
}
void view_button_label(Button button, Host_text label)
{
    checked(button).label = checked(label).text;
}

// ---- Document views.
Doc_view view_active()
{
    auto& s = state();
    // `active` is an index into the views, and a negative or too large value means that none is
    // active. The plug-in then gets null, not an error.
    if (s.active < 0 || static_cast<std::size_t>(s.active) >= s.views.size()) return nullptr;
    return s.views[static_cast<std::size_t>(s.active)].get();
}

// The view keeps the document; the plug-in gets a plain pointer that it does not own.
Doc view_doc(Doc_view view)
{
    ++state().calls[{Table_id::AcroView, 48}];
    return checked(view).doc.get();
}
Page_view view_page_view(Doc_view view)
{
    return &checked(view).page_view;
}

// Finds the view by comparing document addresses, so an unknown document is never dereferenced. If
// several views held the same document, the first listed would be returned. Null raises, even if a
// view has no document.
Doc_view view_of_doc(Doc doc)
{
    for (auto& view : state().views) {
        if (view->doc.get() == doc && doc != nullptr) return view.get();
    }
    raise(error_bad_object);
}

}  // namespace

void serve_view_entries()
{
    serve<Table_id::AcroView, 5>(view_note);
    serve<Table_id::AcroView, 11>(view_app_closing);
    serve<Table_id::AcroView, 12>(view_active);
    serve<Table_id::AcroView, 16>(view_menu_bar);
    // view_preference and view_doc write their entry numbers, 31 and 48, into the call counts
    // themselves. If either number changes here, it must change there too.
    serve<Table_id::AcroView, 31>(view_preference);
    serve<Table_id::AcroView, 39>(view_register_idle);
    serve<Table_id::AcroView, 40>(view_unregister_idle);
    serve<Table_id::AcroView, 41>(view_register_notification);
    serve<Table_id::AcroView, 42>(view_unregister_notification);
    serve<Table_id::AcroView, 48>(view_doc);
    serve<Table_id::AcroView, 49>(view_page_view);
    serve<Table_id::AcroView, 71>(view_bar_menu);
    serve<Table_id::AcroView, 74>(view_bar_item);
    serve<Table_id::AcroView, 78>(view_new_menu);
    serve<Table_id::AcroView, 80>(view_release_menu);
    serve<Table_id::AcroView, 86>(view_item_index);
    serve<Table_id::AcroView, 89>(view_add_item);
    serve<Table_id::AcroView, 92>(view_release_item);
    serve<Table_id::AcroView, 93>(view_remove_item);
    // The template arguments fix the handle type, the object type and the slot, so a further
    // procedure entry needs just a Proc_slot member and a line here.
    serve<Table_id::AcroView, 99>(set_proc<Menu_item, Menu_item_object, &Menu_item_object::execute>);
    serve<Table_id::AcroView, 100>(set_proc<Menu_item, Menu_item_object, &Menu_item_object::enable>);
    serve<Table_id::AcroView, 101>(set_proc<Menu_item, Menu_item_object, &Menu_item_object::marked>);
    serve<Table_id::AcroView, 165>(view_toolbar_add);
    serve<Table_id::AcroView, 168>(view_toolbar_refresh);
    serve<Table_id::AcroView, 169>(view_new_button);
    serve<Table_id::AcroView, 170>(view_release_button);
    serve<Table_id::AcroView, 175>(set_proc<Button, Button_object, &Button_object::execute>);
    serve<Table_id::AcroView, 176>(set_proc<Button, Button_object, &Button_object::enable>);
    serve<Table_id::AcroView, 177>(set_proc<Button, Button_object, &Button_object::marked>);
    serve<Table_id::AcroView, 280>(view_button_icon);
    serve<Table_id::AcroView, 343>(view_identity);
    serve<Table_id::AcroView, 348>(view_new_toolbar);
    serve<Table_id::AcroView, 358>(view_of_doc);
    serve<Table_id::AcroView, 370>(view_alert);
    serve<Table_id::AcroView, 397>(view_register_draw_hook);
    serve<Table_id::AcroView, 480>(view_new_item);
    serve<Table_id::AcroView, 515>(set_proc<Button, Button_object, &Button_object::label_proc>);
    serve<Table_id::AcroView, 530>(set_proc<Menu_item, Menu_item_object, &Menu_item_object::visible>);
    serve<Table_id::AcroView, 532>(set_proc<Button, Button_object, &Button_object::visible>);
    serve<Table_id::AcroView, 534>(view_place_toolbar);
    serve<Table_id::AcroView, 545>(view_unregister_draw_hook);
    serve<Table_id::AcroView, 576>(view_button_label);
}

}  // namespace host

// The undo list of a document view (AcroView): undo records filed by plug-ins with their handler
// tables, undo groups that make several records one Edit-menu step, clearing the list, and the
// viewer's Undo and Redo actions. Beside it the host dictionaries (ASExtra) that plug-ins keep
// process-wide values in.
//
// A record's handler table and client data are the plug-in's. The viewer calls the handler's release
// procedure exactly once per record: when the record drops out of the list (a new step replaces the
// steps that were undone, the list is cleared, the document closes or the plug-in unloads).
#include "viewer_internal.h"

#include <algorithm>
#include <ostream>

namespace host {

namespace {

void release_record(Undo_object& record)
{
    if (record.handler->release == nullptr) return;
    // A failing release must not stop the others from being released; storage running out is still
    // counted against the action that dropped the record.
    try {
        record.handler->release(&record);
    } catch (const Host_error&) {
    } catch (const std::bad_alloc&) {
        note_storage_refused();
    } catch (const std::exception&) {
    }
}

// Releases the records of the steps from `first` on (they are still listed while their handlers
// run, so the handlers can read their client data), then drops them.
void drop_steps(Undo_list& list, std::size_t first)
{
    for (std::size_t i = first; i < list.steps.size(); ++i) {
        for (auto& record : list.steps[i].records) release_record(*record);
    }
    list.steps.erase(list.steps.begin() + static_cast<std::ptrdiff_t>(first), list.steps.end());
    list.done = std::min(list.done, list.steps.size());
}

// The title the handler gives for its record, when the group did not name one.
std::u16string handler_title(Undo_object& record, void (*title_proc)(Undo, Host_text))
{
    if (title_proc == nullptr) return {};
    auto& s = state();
    s.texts.push_back(std::make_unique<Text_object>());
    Text_object* text = s.texts.back().get();
    title_proc(&record, text);
    std::u16string title = text->text;
    erase_where(s.texts, [text](const auto& owned) { return owned.get() == text; });
    return title;
}

// Makes the records one step after the steps still done; the undone ones can no longer be redone.
void commit_step(Undo_list& list, Undo_step step)
{
    if (step.records.empty()) return;
    drop_steps(list, list.done);
    auto& first = *step.records.front();
    if (step.undo_title.empty()) step.undo_title = handler_title(first, first.handler->undo_title);
    if (step.redo_title.empty()) step.redo_title = handler_title(first, first.handler->redo_title);
    list.steps.push_back(std::move(step));
    list.done = list.steps.size();
}

Undo view_add_undo(Doc_view view, const Undo_handler* handler, void* client_data)
{
    auto& object = checked(view);
    if (handler == nullptr || handler->size != undo_handler_size) raise(error_bad_parameter);
    auto record = std::make_unique<Undo_object>(Undo_object{handler, client_data});
    Undo handle = record.get();
    auto& list = object.undo;
    if (list.group_depth > 0) {
        list.group.records.push_back(std::move(record));
    } else {
        Undo_step step;
        step.records.push_back(std::move(record));
        commit_step(list, std::move(step));
    }
    return handle;
}

bool holds(const Undo_step& step, Undo undo)
{
    return std::any_of(step.records.begin(), step.records.end(), [undo](const auto& r) { return r.get() == undo; });
}

void* view_undo_data(Undo undo)
{
    for (auto& view : state().views) {
        auto& list = view->undo;
        if (undo != nullptr &&
            (holds(list.group, undo) || std::any_of(list.steps.begin(), list.steps.end(),
                                                    [undo](const Undo_step& step) { return holds(step, undo); }))) {
            return undo->client_data;
        }
    }
    raise(error_bad_object);
}

void view_clear_undo(Doc_view view)
{
    release_undo_list(checked(view));
}

void view_begin_undo_group(Doc_view view)
{
    ++checked(view).undo.group_depth;
}

void view_end_undo_group(Doc_view view, Host_text undo_title, Host_text redo_title)
{
    auto& list = checked(view).undo;
    if (list.group_depth == 0) raise(error_bad_parameter);
    if (undo_title != nullptr) list.group.undo_title = checked(undo_title).text;
    if (redo_title != nullptr) list.group.redo_title = checked(redo_title).text;
    if (--list.group_depth > 0) return;
    Undo_step step = std::move(list.group);
    list.group = Undo_step{};
    commit_step(list, std::move(step));
}

// ---- Host dictionaries.
Dict_object& checked_dict(Host_dict dict)
{
    return find_owned(state().dicts, dict);
}

Host_dict dict_new()
{
    auto& s = state();
    s.dicts.push_back(std::make_unique<Dict_object>());
    return s.dicts.back().get();
}

// The value under the key when it was put with the same type name, else null.
void* dict_get(Host_dict dict, const char* key, const char* type)
{
    auto& object = checked_dict(dict);
    if (key == nullptr || type == nullptr) raise(error_bad_parameter);
    auto found = object.entries.find(key);
    if (found == object.entries.end() || found->second.type != type) return nullptr;
    return found->second.value;
}

void dict_put(Host_dict dict, const char* key, const char* type, void* value, void*)
{
    auto& object = checked_dict(dict);
    if (key == nullptr || type == nullptr) raise(error_bad_parameter);
    object.entries[key] = Dict_object::Value{type, value};
}

Doc_view_object* active_view(Viewer_state& s)
{
    if (s.active < 0 || static_cast<std::size_t>(s.active) >= s.views.size()) {
        *s.err << "lumora-host: no document is open\n";
        return nullptr;
    }
    return s.views[static_cast<std::size_t>(s.active)].get();
}

// Asks every record of a step whether it can be undone (or redone).
bool records_allow(Undo_step& step, std::int32_t (*Undo_handler::*ask)(Undo))
{
    return std::all_of(step.records.begin(), step.records.end(), [ask](auto& record) {
        auto proc = record->handler->*ask;
        return proc == nullptr || proc(record.get()) != 0;
    });
}

// Undo runs the last done step's records last to first; redo runs the first undone step's records
// in their order.
bool run_step(bool undo)
{
    auto& s = state();
    auto* view = active_view(s);
    if (view == nullptr) return false;
    auto& list = view->undo;
    if (undo ? list.done == 0 : list.done == list.steps.size()) {
        *s.err << "lumora-host: nothing to " << (undo ? "undo" : "redo") << '\n';
        return false;
    }
    auto& step = list.steps[undo ? list.done - 1 : list.done];
    try {
        if (!records_allow(step, undo ? &Undo_handler::can_undo : &Undo_handler::can_redo)) {
            *s.err << "lumora-host: the step cannot be " << (undo ? "undone" : "redone") << '\n';
            return false;
        }
        auto run = [undo](Undo_object& record) {
            auto proc = undo ? record.handler->undo : record.handler->redo;
            if (proc != nullptr) proc(&record);
        };
        if (undo) {
            for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) run(**it);
        } else {
            for (auto& record : step.records) run(*record);
        }
    } catch (const Host_error& e) {
        *s.err << "lumora-host: viewer error " << e.code << " escaped the plug-in in an undo step\n";
        return false;
    }
    if (undo) {
        --list.done;
    } else {
        ++list.done;
    }
    return true;
}

}  // namespace

void release_undo_list(Doc_view_object& view)
{
    auto& list = view.undo;
    for (auto& record : list.group.records) release_record(*record);
    list.group = Undo_step{};
    list.group_depth = 0;
    drop_steps(list, 0);
}

bool Viewer::undo()
{
    return viewer_action("undo", [] { return run_step(true); });
}
bool Viewer::redo()
{
    return viewer_action("redo", [] { return run_step(false); });
}

void serve_undo_entries()
{
    serve<Table_id::AcroView, 497>(view_add_undo);
    serve<Table_id::AcroView, 499>(view_undo_data);
    serve<Table_id::AcroView, 502>(view_clear_undo);
    serve<Table_id::AcroView, 504>(view_begin_undo_group);
    serve<Table_id::AcroView, 505>(view_end_undo_group);
    serve<Table_id::ASExtra, 41>(dict_new);
    serve<Table_id::ASExtra, 57>(dict_get);
    serve<Table_id::ASExtra, 59>(dict_put);
}

}  // namespace host

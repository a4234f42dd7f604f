// Core entries: exception frames, atoms, callback objects and table lookup; and the entry
// replacement of AcroSupport 11 and 81, which works on the same table bookkeeping.
#include "viewer_internal.h"

#include <algorithm>

namespace host {

namespace {
// Keeps the viewer's core bookkeeping in one shared Viewer_state, which set_state must install
// before anything else here runs. Failures go through raise, which records the code and throws
// Host_error. Names become numbered atoms, a table is looked up by such an atom and a version, and
// the table pointer handed out is what the AcroSupport functions accept. Replacing an entry adds a
// record instead of changing the table's list, and current_entry consults those records first.
Viewer_state* current_state = nullptr;
}  // namespace

void set_state(Viewer_state* viewer_state)
{
    current_state = viewer_state;
}

Viewer_state& state()
{
    // Throws directly, because raise itself calls state() and would recurse without end when no
    // viewer is set.
    if (current_state == nullptr) throw Host_error{error_general};
    return *current_state;
}

void raise(std::int32_t code)
{
    auto& s = state();
    s.last_error = code;
    // Only the innermost frame receives the code; last_error keeps it after that frame is popped.
    if (!s.frames.empty()) s.frames.back()->error_code = code;
    throw Host_error{code};
}

Atom make_atom(const std::string& name)
{
    auto& s = state();
    auto found = s.atom_index.find(name);
    if (found != s.atom_index.end()) return found->second;
    // Atoms are 16-bit: a viewer that runs out of them raises rather than wrap onto another name.
    if (s.atoms.size() >= 0xFFFEu) raise(error_out_of_range);
    s.atoms.push_back(name);
    // Taken after the push, so numbering starts at 1: the first name is stored at atoms[0] and
    // becomes atom 1.
    auto atom = static_cast<Atom>(s.atoms.size());
    s.atom_index.emplace(name, atom);
    return atom;
}

const std::string& atom_text(Atom atom)
{
    auto& s = state();
    if (atom == null_atom || atom > s.atoms.size()) raise(error_bad_object);
    return s.atoms[atom - 1u];
}

Callback_object& checked(Callback callback)
{
    return find_owned(state().callbacks, callback);
}

Proc current_entry(Table_id table, int entry)
{
    auto& s = state();
    // The newest replacement wins; it reaches the older ones through AcroSupport 11.
    for (auto it = s.replacements.rbegin(); it != s.replacements.rend(); ++it) {
        if (it->table == table && it->entry == entry) return checked(it->replacement).proc;
    }
    // With no replacement recorded, the registered list decides; an entry outside it gives null,
    // not an error.
    const auto& list = s.entries[static_cast<int>(table)];
    if (entry < 0 || static_cast<std::size_t>(entry) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(entry)];
}

namespace {

void core_push_frame(Exception_frame* frame, Frame_return)
{
    if (frame == nullptr) raise(error_bad_parameter);
    auto& s = state();
    // The stack's room is set aside with the viewer: the plug-in pushes frames in its destructors
    // (releasing a host object), where a std::bad_alloc would end the process.
    if (s.frames.size() >= max_exception_frames) raise(error_out_of_range);
    // Clears a code left from earlier use of the same frame; last_error is left alone.
    frame->error_code = 0;
    s.frames.push_back(frame);
}

void core_pop_frame()
{
    auto& s = state();
    // A pop without a push is the plug-in's fault; the viewer keeps its own stack sound.
    if (!s.frames.empty()) s.frames.pop_back();
}

std::int32_t core_error_code()
{
    return state().last_error;
}

Atom core_atom(const char* name)
{
    if (name == nullptr) raise(error_bad_parameter);
    return make_atom(name);
}

const char* core_atom_text(Atom atom)
{
    return atom_text(atom).c_str();
}

Callback core_new_callback(Extension extension, Proc proc)
{
    if (proc == nullptr) raise(error_bad_parameter);
    auto& s = state();
    s.callbacks.push_back(std::make_unique<Callback_object>(Callback_object{extension, proc}));
    // The pointer is the handle. Each object has its own allocation, so growth of the vector does
    // not move it.
    return s.callbacks.back().get();
}

void core_destroy_callback(Callback callback)
{
    auto& s = state();
    auto it = std::find_if(s.callbacks.begin(), s.callbacks.end(),
                           [callback](const auto& owned) { return owned.get() == callback; });
    if (it == s.callbacks.end() || callback == nullptr) raise(error_bad_object);
    s.callbacks.erase(it);
}

Table core_get_table(Atom name, Version version)
{
    auto& s = state();
    const std::string& text = atom_text(name);
    for (int i = 0; i < table_count; ++i) {
        auto id = static_cast<Table_id>(i);
        if (text != table_name(id)) continue;
        const auto& versions = s.offered[static_cast<std::size_t>(i)];
        // An unknown table or version is answered with null, while an invalid atom has already
        // raised in atom_text.
        if (std::find(versions.begin(), versions.end(), version) == versions.end()) return nullptr;
        // Asking again for the same table and version returns the same object, so its address can
        // serve as identity.
        for (auto& served : s.served) {
            if (served->object.id == id && served->object.version == version) return &served->object;
        }
        const auto& list = s.entries[static_cast<std::size_t>(i)];
        s.served.push_back(std::make_unique<Served_table>(
            Served_table{Table_object{id, version, static_cast<std::uint32_t>(list.size()), list.data()}}));
        return &s.served.back()->object;
    }
    return nullptr;
}

const Table_object& checked_table(Table table)
{
    for (auto& served : state().served) {
        // Compares addresses before dereferencing, so an unknown pointer is never read.
        if (&served->object == table) return *table;
    }
    raise(error_bad_object);
}

std::int32_t support_table_version(Table table)
{
    const auto& object = checked_table(table);
    if (state().version_query_unknown) return -1;
    return static_cast<std::int32_t>(object.version);
}

void support_replace_entry(Table table, std::int32_t entry, Callback replacement, Extension extension, std::int32_t)
{
    const auto& object = checked_table(table);
    checked(replacement);
    // Must be read before the new record is added, or the replacement would find itself. If A is
    // replaced by B and then by C, B's record holds A and C's holds B, so each can call the one
    // before it.
    Proc displaced = current_entry(object.id, entry);
    if (displaced == nullptr) raise(error_no_such_entry);
    state().replacements.push_back(Replacement{object.id, entry, replacement, displaced, extension});
}

Proc support_replaced_proc(Table table, std::int32_t entry, Callback replacement)
{
    const auto& object = checked_table(table);
    // Searches oldest first: a callback registered twice on one entry gets what its first
    // registration displaced, not its own procedure.
    for (const auto& r : state().replacements) {
        if (r.table == object.id && r.entry == entry && r.replacement == replacement) return r.displaced;
    }
    raise(error_no_such_entry);
}

}  // namespace

void serve_core_entries()
{
    serve<Table_id::Core, 2>(core_push_frame);
    serve<Table_id::Core, 3>(core_pop_frame);
    serve<Table_id::Core, 4>(core_error_code);
    serve<Table_id::Core, 5>(core_atom);
    serve<Table_id::Core, 7>(core_atom_text);
    serve<Table_id::Core, 8>(core_new_callback);
    serve<Table_id::Core, 9>(core_destroy_callback);
    serve<Table_id::Core, 10>(core_get_table);
    serve<Table_id::AcroSupport, 11>(support_replaced_proc);
    serve<Table_id::AcroSupport, 81>(support_replace_entry);
    serve<Table_id::AcroSupport, 103>(support_table_version);
}

}  // namespace host

// The stand-in viewer's inner state: the objects behind the opaque handles of host/host_abi.h, the
// process-wide viewer instance the table entries work on, and what tests reach beyond the tables.
// Only platform/host and the tests that drive the viewer include this header.
#ifndef LUMORA_PLATFORM_HOST_SRC_VIEWER_INTERNAL_H
#define LUMORA_PLATFORM_HOST_SRC_VIEWER_INTERNAL_H

#include <exception>
#include <new>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_source.h"
#include "file_identity.h"
#include "host/host_abi.h"
#include "host/viewer.h"

namespace host_abi {

struct Extension_object {
    std::string name;
};

struct Callback_object {
    Extension extension;
    Proc proc;
};

struct Text_object {
    std::u16string text;
    std::string bytes8;  // the last 8-bit form handed out; lives as long as the text
};

// A procedure set on a menu item or button, with its client data.
struct Proc_slot {
    Callback proc = nullptr;
    void* data = nullptr;
};

struct Menu_item_object {
    std::string name;
    std::u16string title;
    Menu submenu = nullptr;
    Menu parent = nullptr;
    Extension extension = nullptr;
    Proc_slot execute;
    Proc_slot enable;
    Proc_slot marked;
    Proc_slot visible;
};

struct Menu_object {
    std::string name;
    std::string title;
    std::vector<Menu_item> items;
};

struct Menu_bar_object {
    std::vector<Menu> menus;
};

struct Button_object {
    Atom name = null_atom;
    Bitmap icon = nullptr;
    Toolbar toolbar = nullptr;
    std::u16string label;
    Proc_slot execute;
    Proc_slot enable;
    Proc_slot marked;
    Proc_slot visible;
    Proc_slot label_proc;
    bool released = false;
};

struct Toolbar_object {
    std::string name;
    std::string title;
    std::vector<Button> buttons;
    bool placed = false;
    int refreshes = 0;
};

struct Doc_object;

struct Cos_doc_object {
    Doc_object* doc;
};

struct File_object {
    Doc_object* doc;
};

struct Path_object {
    std::string posix_path;
};

// A path's form (AcroSupport 90): the path as a C string in the system encoding.
struct Path_form_object {
    std::string text;
};

struct Page_object {
    Doc_object* doc;
    int index;
    int acquired = 0;
};

struct Doc_object {
    Doc_object() = default;
    // The PDF library's document allocates as it is destroyed (storage_watch.cpp).
    ~Doc_object();
    Doc_object(const Doc_object&) = delete;
    Doc_object& operator=(const Doc_object&) = delete;

    std::string path;
    // What the document reads from: its file as opened, or the copy of those bytes a save over them
    // handed over (document_source.h).
    std::shared_ptr<host::Document_source> source;
    // The file at `path` as the session last knew it: as opened, then as each of the session's own
    // saves left it. A save over a file that has changed since is refused (document_save.cpp).
    host::File_identity file_as_known;
    // What the document may have lost since it was opened (document_losses.h): the allocations refused
    // in the process when the open completed, whether the PDF library has since met damage, what that
    // damage cost first (an object or a stream's data), once it cost something, and whether every object
    // was read since the last damage met without a loss.
    std::uint64_t refused_allocations_at_open = 0;
    bool damage_met = false;
    std::optional<std::string> loss;
    bool objects_read_since_damage = false;
    // Whether the PDF library rebuilt the document's cross-reference table, and, once that table was
    // looked at, why it does not repair the document whole (rebuilt_table_check.h).
    bool table_rebuilt = false;
    bool rebuilt_table_checked = false;
    std::optional<std::string> rebuilt_table_fault;
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFObjectHandle> pages;
    Cos_doc_object cos{this};
    File_object file{this};
    std::vector<std::unique_ptr<Page_object>> page_objects;
    Doc_view view = nullptr;
    bool dirty = false;
};

struct Page_view_object {
    Doc_view doc_view;
    int page_index = 0;
    double zoom = 1.0;
    double scroll_x = 0.0;
    double scroll_y = 0.0;
    // The annotation the reviewer selected (AcroView 337); a null handle when none is.
    QPDFObjectHandle current_annot{};
};

// One undo record a plug-in filed (AcroView 497): its handler table and client data.
struct Undo_object {
    const Undo_handler* handler;
    void* client_data;
};

// One step of the Edit menu: the records of one undo group, undone last to first.
struct Undo_step {
    std::vector<std::unique_ptr<Undo_object>> records;
    std::u16string undo_title;
    std::u16string redo_title;
};

// A document view's undo list: steps[0, done) can be undone, steps[done, end) redone.
struct Undo_list {
    std::vector<Undo_step> steps;
    std::size_t done = 0;
    int group_depth = 0;  // open undo groups (AcroView 504 and 505 nest)
    Undo_step group;      // the records of the group being built
};

struct Doc_view_object {
    std::unique_ptr<Doc_object> doc;
    Page_view_object page_view{this};
    Undo_list undo;
};

// The most any one stream's data decodes to in the viewer: a stream opened for reading (Cos 32), and
// the PDF library's own reads (stream_decoding.h). Decoding stops at this size, so a small stream that
// would inflate to gigabytes is refused after this much work and memory, not after inflating all of it.
inline constexpr std::size_t max_decoded_stream_bytes = 64U * 1024U * 1024U;

// A host read stream's bytes, kept in the pieces they arrived in. A decoded stream grows piece by
// piece (each new piece as large as all before it, up to max_stream_piece_bytes), so its bytes are
// written once and never regrown and copied; reads copy straight out of the pieces.
inline constexpr std::size_t min_stream_piece_bytes = 4U * 1024U;
inline constexpr std::size_t max_stream_piece_bytes = 1024U * 1024U;

class Stream_object {
public:
    Stream_object() = default;
    explicit Stream_object(std::string bytes);

    void append(const char* data, std::size_t length);
    std::size_t size() const noexcept { return size_; }
    // The bytes after the read position.
    std::size_t left() const noexcept { return size_ - position_; }
    // Copies up to `count` bytes from the read position to `out` and moves past them; the bytes copied.
    std::size_t read(char* out, std::size_t count) noexcept;
    // `count` bytes from `start` as one string; the range lies within size().
    std::string slice(std::size_t start, std::size_t count) const;

private:
    std::vector<std::string> pieces_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
    std::size_t piece_ = 0;         // the piece holding the read position
    std::size_t piece_offset_ = 0;  // the read position within it
};

// A host time (ASExtra 98): seconds since 1970-01-01 UTC.
struct Time_object {
    std::int64_t seconds = 0;
};

// A host dictionary (ASExtra 41): named values of a stated type. The values are the plug-in's; the
// dictionary never frees them.
struct Dict_object {
    struct Value {
        std::string type;
        void* value;
    };
    std::map<std::string, Value> entries;
};

}  // namespace host_abi

namespace host {

// Removes the elements the predicate picks (std::erase_if). Spelled out so that the viewer also
// compiles as C++17, as the fuzz build compiles it (clang's C++20 mode cannot read qpdf's headers
// over this standard library).
template <typename T, typename Pred>
void erase_where(std::vector<T>& list, Pred pick)
{
    list.erase(std::remove_if(list.begin(), list.end(), pick), list.end());
}


using namespace host_abi;

struct Notification_entry {
    std::int32_t number;
    Extension extension;
    Callback proc;
    void* client_data;
};

struct Hook_entry {
    Callback proc;
    void* client_data;
    std::uint32_t period = 0;
};

// Drawing hooks are plain procedures, not callback objects.
struct Draw_hook_entry {
    Draw_hook_fn proc;
    void* client_data;
};

// One table at one version, as handed out by Core 10.
struct Served_table {
    Table_object object;
};

// An entry replaced by a plug-in (AcroSupport 81): the procedure it displaced and who replaced it.
struct Replacement {
    Table_id table;
    std::int32_t entry;
    Callback replacement;
    Proc displaced;
    Extension extension;
};

// Memory the viewer hands out (AcroSupport 1, and every text a plug-in frees with AcroSupport 3). It
// is the viewer's: a block that is never given back goes with the viewer, and giving back a block the
// viewer never handed out raises instead of corrupting the heap.
class Host_blocks {
public:
    Host_blocks() = default;
    ~Host_blocks();
    Host_blocks(const Host_blocks&) = delete;
    Host_blocks& operator=(const Host_blocks&) = delete;
    // A zeroed block, or null when calloc refuses it (the refusal counted): the answer of an entry
    // that hands the plug-in memory as the C library would (AcroSupport 1).
    void* allocate(std::size_t size);
    // A block holding `text` and a terminating zero, for an entry that hands the plug-in a text it
    // frees with AcroSupport 3. A block that cannot be had raises std::bad_alloc (the refusal
    // counted), as every other entry fails for want of storage.
    char* copy_text(std::string_view text);
    bool release(void* block);  // false for a block not handed out
    std::size_t live() const { return live_.size(); }

private:
    std::set<void*> live_;
};

// The page view's window, in device units: what AcroView 406 reports as visible.
inline constexpr std::int32_t page_view_window_width = 800;
inline constexpr std::int32_t page_view_window_height = 600;

// What the viewer was asked to redraw, for tests that watch it.
struct Redraw_log {
    std::vector<std::pair<Page_view, Device_rect>> invalidated;  // AcroView 408
    int immediate_draws = 0;                                     // AcroView 127
};

// The deepest the plug-in's exception frames (Core 2) may nest; room for them is set aside with the
// viewer, so that pushing one never allocates.
inline constexpr std::size_t max_exception_frames = 256;

struct Viewer_state {
    Viewer_options options;
    std::ostream* out;
    std::ostream* err;

    // Tables: the entries (shared by every version of a table) and the versions offered.
    std::array<std::vector<Proc>, table_count> entries;
    std::array<std::vector<Version>, table_count> offered;
    std::vector<std::unique_ptr<Served_table>> served;
    bool version_query_unknown = false;
    std::vector<Replacement> replacements;

    // Atoms: index + 1 is the atom.
    std::vector<std::string> atoms;
    std::map<std::string, Atom> atom_index;

    std::vector<std::unique_ptr<Extension_object>> extensions;
    std::vector<std::unique_ptr<Callback_object>> callbacks;  // null once destroyed
    std::vector<Exception_frame*> frames;
    std::int32_t last_error = 0;

    std::vector<Notification_entry> notifications;
    std::vector<Hook_entry> idle_procs;
    std::vector<Draw_hook_entry> draw_hooks;
    std::map<std::int32_t, std::string> preferences;

    // Menus, toolbars, tools.
    Menu_bar_object menu_bar;
    std::vector<std::unique_ptr<Menu_object>> menus;
    std::vector<std::unique_ptr<Menu_item_object>> menu_items;
    std::vector<std::unique_ptr<Toolbar_object>> toolbars;
    std::vector<std::unique_ptr<Button_object>> buttons;
    std::vector<Tool_record*> tools;
    Tool_record default_tool{};
    Tool_record* active_tool = nullptr;
    std::uint32_t tool_state_word = 0;  // AcroView 156; bit 0: tools act even over an annotation
    Cursor shown_cursor = nullptr;      // the cursor a tool last showed
    // Where the pointer was released, while a click is being handed to a tool (AcroView 424).
    std::optional<std::pair<std::int32_t, std::int32_t>> drag_to;

    // Host texts and streams the plug-in holds.
    std::vector<std::unique_ptr<Text_object>> texts;
    std::vector<std::unique_ptr<Stream_object>> streams;
    std::vector<std::unique_ptr<Path_object>> paths;
    std::vector<std::unique_ptr<Path_form_object>> path_forms;
    std::vector<std::unique_ptr<std::string>> strings;
    std::vector<std::unique_ptr<Time_object>> times;
    std::vector<std::unique_ptr<Dict_object>> dicts;
    Host_blocks blocks;
    std::int64_t fixed_now = 0;  // "now" for host times, seconds since 1970; 0: the clock

    // Documents, in opening order; the active one is an index into it (-1: none).
    std::vector<std::unique_ptr<Doc_view_object>> views;
    int active = -1;
    // Cos objects handed out: Cos_obj.id - 1 indexes this list.
    std::vector<QPDFObjectHandle> cos_objects;

    // How often a few entries were called, for tests that watch what the plug-in asks.
    std::map<std::pair<Table_id, int>, int> calls;
    // What the plug-in still had registered when its code was about to be unloaded (beyond its
    // closing-entry replacement, which it keeps on purpose).
    int left_at_unload = 0;

    std::set<std::string> paths_without_8bit_form;  // reported once each

    std::deque<std::int32_t> answers;        // answers for the next alerts
    std::uint64_t own_file_saves = 0;        // documents saved to their own file on a plug-in's asking (AcroView 210)
    std::uint64_t own_file_saves_asked = 0;  // such saves asked for, whether or not they were written
    int alerts_shown = 0;
    // Answers for the next save dialogs: a path chosen, or nothing for a cancelled dialog.
    std::deque<std::optional<std::string>> save_answers;
    Redraw_log redraws;
    int action_depth = 0;  // viewer actions running (viewer_action)
    // Shows withheld since the viewer started, each failing the action it was asked for in
    // (may_show_documents); whether the current action has said why already.
    std::uint64_t shows_withheld = 0;
    bool withheld_said = false;
};

// Storage refused in the process while the watch lives (storage_watch.cpp): it installs a
// new-handler that first lets go of a reserve set aside beforehand, so that the request is tried again
// and served, and with the reserve spent counts the refusal and raises std::bad_alloc as operator new
// does without one. The viewer holds one for its life, so that an action during which storage ran out
// fails even when the plug-in caught the failure and answered on.
class Storage_watch {
public:
    Storage_watch();
    ~Storage_watch();
    Storage_watch(const Storage_watch&) = delete;
    Storage_watch& operator=(const Storage_watch&) = delete;

private:
    std::new_handler previous_;
};
// Sets the watch's reserve aside again when a refusal spent it, as far as storage allows.
void renew_storage_reserve() noexcept;
// Where a destructor that allocates runs (the PDF library's document): the reserve is set aside again
// on the way in and out, since a std::bad_alloc cannot leave a destructor. A refusal in the scope that
// the reserve no longer covers ends the run there, as a failed action: "lumora-host: out of memory:
// WHAT SUBJECT failed" on the error stream (its file descriptor: the stream may need storage), what
// the standard output holds written out, exit status 2. Scopes on one thread nest; the innermost
// names what failed.
class Unfailing_scope {
public:
    // `what` and `subject` (may be null) must outlive the scope.
    Unfailing_scope(const char* what, const char* subject) noexcept;
    ~Unfailing_scope();
    // False when storage is so short that the reserve could not be set aside, or no block as large
    // can be had besides it: a refusal in the scope would then end the process.
    bool storage_at_hand() const noexcept;
    Unfailing_scope(const Unfailing_scope&) = delete;
    Unfailing_scope& operator=(const Unfailing_scope&) = delete;

private:
    const char* what_;
    const char* subject_;
    const Unfailing_scope* outer_;
};
// Destroys the PDF library's document `pdf` (and empties it) inside an Unfailing_scope named by `what`
// and `subject`; with storage so short that its destructor would end the process, lets go of it
// undestroyed instead, and counts the refusal.
void destroy_pdf(std::unique_ptr<QPDF>& pdf, const char* what, const char* subject) noexcept;
// How often storage was refused to its caller since the process started.
std::uint64_t storage_refusals() noexcept;
// Counts a refusal the new-handler did not see: a std::bad_alloc that reached the viewer.
void note_storage_refused() noexcept;
// Whether a library's message (the PDF library's warning of a stream it could not decode, say) tells
// of storage running out rather than of damage.
bool tells_of_storage_running_out(std::string_view text);
// Whether an exception a library raised says that storage ran out: a system error of ENOMEM (the C
// library's allocation refused under a call of the standard library's), or a message in those words.
bool tells_of_storage_running_out(const std::exception& error);

// The PDF library words its compression library's running short of storage as a stream that failed
// to decode ("zlib memory error"): in an exception, or, where it reads a stream for the caller, in a
// warning and an answer of failure. These raise it as the refusal it is (counted, std::bad_alloc)
// instead of letting it pass for damage. `warnings_before` is the document's count of warnings
// (numWarnings) before the read; the warnings the read added are kept on the document's list, or
// dropped where the read reports its failure itself.
enum class Read_warnings { keep, drop };
void raise_if_pdf_storage_failure(const std::exception& error);
void raise_if_pdf_storage_failure(QPDF& pdf, std::size_t warnings_before, Read_warnings read_warnings);
// The same for warnings already taken off the document's list.
void raise_if_pdf_storage_failure(const std::vector<QPDFExc>& warnings);
// The warnings the PDF library added to the document's list since it held `warnings_before`, taken off
// it; those from before stay on it.
std::vector<QPDFExc> take_warnings_since(QPDF& pdf, std::size_t warnings_before);

// The viewer whose tables are being served. One viewer per process at a time.
Viewer_state& state();
void set_state(Viewer_state* viewer_state);

// Whether the viewer may show what it is about to (an alert, the annotations, what the plug-in
// enables): what it shows may come from any open document, so each must have read its file's bytes
// from one version of the file (Document_source::read_after_change) and none may read its objects
// through a cross-reference table rebuilt from elsewhere than the file's own objects, or have lost an
// object or a stream's data to damage (why_objects_are_not_the_files_whole). When one has not, nothing is to be shown: the error stream says
// why (once in an action), and the action it was asked for in fails (viewer_action).
bool may_show_documents();

// Runs one viewer action and answers whether it did what was asked. Storage running out on the way,
// in the viewer's own code or in the plug-in's (whether or not the plug-in caught the failure), fails
// the action, with one line on the error stream naming it: what the action left behind is not what
// was asked for. So does a show withheld (may_show_documents, which says why). An action inside
// another (an open activates the document) reports through the outer one.
template <typename F>
bool viewer_action(const char* what, F&& body)
{
    auto& s = state();
    if (s.action_depth == 0) {
        renew_storage_reserve();
        s.withheld_said = false;
    }
    const std::uint64_t before = storage_refusals();
    const std::uint64_t withheld_before = s.shows_withheld;
    bool done = false;
    ++s.action_depth;
    try {
        done = body();
    } catch (const std::bad_alloc&) {
        note_storage_refused();
    }
    --s.action_depth;
    // What was not shown was asked for.
    if (s.shows_withheld != withheld_before) done = false;
    if (storage_refusals() == before) return done;
    if (s.action_depth == 0) *s.err << "lumora-host: out of memory: " << what << " failed\n";
    return false;
}

// Raises the interface's error (and records it in the innermost frame for Core 4).
[[noreturn]] void raise(std::int32_t code);

// Handle checks: raise error_bad_object for a handle the viewer never gave out.
Callback_object& checked(Callback callback);
Text_object& checked(Host_text text);
Menu_item_object& checked(Menu_item item);
Menu_object& checked(Menu menu);
Button_object& checked(Button button);
Toolbar_object& checked(Toolbar toolbar);
Doc_view_object& checked(Doc_view view);
Page_view_object& checked(Page_view view);

// The object behind a handle among the objects of one kind the viewer owns; raises error_bad_object
// for a handle it never gave out (null included).
template <typename T>
T& find_owned(std::vector<std::unique_ptr<T>>& list, const T* wanted)
{
    for (auto& owned : list) {
        if (owned.get() == wanted && wanted != nullptr) return *owned;
    }
    raise(error_bad_object);
}

// Calls a callback's procedure as the given type.
template <typename Fn>
Fn callback_proc(Callback callback)
{
    return reinterpret_cast<Fn>(checked(callback).proc);
}

namespace detail {

// Every served entry runs behind this guard: a failure inside the viewer (qpdf's exceptions for a
// damaged file, a standard-library error, anything else) reaches the plug-in as the interface's own
// error, which its frames catch, instead of an exception type the plug-in cannot know. Out-of-memory
// keeps travelling as the allocator's exception, which the viewer catches again (and counts) where it
// called the plug-in.
template <Table_id T, int N, typename Fn>
struct Entry_guard;

template <Table_id T, int N, typename R, typename... A>
struct Entry_guard<T, N, R (*)(A...)> {
    static inline R (*target)(A...) = nullptr;

    static R call(A... args)
    {
        try {
            return target(args...);
        } catch (const Host_error&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            raise(error_io);
        } catch (...) {
            raise(error_general);
        }
    }
};

}  // namespace detail

// Serves entry N of table T with a function of exactly the declared type.
template <Table_id T, int N>
void serve(typename Entry<T, N>::Fn fn)
{
    using Guard = detail::Entry_guard<T, N, typename Entry<T, N>::Fn>;
    Guard::target = fn;
    auto& list = state().entries[static_cast<int>(T)];
    if (list.size() <= static_cast<std::size_t>(N)) list.resize(static_cast<std::size_t>(N) + 1, nullptr);
    list[static_cast<std::size_t>(N)] = reinterpret_cast<Proc>(&Guard::call);
}

// The current procedure of an entry, after replacements.
Proc current_entry(Table_id table, int entry);

// Entry groups by subject, one per source file (entries_<subject>.cpp).
void serve_core_entries();       // exception frames, atoms, callbacks, tables, entry replacement
void serve_text_entries();       // host texts, the viewer's memory, fixed-point numbers
void serve_document_entries();   // documents, pages, permissions, files, paths, read streams
void serve_cos_entries();        // Cos objects read and made
void serve_annot_entries();      // annotations, host times
void serve_content_entries();    // page content editing
void serve_view_entries();       // registrations, preferences, alerts, menus, toolbars, document views
void serve_page_view_entries();  // page views: geometry, redrawing, what lies under the pointer
void serve_tool_entries();       // tools and cursors
void serve_undo_entries();       // undo lists, host dictionaries
void serve_save_entries();       // saving in place, the save dialog

// Writes the document to `target` (through its symbolic links) by way of a temporary file that is
// written, synced and closed with every step checked and only then renamed over it, keeping the
// file's permissions; false, the reason on the error stream and the original unchanged, when any step
// fails (document_save.cpp).
bool write_document(Doc_object& doc, const std::string& target);

// While `hold` is true, a change of attributes by the name of an open document is made on the file
// the session knows there, or refused when another file has taken the name (held_documents.cpp).
void hold_document_files(bool hold);

// The answer the next save dialog gives: the path chosen, or nothing for a cancelled dialog. A dialog
// with no answer queued is cancelled. Each dialog prints "[save dialog] <proposed name>".
void queue_save_dialog_answer(std::optional<std::string> path);
// What the viewer was asked to redraw since the log was last reset.
Redraw_log& redraw_log();

// Delivers posted window messages to their procedures on this thread for about `milliseconds`
// (at least one round, so 0 delivers what is queued now), sleeping between them until the next is
// posted. A failure escaping a procedure is reported on the viewer's error stream (message_loop.cpp).
void deliver_posted_messages(std::uint32_t milliseconds);

// Document model helpers shared by the entry groups (entries_document.cpp). Each raises
// error_bad_object for a handle the viewer never gave out.
Doc_object& checked_doc(Doc doc);
Page_object& checked_page(Page page);
Cos_doc_object& checked_cos_doc(Cos_doc doc);
Stream_object& checked_stream(Read_stream stream);
// Hands an object out as a Cos handle; the null object is {0, 0}.
Cos_obj hand_out(QPDFObjectHandle object);
QPDFObjectHandle& object_of(Cos_obj obj);
// The dictionary of a dictionary or stream object.
QPDFObjectHandle dictionary_of(Cos_obj obj);
QPDFObjectHandle page_dict(const Page_object& page);
// The page's annotation dictionaries in page order (entries of /Annots that are no dictionary are
// not annotations and are skipped).
std::vector<QPDFObjectHandle> annotations(const Page_object& page);
// A rectangle in page space as left, top, right, bottom (y upwards) in fixed point, whichever order
// its corners came in; raises error_out_of_range beyond the fixed-point range.
Fixed_rect page_space_rect(const QPDFObjectHandle::Rectangle& rect);
// A read stream holding the bytes (AcroSupport 41, Cos 32).
Read_stream new_stream(std::string data);
Read_stream new_stream(Stream_object data);

// A 16.16 fixed-point number as a PDF number object, to the five decimals the format holds
// (entries_cos.cpp).
QPDFObjectHandle fixed_number(Fixed value);

// The page a page view shows (entries_page_view.cpp).
Page_object& page_of_view(const Page_view_object& view);
// Page space <-> device space of a page view: device units are points at zoom 1, y downwards from
// the top of the media box, shifted by the scroll position (entries_page_view.cpp).
struct Page_point {
    double x;
    double y;
};
Page_point device_to_page(const Page_view_object& view, double x, double y);
// Whether the device point lies on the page the view shows (inside its media box, edges included).
bool point_on_page(const Page_view_object& view, double x, double y);

// Releases every record of a view's undo list through its handler (entries_undo.cpp). The viewer
// calls it before a document closes and before a plug-in's code is unloaded.
void release_undo_list(Doc_view_object& view);

// Notifications (the viewer's own sending).
void notify(std::int32_t number, const std::vector<void*>& args);

// Text helpers: 16-bit text <-> UTF-8 (for printing) and the system encoding (Windows-1252).
std::string to_utf8(const std::u16string& text);
std::u16string from_utf8(const std::string& text);
std::string to_system(const std::u16string& text);
std::u16string from_system(const std::string& text);
// A POSIX path (UTF-8, as the file system holds it) in the system encoding, as the viewer hands paths
// out in 8-bit form. False for a path that is no UTF-8 or holds a character Windows-1252 lacks: such a
// path has no 8-bit form, and a '?' in its place would name another file.
bool path_to_system(const std::string& path, std::string& out);
// path_to_system for a path the viewer hands out: raises error_bad_parameter when it has no 8-bit
// form, after telling the error stream once per path why.
std::string system_path_text(const std::string& path);

Atom make_atom(const std::string& name);
const std::string& atom_text(Atom atom);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_VIEWER_INTERNAL_H

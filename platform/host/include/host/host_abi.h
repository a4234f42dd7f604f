// The viewer's plug-in interface: host function tables, their entries and the records exchanged.
//
// A plug-in reaches every viewer service through a host function table that it imports by name and
// version. A table is an array of procedure addresses indexed by entry number; entry numbers never
// move between versions, a newer version only appends. Each entry the plug-in calls is declared below
// with its type at its number (`Entry<Table_id, N>::Fn`), so that the plug-in's call helper and the
// viewer's table filling are both checked by the compiler against one declaration.
//
// Errors: a viewer service that fails raises `Host_error` (one exception type for the whole
// interface). Exception frames (Core 2 and 3) are still pushed and popped as the plug-in's contract
// requires; the plug-in guards a block with an RAII frame object and catches `Host_error` where it
// swallows the failure. Nothing here unwinds with setjmp/longjmp. Storage running out is the one other
// exception that crosses, as std::bad_alloc (the project's one exception besides the host's error): the
// viewer catches it at every call into the plug-in and fails the action it ran out in, even where the
// plug-in caught it itself.
//
// Records keep the field order of the plug-in contract at native pointer width. Their size word holds
// the contract's record size (68, 96, 48, 44), which the viewer checks as a record version.
#ifndef LUMORA_PLATFORM_HOST_INCLUDE_HOST_HOST_ABI_H
#define LUMORA_PLATFORM_HOST_INCLUDE_HOST_HOST_ABI_H

#include <cstddef>
#include <cstdint>

namespace host_abi {

// ---- Scalars.
using Atom = std::uint16_t;     // interned 8-bit name; the same text always gives the same atom
using Version = std::uint32_t;  // major in the high 16 bits, minor in the low 16 bits
using Fixed = std::int32_t;     // 16.16 fixed point
using Proc = void (*)();        // a procedure address of unspecified type; cast to its real type

inline constexpr Atom null_atom = 0;
inline constexpr Version make_version(std::uint32_t major, std::uint32_t minor)
{
    return (major << 16) | (minor & 0xFFFFu);
}
inline constexpr Version handshake_version = 0x20000;

// ---- Opaque viewer objects. The plug-in only passes them back; the viewer owns them.
struct Extension_object;
using Extension = Extension_object*;
struct Callback_object;
using Callback = Callback_object*;
struct Table_object;
using Table = const Table_object*;
struct Doc_view_object;
using Doc_view = Doc_view_object*;
struct Page_view_object;
using Page_view = Page_view_object*;
struct Doc_object;
using Doc = Doc_object*;
struct Page_object;
using Page = Page_object*;
struct Cos_doc_object;
using Cos_doc = Cos_doc_object*;
struct Menu_bar_object;
using Menu_bar = Menu_bar_object*;
struct Menu_object;
using Menu = Menu_object*;
struct Menu_item_object;
using Menu_item = Menu_item_object*;
struct Toolbar_object;
using Toolbar = Toolbar_object*;
struct Button_object;
using Button = Button_object*;
struct Text_object;
using Host_text = Text_object*;
struct File_object;
using Host_file = File_object*;
struct Path_object;
using Host_path = Path_object*;
struct File_system_object;
using File_system = File_system_object*;
struct Stream_object;
using Read_stream = Stream_object*;
struct Path_form_object;
using Path_form = Path_form_object*;
struct Undo_object;
using Undo = Undo_object*;
struct Time_object;
using Host_time = Time_object*;
struct Dict_object;
using Host_dict = Dict_object*;
struct Pde_content_object;
using Pde_content = Pde_content_object*;
struct Pde_element_object;
using Pde_element = Pde_element_object*;
using Bitmap = void*;  // a bitmap handle of the resource services (LoadBitmapA)
using Cursor = void*;  // a cursor handle of the resource services (LoadCursorA)

// Cos objects and annotations are two-word values; the viewer maps them to its own objects.
struct Cos_obj {
    std::uint32_t id;
    std::uint32_t generation;
    friend bool operator==(const Cos_obj&, const Cos_obj&) = default;
};
struct Annot {
    std::uint32_t id;
    std::uint32_t generation;
    friend bool operator==(const Annot&, const Annot&) = default;
};

// Cos object types (Cos 2).
enum Cos_type : std::int32_t {
    cos_null = 0,
    cos_integer = 1,
    cos_fixed = 2,
    cos_boolean = 3,
    cos_name = 4,
    cos_string = 5,
    cos_dict = 6,
    cos_array = 7,
    cos_stream = 8,
};

// Rectangles: page space in fixed point (y upwards), device space in integers (y downwards).
struct Fixed_rect {
    Fixed left, top, right, bottom;
};
struct Device_rect {
    std::int32_t left, top, right, bottom;
};

// ---- Errors.
// The one exception type of the interface. Deliberately not polymorphic: it crosses from the
// viewer into the plug-in's shared object and back, and is caught by type name there.
struct Host_error {
    std::int32_t code;
};
// Error codes the viewer raises.
enum : std::int32_t {
    error_general = 1,
    error_bad_parameter = 2,
    error_no_such_entry = 3,  // a table entry the viewer does not serve at this version
    error_bad_object = 4,     // a handle the viewer never gave out, or already released
    error_out_of_range = 5,
    error_io = 6,
    error_denied = 7,
};

// An exception frame as pushed by Core 2. The viewer stores the error code of a host error that
// passes through the frame, for Core 4.
struct Exception_frame {
    std::int32_t error_code;
};
using Frame_return = void (*)(Exception_frame* frame, int value);

// ---- Records exchanged at start-up.
// What the viewer hands to PlugInMain.
struct Host_data {
    void* reserved;  // word 0: not used by the plug-in
    void* instance;  // word 1: the plug-in's module instance handle
};
// The set-up record given to the set-up procedure.
struct Setup_record {
    Version handshake_version;  // must be 0x20000
    Extension extension;        // identifies the plug-in in every registration
    Table core;                 // the Core table
    Callback handshake;         // written by the plug-in
};
// The handshake record given to the handshake callback.
struct Handshake_record {
    std::uint32_t size;
    std::uint16_t reserved;
    Atom name;  // the plug-in's name as an atom
    Callback export_tables;
    Callback import_replace;
    Callback init;
    Callback unload;
};
using Plugin_main_fn = int (*)(Version offered, Version* answered, Proc* setup_proc, const Host_data* data);
using Setup_fn = int (*)(Version handshake, Setup_record* record);
using Handshake_fn = int (*)(Version handshake, Handshake_record* record);
using Stage_fn = int (*)();  // export tables, import/replace, init, unload

// ---- Viewer records.
inline constexpr std::uint32_t alert_params_size = 68;
struct Alert_params {
    std::uint32_t size;  // alert_params_size
    Doc_view owner;      // may be null
    Host_text title;     // null: the viewer's title
    std::int32_t icon;   // icon kind
    Host_text message;
    std::uint16_t check_flag;  // the seventh argument of the alert wrapper
    void* reserved1;
    Host_text button1;  // null: the viewer's default
    void* reserved2;
    Host_text button2;
    void* reserved3;
    Host_text button3;
    void* reserved4[3];
    std::uint16_t button_set;  // 1 to 4
    std::uint32_t reserved5;
};

// The save dialog's parameters (AcroView 490).
inline constexpr std::uint32_t save_dialog_params_size = 56;
struct Save_dialog_params {
    std::uint32_t size;   // save_dialog_params_size
    std::uint32_t flags;  // 1
    std::uint32_t reserved1[6];
    Host_text initial_name;  // the file name the dialog proposes
    std::uint32_t reserved2[5];
};

// An image's attributes for PDFEditWrite 22.
inline constexpr std::uint32_t image_attributes_size = 52;
inline constexpr std::uint32_t image_has_decode = 0x8;  // the decode array below applies
struct Image_attributes {
    std::uint32_t flags;
    std::int32_t width;  // pixels
    std::int32_t height;
    std::int32_t bits_per_component;
    Fixed decode[8];  // per component: the values of sample 0 and of the largest sample
    Atom intent;      // rendering intent; null: the default
};
// Element types (PDFEditRead 1): only images are told apart; everything else the viewer models is
// "other".
inline constexpr std::int32_t pde_other = 0;
inline constexpr std::int32_t pde_image = 3;

// The filters the image's data is encoded with (PDFEditWrite 22), first applied first.
struct Filter_spec {
    Cos_obj decode_parameters;  // the null object: none
    Cos_obj encode_parameters;
    Atom name;  // "DCTDecode", ...
};
struct Filter_array {
    std::int32_t count;  // 1 to 4
    Filter_spec specs[4];
};

inline constexpr std::uint32_t toolbar_placement_size = 48;
struct Toolbar_placement {
    std::uint32_t size;  // toolbar_placement_size
    std::uint32_t reserved1;
    const char* title;
    std::int32_t in_doc_window;  // 1
    std::int32_t x;
    std::int32_t y;
    std::uint32_t reserved2[6];
};

// A viewer tool. The plug-in owns the record; the viewer keeps its address from registration on.
inline constexpr std::uint32_t tool_record_size = 96;
struct Tool_record {
    std::uint32_t size;   // slot 0: tool_record_size
    Callback activate;    // slot 1: void (Tool_record*, std::int32_t value)
    Callback deactivate;  // slot 2: void (Tool_record*)
    void* reserved3[3];
    Callback get_type;  // slot 6: Atom (Tool_record*)
    void* reserved7[2];
    Callback enable;    // slot 9: std::int32_t (void* client_data)
    void* enable_data;  // slot 10
    void* reserved11[3];
    Callback click;          // slot 14: std::int32_t (Tool_record*, Page_view, x, y)
    Callback adjust_cursor;  // slot 15: std::int32_t (Tool_record*, Page_view, x, y)
    void* reserved16;
    void* owner;  // slot 17: the plug-in's object that owns the record
    void* reserved18[6];
};
using Tool_activate_fn = void (*)(Tool_record* tool, std::int32_t value);
using Tool_deactivate_fn = void (*)(Tool_record* tool);
using Tool_get_type_fn = Atom (*)(Tool_record* tool);
using Tool_pointer_fn = std::int32_t (*)(Tool_record* tool, Page_view view, std::int32_t x, std::int32_t y);

// An undo handler table: plain procedure addresses, kept by the viewer for the life of the undo.
inline constexpr std::uint32_t undo_handler_size = 44;
struct Undo_handler {
    std::uint32_t size;  // undo_handler_size
    const char* type;
    std::int32_t (*can_undo)(Undo undo);
    void (*undo)(Undo undo);
    std::int32_t (*can_redo)(Undo undo);
    void (*redo)(Undo undo);
    void (*undo_title)(Undo undo, Host_text title);
    void (*redo_title)(Undo undo, Host_text title);
    void (*release)(Undo undo);
    void (*reserved9)();
    void (*reserved10)();
};

// ---- Callback procedure types (created with Core 8, called by the viewer with the client data
// given when they were set).
using Enable_fn = std::int32_t (*)(void* client_data);  // enable, marked, visibility
using Execute_fn = void (*)(void* client_data);
using Label_fn = Host_text (*)(void* client_data);
using Idle_fn = void (*)(void* client_data);
using Draw_hook_fn = void (*)(Page_view view, void* unused, void* client_data);
// The viewer's closing entry (AcroView 11): asked when the viewer is about to quit; non-zero lets it
// quit. Notification 116 (the viewer quits) calls its handler with this type too.
using App_closing_fn = std::int32_t (*)(void* argument);

// Notifications and their handler types.
enum Notification : std::int32_t {
    notify_app_ready = 0,        // void (void* client_data)
    notify_doc_opened = 4,       // void (Doc_view, std::int32_t error, void* client_data)
    notify_doc_activated = 5,    // void (Doc_view, void* client_data)
    notify_doc_deactivated = 6,  // void (Doc_view, void* client_data)
    notify_doc_closing = 7,      // void (Doc_view, void* client_data)
    notify_pref_changed = 91,    // void (const char* section, const char* key, void* client_data)
    notify_app_quitting = 116,   // App_closing_fn (client_data as its argument)
};
using Notify_app_ready_fn = void (*)(void* client_data);
using Notify_doc_opened_fn = void (*)(Doc_view view, std::int32_t error, void* client_data);
using Notify_doc_fn = void (*)(Doc_view view, void* client_data);
using Notify_pref_fn = void (*)(const char* section, const char* key, void* client_data);

// ---- Tables.
enum class Table_id : int {
    Core,
    Cos,
    PDModel,
    PDFEditWrite,
    PDFEditRead,
    PDSysFont,
    PagePDEContent,
    AcroView,
    PDSWrite,
    PDSRead,
    Win,
    ASExtra,
    AcroSupport,
};
inline constexpr int table_count = 13;
inline constexpr const char* table_name(Table_id id)
{
    constexpr const char* names[table_count] = {
        "Core",     "Cos",      "PDModel", "PDFEditWrite", "PDFEditRead", "PDSysFont",   "PagePDEContent",
        "AcroView", "PDSWrite", "PDSRead", "Win",          "ASExtra",     "AcroSupport",
    };
    return names[static_cast<int>(id)];
}

// A table as the viewer hands it out: its entries, indexed by entry number (index 0 unused).
// An entry the viewer does not serve is null.
struct Table_object {
    Table_id id;
    Version version;
    std::uint32_t entry_count;  // entries[0 .. entry_count - 1]
    const Proc* entries;
};

// Entry<T, N>::Fn is the type of entry N of table T; only declared entries can be called or served.
template <Table_id T, int N>
struct Entry;

// Entries called from more than one place in the plug-in are named (`<table>_<what>`, in an enum per
// table, above the table's entries); the others keep their numbers, each at its one call.
#define HOST_ABI_ENTRY(table, number, ret, params) \
    template <>                                    \
    struct Entry<Table_id::table, number> {        \
        using Fn = ret(*) params;                  \
    }

// Core
enum Core_entry : int {
    core_make_atom = 5,
    core_atom_name = 7,
    core_new_callback = 8,
    core_get_table = 10,
};
HOST_ABI_ENTRY(Core, 2, void, (Exception_frame * frame, Frame_return jump_back));     // push a frame
HOST_ABI_ENTRY(Core, 3, void, ());                                                    // pop the innermost frame
HOST_ABI_ENTRY(Core, 4, std::int32_t, ());                                            // the current error code
HOST_ABI_ENTRY(Core, core_make_atom, Atom, (const char* name));                       // atom of a name
HOST_ABI_ENTRY(Core, core_atom_name, const char*, (Atom atom));                       // text of an atom
HOST_ABI_ENTRY(Core, core_new_callback, Callback, (Extension extension, Proc proc));  // new callback object
HOST_ABI_ENTRY(Core, 9, void, (Callback callback));                                   // destroy it
HOST_ABI_ENTRY(Core, core_get_table, Table, (Atom name, Version version));            // a table at exactly that version

// Cos
enum Cos_entry : int {
    cos_object_type = 2,
    cos_make_boolean = 9,
    cos_make_array = 12,
    cos_boolean_of = 18,
    cos_name_of = 19,
    cos_string_of = 20,
    cos_dict_get = 21,
    cos_dict_put = 22,
    cos_array_put = 27,
};
HOST_ABI_ENTRY(Cos, cos_object_type, std::int32_t, (Cos_obj obj));  // its Cos_type
HOST_ABI_ENTRY(Cos, 6, Cos_obj, ());                                // the null object
HOST_ABI_ENTRY(Cos, 7, Cos_obj, (Cos_doc doc, std::int32_t indirect, std::int32_t value));
HOST_ABI_ENTRY(Cos, 8, Cos_obj, (Cos_doc doc, std::int32_t indirect, Fixed value));
HOST_ABI_ENTRY(Cos, cos_make_boolean, Cos_obj, (Cos_doc doc, std::int32_t indirect, std::int32_t value));
HOST_ABI_ENTRY(Cos, 10, Cos_obj, (Cos_doc doc, std::int32_t indirect, Atom name));
HOST_ABI_ENTRY(Cos, 11, Cos_obj, (Cos_doc doc, std::int32_t indirect, const char* bytes, std::int32_t length));
HOST_ABI_ENTRY(Cos, cos_make_array, Cos_obj, (Cos_doc doc, std::int32_t indirect, std::int32_t capacity));
HOST_ABI_ENTRY(Cos, 13, Cos_obj, (Cos_doc doc, std::int32_t indirect, std::int32_t capacity));
HOST_ABI_ENTRY(Cos, 14, Cos_obj,
               (Cos_doc doc, std::int32_t indirect, Read_stream data, std::int32_t start, std::int32_t encoded,
                Cos_obj attributes, Cos_obj parameters, std::int32_t length));
HOST_ABI_ENTRY(Cos, cos_boolean_of, std::int32_t, (Cos_obj obj));                      // boolean value
HOST_ABI_ENTRY(Cos, cos_name_of, Atom, (Cos_obj obj));                                 // name value
HOST_ABI_ENTRY(Cos, cos_string_of, const char*, (Cos_obj obj, std::int32_t* length));  // string bytes
HOST_ABI_ENTRY(Cos, cos_dict_get, Cos_obj, (Cos_obj dict, Atom key));  // dictionary entry (null object if none)
HOST_ABI_ENTRY(Cos, cos_dict_put, void, (Cos_obj dict, Atom key, Cos_obj value));
HOST_ABI_ENTRY(Cos, 25, Cos_obj, (Cos_obj array, std::int32_t index));
HOST_ABI_ENTRY(Cos, cos_array_put, void, (Cos_obj array, std::int32_t index, Cos_obj value));
HOST_ABI_ENTRY(Cos, 29, std::int32_t, (Cos_obj array));
HOST_ABI_ENTRY(Cos, 31, Cos_obj, (Cos_obj stream));                         // the stream's dictionary
HOST_ABI_ENTRY(Cos, 32, Read_stream, (Cos_obj stream, std::int32_t mode));  // mode 2: decoded data
HOST_ABI_ENTRY(Cos, 34, Cos_obj, (Cos_doc doc));                            // catalog
HOST_ABI_ENTRY(Cos, 35, Cos_obj, (Cos_doc doc));                            // information dictionary

// PDModel
enum PDModel_entry : int {
    pdmodel_annot_is_valid = 15,
    pdmodel_annot_rect = 17,
    pdmodel_annot_title = 22,
    pdmodel_annot_dict = 26,
    pdmodel_cos_doc = 78,
    pdmodel_doc_file = 79,
    pdmodel_page_count = 83,
    pdmodel_annot_at = 152,
    pdmodel_remove_annot = 155,
    pdmodel_annot_index = 156,
    pdmodel_annot_count = 157,
};
HOST_ABI_ENTRY(PDModel, pdmodel_annot_is_valid, std::int32_t, (Annot annot));  // valid annotation
HOST_ABI_ENTRY(PDModel, 16, Atom, (Annot annot));                              // subtype
HOST_ABI_ENTRY(PDModel, pdmodel_annot_rect, void, (Annot annot, Fixed_rect* rect));
HOST_ABI_ENTRY(PDModel, pdmodel_annot_title, std::int32_t, (Annot annot, char* buffer, std::int32_t size));  // title
HOST_ABI_ENTRY(PDModel, pdmodel_annot_dict, Cos_obj, (Annot annot));  // its dictionary
HOST_ABI_ENTRY(PDModel, pdmodel_cos_doc, Cos_doc, (Doc doc));
HOST_ABI_ENTRY(PDModel, pdmodel_doc_file, Host_file, (Doc doc));
HOST_ABI_ENTRY(PDModel, pdmodel_page_count, std::int32_t, (Doc doc));  // page count
HOST_ABI_ENTRY(PDModel, 84, Page, (Doc doc, std::int32_t index));      // acquire a page
HOST_ABI_ENTRY(PDModel, 138, void, (Page page));                       // release it
HOST_ABI_ENTRY(PDModel, 139, Doc, (Page page));
HOST_ABI_ENTRY(PDModel, 146, void, (Page page, Fixed_rect* media_box));
HOST_ABI_ENTRY(PDModel, pdmodel_annot_at, Annot, (Page page, std::int32_t index));
HOST_ABI_ENTRY(PDModel, 153, Annot, (Page page, std::int32_t after, Atom subtype, const Fixed_rect* rect));
HOST_ABI_ENTRY(PDModel, pdmodel_remove_annot, void, (Page page, std::int32_t index));
HOST_ABI_ENTRY(PDModel, pdmodel_annot_index, std::int32_t, (Page page, Annot annot));  // index or -1
HOST_ABI_ENTRY(PDModel, pdmodel_annot_count, std::int32_t, (Page page));
HOST_ABI_ENTRY(PDModel, 361, std::int32_t, (Doc doc, std::int32_t object, std::int32_t operation, void* data));

// Page content editing
enum PDFEditRead_entry : int {
    pdfeditread_release_element = 52,
};
enum PagePDEContent_entry : int {
    pagepde_acquire_content = 1,
    pagepde_release_content = 2,
};
HOST_ABI_ENTRY(PDFEditRead, 1, std::int32_t, (Pde_element element));                     // its type (pde_image, ...)
HOST_ABI_ENTRY(PDFEditRead, 2, std::int32_t, (Pde_content content));                     // number of elements
HOST_ABI_ENTRY(PDFEditRead, 3, Pde_element, (Pde_content content, std::int32_t index));  // borrowed
HOST_ABI_ENTRY(PDFEditRead, 4, void, (Pde_element element, Fixed* matrix));              // six numbers a b c d e f
HOST_ABI_ENTRY(PDFEditRead, pdfeditread_release_element, void, (Pde_element element));   // release
HOST_ABI_ENTRY(PDFEditWrite, 4, void, (Pde_content content, std::int32_t after, Pde_element element));
HOST_ABI_ENTRY(PDFEditWrite, 22, Pde_element,
               (const void* attributes, std::uint32_t attributes_size, const Fixed* matrix, std::uint32_t flags,
                Pde_element color_space, const void* decode, const void* filters, std::uint32_t reserved,
                const std::uint8_t* data, std::uint32_t size));
HOST_ABI_ENTRY(PDFEditWrite, 37, Pde_element, (Atom name));  // colour space by name
HOST_ABI_ENTRY(PagePDEContent, pagepde_acquire_content, Pde_content, (Page page, Extension extension));
HOST_ABI_ENTRY(PagePDEContent, pagepde_release_content, void, (Page page, Extension extension));
HOST_ABI_ENTRY(PagePDEContent, 3, void, (Page page, Extension extension));

// AcroSupport
enum AcroSupport_entry : int {
    acrosupport_alloc = 1,
    acrosupport_free = 3,
    acrosupport_release_path = 25,
    acrosupport_file_path = 37,
    acrosupport_close_stream = 45,
    acrosupport_full_path = 99,
    acrosupport_table_version = 103,
    acrosupport_fixed_to_float = 110,
    acrosupport_float_to_fixed = 111,
};
HOST_ABI_ENTRY(AcroSupport, acrosupport_alloc, void*, (std::size_t size));
HOST_ABI_ENTRY(AcroSupport, acrosupport_free, void, (void* memory));
HOST_ABI_ENTRY(AcroSupport, 4, char*, (std::int32_t code, char* buffer, std::int32_t size));
HOST_ABI_ENTRY(AcroSupport, 11, Proc, (Table table, std::int32_t entry, Callback replacement));
HOST_ABI_ENTRY(AcroSupport, acrosupport_release_path, void, (File_system fs, Host_path path));
HOST_ABI_ENTRY(AcroSupport, acrosupport_file_path, Host_path, (Host_file file));
HOST_ABI_ENTRY(AcroSupport, 38, File_system, (Host_file file));
HOST_ABI_ENTRY(AcroSupport, 41, Read_stream, (const char* data, std::uint32_t size));
HOST_ABI_ENTRY(AcroSupport, 43, std::int32_t,
               (char* buffer, std::int32_t item_size, std::int32_t count, Read_stream stream));
HOST_ABI_ENTRY(AcroSupport, acrosupport_close_stream, void, (Read_stream stream));
HOST_ABI_ENTRY(AcroSupport, 64, std::int32_t, (File_system fs, Host_path path, char* buffer, std::int32_t size));
HOST_ABI_ENTRY(AcroSupport, 70, char*, (File_system fs, Host_path path));
HOST_ABI_ENTRY(AcroSupport, 81, void,
               (Table table, std::int32_t entry, Callback replacement, Extension extension, std::int32_t flags));
HOST_ABI_ENTRY(AcroSupport, 90, std::int32_t, (File_system fs, Host_path path, Atom form, Path_form* out));
HOST_ABI_ENTRY(AcroSupport, 91, void, (File_system fs, Path_form form));
HOST_ABI_ENTRY(AcroSupport, 92, const char*, (Path_form form));
HOST_ABI_ENTRY(AcroSupport, 98, void, (File_system fs, Host_path path, Host_text out));
HOST_ABI_ENTRY(AcroSupport, acrosupport_full_path, void, (File_system fs, Host_path path, Host_text out));
HOST_ABI_ENTRY(AcroSupport, acrosupport_table_version, std::int32_t, (Table table));  // version or -1
HOST_ABI_ENTRY(AcroSupport, acrosupport_fixed_to_float, float, (Fixed value));
HOST_ABI_ENTRY(AcroSupport, acrosupport_float_to_fixed, Fixed, (float value));

// ASExtra
enum ASExtra_entry : int {
    asextra_new_text = 3,
    asextra_text_from_utf16 = 4,
    asextra_text_from_pdf = 10,
    asextra_destroy_text = 12,
    asextra_set_text8 = 17,
    asextra_text_utf16 = 22,
    asextra_dict_get = 57,
};
HOST_ABI_ENTRY(ASExtra, 1, std::int32_t, (std::int32_t which));  // a host encoding
HOST_ABI_ENTRY(ASExtra, asextra_new_text, Host_text, ());
HOST_ABI_ENTRY(ASExtra, asextra_text_from_utf16, Host_text, (const char16_t* text, std::int32_t flag));
HOST_ABI_ENTRY(ASExtra, asextra_text_from_pdf, Host_text, (const char* pdf_bytes));
HOST_ABI_ENTRY(ASExtra, asextra_destroy_text, void, (Host_text text));
HOST_ABI_ENTRY(ASExtra, 13, void, (Host_text text, const char16_t* value, std::int32_t flag));
HOST_ABI_ENTRY(ASExtra, 15, void, (Host_text text, const char* value, std::int32_t encoding));
HOST_ABI_ENTRY(ASExtra, asextra_set_text8, void, (Host_text text, const char* value, std::int32_t encoding));
HOST_ABI_ENTRY(ASExtra, asextra_text_utf16, const char16_t*, (Host_text text, std::int32_t flag));
HOST_ABI_ENTRY(ASExtra, 23, const char*, (Host_text text, std::int32_t encoding));
HOST_ABI_ENTRY(ASExtra, 41, Host_dict, ());
HOST_ABI_ENTRY(ASExtra, asextra_dict_get, void*, (Host_dict dict, const char* key, const char* type));
HOST_ABI_ENTRY(ASExtra, 59, void, (Host_dict dict, const char* key, const char* type, void* value, void* reserved));
HOST_ABI_ENTRY(ASExtra, 98, Host_time, ());
HOST_ABI_ENTRY(ASExtra, 108, void, (Host_time time));
HOST_ABI_ENTRY(ASExtra, 118, char*, (Host_time time, std::int32_t form));  // freed with AcroSupport 3

// AcroView
enum AcroView_entry : int {
    acroview_active_view = 12,
    acroview_set_active_tool = 21,
    acroview_preference = 31,
    acroview_register_notification = 41,
    acroview_doc_of_view = 48,
    acroview_page_view = 49,
    acroview_bar_menu = 71,
    acroview_release_menu = 80,
    acroview_add_item = 89,
    acroview_set_execute = 99,
    acroview_view_of_page_view = 107,
    acroview_page_of_page_view = 109,
    acroview_page_index = 112,
    acroview_view_of_doc = 358,
    acroview_alert = 370,
    acroview_device_to_page_rect = 414,
};
HOST_ABI_ENTRY(AcroView, 5, void, (const char* message));      // note alert
HOST_ABI_ENTRY(AcroView, 11, std::int32_t, (void* argument));  // App_closing_fn
HOST_ABI_ENTRY(AcroView, acroview_active_view, Doc_view, ());
HOST_ABI_ENTRY(AcroView, 16, Menu_bar, ());
HOST_ABI_ENTRY(AcroView, 19, Tool_record*, ());  // the default tool
HOST_ABI_ENTRY(AcroView, acroview_set_active_tool, void, (Tool_record * tool, std::int32_t persistent));
HOST_ABI_ENTRY(AcroView, acroview_preference, const char*, (std::int32_t preference));
HOST_ABI_ENTRY(AcroView, 39, void, (Callback proc, void* client_data, std::uint32_t period));
HOST_ABI_ENTRY(AcroView, 40, void, (Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, acroview_register_notification, void,
               (std::int32_t notification, Extension extension, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 42, void, (std::int32_t notification, Extension extension, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, acroview_doc_of_view, Doc, (Doc_view view));
HOST_ABI_ENTRY(AcroView, acroview_page_view, Page_view, (Doc_view view));
HOST_ABI_ENTRY(AcroView, acroview_bar_menu, Menu, (Menu_bar bar, const char* name));
HOST_ABI_ENTRY(AcroView, 74, Menu_item, (Menu_bar bar, const char* name));
HOST_ABI_ENTRY(AcroView, 78, Menu, (const char* title, const char* name, Extension extension));
HOST_ABI_ENTRY(AcroView, acroview_release_menu, void, (Menu menu));
HOST_ABI_ENTRY(AcroView, 86, std::int32_t, (Menu menu, Menu_item item));
HOST_ABI_ENTRY(AcroView, acroview_add_item, void, (Menu menu, Menu_item item, std::int32_t position));
HOST_ABI_ENTRY(AcroView, 92, void, (Menu_item item));
HOST_ABI_ENTRY(AcroView, 93, void, (Menu_item item));
HOST_ABI_ENTRY(AcroView, acroview_set_execute, void, (Menu_item item, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 100, void, (Menu_item item, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 101, void, (Menu_item item, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, acroview_view_of_page_view, Doc_view, (Page_view view));
HOST_ABI_ENTRY(AcroView, acroview_page_of_page_view, Page, (Page_view view));
HOST_ABI_ENTRY(AcroView, acroview_page_index, std::int32_t, (Page_view view));
HOST_ABI_ENTRY(AcroView, 127, void, (Page_view view));  // draw now
HOST_ABI_ENTRY(AcroView, 156, std::uint32_t, ());       // state word
HOST_ABI_ENTRY(AcroView, 160, void, (Cursor cursor));
HOST_ABI_ENTRY(AcroView, 165, void, (Toolbar toolbar, Button button, std::int32_t flag, Button reserved));
HOST_ABI_ENTRY(AcroView, 168, void, (Toolbar toolbar));
HOST_ABI_ENTRY(AcroView, 169, Button, (Atom name, Bitmap icon));
HOST_ABI_ENTRY(AcroView, 170, void, (Button button));
HOST_ABI_ENTRY(AcroView, 175, void, (Button button, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 176, void, (Button button, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 177, void, (Button button, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 210, std::int32_t, (Doc_view view));  // save
HOST_ABI_ENTRY(AcroView, 280, void, (Button button, Bitmap icon));
HOST_ABI_ENTRY(AcroView, 337, std::int32_t, (Page_view view, Annot* annot));
HOST_ABI_ENTRY(AcroView, 343, void, (std::int32_t item, Host_text out));  // identity
HOST_ABI_ENTRY(AcroView, 348, Toolbar, (const char* name, const char* title));
HOST_ABI_ENTRY(AcroView, acroview_view_of_doc, Doc_view, (Doc doc));
HOST_ABI_ENTRY(AcroView, acroview_alert, std::int32_t, (const Alert_params* params));
HOST_ABI_ENTRY(AcroView, 397, void, (Draw_hook_fn proc, void* client_data));  // a plain procedure
HOST_ABI_ENTRY(AcroView, 406, void, (Page_view view, Device_rect* visible));
HOST_ABI_ENTRY(AcroView, 408, void, (Page_view view, const Device_rect* rect));
HOST_ABI_ENTRY(AcroView, 413, void, (Page_view view, const Fixed_rect* page_rect, Device_rect* out));
HOST_ABI_ENTRY(AcroView, acroview_device_to_page_rect, void,
               (Page_view view, const Device_rect* device_rect, Fixed_rect* out));
HOST_ABI_ENTRY(AcroView, 424, void, (Page_view view, std::int32_t x, std::int32_t y, Device_rect* out));
HOST_ABI_ENTRY(AcroView, 426, std::int32_t, (Page_view view, std::int32_t x, std::int32_t y, Annot* out));
HOST_ABI_ENTRY(AcroView, 443, void, (Tool_record * tool));
HOST_ABI_ENTRY(AcroView, 480, Menu_item,
               (Host_text title, const char* name, Menu submenu, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                Extension extension));
HOST_ABI_ENTRY(AcroView, 490, std::int32_t, (const void* record, File_system* fs, Host_path* out, void* reserved));
HOST_ABI_ENTRY(AcroView, 497, Undo, (Doc_view view, const Undo_handler* handler, void* client_data));
HOST_ABI_ENTRY(AcroView, 499, void*, (Undo undo));
HOST_ABI_ENTRY(AcroView, 502, void, (Doc_view view));  // clear the undo list
HOST_ABI_ENTRY(AcroView, 504, void, (Doc_view view));  // open an undo group
HOST_ABI_ENTRY(AcroView, 505, void, (Doc_view view, Host_text undo_title, Host_text redo_title));
HOST_ABI_ENTRY(AcroView, 515, void, (Button button, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 530, void, (Menu_item item, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 532, void, (Button button, Callback proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 534, void, (const char* name, std::int32_t reserved, const Toolbar_placement* placement));
HOST_ABI_ENTRY(AcroView, 537, void, (Page_view view, Fixed* zoom, std::int32_t* zoom_type));
HOST_ABI_ENTRY(AcroView, 545, void, (Draw_hook_fn proc, void* client_data));
HOST_ABI_ENTRY(AcroView, 576, void, (Button button, Host_text label));

#undef HOST_ABI_ENTRY

// Preference numbers the plug-in reads (AcroView 31).
inline constexpr std::int32_t pref_color_management = 110;

}  // namespace host_abi

#endif  // LUMORA_PLATFORM_HOST_INCLUDE_HOST_HOST_ABI_H

// Documents and pages (PDModel) over qpdf, the document's permissions, and the file, path and read
// stream services of AcroSupport. The helpers every entry group shares to resolve handles are here.
#include "viewer_internal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace host {

// Resolves a caller's handle by comparing its address with the documents the open views own, so it
// is not dereferenced before a match is found. Null and any address no view owns raise
// error_bad_object. The reference stays good only while a view still owns the document.
Doc_object& checked_doc(Doc doc)
{
    for (auto& view : state().views) {
        if (view->doc.get() == doc && doc != nullptr) return *doc;
    }
    raise(error_bad_object);
}

// Searches the page objects of every view's document, since a page handle alone does not say which
// document it belongs to.
Page_object& checked_page(Page page)
{
    for (auto& view : state().views) {
        for (auto& owned : view->doc->page_objects) {
            if (owned.get() == page && page != nullptr) return *owned;
        }
    }
    raise(error_bad_object);
}

// Appends the object to the shared list and uses its one-based position as the id: the first
// object gets id 1, and id 0 is left to mean null. Handing out one object twice gives two ids, so
// equal objects cannot be recognised by comparing ids.
Cos_obj hand_out(QPDFObjectHandle object)
{
    auto& list = state().cos_objects;
    if (object.isNull()) return Cos_obj{0, 0};
    list.push_back(object);
    return Cos_obj{static_cast<std::uint32_t>(list.size()), 0};
}

QPDFObjectHandle& object_of(Cos_obj obj)
{
    auto& list = state().cos_objects;
    // Id 0 has to be refused before the subtraction below, which would wrap it to a huge index.
    // With three objects in the list, ids 1 to 3 pass and id 3 reads list[2].
    if (obj.id == 0 || obj.id > list.size()) raise(error_bad_object);
    return list[obj.id - 1u];
}

QPDFObjectHandle page_dict(const Page_object& page)
{
    return page.doc->pages.at(static_cast<std::size_t>(page.index));
}

// Keeps the order of /Annots. A page whose /Annots is absent or not an array gives an empty list.
std::vector<QPDFObjectHandle> annotations(const Page_object& page)
{
    auto annots = page_dict(page).getKey("/Annots");
    std::vector<QPDFObjectHandle> out;
    if (annots.isArray()) {
        for (auto& a : annots.aitems()) {
            // Entries that are not dictionaries are dropped, so positions can differ from those in
            // the file: a dictionary, a null and a dictionary give two results, the second at
            // index 1.
            if (a.isDictionary()) out.push_back(a);
        }
    }
    return out;
}

// The handle is the address of a member inside the document, so it needs no release and ends with
// the document.
Cos_doc_object& checked_cos_doc(Cos_doc doc)
{
    for (auto& view : state().views) {
        if (&view->doc->cos == doc && doc != nullptr) return *doc;
    }
    raise(error_bad_object);
}

// Looks in the list that new_stream fills and support_stream_close erases from.
Stream_object& checked_stream(Read_stream stream)
{
    return find_owned(state().streams, stream);
}

QPDFObjectHandle dictionary_of(Cos_obj obj)
{
    auto o = object_of(obj);
    // A stream stands for its own dictionary, so a caller can look up keys without first telling
    // the two apart.
    if (o.isStream()) return o.getDict();
    if (!o.isDictionary()) raise(error_bad_object);
    return o;
}

// Converts points to 16.16 fixed point and sorts the corners into left, top, right, bottom with y
// upwards. A value of 1.5 becomes 98304.
Fixed_rect page_space_rect(const QPDFObjectHandle::Rectangle& r)
{
    auto fixed = [](double v) {
        double scaled = v * 65536.0;
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. Casting such a value to an integer would be undefined.
        if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) raise(error_out_of_range);
        return static_cast<Fixed>(scaled);
    };
    return Fixed_rect{fixed(std::min(r.llx, r.urx)), fixed(std::max(r.lly, r.ury)), fixed(std::max(r.llx, r.urx)),
                      fixed(std::min(r.lly, r.ury))};
}

// Each stream is allocated on its own, so its address, which is the handle, holds while the list
// grows or other streams are closed.
Read_stream new_stream(Stream_object data)
{
    auto& s = state();
    s.streams.push_back(std::make_unique<Stream_object>(std::move(data)));
    return s.streams.back().get();
}

Read_stream new_stream(std::string data)
{
    return new_stream(Stream_object(std::move(data)));
}

namespace {

// ---- PDModel.
Cos_doc model_cos_doc(Doc doc)
{
    return &checked_doc(doc).cos;
}
// Returns the address of a member of the document; checked_file later recognises it by that same
// address.
Host_file model_file(Doc doc)
{
    return &checked_doc(doc).file;
}

std::int32_t model_page_count(Doc doc)
{
    auto count = checked_doc(doc).pages.size();
    // Capped before the cast so that a huge count cannot turn negative.
    return static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
}

Page model_acquire_page(Doc doc, std::int32_t index)
{
    auto& object = checked_doc(doc);
    // Indexes are zero-based: a document of three pages accepts 0 to 2.
    if (index < 0 || static_cast<std::size_t>(index) >= object.pages.size()) raise(error_out_of_range);
    auto& slot = object.page_objects.at(static_cast<std::size_t>(index));
    ++slot->acquired;
    return slot.get();
}

void model_release_page(Page page)
{
    auto& object = checked_page(page);
    // A release without a matching acquire leaves the count at zero. The page object itself stays
    // with its document either way.
    if (object.acquired > 0) --object.acquired;
}

Doc model_page_doc(Page page)
{
    return checked_page(page).doc;
}

void model_media_box(Page page, Fixed_rect* box)
{
    if (box == nullptr) raise(error_bad_parameter);
    auto rect = page_dict(checked_page(page)).getKey("/MediaBox");
    // Must come before the conversion below, which needs an array of four numbers.
    if (!rect.isRectangle()) raise(error_bad_object);
    *box = page_space_rect(rect.getArrayAsRectangle());
}

// Permission objects and operations the plug-in asks about.
constexpr std::int32_t permission_object_annots = 6;
constexpr std::int32_t permission_operation_modify = 2;

// 0 when the document permits the change, else 1. Only the annotation change is known here; any other
// question is answered by the document's general permission to modify.
std::int32_t doc_permission_denied(Doc doc, std::int32_t object, std::int32_t operation, void*)
{
    QPDF& pdf = *checked_doc(doc).pdf;
    // Both numbers have to match: 6 with 2 asks about annotations, while 6 with 1 falls through to
    // the general permission.
    if (object == permission_object_annots && operation == permission_operation_modify) {
        return pdf.allowModifyAnnotation() ? 0 : 1;
    }
    return pdf.allowModifyAll() ? 0 : 1;
}

// ---- AcroSupport streams, files and paths.
Read_stream support_memory_stream(const char* data, std::uint32_t size)
{
    if (data == nullptr && size != 0) raise(error_bad_parameter);
    // The bytes are copied, so the caller may reuse its buffer at once. Null with size 0 gives an
    // empty stream; the empty literal is there because a string must not be built from a null
    // pointer.
    return new_stream(std::string(data == nullptr ? "" : data, size));
}

std::int32_t support_stream_read(char* buffer, std::int32_t item_size, std::int32_t count, Read_stream stream)
{
    auto& object = checked_stream(stream);
    if (buffer == nullptr || item_size <= 0 || count < 0) raise(error_bad_parameter);
    // Keeps the product of the two within 32 bits. The check before it has already ruled out a
    // zero item size, which would divide by zero here.
    if (count > std::numeric_limits<std::int32_t>::max() / item_size) raise(error_bad_parameter);
    auto wanted = static_cast<std::size_t>(item_size) * static_cast<std::size_t>(count);
    // Only whole items are delivered. With items of 4 bytes, a count of 3 and 10 bytes left, 10 /
    // 4 gives 2 items, so 8 bytes are read.
    auto items = std::min(wanted, object.left()) / static_cast<std::size_t>(item_size);
    object.read(buffer, items * static_cast<std::size_t>(item_size));
    return static_cast<std::int32_t>(items);
}

void support_stream_close(Read_stream stream)
{
    auto& list = state().streams;
    auto it = std::find_if(list.begin(), list.end(), [stream](const auto& owned) { return owned.get() == stream; });
    if (it == list.end()) raise(error_bad_object);
    list.erase(it);
}

File_object& checked_file(Host_file file)
{
    for (auto& view : state().views) {
        if (&view->doc->file == file && file != nullptr) return *file;
    }
    raise(error_bad_object);
}

Path_object& checked_path(Host_path path)
{
    return find_owned(state().paths, path);
}

Host_path support_file_path(Host_file file)
{
    auto& s = state();
    // An unknown file raises while the argument is being built, before anything is added to the
    // list.
    s.paths.push_back(std::make_unique<Path_object>(Path_object{checked_file(file).doc->path}));
    return s.paths.back().get();
}

File_system support_file_system(Host_file file)
{
    // Called only for its check of the handle; null is the successful answer, and the path
    // functions ignore their file system argument.
    checked_file(file);
    return nullptr;  // the one file system of the viewer
}

void support_release_path(File_system, Host_path path)
{
    // Makes an unknown or already released path an error; the removal below would silently do
    // nothing.
    checked_path(path);
    auto& list = state().paths;
    list.erase(std::remove_if(list.begin(), list.end(), [path](const auto& owned) { return owned.get() == path; }),
               list.end());
}

std::int32_t support_path_text(File_system, Host_path path, char* buffer, std::int32_t size)
{
    const std::string text = system_path_text(checked_path(path).posix_path);
    if (buffer == nullptr || size <= 0) raise(error_bad_parameter);
    // The size includes the terminator: a text of 10 bytes needs a buffer of at least 11. Nothing
    // is cut short to fit.
    if (text.size() >= static_cast<std::size_t>(size)) raise(error_out_of_range);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

void support_path_name(File_system, Host_path path, Host_text out)
{
    const auto& text = checked_path(path).posix_path;
    auto slash = text.find_last_of('/');
    // "/a/b.pdf" gives "b.pdf"; a path without a slash is its own name.
    checked(out).text = from_utf8(slash == std::string::npos ? text : text.substr(slash + 1));
}

void support_path_full(File_system, Host_path path, Host_text out)
{
    checked(out).text = from_utf8(checked_path(path).posix_path);
}

// ---- Path forms of a document's path.
char* support_path_display(File_system, Host_path path)
{
    // The converted string is a temporary, so the caller gets a copy from the block store.
    return state().blocks.copy_text(system_path_text(checked_path(path).posix_path));
}

std::int32_t support_path_form(File_system, Host_path path, Atom form, Path_form* out)
{
    const std::string& posix = checked_path(path).posix_path;
    if (out == nullptr) raise(error_bad_parameter);
    // The one form this viewer's file system knows: the path as a C string, in the system encoding.
    if (atom_text(form) != "Cstring") return error_bad_parameter;
    // Converted before the form is stored, so a path without an 8-bit form leaves no entry behind.
    const std::string text = system_path_text(posix);
    auto& forms = state().path_forms;
    forms.push_back(std::make_unique<Path_form_object>(Path_form_object{text}));
    *out = forms.back().get();
    return 0;
}

Path_form_object& checked_form(Path_form form)
{
    return find_owned(state().path_forms, form);
}

void support_release_form(File_system, Path_form form)
{
    checked_form(form);
    erase_where(state().path_forms, [form](const auto& owned) { return owned.get() == form; });
}

// The pointer leads into the form object and is good until support_release_form erases it.
const char* support_form_text(Path_form form)
{
    return checked_form(form).text.c_str();
}

}  // namespace

std::string system_path_text(const std::string& path)
{
    std::string text;
    if (path_to_system(path, text)) return text;
    auto& s = state();
    // The insertion succeeds only the first time a path is seen, so the message appears once per
    // path while every call still raises.
    if (s.paths_without_8bit_form.insert(path).second) {
        *s.err << "lumora-host: " << path
               << ": the name holds a character the system's 8-bit encoding (Windows-1252) cannot hold; "
                  "the plug-in cannot be given this path\n";
    }
    raise(error_bad_parameter);
}

// The functions in the unnamed namespace are reached by their table and number, so each pairing
// here must match the signature the caller expects.
void serve_document_entries()
{
    serve<Table_id::PDModel, 78>(model_cos_doc);
    serve<Table_id::PDModel, 79>(model_file);
    serve<Table_id::PDModel, 83>(model_page_count);
    serve<Table_id::PDModel, 84>(model_acquire_page);
    serve<Table_id::PDModel, 138>(model_release_page);
    serve<Table_id::PDModel, 139>(model_page_doc);
    serve<Table_id::PDModel, 146>(model_media_box);
    serve<Table_id::PDModel, 361>(doc_permission_denied);
    serve<Table_id::AcroSupport, 25>(support_release_path);
    serve<Table_id::AcroSupport, 37>(support_file_path);
    serve<Table_id::AcroSupport, 38>(support_file_system);
    serve<Table_id::AcroSupport, 41>(support_memory_stream);
    serve<Table_id::AcroSupport, 43>(support_stream_read);
    serve<Table_id::AcroSupport, 45>(support_stream_close);
    serve<Table_id::AcroSupport, 64>(support_path_text);
    serve<Table_id::AcroSupport, 70>(support_path_display);
    serve<Table_id::AcroSupport, 90>(support_path_form);
    serve<Table_id::AcroSupport, 91>(support_release_form);
    serve<Table_id::AcroSupport, 92>(support_form_text);
    serve<Table_id::AcroSupport, 98>(support_path_name);
    serve<Table_id::AcroSupport, 99>(support_path_full);
}

}  // namespace host

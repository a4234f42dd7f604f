// Document model entries (PDModel, Cos) over qpdf, and the file, path and stream services of
// AcroSupport that read them. Streams are read decoded.
#include "viewer_internal.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace host {

// Compares addresses only, so a handle is not followed until a view is found that owns it. The
// explicit null test keeps a null handle from matching a view without a document.
Doc_object& checked_doc(Doc doc) {
    for (auto& view : state().views) {
        if (view->doc.get() == doc && doc != nullptr) return *doc;
    }
    raise(error_bad_object);
}

// Page objects belong to their document, so a page resolves only while some view holds that
// document.
Page_object& checked_page(Page page) {
    for (auto& view : state().views) {
        for (auto& owned : view->doc->page_objects) {
            if (owned.get() == page && page != nullptr) return *owned;
        }
    }
    raise(error_bad_object);
}

// Ids are one-based positions in the shared list, and a null object gets id 0 without being
// stored. Annotations and plain objects draw from this same numbering, which model_annot_dict
// relies on.
Cos_obj hand_out(QPDFObjectHandle object) {
    auto& list = state().cos_objects;
    if (object.isNull()) return Cos_obj{0, 0};
    list.push_back(object);
    return Cos_obj{static_cast<std::uint32_t>(list.size()), 0};
}

// Checks the id against the list but not the type of the object, which each caller tests for
// itself. The generation is not looked at.
QPDFObjectHandle& object_of(Cos_obj obj) {
    auto& list = state().cos_objects;
    if (obj.id == 0 || obj.id > list.size()) raise(error_bad_object);
    return list[obj.id - 1u];
}

QPDFObjectHandle page_dict(const Page_object& page) { return page.doc->pages.at(static_cast<std::size_t>(page.index)); }

// The result holds copies of the handles in file order, and these still refer to the document's
// own objects. model_annot_count and model_annot both build on it, so the index of one fits the
// count of the other while the page is unchanged.
std::vector<QPDFObjectHandle> annotations(const Page_object& page) {
    auto annots = page_dict(page).getKey("/Annots");
    std::vector<QPDFObjectHandle> out;
    if (annots.isArray()) {
        for (auto& a : annots.aitems()) {
            if (a.isDictionary()) out.push_back(a);
        }
    }
    return out;
}

// Matches the address of the member embedded in each document, so no separate list of these
// handles is kept.
Cos_doc_object& checked_cos_doc(Cos_doc doc) {
    for (auto& view : state().views) {
        if (&view->doc->cos == doc && doc != nullptr) return *doc;
    }
    raise(error_bad_object);
}

Stream_object& checked_stream(Read_stream stream) {
    for (auto& owned : state().streams) {
        if (owned.get() == stream && stream != nullptr) return *owned;
    }
    raise(error_bad_object);
}

// Takes its own copy of the handle, so the result does not depend on the list entry it came from.
QPDFObjectHandle dictionary_of(Cos_obj obj) {
    auto o = object_of(obj);
    if (o.isStream()) return o.getDict();
    if (!o.isDictionary()) raise(error_bad_object);
    return o;
}

namespace {

// ---- PDModel.
Cos_doc model_cos_doc(Doc doc) { return &checked_doc(doc).cos; }
Host_file model_file(Doc doc) { return &checked_doc(doc).file; }

std::int32_t model_page_count(Doc doc) {
    auto count = checked_doc(doc).pages.size();
    // Limits the count to what the signed result can hold.
    return static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
}

Page model_acquire_page(Doc doc, std::int32_t index) {
    auto& object = checked_doc(doc);
    if (index < 0 || static_cast<std::size_t>(index) >= object.pages.size()) raise(error_out_of_range);
    auto& slot = object.page_objects.at(static_cast<std::size_t>(index));
    // Counts the acquisition only after the index was accepted; model_release_page takes it back.
    ++slot->acquired;
    return slot.get();
}

void model_release_page(Page page) {
    auto& object = checked_page(page);
    if (object.acquired > 0) --object.acquired;
}

Doc model_page_doc(Page page) { return checked_page(page).doc; }

void model_media_box(Page page, Fixed_rect* box) {
    // Tested before the page is resolved, so a null box is reported as a bad parameter even when
    // the page is unknown as well.
    if (box == nullptr) raise(error_bad_parameter);
    auto rect = page_dict(checked_page(page)).getKey("/MediaBox");
    if (!rect.isRectangle()) raise(error_bad_object);
    auto r = rect.getArrayAsRectangle();
    auto fixed = [](double v) {
        double scaled = v * 65536.0;
        // Admits values of roughly -32768 to 32768 points, the range of 16.16 fixed point. NaN
        // fails both comparisons and is refused with the rest.
        if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) raise(error_out_of_range);
        return static_cast<Fixed>(scaled);
    };
    *box = Fixed_rect{fixed(std::min(r.llx, r.urx)), fixed(std::max(r.lly, r.ury)), fixed(std::max(r.llx, r.urx)),
                      fixed(std::min(r.lly, r.ury))};
}

std::int32_t model_annot_count(Page page) {
    return static_cast<std::int32_t>(std::min<std::size_t>(annotations(checked_page(page)).size(), 0x7FFFFFFF));
}

// The index counts dictionaries only, as annotations() filters the others out. Each successful
// call adds a new entry to the handed-out list, even for an annotation asked for before.
Annot model_annot(Page page, std::int32_t index) {
    auto list = annotations(checked_page(page));
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) raise(error_out_of_range);
    auto obj = hand_out(list[static_cast<std::size_t>(index)]);
    return Annot{obj.id, obj.generation};
}

// Makes the same range check as object_of but answers 0 where that would raise, so a caller can
// ask about a doubtful handle.
std::int32_t model_annot_valid(Annot annot) {
    auto& list = state().cos_objects;
    if (annot.id == 0 || annot.id > list.size()) return 0;
    return list[annot.id - 1u].isDictionary() ? 1 : 0;
}

Cos_obj model_annot_dict(Annot annot) {
    // Only the range check matters here; the result is the same id under the other type, so no new
    // entry is added.
    object_of(Cos_obj{annot.id, annot.generation});
    return Cos_obj{annot.id, annot.generation};
}

// ---- Cos.
std::int32_t cos_type(Cos_obj obj) {
    // Id 0 is what hand_out gives for null, so it is answered here; object_of would raise on it.
    if (obj.id == 0) return cos_null;
    auto& o = object_of(obj);
    if (o.isInteger()) return cos_integer;
    if (o.isReal()) return cos_fixed;
    if (o.isBool()) return cos_boolean;
    if (o.isName()) return cos_name;
    if (o.isString()) return cos_string;
    if (o.isStream()) return cos_stream;
    if (o.isDictionary()) return cos_dict;
    if (o.isArray()) return cos_array;
    // Any kind not listed above is also reported as null.
    return cos_null;
}

std::int32_t cos_boolean_value(Cos_obj obj) {
    auto& o = object_of(obj);
    if (!o.isBool()) raise(error_bad_object);
    return o.getBoolValue() ? 1 : 0;
}

Atom cos_name_value(Cos_obj obj) {
    auto& o = object_of(obj);
    if (!o.isName()) raise(error_bad_object);
    // qpdf returns a name with its leading slash and atoms go without it: "/Link" becomes "Link".
    // cos_dict_get puts the slash back.
    return make_atom(o.getName().substr(1));
}

// Returns the raw bytes, which may contain zeros, so a caller that has to handle any string needs
// the length and not just the terminator.
const char* cos_string_value(Cos_obj obj, std::int32_t* length) {
    auto& o = object_of(obj);
    if (!o.isString()) raise(error_bad_object);
    // The bytes stay valid as long as the viewer: kept beside the handed-out objects.
    auto& store = state().strings;
    // Each call stores another string in its own allocation, so pointers returned earlier hold
    // while the store grows.
    store.push_back(std::make_unique<std::string>(o.getStringValue()));
    const auto& bytes = *store.back();
    if (bytes.size() > 0x7FFFFFFFu) raise(error_out_of_range);
    if (length != nullptr) *length = static_cast<std::int32_t>(bytes.size());
    return bytes.c_str();
}

Cos_obj cos_dict_get(Cos_obj dict, Atom key) {
    // The key is looked up in a stream's dictionary as well as in a plain one. A missing key reads
    // as null in qpdf and so comes back as id 0, not as an error.
    return hand_out(dictionary_of(dict).getKey("/" + atom_text(key)));
}

Cos_obj cos_array_get(Cos_obj array, std::int32_t index) {
    auto& o = object_of(array);
    if (!o.isArray()) raise(error_bad_object);
    // An index outside the array raises, whereas an element that is null gives id 0, so a caller
    // can tell the two apart.
    if (index < 0 || index >= o.getArrayNItems()) raise(error_out_of_range);
    return hand_out(o.getArrayItem(index));
}

std::int32_t cos_array_length(Cos_obj array) {
    auto& o = object_of(array);
    if (!o.isArray()) raise(error_bad_object);
    return o.getArrayNItems();
}

// Stricter than dictionary_of: a plain dictionary is refused here.
Cos_obj cos_stream_dict(Cos_obj stream) {
    auto& o = object_of(stream);
    if (!o.isStream()) raise(error_bad_object);
    return hand_out(o.getDict());
}

Cos_obj cos_catalog(Cos_doc doc) { return hand_out(checked_cos_doc(doc).doc->pdf->getRoot()); }
// A document without an information dictionary gives id 0.
Cos_obj cos_info(Cos_doc doc) { return hand_out(checked_cos_doc(doc).doc->pdf->getTrailer().getKey("/Info")); }

// Takes over the bytes and starts reading at position 0. The stream lives until
// support_stream_close erases it.
Read_stream new_stream(std::string data) {
    auto& s = state();
    s.streams.push_back(std::make_unique<Stream_object>(Stream_object{std::move(data), 0}));
    return s.streams.back().get();
}

// Collects decoded bytes up to max_decoded_stream_bytes; the first byte past it ends the decoding.
class Bounded_sink final : public Pipeline {
public:
    // There is no next pipeline: the decoded bytes end here.
    Bounded_sink() : Pipeline("decoded stream", nullptr) {}
    void write(unsigned char const* data, size_t len) override {
        // Compares with the room left instead of adding the sizes, which could overflow. The
        // stored size never passes the limit, so the subtraction cannot wrap: with a limit of 100
        // and 90 bytes held, 10 more fit and 11 do not.
        if (len > max_decoded_stream_bytes - bytes.size()) {
            // Set before throwing, so the caller can still tell the limit was passed if the
            // exception does not reach it.
            too_large = true;
            throw std::length_error("decoded stream past its limit");
        }
        bytes.append(reinterpret_cast<const char*>(data), len);
    }
    // The base class requires this, but the bytes are already in place and nothing is left to
    // flush.
    void finish() override {}

    std::string bytes;
    bool too_large = false;
};

// Decodes the whole stream up front into memory, so later reads cannot fail on a bad filter. The
// second argument is ignored.
Read_stream cos_stream_open(Cos_obj stream, std::int32_t) {
    auto& o = object_of(stream);
    if (!o.isStream()) raise(error_bad_object);
    Bounded_sink sink;
    bool decoded = false;
    try {
        // Warnings stay quiet: a stream that does not decode is the caller's failure to report. A
        // filter qpdf cannot apply is a failure too, not a licence to hand out the encoded bytes.
        bool filtered = false;
        // Asks for every filter qpdf can undo, lossy ones included, with warnings suppressed. The
        // flag is read only after the call has filled it in, and both results must be true.
        decoded = o.pipeStreamData(&sink, &filtered, 0, qpdf_dl_all, true, false) && filtered;
    } catch (const std::exception&) {
        decoded = false;
    }
    // Everything gathered so far is dropped on failure, so a caller never receives a partly
    // decoded stream.
    if (!decoded || sink.too_large) raise(error_io);
    return new_stream(std::move(sink.bytes));
}

// ---- AcroSupport streams, files and paths.
Read_stream support_memory_stream(const char* data, std::uint32_t size) {
    // Null is accepted only together with size 0, which makes an empty stream.
    if (data == nullptr && size != 0) raise(error_bad_parameter);
    return new_stream(std::string(data == nullptr ? "" : data, size));
}

std::int32_t support_stream_read(char* buffer, std::int32_t item_size, std::int32_t count, Read_stream stream) {
    auto& object = checked_stream(stream);
    if (buffer == nullptr || item_size <= 0 || count < 0) raise(error_bad_parameter);
    // Dividing the limit avoids the overflow that multiplying first could cause.
    if (count > std::numeric_limits<std::int32_t>::max() / item_size) raise(error_bad_parameter);
    auto wanted = static_cast<std::size_t>(item_size) * static_cast<std::size_t>(count);
    // The position advances only by bytes that were there, so it never passes the end and this
    // cannot wrap.
    auto left = object.data.size() - object.position;
    auto items = std::min(wanted, left) / static_cast<std::size_t>(item_size);
    auto bytes = items * static_cast<std::size_t>(item_size);
    std::memcpy(buffer, object.data.data() + object.position, bytes);
    // Moves by whole items only. With 10 bytes left and items of 4, the position advances by 8 and
    // the last 2 bytes remain for a read with smaller items.
    object.position += bytes;
    return static_cast<std::int32_t>(items);
}

void support_stream_close(Read_stream stream) {
    auto& list = state().streams;
    // Searches for the iterator that the erase needs; a stream closed twice is not found the
    // second time and raises.
    auto it = std::find_if(list.begin(), list.end(), [stream](const auto& owned) { return owned.get() == stream; });
    if (it == list.end()) raise(error_bad_object);
    list.erase(it);
}

File_object& checked_file(Host_file file) {
    for (auto& view : state().views) {
        if (&view->doc->file == file && file != nullptr) return *file;
    }
    raise(error_bad_object);
}

Path_object& checked_path(Host_path path) {
    for (auto& owned : state().paths) {
        if (owned.get() == path && path != nullptr) return *owned;
    }
    raise(error_bad_object);
}

Host_path support_file_path(Host_file file) {
    auto& s = state();
    // Every call makes a separate path object, which stays in the list until support_release_path
    // is called for it.
    s.paths.push_back(std::make_unique<Path_object>(Path_object{checked_file(file).doc->path}));
    return s.paths.back().get();
}

File_system support_file_system(Host_file file) {
    checked_file(file);
    return nullptr;   // the one file system of the viewer
}

void support_release_path(File_system, Host_path path) {
    // Raises for a path that is not in the list, which the removal alone would let pass.
    checked_path(path);
    auto& list = state().paths;
    list.erase(std::remove_if(list.begin(), list.end(), [path](const auto& owned) { return owned.get() == path; }),
               list.end());
}

std::int32_t support_path_text(File_system, Host_path path, char* buffer, std::int32_t size) {
    // The conversion runs first, so a path the 8-bit encoding cannot hold raises whatever buffer
    // was passed.
    const std::string text = system_path_text(checked_path(path).posix_path);
    if (buffer == nullptr || size <= 0) raise(error_bad_parameter);
    if (text.size() >= static_cast<std::size_t>(size)) raise(error_out_of_range);
    // The extra byte copies the terminator, for which the check above left room.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

void support_path_name(File_system, Host_path path, Host_text out) {
    const auto& text = checked_path(path).posix_path;
    // A path that ends in a slash gives an empty name.
    auto slash = text.find_last_of('/');
    checked(out).text = from_utf8(slash == std::string::npos ? text : text.substr(slash + 1));
}

void support_path_full(File_system, Host_path path, Host_text out) {
    // Goes from UTF-8 straight to the text object, so it also serves paths that system_path_text
    // has to refuse.
    checked(out).text = from_utf8(checked_path(path).posix_path);
}

}  // namespace

// Never returns a substitute text: either the whole path converts or the call raises.
std::string system_path_text(const std::string& path) {
    std::string text;
    if (path_to_system(path, text)) return text;
    auto& s = state();
    if (s.paths_without_8bit_form.insert(path).second) {
        *s.err << "lumora-host: " << path
               << ": the name holds a character the system's 8-bit encoding (Windows-1252) cannot hold; "
                  "the plug-in cannot be given this path\n";
    }
    raise(error_bad_parameter);
}

// Has to run before a plug-in asks for these entries, as the functions are bound to their tables
// and numbers here.
void serve_model_entries() {
    serve<Table_id::PDModel, 15>(model_annot_valid);
    serve<Table_id::PDModel, 26>(model_annot_dict);
    serve<Table_id::PDModel, 78>(model_cos_doc);
    serve<Table_id::PDModel, 79>(model_file);
    serve<Table_id::PDModel, 83>(model_page_count);
    serve<Table_id::PDModel, 84>(model_acquire_page);
    serve<Table_id::PDModel, 138>(model_release_page);
    serve<Table_id::PDModel, 139>(model_page_doc);
    serve<Table_id::PDModel, 146>(model_media_box);
    serve<Table_id::PDModel, 152>(model_annot);
    serve<Table_id::PDModel, 157>(model_annot_count);
    serve<Table_id::Cos, 2>(cos_type);
    serve<Table_id::Cos, 18>(cos_boolean_value);
    serve<Table_id::Cos, 19>(cos_name_value);
    serve<Table_id::Cos, 20>(cos_string_value);
    serve<Table_id::Cos, 21>(cos_dict_get);
    serve<Table_id::Cos, 25>(cos_array_get);
    serve<Table_id::Cos, 29>(cos_array_length);
    serve<Table_id::Cos, 31>(cos_stream_dict);
    serve<Table_id::Cos, 32>(cos_stream_open);
    serve<Table_id::Cos, 34>(cos_catalog);
    serve<Table_id::Cos, 35>(cos_info);
    serve<Table_id::AcroSupport, 25>(support_release_path);
    serve<Table_id::AcroSupport, 37>(support_file_path);
    serve<Table_id::AcroSupport, 38>(support_file_system);
    serve<Table_id::AcroSupport, 41>(support_memory_stream);
    serve<Table_id::AcroSupport, 43>(support_stream_read);
    serve<Table_id::AcroSupport, 45>(support_stream_close);
    serve<Table_id::AcroSupport, 64>(support_path_text);
    serve<Table_id::AcroSupport, 98>(support_path_name);
    serve<Table_id::AcroSupport, 99>(support_path_full);
}

}  // namespace host

/*
 * Implements a pretend host in memory: free functions that answer the plug-in's calls, placed in
 * numbered table slots and backed by one shared state. The constructor makes its own state
 * current, fills the slots, then points the host binding at the tables; from then on a call
 * through the binding reads or changes the same world the test sees. Handles are encoded indexes
 * or addresses inside that state, so they mean nothing once the fake is destroyed. Lookups that
 * fail throw a host error instead of returning a code.
 */
#include "plugin/tests/jmf_fake_host.h"

#include <cstring>
#include <deque>
#include <memory>

#include "plugin/host_binding.h"

namespace jmf_fake {

using namespace host_abi;

// The fake's state and what it holds live outside the anonymous namespace: Fake_host::Saved, a
// member of a class every test file sees, holds the state by value.

// A Cos object handed out: an annotation's dictionary or a copy of a value.
struct Object {
    // When set, page and index locate the live annotation and value is unused; otherwise value
    // holds the copy and the two numbers are meaningless.
    bool is_dict = false;
    int page = 0;
    int index = 0;
    Value value;
};

struct Text {
    // The address of this struct is the handle the plug-in holds, which is why the texts are kept
    // by pointer: the list can grow or shrink without moving them.
    std::u16string text;
    // Storage behind the pointer returned by text_get_8; it has to outlive that call.
    std::string bytes8;
};

struct State {
    World world;
    std::vector<std::string> atoms;  // atom n is atoms[n - 1]
    std::deque<Object> objects;      // Cos_obj id n is objects[n - 1]; a deque keeps bytes in place
    std::vector<std::unique_ptr<Text>> texts;
    // Slot lists indexed by table, then by entry number. The table objects point straight into
    // these lists, so they must not be resized after the constructor has built the tables.
    std::array<std::vector<Proc>, table_count> entries;
    std::array<Table_object, table_count> tables{};
    // Only the addresses of these four tags matter: each serves as a distinct opaque handle, and
    // the values are not read.
    char doc_tag = 0;
    char view_tag = 0;
    char page_view_tag = 0;
    char cos_doc_tag = 0;
};

namespace {

// Set by the constructor and cleared by the destructor; the table entries are plain functions
// without a context argument, so they reach their data through this pointer.
State* state = nullptr;

State& s()
{
    return *state;
}

[[noreturn]] void raise(std::int32_t code)
{
    // Errors travel as a C++ exception; the frame passed to core_push plays no part. A caller that
    // catches one must still pop its frame, or frames_open stays above zero.
    throw Host_error{code};
}

Atom atom_of(const char* name)
{
    // Interns by linear search: the same name gives the same atom again, and a new one takes the
    // next number, so the first name is atom 1 and 0 stays free as no atom.
    auto& atoms = s().atoms;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i] == name) return static_cast<Atom>(i + 1);
    }
    atoms.emplace_back(name);
    return static_cast<Atom>(atoms.size());
}

const std::string& atom_text(Atom atom)
{
    if (atom == 0 || atom > s().atoms.size()) raise(error_bad_parameter);
    return s().atoms[atom - 1u];
}

Cos_obj hand_out(Object object)
{
    // Objects are not removed while the fake lives, so an id stays good until then. The id is the
    // size after the push, which keeps 0 free for the null object.
    s().objects.push_back(std::move(object));
    return Cos_obj{static_cast<std::uint32_t>(s().objects.size()), 0};
}

Object& object_of(Cos_obj obj)
{
    if (obj.id == 0 || obj.id > s().objects.size()) raise(error_bad_object);
    return s().objects[obj.id - 1u];
}

Page& page_of(host_abi::Page page)
{
    // A page handle is the address of the element in the page list. Growing that list can move the
    // pages, after which handles given out earlier no longer match and raise.
    for (auto& p : s().world.pages) {
        if (reinterpret_cast<host_abi::Page>(&p) == page) return p;
    }
    raise(error_bad_object);
}

int page_index(host_abi::Page page)
{
    auto& pages = s().world.pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (reinterpret_cast<host_abi::Page>(&pages[i]) == page) return static_cast<int>(i);
    }
    raise(error_bad_object);
}

Annotation& annotation_of(int page, int index)
{
    auto& pages = s().world.pages;
    // The sign is tested before the cast, since a negative number would turn into a huge unsigned
    // one.
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) raise(error_bad_object);
    auto& list = pages[static_cast<std::size_t>(page)].annotations;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) raise(error_bad_object);
    return list[static_cast<std::size_t>(index)];
}

// Annot: id = page + 1, generation = index.
Annotation& annotation_of(Annot annot)
{
    // Annot{3, 1} becomes page 2, index 1. An id of 0 becomes page -1 and raises.
    return annotation_of(static_cast<int>(annot.id) - 1, static_cast<int>(annot.generation));
}

Text& text_of(Host_text text)
{
    for (auto& t : s().texts) {
        if (reinterpret_cast<Host_text>(t.get()) == text) return *t;
    }
    raise(error_bad_object);
}

Host_text new_text(std::u16string value)
{
    s().texts.push_back(std::make_unique<Text>(Text{std::move(value), {}}));
    return reinterpret_cast<Host_text>(s().texts.back().get());
}

// ---- Core
void core_push(Exception_frame*, Frame_return)
{
    ++s().world.frames_open;
}
void core_pop()
{
    --s().world.frames_open;
}
Atom core_atom(const char* name)
{
    return atom_of(name);
}
const char* core_atom_text(Atom atom)
{
    return atom_text(atom).c_str();
}

// ---- Cos
std::int32_t cos_type(Cos_obj obj)
{
    // The null object is a legal question here, though the other Cos calls raise on it. This lets
    // a caller ask the type of whatever cos_dict_get returned, missing key included.
    if (obj.id == 0) return cos_null;
    const Object& o = object_of(obj);
    if (o.is_dict) return cos_dict;
    switch (o.value.kind) {
    case Value::Kind::boolean:
        return cos_boolean;
    case Value::Kind::name:
        return cos_name;
    case Value::Kind::string:
        return cos_string;
    case Value::Kind::null:
        break;
    }
    return cos_null;
}

std::int32_t cos_bool(Cos_obj obj)
{
    const Object& o = object_of(obj);
    if (o.is_dict || o.value.kind != Value::Kind::boolean) raise(error_bad_object);
    return o.value.flag ? 1 : 0;
}

Atom cos_name_atom(Cos_obj obj)
{
    const Object& o = object_of(obj);
    if (o.is_dict || o.value.kind != Value::Kind::name) raise(error_bad_object);
    return atom_of(o.value.text.c_str());
}

const char* cos_string_bytes(Cos_obj obj, std::int32_t* length)
{
    const Object& o = object_of(obj);
    if (o.is_dict || o.value.kind != Value::Kind::string) raise(error_bad_object);
    // The length leaves out the terminator and counts zero bytes inside the string, which UTF-16BE
    // text contains.
    if (length != nullptr) *length = static_cast<std::int32_t>(o.value.text.size());
    return o.value.text.c_str();
}

Cos_obj cos_dict_get(Cos_obj dict, Atom key)
{
    const Object& o = object_of(dict);
    if (!o.is_dict) raise(error_bad_object);
    auto& entries = annotation_of(o.page, o.index).entries;
    // Reads the annotation as it is now, but hands out a copy: a later put under the same key does
    // not change an object already fetched.
    auto found = entries.find(atom_text(key));
    if (found == entries.end()) return Cos_obj{0, 0};
    return hand_out(Object{false, 0, 0, found->second});
}

Cos_obj cos_new_bool(Cos_doc, std::int32_t, std::int32_t value)
{
    return hand_out(Object{false, 0, 0, Value::boolean(value != 0)});
}

void cos_dict_put(Cos_obj dict, Atom key, Cos_obj value)
{
    const Object& o = object_of(dict);
    if (!o.is_dict) raise(error_bad_object);
    // Writes through to the annotation in the world, so a test sees the change there. An existing
    // entry is replaced, and the value is copied.
    annotation_of(o.page, o.index).entries[atom_text(key)] = object_of(value).value;
}

// ---- PDModel
std::int32_t model_annot_valid(Annot annot)
{
    return annotation_of(annot).valid ? 1 : 0;
}

Atom model_subtype(Annot annot)
{
    auto& entries = annotation_of(annot).entries;
    auto found = entries.find("Subtype");
    if (found == entries.end()) raise(error_bad_object);
    return atom_of(found->second.text.c_str());
}

void model_rect(Annot annot, Fixed_rect* rect)
{
    *rect = annotation_of(annot).rect;
}

std::int32_t model_title(Annot annot, char* buffer, std::int32_t size)
{
    auto& entries = annotation_of(annot).entries;
    auto found = entries.find("T");
    if (found == entries.end()) return 0;
    const std::string& bytes = found->second.text;
    if (buffer != nullptr && size > 0) {
        // Leaves room for the terminator: with size 5, an 8-byte title gives 4 bytes and a zero.
        // The return value is still 8, so the caller can tell it was cut; a null buffer just asks
        // for the length.
        const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, bytes.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<std::int32_t>(bytes.size());
}

Cos_obj model_annot_dict(Annot annot)
{
    // Called only for its checks, so that a bad handle raises here and not at the first use of the
    // dictionary.
    annotation_of(annot);
    return hand_out(Object{true, static_cast<int>(annot.id) - 1, static_cast<int>(annot.generation), {}});
}

Cos_doc model_cos_doc(Doc)
{
    return reinterpret_cast<Cos_doc>(&s().cos_doc_tag);
}
std::int32_t model_page_count(Doc)
{
    return static_cast<std::int32_t>(s().world.pages.size());
}

host_abi::Page model_acquire(Doc, std::int32_t index)
{
    auto& pages = s().world.pages;
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) raise(error_out_of_range);
    // Counted after the range check, so an acquisition that raises needs no release.
    ++s().world.pages_acquired;
    return reinterpret_cast<host_abi::Page>(&pages[static_cast<std::size_t>(index)]);
}

void model_release(host_abi::Page page)
{
    // An unknown page raises before the count changes. Releasing more often than acquiring takes
    // the count below zero.
    page_of(page);
    --s().world.pages_acquired;
}

Annot model_annot(host_abi::Page page, std::int32_t index)
{
    const int p = page_index(page);
    annotation_of(p, index);
    return Annot{static_cast<std::uint32_t>(p + 1), static_cast<std::uint32_t>(index)};
}

std::int32_t model_annot_count(host_abi::Page page)
{
    return static_cast<std::int32_t>(page_of(page).annotations.size());
}

// ---- Host texts: PDF text strings are UTF-16BE after FE FF (to two zero bytes), else Latin-1.
Host_text text_from_16(const char16_t* value, std::int32_t)
{
    return new_text(value == nullptr ? u"" : value);
}

Host_text text_from_pdf(const char* bytes)
{
    std::u16string out;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // An empty string fails the first test, so the byte after its terminator is not read.
    if (b[0] == 0xFE && b[1] == 0xFF) {
        // Steps by whole pairs, so a single zero byte does not end the text: FE FF 00 41 00 00
        // gives "A".
        for (std::size_t i = 2; b[i] != 0 || b[i + 1] != 0; i += 2) {
            out.push_back(static_cast<char16_t>((b[i] << 8) | b[i + 1]));
        }
    } else {
        for (std::size_t i = 0; b[i] != 0; ++i) out.push_back(static_cast<char16_t>(b[i]));
    }
    return new_text(std::move(out));
}

void text_destroy(Host_text text)
{
    auto& texts = s().texts;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        if (reinterpret_cast<Host_text>(it->get()) == text) {
            texts.erase(it);
            return;
        }
    }
    // Destroying the same text twice ends here, as the first call took it off the list.
    raise(error_bad_object);
}

const char16_t* text_get_16(Host_text text, std::int32_t)
{
    return text_of(text).text.c_str();
}

const char* text_get_8(Host_text text, std::int32_t)
{
    Text& t = text_of(text);
    // Rebuilt on each call, so the pointer is good until the next call for this text or its
    // destruction. Units from 0x100 up become '?', two of them for a surrogate pair.
    t.bytes8.clear();
    for (char16_t c : t.text) t.bytes8.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return t.bytes8.c_str();
}

float fixed_to_float(Fixed value)
{
    return static_cast<float>(value) / 65536.0F;
}

// ---- AcroView
Doc_view view_of_doc(Doc doc)
{
    if (doc != reinterpret_cast<Doc>(&s().doc_tag)) raise(error_bad_object);
    return reinterpret_cast<Doc_view>(&s().view_tag);
}

Page_view page_view_of(Doc_view)
{
    return reinterpret_cast<Page_view>(&s().page_view_tag);
}

host_abi::Page page_in_view(Page_view)
{
    auto& pages = s().world.pages;
    // A negative page_in_view becomes a huge index and fails the same check. The page returned is
    // not counted as acquired.
    const auto index = static_cast<std::size_t>(s().world.page_in_view);
    if (index >= pages.size()) raise(error_out_of_range);
    return reinterpret_cast<host_abi::Page>(&pages[index]);
}

void clear_undo(Doc_view)
{
    ++s().world.undo_clears;
}

std::int32_t save(Doc_view view)
{
    if (view != reinterpret_cast<Doc_view>(&s().view_tag)) raise(error_bad_object);
    // Counts attempts: a save that goes on to raise is included, and raising takes precedence over
    // save_answer.
    ++s().world.saves;
    if (s().world.save_raises) raise(error_io);
    return s().world.save_answer;
}

std::int32_t alert(const Alert_params* params)
{
    Alert a;
    a.size = params->size;
    // The words are copied because the plug-in may destroy its host texts after the call. An
    // unknown text raises before anything is recorded.
    a.title = params->title != nullptr ? text_of(params->title).text : u"";
    a.message = params->message != nullptr ? text_of(params->message).text : u"";
    a.check_flag = params->check_flag;
    a.button_set = params->button_set;
    s().world.alerts.push_back(a);
    return 1;
}

template <Table_id T, int N>
void serve(typename Entry<T, N>::Fn fn)
{
    // Puts fn in slot N of table T. Skipped slots stay null, and the parameter type taken from
    // Entry makes a function with the wrong signature fail to compile.
    auto& list = s().entries[static_cast<std::size_t>(T)];
    if (list.size() <= static_cast<std::size_t>(N)) list.resize(static_cast<std::size_t>(N) + 1, nullptr);
    list[static_cast<std::size_t>(N)] = reinterpret_cast<Proc>(fn);
}

void serve_all()
{
    // The order of these lines is free, but a function the plug-in calls needs its line here. The
    // highest number sets a table's length: Cos ends at 22, so it has 23 slots.
    serve<Table_id::Core, 2>(core_push);
    serve<Table_id::Core, 3>(core_pop);
    serve<Table_id::Core, 5>(core_atom);
    serve<Table_id::Core, 7>(core_atom_text);
    serve<Table_id::Cos, 2>(cos_type);
    serve<Table_id::Cos, 9>(cos_new_bool);
    serve<Table_id::Cos, 18>(cos_bool);
    serve<Table_id::Cos, 19>(cos_name_atom);
    serve<Table_id::Cos, 20>(cos_string_bytes);
    serve<Table_id::Cos, 21>(cos_dict_get);
    serve<Table_id::Cos, 22>(cos_dict_put);
    serve<Table_id::PDModel, 15>(model_annot_valid);
    serve<Table_id::PDModel, 16>(model_subtype);
    serve<Table_id::PDModel, 17>(model_rect);
    serve<Table_id::PDModel, 22>(model_title);
    serve<Table_id::PDModel, 26>(model_annot_dict);
    serve<Table_id::PDModel, 78>(model_cos_doc);
    serve<Table_id::PDModel, 83>(model_page_count);
    serve<Table_id::PDModel, 84>(model_acquire);
    serve<Table_id::PDModel, 138>(model_release);
    serve<Table_id::PDModel, 152>(model_annot);
    serve<Table_id::PDModel, 157>(model_annot_count);
    serve<Table_id::ASExtra, 4>(text_from_16);
    serve<Table_id::ASExtra, 10>(text_from_pdf);
    serve<Table_id::ASExtra, 12>(text_destroy);
    serve<Table_id::ASExtra, 22>(text_get_16);
    serve<Table_id::ASExtra, 23>(text_get_8);
    serve<Table_id::AcroSupport, 110>(fixed_to_float);
    serve<Table_id::AcroView, 49>(page_view_of);
    serve<Table_id::AcroView, 109>(page_in_view);
    serve<Table_id::AcroView, 210>(save);
    serve<Table_id::AcroView, 358>(view_of_doc);
    serve<Table_id::AcroView, 370>(alert);
    serve<Table_id::AcroView, 502>(clear_undo);
}

Fixed fixed(double points)
{
    // Converts to 16.16 fixed point, cutting extra fraction bits toward zero: 1.5 points become
    // 98304.
    return static_cast<Fixed>(points * 65536.0);
}

}  // namespace

struct Fake_host::Saved {
    Host_binding binding;
    State state;
};

Fake_host::Fake_host() : saved_(new Saved)
{
    // The old binding is copied before anything is replaced. The state must be current before
    // serve_all, which writes through it.
    saved_->binding = host_binding();
    state = &saved_->state;
    serve_all();
    for (int i = 0; i < table_count; ++i) {
        auto& list = s().entries[static_cast<std::size_t>(i)];
        // Built only after every slot is filled, because filling can move a list and would leave
        // data() stale. A table with no served entry gets length 0.
        s().tables[static_cast<std::size_t>(i)] =
            Table_object{static_cast<Table_id>(i), 0, static_cast<std::uint32_t>(list.size()), list.data()};
        host_binding().tables[static_cast<std::size_t>(i)] = &s().tables[static_cast<std::size_t>(i)];
    }
}

Fake_host::~Fake_host()
{
    // Restored before the state is freed, so the binding does not point at tables that are gone.
    host_binding() = saved_->binding;
    state = nullptr;
    delete saved_;
}

World& Fake_host::world()
{
    return s().world;
}

Doc Fake_host::doc() const
{
    return reinterpret_cast<Doc>(&s().doc_tag);
}

Annotation& Fake_host::add(int page, const std::string& subtype, const std::string& name, const std::string& contents,
                           const std::string& title, std::array<double, 4> rect)
{
    auto& pages = s().world.pages;
    // Page 2 on an empty world creates pages 0 to 2, the first two without annotations. Growing
    // may invalidate page handles already given out, so add pages before the plug-in runs.
    if (pages.size() <= static_cast<std::size_t>(page)) pages.resize(static_cast<std::size_t>(page) + 1);
    Annotation annotation;
    annotation.entries["Subtype"] = Value::name(subtype);
    if (!name.empty()) annotation.entries["Name"] = Value::name(name);
    if (!contents.empty()) annotation.entries["Contents"] = Value::string(contents);
    if (!title.empty()) annotation.entries["T"] = Value::string(title);
    annotation.rect = Fixed_rect{fixed(rect[0]), fixed(rect[1]), fixed(rect[2]), fixed(rect[3])};
    auto& list = pages[static_cast<std::size_t>(page)].annotations;
    list.push_back(annotation);
    // Refers into the page's list; another add to the same page can move it, so finish with the
    // reference first.
    return list.back();
}

}  // namespace jmf_fake

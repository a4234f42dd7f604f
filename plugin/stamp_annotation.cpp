// Building a stamp annotation: its dictionary and its Form XObject appearance from the STAMP
// resource of its kind.
#include "plugin/stamp_annotation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/resource_module.h"
#include "plugin/stamp_text.h"

using namespace host_abi;

namespace {

constexpr std::array<Stamp_kind_info, 3> kinds{{
    {"Kelm_Lumora_Accept", "Approved", 126},
    {"Kelm_Lumora_Rejected", "Rejected", 130},
    {"Kelm_Lumora_Accept_But", "Approved_but", 131},
}};

// A click without dragging gives a stamp of 150 by 75 device units around the point.
constexpr std::int64_t widen_left = 75;
constexpr std::int64_t widen_right = 75;
constexpr std::int64_t widen_top = 38;
constexpr std::int64_t widen_bottom = 37;

// A PDF date text "D:YYYYMMDDHHmmSS+HH'mm'" is this long; the viewer's text is cut to it.
constexpr std::size_t pdf_date_length = 23;
// AcroSupport 4 writes the error text into a buffer of this size.
constexpr std::int32_t error_text_size = 512;

// The form space the STAMP artwork is drawn in.
constexpr float form_width = 184.25f;
constexpr float form_height = 104.88f;

std::int32_t clamped(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Writes Cos objects of one document, direct unless asked.
class Cos_writer {
public:
    explicit Cos_writer(Cos_doc doc) : doc_(doc) {}

    Cos_obj integer(std::int32_t value, bool indirect = false) const
    {
        return host_call<Table_id::Cos, 7>(doc_, indirect ? 1 : 0, value);
    }
    // Numbers go through the viewer's 16.16 fixed point, in which they are stored.
    Cos_obj number(float value) const
    {
        return host_call<Table_id::Cos, 8>(doc_, 0,
                                           host_call<Table_id::AcroSupport, acrosupport_float_to_fixed>(value));
    }
    Cos_obj boolean(bool value) const { return host_call<Table_id::Cos, cos_make_boolean>(doc_, 0, value ? 1 : 0); }
    Cos_obj name(std::string_view text) const
    {
        return host_call<Table_id::Cos, 10>(doc_, 0,
                                            host_call<Table_id::Core, core_make_atom>(std::string(text).c_str()));
    }
    Cos_obj string(std::string_view bytes) const
    {
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw Host_error{error_out_of_range};
        }
        return host_call<Table_id::Cos, 11>(doc_, 0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    Cos_obj dict(bool indirect = false) const { return host_call<Table_id::Cos, 13>(doc_, indirect ? 1 : 0, 0); }
    Cos_obj numbers(std::initializer_list<float> values) const
    {
        Cos_obj array = host_call<Table_id::Cos, cos_make_array>(doc_, 0, static_cast<std::int32_t>(values.size()));
        std::int32_t index = 0;
        for (float value : values) host_call<Table_id::Cos, cos_array_put>(array, index++, number(value));
        return array;
    }
    static void put(Cos_obj dict, const char* key, Cos_obj value)
    {
        host_call<Table_id::Cos, cos_dict_put>(dict, host_call<Table_id::Core, core_make_atom>(key), value);
    }

private:
    Cos_doc doc_;
};

// The current time as a PDF date text.
std::string pdf_date_now()
{
    Host_time time = host_call<Table_id::ASExtra, 98>();
    host_call<Table_id::ASExtra, 108>(time);
    const Host_memory_holder text(host_call<Table_id::ASExtra, 118>(time, 1));
    if (text.get() == nullptr) return {};
    // A shorter text is taken as it is, never read past its end.
    const auto* date = static_cast<const char*>(text.get());
    return std::string(date, strnlen(date, pdf_date_length));
}

// The reviewer's identity as the viewer knows it (identity item 0), as a PDF text string.
std::string author_text()
{
    Host_text_holder text(host_call<Table_id::ASExtra, asextra_new_text>());
    host_call<Table_id::AcroView, 343>(0, text.get());
    const char16_t* units = host_call<Table_id::ASExtra, asextra_text_utf16>(text.get(), 1);
    String_desc author(dsc_type_w);
    dsc_assign_cstr_w(&author, units);
    return stamp_pdf_text(&author);
}

// The STAMP resource of a kind, given back on every way out.
class Stamp_resource {
public:
    explicit Stamp_resource(std::uint16_t id) : data_(res_load_stamp(id, &size_, &handle_)) {}
    ~Stamp_resource() { res_free_stamp(handle_); }
    Stamp_resource(const Stamp_resource&) = delete;
    Stamp_resource& operator=(const Stamp_resource&) = delete;
    const char* data() const { return static_cast<const char*>(data_); }
    std::uint32_t size() const { return size_; }

private:
    std::uint32_t size_ = 0;
    win::HGLOBAL handle_ = nullptr;
    const void* data_;
};

// A host read stream over memory, closed on every way out.
class Memory_stream {
public:
    Memory_stream(const char* data, std::uint32_t size) : stream_(host_call<Table_id::AcroSupport, 41>(data, size)) {}
    ~Memory_stream()
    {
        host_given_back([&] { host_call<Table_id::AcroSupport, acrosupport_close_stream>(stream_); });
    }
    Memory_stream(const Memory_stream&) = delete;
    Memory_stream& operator=(const Memory_stream&) = delete;
    Read_stream get() const { return stream_; }

private:
    Read_stream stream_;
};

Cos_obj appearance_resources(const Cos_writer& cos)
{
    Cos_obj state = cos.dict(true);
    Cos_writer::put(state, "Type", cos.name("ExtGState"));
    Cos_writer::put(state, "SA", cos.boolean(true));
    Cos_writer::put(state, "OP", cos.boolean(false));
    Cos_writer::put(state, "op", cos.boolean(false));
    Cos_writer::put(state, "OPM", cos.integer(1));
    Cos_writer::put(state, "ca", cos.integer(1));
    Cos_writer::put(state, "CA", cos.integer(1));
    Cos_writer::put(state, "BM", cos.name("Normal"));
    Cos_writer::put(state, "SMask", cos.name("None"));
    Cos_writer::put(state, "AIS", cos.boolean(false));
    Cos_obj states = cos.dict();
    Cos_writer::put(states, "GS0", state);

    // The layer the artwork was drawn on; its colour numbers are kept as the artwork has them.
    Cos_obj layer = cos.dict();
    Cos_writer::put(layer, "Color", cos.numbers({20224.0f, -32768.0f, -1.0f}));
    Cos_writer::put(layer, "Title", cos.string("Layer 1"));
    for (const char* flag : {"Editable", "Visible", "Preview", "Printed", "Dimmed"}) {
        Cos_writer::put(layer, flag, cos.boolean(true));
    }
    Cos_obj properties = cos.dict();
    Cos_writer::put(properties, "MC0", layer);

    Cos_obj resources = cos.dict();
    Cos_writer::put(resources, "ExtGState", states);
    Cos_writer::put(resources, "Properties", properties);
    return resources;
}

// The normal appearance: a Form XObject whose decoded content is the STAMP resource. Nothing when
// the resource module has no artwork for the kind (the viewer then draws its own stamp).
void put_appearance(const Cos_writer& cos, Cos_doc doc, Cos_obj annot_dict, const Stamp_kind_info& info)
{
    Stamp_resource artwork(info.resource);
    if (artwork.data() == nullptr ||
        artwork.size() > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return;
    }
    const auto size = static_cast<std::int32_t>(artwork.size());
    Memory_stream bytes(artwork.data(), artwork.size());
    Cos_obj attributes = cos.dict();
    Cos_writer::put(attributes, "Length", cos.integer(size, true));
    Cos_obj filters = host_call<Table_id::Cos, cos_make_array>(doc, 0, 1);
    host_call<Table_id::Cos, cos_array_put>(filters, 0, cos.name("FlateDecode"));
    Cos_writer::put(attributes, "Filter", filters);
    Cos_obj stream =
        host_call<Table_id::Cos, 14>(doc, 1, bytes.get(), 0, 1, attributes, host_call<Table_id::Cos, 6>(), size);
    Cos_obj form = host_call<Table_id::Cos, 31>(stream);
    Cos_writer::put(form, "Type", cos.name("XObject"));
    Cos_writer::put(form, "Name", cos.name("FRM"));
    Cos_writer::put(form, "Subtype", cos.name("Form"));
    Cos_writer::put(form, "FormType", cos.integer(1));
    Cos_writer::put(form, "BBox", cos.numbers({0.0f, 0.0f, form_width, form_height}));
    Cos_writer::put(form, "Matrix", cos.numbers({1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
    Cos_writer::put(form, "Resources", appearance_resources(cos));
    Cos_obj appearance = cos.dict();
    Cos_writer::put(appearance, "N", stream);
    Cos_writer::put(annot_dict, "AP", appearance);
}

// Shows the viewer's text for its current error in a note alert.
void report_host_error()
{
    host_guarded([] {
        std::int32_t code = host_call<Table_id::Core, 4>();
        char text[error_text_size] = {};
        host_call<Table_id::AcroSupport, 4>(code, text, error_text_size);
        text[error_text_size - 1] = '\0';
        host_call<Table_id::AcroView, 5>(text);
    });
}

}  // namespace

const Stamp_kind_info* stamp_kind_info(Stamp_kind kind)
{
    if (kind < stamp_approved || kind > stamp_approved_but) return nullptr;
    return &kinds[static_cast<std::size_t>(kind - stamp_approved)];
}

Stamp_kind stamp_kind_of_name(std::string_view name)
{
    if (name.empty()) return stamp_none;
    for (Stamp_kind kind : {stamp_approved, stamp_rejected, stamp_approved_but}) {
        if (stamp_kind_info(kind)->name.find(name) != std::string_view::npos) return kind;
    }
    return stamp_none;
}

bool stamp_name_holds_full_name(std::string_view name)
{
    return std::any_of(kinds.begin(), kinds.end(),
                       [name](const Stamp_kind_info& info) { return name.find(info.name) != std::string_view::npos; });
}

namespace {

// Builds the stamp on the page at the rectangle in page space; a host error passes to the caller
// with `annot` holding what was created so far.
void build_stamp(Page page, const Fixed_rect& page_rect, const Stamp_kind_info& info, const String_desc* contents,
                 Annot& annot)
{
    annot = host_call<Table_id::PDModel, 153>(page, -2, host_call<Table_id::Core, core_make_atom>("Stamp"), &page_rect);
    Cos_obj dict = host_call<Table_id::PDModel, pdmodel_annot_dict>(annot);
    Cos_doc doc = host_call<Table_id::PDModel, pdmodel_cos_doc>(host_call<Table_id::PDModel, 139>(page));
    const Cos_writer cos(doc);

    Cos_writer::put(dict, "F", cos.integer(4));  // print the stamp with the page
    Cos_writer::put(dict, "Subj", cos.string(info.subject));
    const std::string date = pdf_date_now();
    Cos_writer::put(dict, "CreationDate", cos.string(date));
    Cos_writer::put(dict, "M", cos.string(date));
    Cos_writer::put(dict, "T", cos.string(author_text()));
    Cos_writer::put(dict, "C", cos.numbers({1.0f, 2.0f / 3.0f, 0.0f}));
    Cos_writer::put(dict, "Name", cos.name(info.name));
    Cos_writer::put(dict, "Contents", cos.string(stamp_pdf_text(contents)));
    Cos_writer::put(dict, "CSFeedback", cos.boolean(false));
    put_appearance(cos, doc, dict, info);
}

}  // namespace

Annot stamp_create_annotation(Page_view view, Device_rect* rect, Stamp_kind kind, const String_desc* contents)
{
    Annot annot{0, 0};
    const Stamp_kind_info* info = stamp_kind_info(kind);
    if (rect == nullptr || info == nullptr) return annot;
    if (rect->top == rect->bottom || rect->left == rect->right) {
        *rect = Device_rect{
            clamped(std::int64_t{rect->left} - widen_left), clamped(std::int64_t{rect->top} + widen_top),
            clamped(std::int64_t{rect->right} + widen_right), clamped(std::int64_t{rect->bottom} - widen_bottom)};
    }
    try {
        Host_frame frame;
        Page page = host_call<Table_id::AcroView, acroview_page_of_page_view>(view);
        Fixed_rect page_rect{};
        host_call<Table_id::AcroView, acroview_device_to_page_rect>(view, rect, &page_rect);
        build_stamp(page, page_rect, *info, contents, annot);
    } catch (const Host_error&) {
        report_host_error();
    }
    return annot;
}

Annot stamp_create_on_page(Page page, const Fixed_rect* page_rect, Stamp_kind kind, const String_desc* contents)
{
    Annot annot{0, 0};
    const Stamp_kind_info* info = stamp_kind_info(kind);
    if (page == nullptr || page_rect == nullptr || info == nullptr) return annot;
    try {
        Host_frame frame;
        build_stamp(page, *page_rect, *info, contents, annot);
    } catch (const Host_error&) {
        report_host_error();
    }
    return annot;
}

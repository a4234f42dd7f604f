// The provenance record's XML form: the root "Kelm_dat_info" with a CC child ("CC_TYPE_NONE",
// "CC_TYPE_STD" or "CC_TYPE_DEVLINK") and a separation child ("SEP_TYPE_STD", "SEP_TYPE_TIFF" or
// "SEP_TYPE_ICC"), the fields as their attributes.
#include "color/convdata/dat_info_internal.h"
#include "color/convdata/rendering_intent_names.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/fao_format.h"

namespace {

using namespace dat_info_detail;

// Indexed by the CC type codes 0 to 2, so the order must follow dat_cc_none, dat_cc_standard and
// dat_cc_device_link. The parser and the writer both take the child's name from here, which keeps
// them in step.
constexpr const char16_t* cc_child_names[] = {u"CC_TYPE_NONE", u"CC_TYPE_STD", u"CC_TYPE_DEVLINK"};
// Indexed by the separation type codes in the same way: 0 standard, 1 TIFF, 2 ICC.
constexpr const char16_t* sep_child_names[] = {u"SEP_TYPE_STD", u"SEP_TYPE_TIFF", u"SEP_TYPE_ICC"};

// A view of a literal for the length of one call.
class View {
public:
    explicit View(const char16_t* text) { dsc_view_cstr_w(&d_, text); }
    // The pointer leads into this object, so a View made inside an argument list serves until that
    // full expression ends and must not be kept longer.
    const String_desc* get() const noexcept { return &d_; }

private:
    String_desc d_{dsc_type_w};
};

// KEY, KEY + "_DATE", KEY + "_CS".
struct Attribute_names {
    String_desc name{dsc_type_w};
    String_desc date{dsc_type_w};
    String_desc checksum{dsc_type_w};
    explicit Attribute_names(const char16_t* key)
    {
        // The key goes in first because the other two names are built from it: GRD_IN gives
        // GRD_IN_DATE and GRD_IN_CS.
        dsc_assign_cstr_w(&name, key);
        dsc_init_concat_cstr_w(&date, &name, u"_DATE");
        dsc_init_concat_cstr_w(&checksum, &name, u"_CS");
    }
};

// Types 1 and 2 as they are; any other as 0 (NONE, STD).
std::size_t known_type(std::int32_t type) noexcept
{
    // The result indexes the child name tables, so a type such as 7 has to land on entry 0 and not
    // past the end.
    return type == 1 || type == 2 ? static_cast<std::size_t>(type) : 0;
}

const Xml_element* child(const Xml_element& root, const char16_t* name)
{
    return root.find_child_const(View(name).get());
}

void read_file(const Xml_element& element, const File_key& file, Dat_info* info)
{
    const Attribute_names names(file.key);
    // The member pointer picks the field of the record, so a table of File_key entries is enough
    // to read a set of files. An absent attribute is no error, hence the dropped results.
    Dat_file_ref& ref = info->*file.ref;
    static_cast<void>(element.get_attribute(&names.name, &ref.name));
    static_cast<void>(element.get_attribute(&names.date, &ref.date));
    static_cast<void>(element.get_attribute(&names.checksum, &ref.checksum));
}

void read_files(const Xml_element& element, std::span<const File_key> files, Dat_info* info)
{
    for (const File_key& file : files) {
        read_file(element, file, info);
    }
}

// The intent of the attribute; `missing` when it is absent.
std::int32_t read_intent(const Xml_element& element, const char16_t* key, std::int32_t missing)
{
    String_desc value(dsc_type_w);
    return element.get_attribute(View(key).get(), &value) != 0 ? dat_intent_by_name(&value) : missing;
}

void read_cc_standard(const Xml_element& element, Dat_info* info)
{
    read_files(element, cc_standard_files, info);
    // An absent CMYK intent is set to dat_intent_fallback, whereas parse_xml passes the current
    // separation intent as `missing` and so keeps it.
    info->cmyk_intent = read_intent(element, u"CMYK_ICC_RI", dat_intent_fallback);
    String_desc value(dsc_type_w);
    if (element.get_attribute(View(u"CMYK_FT").get(), &value) != 0) {
        info->cmyk_done = is_done(&value) ? 1 : 0;
    }
    // The descriptor may still hold the CMYK_FT text when this attribute is absent, so the return
    // value has to be tested before the text is used. An empty or non-numeric value leaves the
    // flag as it was.
    if (element.get_attribute(View(u"KEEP_PURE_BLACK").get(), &value) != 0 && !dsc_is_empty_w(&value)) {
        static_cast<void>(parse_int(&value, &info->keep_pure_black));
    }
    static_cast<void>(element.get_attribute(View(u"START_POINT_BLACK").get(), &info->start_point_black));
    static_cast<void>(element.get_attribute(View(u"CMY_REDUCTION").get(), &info->cmy_reduction));
}

void write_file(Xml_element* element, const char16_t* key, const Dat_file_ref& ref)
{
    const Attribute_names names(key);
    if (!dsc_is_empty_w(&ref.name)) {
        element->add_attribute(&names.name, &ref.name);
    }
    // Date and checksum go out as a pair or not at all; a file with only one of them is written by
    // name alone.
    if (has_stamp(ref)) {
        element->add_attribute(&names.date, &ref.date);
        element->add_attribute(&names.checksum, &ref.checksum);
    }
}

void write_files(Xml_element* element, const Dat_info& info, std::span<const File_key> files)
{
    for (const File_key& file : files) {
        write_file(element, file.key, info.*file.ref);
    }
}

void add_text(Xml_element* element, const char16_t* key, const char16_t* value)
{
    element->add_attribute(View(key).get(), View(value).get());
}

void add_number(Xml_element* element, const char16_t* key, std::int32_t value)
{
    String_desc text(dsc_type_w);
    fao_format_w(&text, u"!UL", static_cast<std::uint32_t>(value));
    element->add_attribute(View(key).get(), &text);
}

}  // namespace

namespace dat_info_detail {

void parse_xml(const String_desc* text, Dat_info* info)
{
    Xml_document document;
    if (document.parse_text(text, nullptr) != 1) {
        // Only the two types are cleared; file names, grid points and the other fields stay as the
        // caller had them.
        info->cc_type = dat_cc_none;
        info->sep_type = dat_sep_standard;
        return;
    }
    const Xml_element& root = document.root;

    // The children are tried in a fixed order, so a root with both a standard and a device link
    // child counts as standard.
    const Xml_element* cc = child(root, cc_child_names[dat_cc_standard]);
    if (cc != nullptr) {
        info->cc_type = dat_cc_standard;
        read_cc_standard(*cc, info);
    } else if ((cc = child(root, cc_child_names[dat_cc_device_link])) != nullptr) {
        info->cc_type = dat_cc_device_link;
        read_files(*cc, device_link_files, info);
    } else {
        // The none child is looked up only so that its CC_GPOINTS can be read below; cc stays null
        // without it.
        info->cc_type = dat_cc_none;
        cc = child(root, cc_child_names[dat_cc_none]);
    }
    if (cc != nullptr) {
        String_desc value(dsc_type_w);
        if (cc->get_attribute(View(u"CC_GPOINTS").get(), &value) != 0) {
            static_cast<void>(parse_int(&value, &info->grid_points));
        }
    }
    // Covers an absent CC_GPOINTS as well as a written 0: a standard conversion read into a fresh
    // record ends with 11 points. A nonzero count the record already held is kept.
    if (info->cc_type != dat_cc_none && info->grid_points == 0) {
        info->grid_points = dat_default_grid_points;
    }

    const Xml_element* sep = nullptr;
    if (child(root, sep_child_names[dat_sep_standard]) != nullptr) {
        info->sep_type = dat_sep_standard;
    } else if ((sep = child(root, sep_child_names[dat_sep_tiff])) != nullptr) {
        info->sep_type = dat_sep_tiff;
        read_files(*sep, sep_tiff_files, info);
    } else if ((sep = child(root, sep_child_names[dat_sep_icc])) != nullptr) {
        info->sep_type = dat_sep_icc;
        read_files(*sep, sep_icc_files, info);
        info->sep_intent = read_intent(*sep, u"SEP_ICC_RI", info->sep_intent);
    } else {
        info->sep_type = dat_sep_standard;
    }
}

Cond_value write_xml(String_desc* out, const Dat_info& info)
{
    Xml_element root;
    root.set_name(View(u"Kelm_dat_info").get());
    const String_desc empty(dsc_type_w);
    // Both children are created before either is filled, so one null check covers them. The cc
    // pointer has to stay valid while sep is added.
    Xml_element* cc = root.add_child(View(cc_child_names[known_type(info.cc_type)]).get(), &empty);
    Xml_element* sep = root.add_child(View(sep_child_names[known_type(info.sep_type)]).get(), &empty);
    if (cc == nullptr || sep == nullptr) {
        return zazo_vmgeterr;
    }
    add_number(cc, u"CC_GPOINTS", written_grid_points(info));
    write_files(cc, info, cc_files(info));
    // These are the attributes that read_cc_standard looks for, so a key added or renamed here
    // must change there too.
    if (info.cc_type == dat_cc_standard) {
        add_text(cc, u"CMYK_ICC_RI", dat_intent_name(info.cmyk_intent));
        add_text(cc, u"CMYK_FT", done_text(info.cmyk_done));
        if (writes_black_fields(info)) {
            add_number(cc, u"KEEP_PURE_BLACK", info.keep_pure_black);
            cc->add_attribute(View(u"START_POINT_BLACK").get(), &info.start_point_black);
            cc->add_attribute(View(u"CMY_REDUCTION").get(), &info.cmy_reduction);
        }
    }
    write_files(sep, info, sep_files(info));
    if (info.sep_type == dat_sep_icc) {
        add_text(sep, u"SEP_ICC_RI", dat_intent_name(info.sep_intent));
    }
    return root.to_text(out, false, false);
}

}  // namespace dat_info_detail

// The XML file form of a spot-colour library (.scgx): writer and reader over the XML document model.
//
// Element tree: the root "Kelm_spotcolor_color_correction" (library texts and switches) holds
// "SpotcolorSCG" (the colorants and one "Color" per ink with its tints and dot gain), "CommonDotgain",
// "Tolerance" and "Merge" (the overprint table as blank-separated numbers).
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "color/values/colorant_names.h"
#include "color/values/static_colors.h"
#include "color/spotlib/library_xml_internal.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/tint_batch_internal.h"
#include "rtl/system/install_key.h"
#include "rtl/system/os_services.h"
#include "rtl/system/version_info.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_edit.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

using spotlib_detail::add_child;
using spotlib_detail::lit;
using spotlib_detail::put_real;
using spotlib_detail::put_text;

namespace {

constexpr char16_t root_name[] = u"Kelm_spotcolor_color_correction";
// The texts of "Generator" and "Created" when the automatic-test switch is on.
constexpr char16_t fixed_created[] = u"2017-11-11 11:11:11";
constexpr char16_t remark_separator[] = u"; ";
constexpr char16_t line_end[] = u"\r\n";

// The tint-entry channels written always, in this order, then those written only when not 0.
constexpr int always_channels[] = {slib_lab_l,  slib_lab_a,   slib_lab_b, slib_cmyk_c,      slib_cmyk_m,   slib_cmyk_y,
                                   slib_cmyk_k, slib_opacity, slib_order, slib_tol_caution, slib_tol_error};
constexpr int extra_channels[] = {slib_cmyk_or, slib_cmyk_gr,     slib_cmyk_wt,
                                  slib_cmyk_si, slib_cmyk_violet, slib_cmyk_8th};

bool named(const Xml_element* element, const char16_t* name)
{
    return dsc_equals_cstr_w(&element->name, name) != 0;
}

// A channel name of the tint record (ASCII) as a terminated 16-bit attribute name.
struct Channel_key {
    static constexpr std::size_t capacity = 16;
    char16_t text[capacity] = {};
    explicit Channel_key(const char* name) noexcept
    {
        for (std::size_t i = 0; name != nullptr && name[i] != 0 && i + 1 < capacity; ++i) {
            text[i] = static_cast<unsigned char>(name[i]);
        }
    }
};

// ---- Writing.

void put_decimals(Xml_element* element, const char16_t* attribute, float value)
{
    put_real(element, attribute, u"!.5F", value);
}

// The 8-bit text read as Windows-1252 into an attribute.
void put_ansi(Xml_element* element, const char16_t* attribute, const String_desc* text8)
{
    String_desc wide(dsc_type_w);
    dsc_init_decode_ansi_w(&wide, text8);
    put_text(element, attribute, &wide);
}

void write_generator(Xml_element* root)
{
    String_desc generator(dsc_type_w);
    String_desc created(dsc_type_w);
    if (os_is_automatic_test() != 0) {
        os_get_program_file_name(&generator);
        dsc_assign_cstr_w(&created, fixed_created);
    } else {
        ver_format_about_line(&generator, nullptr, true);
        Time_fields now;
        (void)os_get_local_time_fields(&now);
        fao_format_w(&created, u"!4ZL-!2ZL-!2ZL !2ZL:!2ZL:!2ZL", now.year, now.month, now.day, now.hour, now.minute,
                     now.second);
    }
    put_text(root, u"Generator", &generator);
    put_text(root, u"Created", &created);
}

void write_knots(Xml_element* parent, const Slib_dotgain& knots)
{
    for (std::int32_t i = 0; i < knots.count(); ++i) {
        Xml_element* tint = add_child(parent, u"Tint");
        put_decimals(tint, u"Base", knots.x[i]);
        put_decimals(tint, u"Value", knots.y[i]);
    }
}

void write_spectral(Xml_element* parent, const char16_t* name, const Spectral_table& table)
{
    if (table.rows() <= 0) {
        return;
    }
    if (!cond_ok(table.write_xml(add_child(parent, name)))) {
        throw std::bad_alloc();
    }
}

void write_colorants(Xml_element* scg, const Colorant_list& list, const Float3_array& colours)
{
    if (list.count() == 0) {
        return;
    }
    Xml_element* colorants = add_child(scg, u"Colorants");
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const Color_value* colour = list.item(i);
        Xml_element* colorant = add_child(colorants, u"Colorant");
        String_desc name(dsc_type_w);
        cval_get_name_w(colour, &name);
        put_text(colorant, u"Name", &name);
        // A colour with alternates stands for all its parts together: their sum, held at 100.
        Cval_four ymck = colour->channels;
        if (colour->next != nullptr) {
            cval_sum_chain(colour, ymck);
        }
        put_real(colorant, u"CMYK_C", u"!F", ymck[2]);
        put_real(colorant, u"CMYK_M", u"!F", ymck[1]);
        put_real(colorant, u"CMYK_Y", u"!F", ymck[0]);
        put_real(colorant, u"CMYK_K", u"!F", ymck[3]);
        if (i < colours.size()) {
            put_real(colorant, u"LAB_L", u"!F", colours[i].x);
            put_real(colorant, u"LAB_A", u"!F", colours[i].y);
            put_real(colorant, u"LAB_B", u"!F", colours[i].z);
        }
    }
}

void put_channel(Xml_element* element, const CSpotTint& entry, int code)
{
    const Channel_key key(slib_channel_name(code));
    put_decimals(element, key.text, entry.GetChannel(code));
}

void write_ink(Xml_element* scg, const CSpotInk& ink)
{
    Xml_element* color = add_child(scg, u"Color");
    put_text(color, u"ColorName", &ink.name);
    if (ink.live != 0) {
        const String_desc yes = lit(u"true");
        put_text(color, u"PantoneLIVE", &yes);
        put_ansi(color, u"PantoneLIVEPaletteGUID", &ink.palette_id);
    }
    for (std::int32_t i = 0; i < ink.tints.size(); ++i) {
        const CSpotTint& entry = ink.tints[i];
        Xml_element* tint = add_child(color, u"Tint");
        put_decimals(tint, u"Value", entry.GetTint());
        if (ink.live != 0) {
            const String_desc id = entry.GetName();
            put_ansi(tint, u"PantoneLIVEColorGUID", &id);
        }
        Xml_element* definition = add_child(tint, u"ColorDefinition");
        for (const int code : always_channels) {
            put_channel(definition, entry, code);
        }
        for (const int code : extra_channels) {
            if (entry.GetChannel(code) != 0.0F) {
                put_channel(definition, entry, code);
            }
        }
        write_spectral(definition, u"Spectral", entry.Spectral());
        if (i < ink.tints_over_black.size()) {
            write_spectral(definition, u"SpectralOverBlack", ink.tints_over_black[i].Spectral());
        }
    }
    if (ink.dotgain_on != 0 && ink.dotgain.count() > 0) {
        write_knots(add_child(color, u"Dotgain"), ink.dotgain);
    }
}

// ---- Reading.

bool attribute_text(const Xml_element* element, const char16_t* attribute, String_desc* out)
{
    const String_desc key = lit(attribute);
    return element->get_attribute(&key, out) != 0;
}

// The attribute as 8-bit Windows-1252 text; false, *out untouched, when missing.
bool attribute_ansi(const Xml_element* element, const char16_t* attribute, String_desc* out)
{
    String_desc wide(dsc_type_w);
    if (!attribute_text(element, attribute, &wide)) {
        return false;
    }
    String_desc ansi(dsc_type_n);
    dsc_init_encode_ansi_n(&ansi, &wide);
    dsc_assign_n(out, &ansi);
    return true;
}

// The numbers of a .scgx document: white space and a '+' before them allowed, a decimal comma read as
// the point.
constexpr Num_real_syntax scgx_number_syntax{.decimal_comma = true};

class Scgx_reader {
public:
    explicit Scgx_reader(CSpotcolorGradFileBase* library) : library_(library) {}

    void read_root(const Xml_element& root);
    // Whether a value no float holds (beyond the float range, "inf", "nan") was met: the file is then
    // refused, naming refused_line().
    [[nodiscard]] bool refused() const noexcept { return refused_; }
    // The line of the element holding the first such value.
    [[nodiscard]] std::uint32_t refused_line() const noexcept { return refused_line_; }

private:
    // "file <path> " and the rest appended to the error text.
    void message(const char16_t* rest);
    // Notes a value of the element that no float holds; the first one names the line.
    void refuse(const Xml_element& element) noexcept;
    // The attribute's number, by the one reader of data values (a text without a number reads 0, a
    // value no float holds 0 and refuse()); false, *out untouched, when the attribute is missing.
    bool number(const Xml_element& element, const char16_t* attribute, float* out);
    float number_or(const Xml_element& element, const char16_t* attribute, float fallback);
    void read_colorants(const Xml_element& colorants);
    void read_color(const Xml_element& color);
    void read_tint(const Xml_element& element, CSpotTint* entry, CSpotTint* over_black);
    // The element's "Tint" children as knots; the number of pairs taken.
    std::int32_t read_knots(const Xml_element& element, Slib_dotgain* knots, const char16_t* bad_tint);
    void read_merge(const Xml_element& merge);

    CSpotcolorGradFileBase* library_;
    bool refused_ = false;
    std::uint32_t refused_line_ = 0;
};

void Scgx_reader::message(const char16_t* rest)
{
    String_desc text(dsc_type_w);
    fao_format_w(&text, u"file !AS ", &library_->file_path);
    const String_desc tail = lit(rest);
    dsc_append_w(&text, &tail);
    dsc_append_w(&library_->error_text, &text);
}

void Scgx_reader::refuse(const Xml_element& element) noexcept
{
    if (!refused_) {
        refused_ = true;
        refused_line_ = element.line;
    }
}

bool Scgx_reader::number(const Xml_element& element, const char16_t* attribute, float* out)
{
    const String_desc key = lit(attribute);
    String_desc text(dsc_type_w);
    if (element.get_attribute(&key, &text) == 0) {
        return false;
    }
    const Num_real read = num_read_real_w(std::u16string_view(text.text_w(), dsc_length_w(&text)), scgx_number_syntax);
    if (read.status == Num_real_status::refused) {
        refuse(element);
    }
    *out = read.value;
    return true;
}

float Scgx_reader::number_or(const Xml_element& element, const char16_t* attribute, float fallback)
{
    float value = fallback;
    (void)number(element, attribute, &value);
    return value;
}

void Scgx_reader::read_root(const Xml_element& root)
{
    String_desc text(dsc_type_w);
    if (attribute_text(&root, u"Name", &text)) {
        dsc_assign_w(&library_->name, &text);
    }
    (void)attribute_ansi(&root, u"Copyright", &library_->copyright);
    if (attribute_text(&root, u"IccProfile", &text)) {
        dsc_assign_w(&library_->icc_profile, &text);
    } else {
        message(u"expected \"IccProfile:\"");
    }
    if (attribute_text(&root, u"Remarks", &text)) {
        const String_desc separator = lit(remark_separator);
        const String_desc crlf = lit(line_end);
        (void)dsc_replace_w(&text, &separator, &crlf, nullptr, -1, 0);
        dsc_assign_w(&library_->remarks, &text);
    }
    if (attribute_text(&root, u"ProportionalMerge", &text)) {
        std::size_t used = 0;
        library_->proportional_merge = num_parse_int_radix_w(&text, &used, 10);
    }
    for (std::int32_t i = 0; i < root.child_count(); ++i) {
        const Xml_element& child = *root.child_at(i);
        if (named(&child, u"SpotcolorSCG")) {
            for (std::int32_t k = 0; k < child.child_count(); ++k) {
                const Xml_element& item = *child.child_at(k);
                if (named(&item, u"Colorants")) {
                    read_colorants(item);
                } else if (named(&item, u"Color")) {
                    read_color(item);
                }
            }
        } else if (named(&child, u"CommonDotgain")) {
            if (read_knots(child, &library_->dotgain, u"\"CommonDotgain/Tints\" exspect 2 values") < 2) {
                message(u"\"CommonDotgain\" exspect 2 knots minimum");
            }
        } else if (named(&child, u"Tolerance")) {
            (void)number(child, u"Caution", &library_->default_tol_caution);
            (void)number(child, u"Error", &library_->default_tol_error);
        } else if (named(&child, u"Merge")) {
            read_merge(child);
        }
    }
}

void Scgx_reader::read_colorants(const Xml_element& colorants)
{
    // Taken by position: once a child is skipped, the list (or the Lab triples) no longer has as many
    // entries as the next position, so nothing after it is taken.
    Colorant_list list = library_->Colorants();
    Float3_array colours;
    for (const Float3& lab : library_->ColorantColours()) {
        colours.add(lab);
    }
    for (std::int32_t i = 0; i < colorants.child_count(); ++i) {
        const Xml_element& colorant = *colorants.child_at(i);
        if (!named(&colorant, u"Colorant")) {
            continue;
        }
        String_desc name(dsc_type_n);
        (void)attribute_ansi(&colorant, u"Name", &name);
        const std::string_view name_view(name.text_n(), dsc_length_n(&name));
        const Cval_four ymck{number_or(colorant, u"CMYK_Y", 0.0F), number_or(colorant, u"CMYK_M", 0.0F),
                             number_or(colorant, u"CMYK_C", 0.0F), number_or(colorant, u"CMYK_K", 0.0F)};
        const Float3 lab{number_or(colorant, u"LAB_L", -1.0F), number_or(colorant, u"LAB_A", -1.0F),
                         number_or(colorant, u"LAB_B", -1.0F)};
        if (name_view.empty() || list.count() != i) {
            continue;
        }
        const Cval_static_colors& statics = cval_static_colors();
        if (clr_is_cyan_name(name_view)) {
            (void)list.add(&statics.cyan);
        } else if (clr_is_magenta_name(name_view)) {
            (void)list.add(&statics.magenta);
        } else if (clr_is_yellow_name(name_view)) {
            (void)list.add(&statics.yellow);
        } else if (clr_is_black_name(name_view)) {
            (void)list.add(&statics.black);
        } else {
            Color_value spot;
            cval_init_named_cmyk(&spot, name_view, ymck);
            (void)list.add(&spot);
        }
        if (colours.size() == i && lab.x >= 0.0F) {
            colours.add(lab);
        }
    }
    library_->SetColorants(list, colours);
}

void Scgx_reader::read_color(const Xml_element& color)
{
    String_desc ink_name(dsc_type_w);
    (void)attribute_text(&color, u"ColorName", &ink_name);
    CSpotInk* ink = nullptr;
    // The ramps' entries after the ink's first, placed once the Color is read.
    spotlib_detail::Tint_batch first_ramp;
    spotlib_detail::Tint_batch second_ramp;
    float tint = 0.0F;
    for (std::int32_t i = 0; i < color.child_count(); ++i) {
        const Xml_element& child = *color.child_at(i);
        if (named(&child, u"Tint")) {
            // A Tint without a value repeats the previous one's.
            (void)number(child, u"Value", &tint);
            CSpotTint* entry = nullptr;
            if (ink == nullptr) {
                entry = library_->AppendSpotWithTint(&ink_name, tint, &ink);
            } else {
                entry = first_ramp.add(tint);
            }
            read_tint(child, entry, second_ramp.add(tint));
        } else if (named(&child, u"Dotgain") && ink != nullptr) {
            if (read_knots(child, &ink->dotgain, u"\"Dotgain/Tints\" exspect 2 values") >= 2) {
                ink->dotgain_on = 1;
            } else {
                message(u"\"Dotgain\" exspect 2 knots minimum");
            }
        }
    }
    if (ink == nullptr) {
        return;
    }
    first_ramp.place_into(&ink->tints);
    second_ramp.place_into(&ink->tints_over_black);
    String_desc live(dsc_type_w);
    if (attribute_text(&color, u"PantoneLIVE", &live) && dsc_compare_nocase_cstr_w(&live, u"true") == 0) {
        ink->live = 1;
        (void)attribute_ansi(&color, u"PantoneLIVEPaletteGUID", &ink->palette_id);
    }
}

void Scgx_reader::read_tint(const Xml_element& element, CSpotTint* entry, CSpotTint* over_black)
{
    String_desc id(dsc_type_n);
    if (attribute_ansi(&element, u"PantoneLIVEColorGUID", &id)) {
        entry->SetName(&id);
    }
    if (element.child_count() == 0 || !named(element.child_at(0), u"ColorDefinition")) {
        return;
    }
    const Xml_element& definition = *element.child_at(0);
    for (const Slib_channel& channel : slib_channel_table()) {
        if (channel.name == nullptr) {
            break;
        }
        const Channel_key key(channel.name);
        float value = 0.0F;
        if (number(definition, key.text, &value)) {
            entry->SetChannelByName(channel.name, value);
        }
    }
    const String_desc spectral = lit(u"Spectral");
    const String_desc over_black_name = lit(u"SpectralOverBlack");
    for (const auto& [name, target] : {std::pair{&spectral, entry}, std::pair{&over_black_name, over_black}}) {
        if (const Xml_element* table = definition.find_child_const(name)) {
            bool refused_table = false;
            target->Spectral().read_xml(table, &refused_table);
            if (refused_table) {
                refuse(*table);
            }
        }
    }
}

std::int32_t Scgx_reader::read_knots(const Xml_element& element, Slib_dotgain* knots, const char16_t* bad_tint)
{
    std::int32_t pairs = 0;
    for (std::int32_t i = 0; i < element.child_count(); ++i) {
        const Xml_element& tint = *element.child_at(i);
        float base = 0.0F;
        float value = 0.0F;
        if (named(&tint, u"Tint") && number(tint, u"Base", &base) && number(tint, u"Value", &value)) {
            (void)knots->add(base, value);
            ++pairs;
        } else {
            message(bad_tint);
        }
    }
    return pairs;
}

void Scgx_reader::read_merge(const Xml_element& merge)
{
    if (library_->AllocOverprintTable() == 0) {
        message(u"\"Merge\" no storage for the overprint table");
        return;
    }
    float* table = library_->OverprintTable();
    constexpr auto capacity = static_cast<std::int32_t>(CSpotcolorGradFileBase::overprint_floats);
    std::int32_t count = capacity;
    bool refused_value = false;
    (void)merge.get_text_reals(table, &count, &refused_value);
    if (refused_value) {
        refuse(merge);
    }
    if (count < capacity) {
        // A short table must not keep values of an earlier one where the file has none.
        std::memset(table + count, 0, static_cast<std::size_t>(capacity - count) * sizeof(float));
        String_desc text(dsc_type_w);
        fao_format_w(&text, u"file !AS \"Merge\" exspect !UL values, found !UL", &library_->file_path, capacity, count);
        dsc_append_w(&library_->error_text, &text);
    }
}

}  // namespace

bool CSpotcolorGradFileBase::WriteScgx(const String_desc* path)
{
    Xml_element root;
    const String_desc root_key = lit(root_name);
    root.set_name(&root_key);
    put_text(&root, u"Name", &name);
    put_ansi(&root, u"Copyright", &copyright);
    write_generator(&root);
    put_text(&root, u"IccProfile", &icc_profile);
    if (dsc_length_w(&remarks) > 0) {
        String_desc joined(dsc_type_w);
        dsc_assign_w(&joined, &remarks);
        const String_desc crlf = lit(line_end);
        const String_desc separator = lit(remark_separator);
        (void)dsc_replace_w(&joined, &crlf, &separator, nullptr, -1, 0);
        put_text(&root, u"Remarks", &joined);
    }
    // Written in both states, so that a library saved with the switch off reads back off.
    const String_desc merge_flag = lit(proportional_merge != 0 ? u"1" : u"0");
    put_text(&root, u"ProportionalMerge", &merge_flag);

    Xml_element* scg = add_child(&root, u"SpotcolorSCG");
    write_colorants(scg, colorants_, colorant_colours_);
    for (const CSpotInk& ink : spots) {
        write_ink(scg, ink);
    }
    if (dotgain.count() > 0) {
        write_knots(add_child(&root, u"CommonDotgain"), dotgain);
    }
    Xml_element* tolerance = add_child(&root, u"Tolerance");
    put_decimals(tolerance, u"Caution", default_tol_caution);
    put_decimals(tolerance, u"Error", default_tol_error);
    if (HasOverprintTable()) {
        Xml_element* merge = add_child(&root, u"Merge");
        if (!cond_ok(merge->set_text_floats(std::span<const float>(overprint_table_, overprint_floats)))) {
            return false;
        }
    }
    if (!cond_ok(root.save_file(path))) {
        return false;
    }
    modified_ = 0;
    return true;
}

bool CSpotcolorGradFileBase::ReadScgx(const String_desc* path)
{
    // The library is emptied only once the document is accepted: a refused file leaves it as it was.
    Xml_document document;
    String_desc reason(dsc_type_w);
    const Cond_value loaded = document.load_file(path, &reason);
    if (!cond_ok(loaded)) {
        // The parser says why it refused the text (with line and column); the file layer's status says
        // why there was no text to parse.
        if (dsc_is_empty_w(&reason)) {
            fao_format_msg_w(&reason, loaded != 0 ? loaded : zazo_vmgeterr);
        }
        fao_format_w(&error_text, u"file !AS: !AS", path, &reason);
        return false;
    }
    if (!named(&document.root, root_name)) {
        String_desc expected(dsc_type_w);
        dsc_view_cstr_w(&expected, root_name);
        fao_format_w(&error_text, u"file !AS: the document element is not \"!AS\"", path, &expected);
        return false;
    }
    const String_desc source(*path);  // the path may be a text of this library
    // The document is read into a library of its own, which this one takes over only once every value
    // was read: a value no float holds refuses the file, and this library stays as it was.
    CSpotcolorGradFileBase read;
    dsc_assign_w(&read.file_path, &source);
    read.proportional_merge = proportional_merge;  // kept when the document does not say
    Scgx_reader reader(&read);
    reader.read_root(document.root);
    if (reader.refused()) {
        fao_format_w(&error_text, u"file !AS: value beyond the float range or not a number, line !UL", &source,
                     reader.refused_line());
        return false;
    }
    take_read_contents(read, source);
    dsc_swap_w(&error_text, &read.error_text);
    proportional_merge = read.proportional_merge;
    return true;
}

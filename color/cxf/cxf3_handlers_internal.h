// The pieces the CxF3 handler table is built from: the cursors a handler writes through, the
// conversions of element texts, and the handler shapes that every row instantiates. Private to the
// module (cxf3_handlers.cpp defines the handler bodies, cxf3_handler_table.cpp lists the rows; the
// CxF 1 and CxF 2 readers and the ink-entry completion call the same handlers where their elements
// carry the same content).
//
// Every handler that writes into a record reaches it through one of two shapes, which test the
// record first: with_record (an element's content into the record a cursor gives, answering 0 when
// there is none) and the record elements' enter_record / leave_record pair.
#ifndef LUMORA_COLOR_CXF_CXF3_HANDLERS_INTERNAL_H
#define LUMORA_COLOR_CXF_CXF3_HANDLERS_INTERNAL_H

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "color/cxf/cxf_document.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_handler_table.h"
#include "rtl/text/number_text.h"
#include "rtl/text/string_desc.h"

namespace cxf3_detail {

// The parent of a row's first level: the root element, whatever its name (the CxF3 table and the
// rows of the older formats alike).
inline constexpr const char16_t* any_root = nullptr;

// A descriptor viewing a literal, for the names and texts handlers and readers compare and store.
inline String_desc view(const char16_t* text)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, text);
    return d;
}

inline Cxf_document& doc(void* handler_object) noexcept
{
    return *static_cast<Cxf_document*>(handler_object);
}

// ---- Conversions of element texts and attributes (the header cxf3_handlers.h says what each does).

// The attribute into the field; a missing attribute leaves the field. True when it was there.
bool read_attribute(const Xml_element* element, const char16_t* attribute, String_desc* field);
// The number that begins the text, by the one reader of data values (num_read_real); an empty or
// blank text leaves the field, a text that begins with no number stores 0. A value no float holds
// (beyond the float range, "inf", "nan") leaves the field. The reader's status. Every number the
// module reads from a document's texts, while parsing or after it, is read so.
Num_real_status read_number_text(const String_desc* text, float* field);
// read_number_text; a value no float holds is refused with the line of the element that holds it
// (refuse_value).
void read_number(Cxf_document& d, const Xml_element* element, const String_desc* text, float* field);
// The Units of a Quantity that an object's tint percentage gives.
inline constexpr const char16_t* tint_percent_units = u"TINT PERCENT";
// Whether a FileInformation Tag of this name holds a number the import reads (AllowedTolerance,
// AllowedMetamericIndex, GlossValue): the reading refuses a value no float holds in it as in any
// element.
bool is_number_file_tag(const String_desc* name);
// The attribute as a number, when present; true when it was.
bool read_attribute_number(Cxf_document& d, const Xml_element* element, const char16_t* attribute, float* field);
// Notes a value of the element that no float holds: the first such value makes the reading fail,
// naming its line (Cxf_document::refused_value).
void refuse_value(Cxf_document& d, const Xml_element* element) noexcept;
// The integer that begins the text (an optional '-', then digits); any other text leaves the field.
void read_integer(const String_desc* text, std::int32_t* field);
// 1 for "true" in any letter case, else 0.
std::int32_t flag_of(const String_desc* text);

// ---- Cursors: the record a handler writes into, or null when its element is not being read.

inline Cxf_document* document_of(Cxf_document& d) noexcept
{
    return &d;
}

// The record a parse cursor of the document holds.
template <auto Cursor>
auto* record_of(Cxf_document& d) noexcept
{
    return (d.*Cursor).get();
}

// A block of the record that another cursor function gives.
template <auto Whole, auto Block>
auto* block_of(Cxf_document& d) noexcept
{
    auto* whole = Whole(d);
    return whole != nullptr ? &(whole->*Block) : nullptr;
}

inline constexpr auto object_of = record_of<&Cxf_document::current_object>;
inline constexpr auto spectrum_of = record_of<&Cxf_document::current_spectrum>;
inline constexpr auto color_spec_of = record_of<&Cxf_document::current_color_spec>;
inline constexpr auto ink_entry_of = record_of<&Cxf_document::current_ink_entry>;
inline constexpr auto measurement_set_of = record_of<&Cxf_document::current_measurement_set>;
inline constexpr auto qc_set_of = record_of<&Cxf_document::current_qc_set>;
inline constexpr auto tolerance_set_of = record_of<&Cxf_document::current_tolerance_set>;
inline constexpr auto custom_tolerance_of = record_of<&Cxf_document::current_custom_tolerance>;
inline constexpr auto spot_of = record_of<&Cxf_document::current_spot_percentage>;
inline constexpr auto colorant_of = record_of<&Cxf_document::current_colorant>;
inline constexpr auto pl_color_of = record_of<&Cxf_document::current_pl_color>;

inline constexpr auto color_values_of = block_of<object_of, &Cxf_object::color_values>;
inline constexpr auto difference_of = block_of<object_of, &Cxf_object::color_difference>;
inline constexpr auto device_of = block_of<object_of, &Cxf_object::device_values>;
inline constexpr auto cmyk_of = block_of<device_of, &Cxf_device_values::cmyk>;
inline constexpr auto cmyk_plus_n_of = block_of<device_of, &Cxf_device_values::cmyk_plus_n>;
inline constexpr auto recipe_of = block_of<device_of, &Cxf_device_values::recipe>;

// The physical attributes of the object or ColorSpecification being read (not owned).
inline Cxf_physical_attributes* physical_of(Cxf_document& d) noexcept
{
    return d.current_physical_attributes;
}

// ---- Handler shapes.

// The record type a pointer to one of its members belongs to.
template <class Member>
struct Member_class;
template <class Record, class Field>
struct Member_class<Field Record::*> {
    using type = Record;
};
template <auto Field>
using Record_of = typename Member_class<decltype(Field)>::type;

// An element's content into the record the cursor gives: Body(record, element) stores it and gives
// the handler's answer; a body that reads numbers takes the document first, Body(document, record,
// element), to note a value it refuses. Without the record the answer is 0: the element's subtree and
// leave handler are passed over.
template <auto Cursor, auto Body>
int with_record(void* handler_object, Xml_element* element)
{
    Cxf_document& d = doc(handler_object);
    auto* record = Cursor(d);
    if (record == nullptr) {
        return 0;
    }
    if constexpr (std::is_invocable_v<decltype(Body), Cxf_document&, decltype(*record), const Xml_element*>) {
        return Body(d, *record, element);
    } else {
        return Body(*record, element);
    }
}

// Bodies storing the element's text in one field, converted, answering `Answer`.
template <auto Field, int Answer>
int store_text(Record_of<Field>& record, const Xml_element* element)
{
    dsc_assign_w(&(record.*Field), &element->text);
    return Answer;
}

template <auto Field, int Answer>
int store_number(Cxf_document& d, Record_of<Field>& record, const Xml_element* element)
{
    read_number(d, element, &element->text, &(record.*Field));
    return Answer;
}

template <auto Field, int Answer>
int store_integer(Record_of<Field>& record, const Xml_element* element)
{
    read_integer(&element->text, &(record.*Field));
    return Answer;
}

template <auto Field, int Answer>
int store_flag(Record_of<Field>& record, const Xml_element* element)
{
    record.*Field = flag_of(&element->text);
    return Answer;
}

// The enter handler of a record element: a new record, filled from the element by
// Fill(document, record, element), becomes the cursor `Own`. It answers 0, creating nothing, while
// the element that Parent(document) gives is not being read (its leave would have nowhere to put the
// record) or while `Own` already holds a record (the element met again inside itself).
template <auto Own, auto Parent, auto Fill>
int enter_record(void* handler_object, Xml_element* element)
{
    Cxf_document& d = doc(handler_object);
    auto& cursor = d.*Own;
    if (cursor != nullptr || Parent(d) == nullptr) {
        return 0;
    }
    auto record = std::make_unique<typename std::remove_reference_t<decltype(cursor)>::element_type>();
    Fill(d, *record, element);
    cursor = std::move(record);
    return 1;
}

// The leave handler of a record element: Store(document, record) keeps what the record should
// give, then the record is deleted. Nothing happens when the cursor is empty (its enter answered 0).
template <auto Own, auto Store>
void leave_record(void* handler_object, Xml_element*)
{
    Cxf_document& d = doc(handler_object);
    auto& cursor = d.*Own;
    if (cursor == nullptr) {
        return;
    }
    Store(d, *cursor);
    cursor.reset();
}

// ---- The bodies of cxf3_handlers.cpp, by the rows that use them.

int enter_walk_only(void* handler_object, Xml_element* element);
int enter_keep_nothing(void* handler_object, Xml_element* element);

int file_tag(Cxf_document& d, const Xml_element* element);

void fill_object(Cxf_document& d, Cxf_object& object, const Xml_element* element);
void store_object(Cxf_document& d, Cxf_object& object);
int tag_collection(Cxf_document& d, const Xml_element* element);
int collection_tag(Cxf_object& object, const Xml_element* element);
void fill_spectrum(Cxf_document& d, Cxf_spectrum& spectrum, const Xml_element* element);
void store_spectrum(Cxf_document& d, Cxf_spectrum& spectrum);
int color_cielab(Cxf_color_values& values, const Xml_element* element);
int color_srgb(Cxf_color_values& values, const Xml_element* element);

void fill_color_spec(Cxf_document& d, Cxf_color_spec& spec, const Xml_element* element);
void store_color_spec(Cxf_document& d, Cxf_color_spec& spec);
int wavelength_range(Cxf_document& d, Cxf_color_spec& spec, const Xml_element* element);
int device_filter(Cxf_color_spec& spec, const Xml_element* element);

int quantity(Cxf_document& d, Cxf_physical_attributes& physical, const Xml_element* element);
int gloss(Cxf_document& d, Cxf_physical_attributes& physical, const Xml_element* element);
int custom_attribute_string(Cxf_physical_attributes& physical, const Xml_element* element);
int custom_attribute_value(Cxf_document& d, Cxf_physical_attributes& physical, const Xml_element* element);

int color_html(Cxf_device_values& device, const Xml_element* element);
int color_cmyk(Cxf_device_values& device, const Xml_element* element);
int color_cmyk_plus_n(Cxf_device_values& device, const Xml_element* element);
void fill_spot_color(Cxf_document& d, Cxf_spot_percentage& spot, const Xml_element* element);
void store_spot_color(Cxf_document& d, Cxf_spot_percentage& spot);
int color_recipe(Cxf_recipe& recipe, const Xml_element* element);
int recipe_tag(Cxf_recipe& recipe, const Xml_element* element);
void fill_colorant(Cxf_document& d, Cxf_colorant& colorant, const Xml_element* element);
void store_colorant(Cxf_document& d, Cxf_colorant& colorant);

int delta_cielab(Cxf_color_difference& difference, const Xml_element* element);
int delta_custom(Cxf_color_difference& difference, const Xml_element* element);
int delta_value(Cxf_document& d, Cxf_color_difference& difference, const Xml_element* element);

// A colour difference with its LRatio text.
template <auto Value, auto Ratio>
int difference_with_ratio(Cxf_document& d, Cxf_color_difference& difference, const Xml_element* element)
{
    read_number(d, element, &element->text, &(difference.*Value));
    read_attribute(element, u"LRatio", &(difference.*Ratio));
    return 1;
}

void fill_ink_entry(Cxf_document& d, Cxf_ink_entry& entry, const Xml_element* element);
void store_ink_entry(Cxf_document& d, Cxf_ink_entry& entry);
void fill_measurement_set(Cxf_document& d, Cxf_measurement_set& set, const Xml_element* element);
void store_measurement_set(Cxf_document& d, Cxf_measurement_set& set);
void fill_measurement(Cxf_document& d, Cxf_measurement& measurement, const Xml_element* element);
void store_measurement(Cxf_document& d, Cxf_measurement& measurement);

void fill_qc_set(Cxf_document& d, Cxf_qc_set& set, const Xml_element* element);
void store_qc_set(Cxf_document& d, Cxf_qc_set& set);
void fill_tolerance_set(Cxf_document& d, Cxf_tolerance_set& set, const Xml_element* element);
void store_tolerance_set(Cxf_document& d, Cxf_tolerance_set& set);
int range_tolerance(Cxf_document& d, Cxf_tolerance_set& set, const Xml_element* element);
int limit_tolerance(Cxf_document& d, Cxf_tolerance_set& set, const Xml_element* element);
void fill_custom_tolerance(Cxf_document& d, Cxf_custom_tolerance& tolerance, const Xml_element* element);
void store_custom_tolerance(Cxf_document& d, Cxf_custom_tolerance& tolerance);

int color_page(Cxf_document& d, const Xml_element* element);
void fill_page(Cxf_document& d, Cxf_ink_entry& page, const Xml_element* element);
void store_page(Cxf_document& d, Cxf_ink_entry& page);
void fill_row(Cxf_document& d, Cxf_measurement_set& row, const Xml_element* element);
int page_obj(Cxf_measurement_set& row, const Xml_element* element);

void fill_pl_color(Cxf_document& d, Cxf_pl_color& color, const Xml_element* element);
void store_pl_color(Cxf_document& d, Cxf_pl_color& color);

// The name attribute of a PLColor child into the field of the same name.
template <auto Field>
int pl_name(Cxf_pl_color& color, const Xml_element* element)
{
    read_attribute(element, u"name", &(color.*Field));
    return 0;
}

// ---- Handlers by the record they write into, for the CxF3 table and for the readers of the older
// formats that reuse them.

template <auto Body>
inline constexpr Xml_enter_fn on_document = with_record<document_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_object = with_record<object_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_values = with_record<color_values_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_difference = with_record<difference_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_device = with_record<device_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_recipe = with_record<recipe_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_spec = with_record<color_spec_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_physical = with_record<physical_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_tolerance_set = with_record<tolerance_set_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_row = with_record<measurement_set_of, Body>;
template <auto Body>
inline constexpr Xml_enter_fn on_pl_color = with_record<pl_color_of, Body>;

// The record elements: enter (cursor, parent that must be read, fill) and leave (cursor, store).
inline constexpr Xml_enter_fn object_enter = enter_record<&Cxf_document::current_object, document_of, fill_object>;
inline constexpr Xml_leave_fn object_leave = leave_record<&Cxf_document::current_object, store_object>;
inline constexpr Xml_enter_fn spectrum_enter = enter_record<&Cxf_document::current_spectrum, object_of, fill_spectrum>;
inline constexpr Xml_leave_fn spectrum_leave = leave_record<&Cxf_document::current_spectrum, store_spectrum>;
inline constexpr Xml_enter_fn spec_enter =
    enter_record<&Cxf_document::current_color_spec, document_of, fill_color_spec>;
inline constexpr Xml_leave_fn spec_leave = leave_record<&Cxf_document::current_color_spec, store_color_spec>;
inline constexpr Xml_enter_fn spot_enter =
    enter_record<&Cxf_document::current_spot_percentage, object_of, fill_spot_color>;
inline constexpr Xml_leave_fn spot_leave = leave_record<&Cxf_document::current_spot_percentage, store_spot_color>;
inline constexpr Xml_enter_fn colorant_enter = enter_record<&Cxf_document::current_colorant, object_of, fill_colorant>;
inline constexpr Xml_leave_fn colorant_leave = leave_record<&Cxf_document::current_colorant, store_colorant>;
inline constexpr Xml_enter_fn entry_enter = enter_record<&Cxf_document::current_ink_entry, document_of, fill_ink_entry>;
inline constexpr Xml_leave_fn entry_leave = leave_record<&Cxf_document::current_ink_entry, store_ink_entry>;
inline constexpr Xml_enter_fn set_enter =
    enter_record<&Cxf_document::current_measurement_set, ink_entry_of, fill_measurement_set>;
inline constexpr Xml_leave_fn set_leave = leave_record<&Cxf_document::current_measurement_set, store_measurement_set>;
inline constexpr Xml_enter_fn measurement_enter =
    enter_record<&Cxf_document::current_measurement, measurement_set_of, fill_measurement>;
inline constexpr Xml_leave_fn measurement_leave = leave_record<&Cxf_document::current_measurement, store_measurement>;
inline constexpr Xml_enter_fn qc_set_enter = enter_record<&Cxf_document::current_qc_set, document_of, fill_qc_set>;
inline constexpr Xml_leave_fn qc_set_leave = leave_record<&Cxf_document::current_qc_set, store_qc_set>;
inline constexpr Xml_enter_fn tolerance_set_enter =
    enter_record<&Cxf_document::current_tolerance_set, qc_set_of, fill_tolerance_set>;
inline constexpr Xml_leave_fn tolerance_set_leave =
    leave_record<&Cxf_document::current_tolerance_set, store_tolerance_set>;
inline constexpr Xml_enter_fn tol_enter =
    enter_record<&Cxf_document::current_custom_tolerance, tolerance_set_of, fill_custom_tolerance>;
inline constexpr Xml_leave_fn tol_leave = leave_record<&Cxf_document::current_custom_tolerance, store_custom_tolerance>;
inline constexpr Xml_enter_fn page_enter = enter_record<&Cxf_document::current_ink_entry, document_of, fill_page>;
inline constexpr Xml_leave_fn page_leave = leave_record<&Cxf_document::current_ink_entry, store_page>;
inline constexpr Xml_enter_fn row_enter = enter_record<&Cxf_document::current_measurement_set, ink_entry_of, fill_row>;
inline constexpr Xml_enter_fn pl_enter = enter_record<&Cxf_document::current_pl_color, document_of, fill_pl_color>;
inline constexpr Xml_leave_fn pl_leave = leave_record<&Cxf_document::current_pl_color, store_pl_color>;

}  // namespace cxf3_detail

#endif  // LUMORA_COLOR_CXF_CXF3_HANDLERS_INTERNAL_H

// What the CxF 1 and CxF 2 readers share: their rows of element pairs and the dispatcher that walks
// them, the spectral values they collect one element at a time, and the end of a sample or colour.
// Private to the module.
#ifndef LUMORA_COLOR_CXF_CXF_LEGACY_INTERNAL_H
#define LUMORA_COLOR_CXF_CXF_LEGACY_INTERNAL_H

#include <span>

#include "color/cxf/cxf_document.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_handler_table.h"
#include "rtl/text/string_desc.h"

namespace cxf_legacy {

// One registration. A null parent (cxf3_detail::any_root) stands for the root element, whose name is
// taken as it stands.
struct Row {
    const char16_t* parent;
    const char16_t* child;
    Xml_enter_fn enter;  // may be null
    Xml_leave_fn leave;  // may be null
    bool skip;           // registered with Xml_dispatcher::add_skip
};

// A pair the walk only descends into.
constexpr Row pass(const char16_t* parent, const char16_t* child)
{
    return {parent, child, nullptr, nullptr, false};
}

// A pair passed over with its subtree.
constexpr Row skip(const char16_t* parent, const char16_t* child)
{
    return {parent, child, nullptr, nullptr, true};
}

// A pair with an enter handler alone.
constexpr Row enter(const char16_t* parent, const char16_t* child, Xml_enter_fn handler)
{
    return {parent, child, handler, nullptr, false};
}

// The fill of a record element whose attributes carry nothing for the record.
template <class Record>
void fill_nothing(Cxf_document&, Record&, const Xml_element*)
{
}

// Registers the rows, in order, on a dispatcher of the document without namespace map nor
// unrecognised-element callback (every name but the root's written as `prefix` and the local name),
// walks the root's children and destroys the dispatcher.
void walk(Cxf_document& document, Xml_element* root_element, std::span<const Row> rows, const String_desc* prefix);

// The number the element's text begins with, as the next value of the spectrum; an empty text stores
// 0 there, a value no float holds is refused (cxf3_detail::read_number). A spectrum already holding
// cxf_spectrum_read_limit values passes it over and is marked cut.
void append_value(Cxf_document& d, const Xml_element* element, Cxf_spectrum& spectrum);

// The end of a sample or colour being read: ObjectType "Standard" when it has none, an ink entry at
// tint 100 (cxf_ink_entry_from_object), then the object joins the document's objects as a CxF3
// Object does when it ends.
void end_object(Cxf_document& document, Cxf_object& object);

}  // namespace cxf_legacy

#endif  // LUMORA_COLOR_CXF_CXF_LEGACY_INTERNAL_H

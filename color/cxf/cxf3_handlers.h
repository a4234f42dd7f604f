// The element handlers of the CxF3 reading: one table row per (parent element, child element) pair
// of the CxF3 core (ISO 17972-1) and of the extensions the library reads, with the enter and leave
// handlers that fill a Cxf_document (cxf_document.h) while an Xml_dispatcher walks the tree. The
// handler object of the dispatcher is the document being filled.
//
// The rows stand in the order they are registered. The reading driver registers them all under the
// core namespace URI the document declared; tests register the same table.
//
// What the handlers store:
// - text: the element's text as it stands; number: the element's text (or an attribute) through
//   num_parse_float_whole_w, its verdict ignored, so an empty text leaves the field and "12abc"
//   stores 12; integer: num_parse_int_whole_w, its verdict ignored, so "7x" stores 7 while "abc" and
//   "+5" leave the field; flag: 1 for "true" in any letter case, else 0; attribute: the first
//   attribute of exactly that name, a missing one leaving the field as it was.
// - Where the source of a number in a record built at once is missing, empty or blank, the number is
//   0: the min and max of a component tolerance (dLTol to dHTol), the value of a colour-difference
//   tolerance (dETol to dE2000Tol), the text of DeltaValue and of CustomAttributeValue. The LRatio of
//   a colour-difference tolerance is 1.0 when the attribute is missing or empty.
// - A record element's enter handler allocates its record into the document's parse cursor and its
//   leave handler copies it into its list and deletes it.
//
// Every handler that writes through a parse cursor tests it first. The root element's name is
// never checked, so a document whose root carries the name of an inner element (Object, ColorCIELab,
// SpotColor, ...) reaches child handlers while their record's cursor is null: such an enter handler
// answers 0 (the child's subtree and leave handler are passed over) and such a leave handler does
// nothing. For the same reason a record element met again inside itself (through a root named like
// one of its ancestors) answers 0 rather than replace the record being read.
#ifndef LUMORA_COLOR_CXF_CXF3_HANDLERS_H
#define LUMORA_COLOR_CXF_CXF3_HANDLERS_H

#include <cstdint>
#include <span>

#include "rtl/system/xml/xml_handler_table.h"
#include "rtl/text/string_desc.h"

class Xml_dispatcher;

// The namespaces of the CxF3 reading.
enum class Cxf_namespace : std::uint8_t {
    core,    // the CxF3 core; registered under the URI the document declared
    cxf2,    // CxF 2, recognised when the version is detected
    sic,     // SpotInkCharacterisation, first edition
    sic3,    // SpotInkCharacterisation, third edition
    qc,      // qualitycontrol
    vendor,  // the prism product extension of an instrument maker
    cai,     // ColorAdditionnalInformation
    xtol,    // eXactTolerancing
    cp,      // colorpage
    plv1,    // PantoneLive, version 1
};

// The fixed URI of a namespace: the CxF3 standard family's host and the namespace's path
// ("http://colorexchangeformat.com/CxF3-core" for core).
const char16_t* cxf_namespace_uri(Cxf_namespace ns) noexcept;

// One registration: the parent and child elements as namespace and local name, the handlers and
// the skip flag. A null parent name stands for the root element, whatever its local name.
struct Cxf3_handler_row {
    Cxf_namespace parent_ns;
    const char16_t* parent;  // null: the root element
    Cxf_namespace child_ns;
    const char16_t* child;
    Xml_enter_fn enter;  // may be null
    Xml_leave_fn leave;  // may be null
    bool skip;           // registered with Xml_dispatcher::add_skip
};

// The rows in registration order (169 of them), for the life of the process.
std::span<const Cxf3_handler_row> cxf3_handler_rows() noexcept;

// Registers every row on a dispatcher that has a namespace map: element names are written as the
// namespace URI, ':' and the local name; core names carry `core_prefix` (the core URI the document
// declared, followed by ':') and the root's local name is `root_local_name`. Skip rows go through
// Xml_dispatcher::add_skip, the others through add_handler.
void cxf3_register_handlers(Xml_dispatcher* dispatcher, const String_desc* core_prefix,
                            const String_desc* root_local_name);

#endif  // LUMORA_COLOR_CXF_CXF3_HANDLERS_H

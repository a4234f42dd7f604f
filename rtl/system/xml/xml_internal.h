// Internal to the XML model: what its sources share. Only this module's sources and tests include it.
#ifndef LUMORA_RTL_SYSTEM_XML_XML_INTERNAL_H
#define LUMORA_RTL_SYSTEM_XML_XML_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The units of a 16-bit descriptor; null or a null pointer read as none.
std::span<const char16_t> xml_units(const String_desc* d) noexcept;

// The target becomes an owned copy of the units (which may lie in the target's own text).
void xml_assign_units(String_desc* target, std::span<const char16_t> units);

// The double as C's "%g" writes it, in the classic locale.
void xml_double_to_text_w(double value, String_desc* out);

// The 16-bit text as UTF-8 bytes in the 8-bit target: a surrogate pair becomes one 4-byte sequence,
// as every XML reader expects, and a lone surrogate the 3-byte form of its unit. 1, or
// zazo_vmgeterr (target unchanged) when the bytes would pass the largest descriptor.
Cond_value xml_encode_utf8(const String_desc* text16, String_desc* target8);

// The size limits a parse enforces (see xml_element.h): the model's own, or smaller ones that tests
// can reach cheaply.
struct Xml_parse_limits {
    std::size_t name_bytes = xml_max_name_bytes;
    std::size_t attribute_bytes = xml_max_attribute_bytes;
    std::size_t text_bytes = xml_max_text_bytes;
};

// One parse of `bytes` by Expat: into the document (its root cleared, text included, and made the
// document element) when `document` is given, else as a new last child of `parent`. Returns 1, or 0
// with the message in `error` (when given; emptied first). Out of memory inside the parse, Expat's
// own or the model's, is raised as std::bad_alloc once Expat has been left and freed.
int xml_parse(Xml_document* document, Xml_element* parent, std::span<const char> bytes, Xml_parse_progress_fn progress,
              void* user_data, String_desc* error, const Xml_parse_limits& limits = {});

// The 16-bit text's bytes, 2 per unit in little-endian order, parsed as above.
int xml_parse_utf16(Xml_document* document, Xml_element* parent, const String_desc* text16, String_desc* error);

// The 16-bit text converted to UTF-8 (xml_encode_utf8), parsed as above.
int xml_parse_text(Xml_document* document, Xml_element* parent, const String_desc* text16, String_desc* error);

#endif  // LUMORA_RTL_SYSTEM_XML_XML_INTERNAL_H

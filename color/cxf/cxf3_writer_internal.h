// Element building shared by the CxF3 writer's sources: children named with their parent's prefix,
// numbers as text, and the texts from imported records (dates, tolerance keys) made to fit the CxF3
// schema. Only the writer and its tests include this header.
#ifndef LUMORA_COLOR_CXF_CXF3_WRITER_INTERNAL_H
#define LUMORA_COLOR_CXF_CXF3_WRITER_INTERNAL_H

#include <cstdint>

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/string_desc.h"

namespace cxf_xml {

// A null text counts as empty.
[[nodiscard]] bool empty(const String_desc* text) noexcept;

// A new last child named exactly `name`, with the text (null: none). The model answers null when
// storage runs out; that becomes std::bad_alloc here, the library's way of saying it.
Xml_element* add_bare(Xml_element* parent, const char16_t* name, const String_desc* text = nullptr);
// The same, the name being the parent's prefix ("cc:" or none) followed by `local`.
Xml_element* add(Xml_element* parent, const char16_t* local, const String_desc* text = nullptr);
// A prefixed child whose text is the float in fixed notation with at most `precision` decimals.
Xml_element* add_float(Xml_element* parent, const char16_t* local, float value, int precision);
Xml_element* add_float_named(Xml_element* parent, const String_desc* local, float value, int precision);
// A prefixed child whose text is the number in decimal.
Xml_element* add_int(Xml_element* parent, const char16_t* local, std::uint32_t value);

// Sets the attribute (replacing an earlier value); a null value writes an empty one.
void set(Xml_element* element, const char16_t* attribute, const String_desc* value);
void set_float(Xml_element* element, const char16_t* attribute, float value, int precision);
// A prefixed Tag child with the Name and Value attributes (a null value writes an empty one).
void add_tag(Xml_element* parent, const char16_t* name, const String_desc* value);

// The text an xs:dateTime element takes for the date: the date itself, without surrounding blanks,
// when it is a date and time ("2024-03-01T10:00:00", fraction and zone optional); a date alone
// ("2024-03-01", zone optional) at midnight ("2024-03-01T00:00:00"); anything else, and a null or
// empty date, becomes `fallback`. The dates come from imported documents, which keep them as text.
void date_time_text(const String_desc* date, const String_desc* fallback, String_desc* out);

// The element that holds an ink's tolerance: the CxF3 tolerance element of the metric its tolerance
// key names, in any letter case ("dETol", "dE94Tol", "dE2000Tol", "dEcmcTol"), else "dE2000Tol" (the
// key comes from imported documents and must neither shape the markup nor leave the schema's list).
void tolerance_element_name(const String_desc* tolerance_key, String_desc* out);

}  // namespace cxf_xml

#endif  // LUMORA_COLOR_CXF_CXF3_WRITER_INTERNAL_H

// Instruments named in a CxF ColorSpecification: splitting a Device's model text into model,
// serial number and manufacturer, and the table of known spectrophotometers that gives a model's
// maker and measuring geometry when the document leaves them out.
//
// Outputs may be the very descriptor given as the text (the import splits a model in place).
#ifndef LUMORA_COLOR_CXF_CXF_INSTRUMENT_H
#define LUMORA_COLOR_CXF_CXF_INSTRUMENT_H

#include "rtl/text/string_desc.h"

// The geometry of an instrument that the table does not know: illumination at 45 degrees, measured
// at 0 (ISO 13655).
inline constexpr char16_t cxf_default_geometry[] = u"0.0/45.0";

// Splits an instrument description. Three forms are tried in order, the first whose model part
// matches wins and later ones are not tried:
//   "<model>; Serial number <serial>"
//   "...Model=<model><tab>..." with "...DeviceID=<serial>" and "...Manufacturer=<maker><tab>..."
//   "<model>,<anything>,<anything>"
// Each captured part is trimmed; an output is replaced only by a non-empty captured part, so parts
// the form does not carry keep what the outputs held.
void cxf_instrument_parse(const String_desc* text, String_desc* manufacturer, String_desc* model,
                          String_desc* serial_number);

// Looks the model up in the instrument table: the first row whose key occurs anywhere in the
// upper-cased model wins, and its manufacturer and geometry go to the outputs that are given (null
// outputs are skipped). Without a matching row nothing is written.
void cxf_instrument_lookup(const String_desc* model, String_desc* manufacturer, String_desc* geometry);
// The table's manufacturer of the model; empty when no row matches.
void cxf_instrument_manufacturer(const String_desc* model, String_desc* out);
// The table's geometry of the model; cxf_default_geometry when no row matches.
void cxf_instrument_geometry(const String_desc* model, String_desc* out);

#endif  // LUMORA_COLOR_CXF_CXF_INSTRUMENT_H

// Writing colour values in their text form, which color_value_parse.h reads back into the same kinds,
// names, tints and chain order (values rounded to the precision of the text):
//
//   named colour  "(Gold), %50., M51Y102"   the name in brackets, or in single quotes ('A(B', a quote
//                 doubled) when brackets would not read back as the name; "%T" for the tint marker;
//                 the definition as a Lab group, an RGB group, or the CMYK group of the full-tint
//                 definition on the 0..255 scale
//   process       "C255M128" (0..255; markers "*" and "T"), "K0" for no ink
//   Lab, HSB, RGB "L50.A0.B0.", "H120.S50.B100.", "R255G10" ("R0B255" when red and green are 0)
//   single ink    "X128."   registration  "REGISTER50."
//
// Values the reader would not take back as they are are held first: tints and the percents of process
// and single-ink values within 0..100, RGB within 0..255, Lab, HSB and registration tints within the
// ±999999936 that three-decimal text writes without stars; NaN as 0 everywhere.
//
// A chain is the head's text, then the alternates after a separator, the last alternate first: the
// reader puts each further part directly behind the head, so text order survives a round trip.
//
// Every writer appends to its output. The 8-bit writers produce Windows-1252, the same characters
// as their 16-bit twins.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_FORMAT_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_FORMAT_H

#include <string_view>

#include "color/values/color_value.h"
#include "rtl/text/string_desc.h"

// One part (kinds 7-15 write nothing).
void cval_format_part8(const Color_value* v, String_desc* out);
void cval_format_part16(const Color_value* v, String_desc* out);
// The head and its alternates joined by the separator.
void cval_format_chain8(const Color_value* v, String_desc* out, std::string_view separator);
void cval_format_chain16(const Color_value* v, String_desc* out, std::u16string_view separator);
// The chain joined by "+".
void cval_format8(const Color_value* v, String_desc* out);
void cval_format16(const Color_value* v, String_desc* out);

// The display form, for people (nothing reads it back). Both outputs are replaced; they are 8-bit or
// 16-bit as their descriptors are, and `second` may be null. A spot gives its name in *main, and its
// tint ("50.% ") and definition group in *second (or appended to *main after a blank); registration
// "REGISTER " and the tint as its group; Lab, HSB and RGB their group; process and single-ink values
// the CMYK group of their channels in percent. Groups go to *second when it is given, else to *main.
void cval_format_display_part(const Color_value* v, String_desc* main, String_desc* second);
// The parts of a chain joined by "+" in both outputs, in the writer's order.
void cval_format_display(const Color_value* v, String_desc* main, String_desc* second);

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_FORMAT_H

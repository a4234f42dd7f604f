// The words of measurement files and the numbers a Meas_file stores for them: illuminants, measuring
// conditions (ISO 13655 M0 to M3 and instrument modes), specular modes, filters and observers; the
// measurement-source text of key=value words; and the number rule of measurement-file tokens.
//
// Names compare ignoring case. A name that is not in its table gives the table's default; a number
// that is not in it gives the default name. Returned 8-bit names are static texts.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_KEYWORDS_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_KEYWORDS_H

#include <cstdint>
#include <string_view>

#include "rtl/text/number_text.h"
#include "rtl/text/string_desc.h"

// Defaults: D50 for unknown illuminant names, "D50" for unknown numbers; no condition (0, "");
// specular component included (1); no filter (1).
inline constexpr std::int32_t meas_default_illuminant = 5;
inline constexpr std::int32_t meas_default_condition = 0;
inline constexpr std::int32_t meas_default_specular = 1;
inline constexpr std::int32_t meas_default_filter = 1;
inline constexpr std::int32_t meas_default_observer = 2;

// Illuminant number (spectral_builtin.h numbering) of the name (null: empty). A name not in the table
// that ends in a remark in parentheses is looked up by its trimmed text before the parenthesis.
std::int32_t meas_illuminant_from_name(const char* name);
const char* meas_illuminant_name(std::int32_t number) noexcept;
// `out` (16-bit) becomes the name and the answer is true; empty and false for a number not in the
// table.
bool meas_illuminant_text_w(std::int32_t number, String_desc* out);

// Measuring condition: "M0" 1 .. "M3" 4, "Flash" 5, "LED" 6, "Ambient" 7, "C1" 8 .. "C3" 10. A name
// not in the table that ends in a part in parentheses is looked up by that part.
std::int32_t meas_condition_from_name(const char* name);
const char* meas_condition_name(std::int32_t number) noexcept;

// Specular mode: "SPIN" 1, "SPEX" 2.
std::int32_t meas_specular_from_name(const char* name);
const char* meas_specular_name(std::int32_t number) noexcept;

// Filter: "None" and "No" 1, "Pol" 2, "D65" 3, "UVCut" 4, "D50" 5.
std::int32_t meas_filter_from_name(const char* name);
const char* meas_filter_name(std::int32_t number) noexcept;
bool meas_filter_text_w(std::int32_t number, String_desc* out);

// 10 when the text reads with "%d" as 10, else 2 (null too).
std::int32_t meas_observer_from_text(const char* text);
// "2" or "10" and true; the empty text and false for other observers.
bool meas_observer_text_w(std::int32_t observer, String_desc* out);
// The observer when it is 2, 10 or one of 20 .. 23 (further observers that other parts of the system
// name by number), else 2.
std::int32_t meas_observer_or_default(std::int32_t observer) noexcept;

// The value unchanged (a converter for tables of settings that store the number itself).
std::int32_t meas_pass_value(std::int32_t value) noexcept;

// Reads the words key=value of a measurement-source text ("Illumination=D65 ObserverAngle=10
// Filter=UVCut MeasurementCondition=M2"): the key runs to the next '=' (so a stray word before a pair
// joins its key), the value to the next blank or tab. Writes NULs into the text at the end of each key
// and value. The outputs first become D50, 2, no filter and the empty text (8-bit); reading stops at a
// word without '='. Always 1.
int meas_parse_source(char* text, std::int32_t* illuminant, std::int32_t* observer, std::int32_t* filter,
                      String_desc* condition);

// The number rule of measurement-file tokens: a decimal comma, no '+' and no white space before the
// number, a '+' after the exponent's letter ("12,5" 12.5, "+5" and " 7" no number, "5e+" 5).
inline constexpr Num_real_syntax meas_value_syntax{
    .decimal_comma = true, .leading_plus = false, .leading_space = false};

// The number that begins the token by that rule, read whole by the library's one reader of data
// values (num_read_real): "95.3%" gives 95.3, "1.5e+01" (as printf's "%e" writes) and "1.5e1" 15,
// "1,234.5" 1.234, "abc" no number; "1e999", "-1e39", "inf" and "nan" are refused, the value then 0.
[[nodiscard]] Num_real meas_read_real(std::string_view text);

// Whether the token equals the word ignoring case, by the system's comparison (words of measurement
// files are ASCII, so texts of another length never match).
bool meas_same_word(std::string_view token, std::string_view word);

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_KEYWORDS_H

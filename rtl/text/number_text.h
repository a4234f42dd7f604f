// Number text: numbers to characters and characters to numbers for the whole library.
//
// Every routine comes as an 8-bit routine and, where the library needs one, a 16-bit twin ending `_w`;
// both write ASCII characters only (as bytes or as 16-bit units). Nothing here reads the process locale:
// reals are printed and read with '.' as the decimal point whatever the C or C++ locale says, so a
// file written on one machine reads back on another.
//
// Three kinds of output:
//   chars routines   write into the caller's buffer and return the position after the last character;
//                    no terminator is written and the buffer must hold the routine's stated maximum;
//   cursor routines  (`_at`, and others taking `char**`) write at *cursor and advance it;
//   text routines    (`_text`) assign the result to a String_desc as an owned copy and return it.
//
// Parsers never raise and never read past the text they are given. Cursor parsers take a pointer and
// a remaining count and advance both on success; descriptor parsers take a String_desc (a null
// descriptor reads as an empty text) and, optionally, an out count of the characters used. Blanks are
// the space and the TAB only. Integer overflow while parsing wraps (two's complement); conversions of
// reals to integers or to float saturate instead of being undefined.
#ifndef LUMORA_RTL_TEXT_NUMBER_TEXT_H
#define LUMORA_RTL_TEXT_NUMBER_TEXT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"

// ---- Sizes of the outputs, for callers that size buffers.

// Digits of a 64-bit value in radix 2; a signed decimal value needs at most 20 characters.
inline constexpr std::size_t num_digits_max = 64;
// num_float_to_chars: at most 10 characters before the point, the point and 9 decimals.
inline constexpr std::size_t num_float_chars_max = 20;
// num_float_to_exp_chars writes exactly this many characters.
inline constexpr std::size_t num_exp_chars = 14;
// num_float_to_compact_chars: sign, 7 digits, point, 'e', sign, 2 exponent digits.
inline constexpr std::size_t num_compact_chars_max = 13;
// num_float_to_fixed_chars clamps its precision to this; a float's exact decimal expansion never has
// more than 149 decimals, so beyond this only trailing zeros would be lost.
inline constexpr int num_fixed_precision_max = 1024;
// num_float_to_fixed_chars without a width: sign, 39 integer digits, point and the decimals.
inline constexpr std::size_t num_fixed_chars_max = 41 + num_fixed_precision_max;

// Condition value of num_hex_digit_value_w for a character that is no lower-case hexadecimal digit:
// key "rer" of the file-services (RMS) facility. Kept here until the condition-value header names it.
inline constexpr std::uint32_t num_cond_rer = 0x0001C0F4;

// ---- Integers to characters. Radixes 2 to 36 (a radix outside is clamped into that range); digits
// from "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", most significant first; 0 gives "0".

char* num_uint_to_chars(std::uint32_t value, char* buffer, unsigned radix);
char16_t* num_uint_to_chars_w(std::uint32_t value, char16_t* buffer, unsigned radix);
char* num_uint64_to_chars(std::uint64_t value, char* buffer, unsigned radix);
char16_t* num_uint64_to_chars_w(std::uint64_t value, char16_t* buffer, unsigned radix);

// '-' for a negative value, then the decimal digits of its magnitude (the most negative value too).
char* num_int_to_chars(std::int32_t value, char* buffer);
char16_t* num_int_to_chars_w(std::int32_t value, char16_t* buffer);
char* num_int64_to_chars(std::int64_t value, char* buffer);
char16_t* num_int64_to_chars_w(std::int64_t value, char16_t* buffer);
void num_int_to_chars_at(std::int32_t value, char** cursor);

// Decimal digits (signed: '-' and the magnitude) assigned to the target as an owned copy.
String_desc* num_uint_to_text(std::uint32_t value, String_desc* target);
String_desc* num_uint_to_text_w(std::uint32_t value, String_desc* target);
String_desc* num_int_to_text(std::int32_t value, String_desc* target);
String_desc* num_int_to_text_w(std::int32_t value, String_desc* target);

// Decimal digits right-aligned in exactly `width` characters with '0' in front; `width` '*' when the
// digits do not fit; nothing for a width of 0 or below.
char* num_uint_to_zero_filled_chars(std::uint32_t value, char* buffer, int width);

// '-' or '+', then the magnitude zero-filled to 5 (or 11) digits, or 5 (11) '*' when it has more
// digits. Always 6 (12) characters.
char* num_int_to_signed5_chars(std::int32_t value, char* buffer);
char* num_int_to_signed11_chars(std::int32_t value, char* buffer);

// value / 12, then '.' and value % 12 when that is not 0 (both truncating toward zero).
void num_twelfths_to_chars(std::int32_t value, char** cursor);
String_desc* num_twelfths_to_text(std::int32_t value, String_desc* target);

// ---- Reals to characters. The value is a float, printed through its exact double value.

// Fixed notation, precision clamped to 0..9, trailing zeros removed but the point always kept: 12.5 at
// precision 3 is "12.5", 50 is "50.", either zero is "0.". More than 10 characters before the point
// gives "********". Infinity and NaN print as the C library prints them, "inf", "-inf", "nan",
// "-nan" (with a point after them at precision 0 or below). At most num_float_chars_max characters.
char* num_float_to_chars(float value, char* buffer, int precision);
char16_t* num_float_to_chars_w(float value, char16_t* buffer, int precision);
// Precision 3.
char* num_float_to_chars_default(float value, char* buffer);
char16_t* num_float_to_chars_default_w(float value, char16_t* buffer);
void num_float_to_chars_at(float value, char** cursor, int precision);
void num_float_to_chars_default_at(float value, char** cursor);
String_desc* num_float_to_text(float value, int precision, String_desc* target);
String_desc* num_float_to_text_w(float value, int precision, String_desc* target);

// Exactly `precision` decimals ("%.*f"; a negative precision means 6, above num_fixed_precision_max
// is clamped). With a width above 0 the text is zero-padded after its sign to the width ("%0*.*f";
// infinity and NaN are blank-padded), and a text longer than the width becomes `width` '*': exactly
// `width` characters. Without a width at most num_fixed_chars_max characters.
char* num_float_to_fixed_chars(float value, char* buffer, int precision, int width);
char16_t* num_float_to_fixed_chars_w(float value, char16_t* buffer, int precision, int width);

// Exactly num_exp_chars characters: sign, '.', 8 mantissa digits with the mantissa in [0.1, 1), 'E',
// the exponent with sign and at least two digits: 123 is "+.12300000E+03", zero "+.00000000E+01".
// Infinity and NaN, which have no such form, give 14 '*'.
char* num_float_to_exp_chars(float value, char* buffer);
char* num_float_ptr_to_exp_chars(const float* value, char* buffer);

// At most 7 significant digits, rounded to nearest (ties to even), and a decimal exponent: 100 is
// "1e2", 0.5 "5e-1", -2 "-2", 10.25 "1.025e1", zero and magnitudes that round below 1e-37 "0",
// infinity "inf" / "-inf", NaN "nan". At most num_compact_chars_max. Reading the text back into a
// float and writing that again gives the same text.
char* num_float_to_compact_chars(char* buffer, float value);
char16_t* num_float_to_compact_chars_w(char16_t* buffer, float value);

// ---- Characters to integers.

// An optional '-', then digits whose value is below the radix ('0'-'9', 'A'-'Z' / 'a'-'z' as 10-35).
// True when at least one digit was read: *out is the value (wrapping on overflow, negated after '-')
// and the cursor and count have moved past the digits. False leaves cursor, count and *out unchanged.
bool num_parse_int_chars(const char** cursor, std::size_t* count, std::int32_t* out, unsigned radix);
bool num_parse_int_chars_w(const char16_t** cursor, std::size_t* count, std::int32_t* out, unsigned radix);
bool num_parse_int64_chars(const char** cursor, std::size_t* count, std::int64_t* out, unsigned radix);
bool num_parse_int64_chars_w(const char16_t** cursor, std::size_t* count, std::int64_t* out, unsigned radix);

// Blanks, then a decimal integer as num_parse_int_chars reads it. 1 and *out on success; with an index
// pointer, the blanks after the number are skipped too and *index is the count of characters from the
// start of the text to there. 0 (out and index unchanged) when no integer begins the text.
int num_parse_int(const String_desc* text, std::int32_t* out, std::size_t* index);
int num_parse_int_w(const String_desc* text, std::int32_t* out, std::size_t* index);

// Blanks, one optional '+', then num_parse_int_chars in the radix ("+-5" reads -5). The value, with
// *used the characters up to the end of the digits; 0 with *used 0 when no digit was read.
std::int32_t num_parse_int_radix(const String_desc* text, std::size_t* used, unsigned radix);
std::int32_t num_parse_int_radix_w(const String_desc* text, std::size_t* used, unsigned radix);
std::int64_t num_parse_int64(const String_desc* text, std::size_t* used, unsigned radix);
std::int64_t num_parse_int64_w(const String_desc* text, std::size_t* used, unsigned radix);

// num_parse_int; on success the text after the number and its following blanks is assigned to `rest`
// (when not null; it may be `text` itself). 1 on success, else 0.
int num_parse_int_rest(const String_desc* text, std::int32_t* out, String_desc* rest);
int num_parse_int_rest_w(const String_desc* text, std::int32_t* out, String_desc* rest);

// True when the whole text, blanks around allowed, is one decimal integer. *out receives the integer
// that begins the text whenever there is one, also when the answer is false ("42x").
bool num_parse_int_whole(const String_desc* text, std::int32_t* out);
bool num_parse_int_whole_w(const String_desc* text, std::int32_t* out);

// ---- Characters to reals. Read as the C library's strtod reads in the classic locale (optional sign,
// decimal or hexadecimal digits, exponent, "inf", "nan"), never in the process locale.

// Leading blanks skipped, then the number. With `comma`, a ',' after the sign and integer digits counts
// as the decimal point. The value (0.0 when nothing was read); *used is the blanks skipped plus the
// characters of the number, 0 when nothing was read. The 16-bit twin reads up to the first unit of 256
// or above.
[[nodiscard]] double num_parse_double(const String_desc* text, std::size_t* used, bool comma = false);
[[nodiscard]] double num_parse_double_w(const String_desc* text, std::size_t* used, bool comma = false);

// Blanks skipped; an empty rest gives 0 with *out untouched. Otherwise *out receives the number that
// begins the rest (0.0 when none; values beyond the float range become infinite) and the answer is 1
// when a number was read. With an index pointer the blanks after the number are skipped and *index is
// set as by num_parse_int.
int num_parse_float(const String_desc* text, float* out, std::size_t* index);
int num_parse_float_w(const String_desc* text, float* out, std::size_t* index);
// num_parse_float_w; on success the text after the number and its following blanks goes to `rest`.
int num_parse_float_rest_w(const String_desc* text, float* out, String_desc* rest);
// 1 when two numbers, blanks before and between them allowed, were read; both are stored then. *index
// as by num_parse_float, after the second number. 0 leaves out and index unchanged.
int num_parse_float_pair(const String_desc* text, std::span<float, 2> out, std::size_t* index);
// True when the whole text, blanks around allowed, is one number. *out is stored as num_parse_float
// stores it: whenever the text holds more than blanks, also when the answer is false.
bool num_parse_float_whole(const String_desc* text, float* out);
bool num_parse_float_whole_w(const String_desc* text, float* out);
// num_parse_float_whole_w on a copy in which every occurrence of the user's decimal separator
// (num_user_decimal_separator) was replaced by ".".
bool num_parse_float_locale_w(const String_desc* text, float* out);

// The C library's wcstod over a 16-bit NUL-terminated text, in the classic locale. *end (when not null)
// receives the position after the number, or `text` when none was read.
[[nodiscard]] double num_wcstod(const char16_t* text, const char16_t** end);

// ---- The values of data files. Every text format of the library (colour tables, library rows, the
// catalogue's files, CxF documents, measurement texts) reads its values through num_read_real, so a
// value no float holds is refused alike everywhere instead of being kept as infinity, NaN or 0.

enum class Num_real_status : std::uint8_t {
    none,     // no number begins the text
    number,   // a number a float holds
    refused,  // a number beyond the float range, or a text read as infinity or NaN ("inf", "nan")
};

// How a format writes its numbers. The number itself is decimal: an optional sign, digits with an
// optional decimal point (at least one digit), an optional exponent ('e' or 'E', an optional sign,
// digits; an exponent without digits is not part of the number, so "5e+" reads 5).
struct Num_real_syntax {
    bool decimal_comma = false;  // a ',' where the decimal point stands reads as the point
    bool leading_plus = true;    // a '+' may open the number ('+' after the exponent's letter always may)
    bool leading_space = true;   // white space (blank, TAB, LF, VT, FF, CR) before the number is skipped
};

struct Num_real {
    float value = 0.0F;  // the number for num_real_status number, else 0
    // The characters read: the white space skipped and the number (for refused, the word or number
    // refused); 0 for none.
    std::size_t used = 0;
    Num_real_status status = Num_real_status::none;
};

// The number that begins the text, rounded to the nearest float as strtof rounds (a number too small
// for a float reads 0 or a denormal; one that rounds to the largest float is that float; one that
// rounds beyond it is refused), read in the classic locale whatever the process locale. A word that
// the C library would read as infinity or NaN ("inf", "infinity", "nan" in any letter case, after an
// optional sign) is refused; hexadecimal numbers are not read ("0x10" reads 0). The 16-bit twin reads
// ASCII units only.
[[nodiscard]] Num_real num_read_real(std::string_view text, Num_real_syntax syntax = {});
[[nodiscard]] Num_real num_read_real_w(std::u16string_view text, Num_real_syntax syntax = {});

// In place on a NUL-terminated text: after leading spaces, an optional sign and the integer digits, a
// ',' becomes '.'.
void num_comma_to_point(char* text);
// In place: every ',' becomes '.'.
void num_commas_to_points(char* text);

// ---- Other.

// *out = the index of the character in "0123456789abcdef" and 1; for any other character (upper-case
// 'A'-'F' included) *out = 0 and num_cond_rer.
std::uint32_t num_hex_digit_value_w(char16_t character, std::uint32_t* out);

// Longest nesting of parentheses, unary operators and conditional branches the evaluator follows;
// deeper texts are errors rather than a stack overflow.
inline constexpr int num_expression_depth_max = 200;

// Evaluates an arithmetic expression over doubles, with C's operators and precedence: ?: , == != < <=
// > >= << >> + - | ^ * / & and unary ! + - ~, parentheses and numbers read as strtod reads them. Every
// ',' of the text counts as a decimal point. Integer operators work on the operands truncated toward
// zero and saturated to 32 bits; shift counts are taken modulo 32. The value, with *used the blanks
// skipped plus the characters consumed; on an error (zero divisor, missing operand, ')' or ':', too
// deep) 0.0 with *used 0.
[[nodiscard]] double num_eval_expression(const String_desc* text, std::size_t* used);

// ---- The user's decimal separator. The locale is the system run-time's, above this module: it
// registers the record at start-up (system_register_services); until then, and while none is
// registered, the separator is ".".
struct Num_decimal_separator {
    // The user's decimal separator, never empty. Raises only std::bad_alloc.
    std::u16string (*separator)();
};

// Registers the record, which is borrowed: it must stay alive and unchanged until it is replaced or
// the process ends; true. Null removes the registration. A record with a null entry is refused with
// false, and what was registered stays.
bool num_register_decimal_separator(const Num_decimal_separator* record) noexcept;
std::u16string num_user_decimal_separator();

#endif  // LUMORA_RTL_TEXT_NUMBER_TEXT_H

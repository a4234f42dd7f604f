// Numbers to characters: integers in a radix, reals in fixed, exponent and compact form.
//
// Reals are printed with std::to_chars, which gives the same correctly rounded digits as the C
// library's "%.*f" and "%E" (ties to even on exact halves) but never looks at the process locale, so
// the decimal point is always '.'.
#include "rtl/text/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "rtl/text/number_text_internal.h"

namespace {

using num_detail::Ascii_text;
using num_detail::put;

// Longest "%.*f" text of a float at num_fixed_precision_max, plus room for an appended point.
constexpr std::size_t fixed_buffer_size = num_fixed_chars_max + 1;

unsigned clamp_radix(unsigned radix) noexcept
{
    return std::clamp(radix, 2U, 36U);
}

// Digits of an integer (a '-' in front of a negative one) in a radix, upper-case letters.
template <typename Integer>
Ascii_text<num_digits_max + 1> integer_text(Integer value, unsigned radix)
{
    Ascii_text<num_digits_max + 1> text;
    text.print(value, static_cast<int>(clamp_radix(radix)));
    if (radix <= 10) {
        return text;
    }
    Ascii_text<num_digits_max + 1> upper;
    for (char c : text.view()) {
        upper.push(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return upper;
}

// The digit core of num_uint_to_chars and num_uint64_to_chars: the unsigned value's digits in the
// radix, most significant first, no sign and no terminator; returns the end. A 64-bit value is
// divided in 64 bits, so its high half is never lost.
template <typename Unsigned>
char* num_uint_to_digits(unsigned radix, Unsigned value, char* buffer)
{
    static_assert(std::is_unsigned_v<Unsigned>);
    return put(buffer, integer_text(value, radix).view());
}

template <typename Unsigned>
char16_t* num_uint_to_digits_w(unsigned radix, Unsigned value, char16_t* buffer)
{
    static_assert(std::is_unsigned_v<Unsigned>);
    return put(buffer, integer_text(value, radix).view());
}

// Fixed notation for num_float_to_chars: see the header.
Ascii_text<64> float_text(float value, int precision)
{
    const int used = std::clamp(precision, 0, 9);
    // Both zeros print as +0, so "-0." never appears for a zero.
    const double widened = value == 0.0F ? 0.0 : static_cast<double>(value);
    Ascii_text<64> text;
    text.print(widened, std::chars_format::fixed, used);
    if (precision <= 0) {
        text.push('.');
    }
    const std::string_view printed = text.view();
    const std::size_t point = printed.find('.');
    const std::size_t before_point = point == std::string_view::npos ? printed.size() : point;
    if (before_point > 10) {
        Ascii_text<64> stars;
        stars.fill('*', 8);
        return stars;
    }
    if (point != std::string_view::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
    }
    return text;
}

// num_float_to_fixed_chars: see the header.
template <typename Unit>
Unit* fixed_chars(float value, Unit* buffer, int precision, int width)
{
    if (precision < 0) {
        precision = 6;  // what "%.*f" does with a negative precision
    }
    precision = std::min(precision, num_fixed_precision_max);
    Ascii_text<fixed_buffer_size> text;
    text.print(static_cast<double>(value), std::chars_format::fixed, precision);
    std::string_view printed = text.view();
    if (width <= 0) {
        return put(buffer, printed);
    }
    const auto field = static_cast<std::size_t>(width);
    if (printed.size() > field) {
        return std::fill_n(buffer, field, static_cast<Unit>('*'));
    }
    const std::size_t pad = field - printed.size();
    if (!std::isfinite(value)) {
        return put(std::fill_n(buffer, pad, static_cast<Unit>(' ')), printed);
    }
    // Zeros go between the sign and the digits.
    if (!printed.empty() && printed.front() == '-') {
        buffer = put(buffer, printed.substr(0, 1));
        printed.remove_prefix(1);
    }
    return put(std::fill_n(buffer, pad, static_cast<Unit>('0')), printed);
}

// The smallest decimal exponent of the compact form.
constexpr int compact_exponent_min = -37;

// num_float_to_compact_chars: see the header. The seven digits are the float's exact value rounded
// to nearest (ties to even), so reading the text back and writing it again gives the same text: a
// value saved over and over does not drift.
Ascii_text<num_compact_chars_max> compact_text(float value)
{
    Ascii_text<num_compact_chars_max> text;
    if (std::isnan(value)) {
        text.append("nan");
        return text;
    }
    if (std::isinf(value)) {
        text.append(value < 0.0F ? "-inf" : "inf");
        return text;
    }
    // "d.dddddde+XX": a float widened to double is exact, so these are its correctly rounded digits.
    Ascii_text<32> scientific;
    scientific.print(std::fabs(static_cast<double>(value)), std::chars_format::scientific, 6);
    const std::string_view printed = scientific.view();
    const std::size_t e = printed.find('e');
    const std::size_t exponent_from = e + (printed[e + 1] == '+' ? 2 : 1);
    int exponent = 0;
    static_cast<void>(std::from_chars(printed.data() + exponent_from, printed.data() + printed.size(), exponent));
    // Zero and what rounds below 1e-37 (the denormals among them) are written as 0, without a sign,
    // which would not survive reading back.
    if (value == 0.0F || exponent < compact_exponent_min) {
        text.push('0');
        return text;
    }
    if (value < 0.0F) {
        text.push('-');
    }
    std::string_view digits = printed.substr(0, e);
    while (digits.back() == '0') {
        digits.remove_suffix(1);
    }
    if (digits.back() == '.') {
        digits.remove_suffix(1);
    }
    text.append(digits);
    if (exponent != 0) {
        text.push('e');
        text.print(exponent);
    }
    return text;
}

// Decimal digits right-aligned in exactly `width` characters, '0' in front, or `width` '*' when they
// do not fit.
template <typename Unit>
Unit* zero_filled(Unit* out, std::uint64_t value, std::size_t width)
{
    const auto digits = integer_text(value, 10);
    if (digits.size() > width) {
        return std::fill_n(out, width, static_cast<Unit>('*'));
    }
    return put(std::fill_n(out, width - digits.size(), static_cast<Unit>('0')), digits.view());
}

template <std::size_t Digits>
char* signed_field(std::int32_t value, char* buffer)
{
    buffer = put(buffer, value < 0 ? "-" : "+");
    // The magnitude in 64 bits, so the most negative value has one.
    return zero_filled(buffer, static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(value))), Digits);
}

// value / 12 and the remainder; the sign is written once in front, so -5 reads "-0.5", not "0.-5".
Ascii_text<num_digits_max> twelfths_text(std::int32_t value)
{
    Ascii_text<num_digits_max> text;
    const std::int64_t wide = value;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    if (wide < 0) {
        text.push('-');
    }
    text.append(integer_text(magnitude / 12, 10).view());
    if (magnitude % 12 != 0) {
        text.push('.');
        text.append(integer_text(magnitude % 12, 10).view());
    }
    return text;
}

Ascii_text<num_exp_chars> exp_text(float value)
{
    Ascii_text<num_exp_chars> text;
    if (!std::isfinite(value)) {
        text.fill('*', num_exp_chars);
        return text;
    }
    const double widened = value == 0.0F ? 0.0 : static_cast<double>(value);
    // "d.ddddddde+XX" with 7 decimals: the leading digit moves behind the point and the exponent
    // grows by one, so the mantissa lies in [0.1, 1).
    Ascii_text<32> scientific;
    scientific.print(std::abs(widened), std::chars_format::scientific, 7);
    const std::string_view printed = scientific.view();
    const std::size_t e = printed.find('e');
    int exponent = 0;
    for (char c : printed.substr(e + 2)) {
        exponent = exponent * 10 + (c - '0');
    }
    if (printed[e + 1] == '-') {
        exponent = -exponent;
    }
    ++exponent;

    text.push(std::signbit(widened) ? '-' : '+');
    text.push('.');
    text.push(printed[0]);
    text.append(printed.substr(2, e - 2));
    text.push('E');
    text.push(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text.push(static_cast<char>('0' + magnitude / 10));
    text.push(static_cast<char>('0' + magnitude % 10));
    return text;
}

}  // namespace

// ---- Integers.

char* num_uint_to_chars(std::uint32_t value, char* buffer, unsigned radix)
{
    return num_uint_to_digits(radix, value, buffer);
}

char16_t* num_uint_to_chars_w(std::uint32_t value, char16_t* buffer, unsigned radix)
{
    return num_uint_to_digits_w(radix, value, buffer);
}

char* num_uint64_to_chars(std::uint64_t value, char* buffer, unsigned radix)
{
    return num_uint_to_digits(radix, value, buffer);
}

char16_t* num_uint64_to_chars_w(std::uint64_t value, char16_t* buffer, unsigned radix)
{
    return num_uint_to_digits_w(radix, value, buffer);
}

char* num_int_to_chars(std::int32_t value, char* buffer)
{
    return put(buffer, integer_text(value, 10).view());
}

char16_t* num_int_to_chars_w(std::int32_t value, char16_t* buffer)
{
    return put(buffer, integer_text(value, 10).view());
}

char* num_int64_to_chars(std::int64_t value, char* buffer)
{
    return put(buffer, integer_text(value, 10).view());
}

char16_t* num_int64_to_chars_w(std::int64_t value, char16_t* buffer)
{
    return put(buffer, integer_text(value, 10).view());
}

void num_int_to_chars_at(std::int32_t value, char** cursor)
{
    *cursor = num_int_to_chars(value, *cursor);
}

String_desc* num_uint_to_text(std::uint32_t value, String_desc* target)
{
    return num_detail::assign_ascii<char>(target, integer_text(value, 10).view());
}

String_desc* num_uint_to_text_w(std::uint32_t value, String_desc* target)
{
    return num_detail::assign_ascii<char16_t>(target, integer_text(value, 10).view());
}

String_desc* num_int_to_text(std::int32_t value, String_desc* target)
{
    return num_detail::assign_ascii<char>(target, integer_text(value, 10).view());
}

String_desc* num_int_to_text_w(std::int32_t value, String_desc* target)
{
    return num_detail::assign_ascii<char16_t>(target, integer_text(value, 10).view());
}

char* num_uint_to_zero_filled_chars(std::uint32_t value, char* buffer, int width)
{
    return width <= 0 ? buffer : zero_filled(buffer, value, static_cast<std::size_t>(width));
}

char* num_int_to_signed5_chars(std::int32_t value, char* buffer)
{
    return signed_field<5>(value, buffer);
}

char* num_int_to_signed11_chars(std::int32_t value, char* buffer)
{
    return signed_field<11>(value, buffer);
}

void num_twelfths_to_chars(std::int32_t value, char** cursor)
{
    *cursor = put(*cursor, twelfths_text(value).view());
}

String_desc* num_twelfths_to_text(std::int32_t value, String_desc* target)
{
    return num_detail::assign_ascii<char>(target, twelfths_text(value).view());
}

// ---- Reals.

char* num_float_to_chars(float value, char* buffer, int precision)
{
    return put(buffer, float_text(value, precision).view());
}

char16_t* num_float_to_chars_w(float value, char16_t* buffer, int precision)
{
    return put(buffer, float_text(value, precision).view());
}

char* num_float_to_chars_default(float value, char* buffer)
{
    return num_float_to_chars(value, buffer, 3);
}

char16_t* num_float_to_chars_default_w(float value, char16_t* buffer)
{
    return num_float_to_chars_w(value, buffer, 3);
}

void num_float_to_chars_at(float value, char** cursor, int precision)
{
    *cursor = num_float_to_chars(value, *cursor, precision);
}

void num_float_to_chars_default_at(float value, char** cursor)
{
    *cursor = num_float_to_chars(value, *cursor, 3);
}

String_desc* num_float_to_text(float value, int precision, String_desc* target)
{
    return num_detail::assign_ascii<char>(target, float_text(value, precision).view());
}

String_desc* num_float_to_text_w(float value, int precision, String_desc* target)
{
    return num_detail::assign_ascii<char16_t>(target, float_text(value, precision).view());
}

char* num_float_to_fixed_chars(float value, char* buffer, int precision, int width)
{
    return fixed_chars(value, buffer, precision, width);
}

char16_t* num_float_to_fixed_chars_w(float value, char16_t* buffer, int precision, int width)
{
    return fixed_chars(value, buffer, precision, width);
}

char* num_float_to_exp_chars(float value, char* buffer)
{
    return put(buffer, exp_text(value).view());
}

char* num_float_ptr_to_exp_chars(const float* value, char* buffer)
{
    return num_float_to_exp_chars(*value, buffer);
}

char* num_float_to_compact_chars(char* buffer, float value)
{
    return put(buffer, compact_text(value).view());
}

char16_t* num_float_to_compact_chars_w(char16_t* buffer, float value)
{
    return put(buffer, compact_text(value).view());
}

// Characters to numbers: integers in a radix, reals as the C library's strtod reads them.
//
// Reals go through strtod_l with a "C" locale object of our own rather than plain strtod: the
// process locale may be set to one that reads ',' as the decimal point, and a data file must read the
// same everywhere.
#include "rtl/text/number_text.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale.h>
#include <new>
#include <type_traits>

#include "rtl/text/number_text_internal.h"

namespace {

using num_detail::desc_view;
using num_detail::skip_blanks;

// The digit value of a character: '0'-'9' 0-9, letters of either case 10-35, anything else 36, which
// no radix accepts.
template <typename Unit>
unsigned digit_value(Unit c) noexcept
{
    const auto u = static_cast<std::uint32_t>(c);
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'Z') {
        return u - 'A' + 10;
    }
    if (u >= 'a' && u <= 'z') {
        return u - 'a' + 10;
    }
    return 36;
}

// An optional '-' and digits of the radix, in wrapping unsigned arithmetic. True with the value
// (negated after '-') and the characters used when at least one digit was read.
template <typename Value, typename Unit>
bool parse_integer(std::basic_string_view<Unit> text, unsigned radix, Value* value, std::size_t* used)
{
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == Unit{'-'};
    if (negative) {
        pos = 1;
    }
    const std::size_t first_digit = pos;
    Value result = 0;
    while (pos < text.size()) {
        const unsigned digit = digit_value(text[pos]);
        if (digit >= radix) {
            break;
        }
        result = static_cast<Value>(result * radix + digit);
        ++pos;
    }
    if (pos == first_digit) {
        return false;
    }
    *value = negative ? static_cast<Value>(Value{0} - result) : result;
    *used = pos;
    return true;
}

// The cursor form: cursor and count move past the digits on success.
template <typename Signed, typename Unit>
bool parse_integer_at(const Unit** cursor, std::size_t* count, Signed* out, unsigned radix)
{
    using Value = std::make_unsigned_t<Signed>;
    const std::basic_string_view<Unit> text(*cursor, *count);
    Value value = 0;
    std::size_t used = 0;
    if (!parse_integer(text, radix, &value, &used)) {
        return false;
    }
    *out = static_cast<Signed>(value);
    *cursor = text.substr(used).data();
    *count -= used;
    return true;
}

// num_parse_int: blanks, a decimal integer, and with an index the blanks after it.
template <typename Unit>
int parse_int_view(std::basic_string_view<Unit> text, std::int32_t* out, std::size_t* index)
{
    const std::size_t start = skip_blanks(text, 0);
    std::uint32_t value = 0;
    std::size_t used = 0;
    if (!parse_integer(text.substr(start), 10, &value, &used)) {
        return 0;
    }
    *out = static_cast<std::int32_t>(value);
    if (index != nullptr) {
        *index = skip_blanks(text, start + used);
    }
    return 1;
}

// num_parse_int_radix and num_parse_int64: blanks, one optional '+', an integer in the radix.
template <typename Signed, typename Unit>
Signed parse_int_radix(const String_desc* desc, std::size_t* used, unsigned radix)
{
    using Value = std::make_unsigned_t<Signed>;
    const std::basic_string_view<Unit> text = desc_view<Unit>(desc);
    std::size_t start = skip_blanks(text, 0);
    if (start < text.size() && text[start] == Unit{'+'}) {
        ++start;
    }
    Value value = 0;
    std::size_t digits = 0;
    const bool ok = parse_integer(text.substr(start), radix, &value, &digits);
    if (used != nullptr) {
        *used = ok ? start + digits : 0;
    }
    return ok ? static_cast<Signed>(value) : Signed{0};
}

template <typename Unit>
double parse_double(const String_desc* desc, std::size_t* used, bool comma)
{
    const std::basic_string_view<Unit> text = desc_view<Unit>(desc);
    const std::size_t start = skip_blanks(text, 0);
    const num_detail::Strtod_result number = num_detail::classic_strtod(text.substr(start), comma);
    if (used != nullptr) {
        *used = number.consumed == 0 ? 0 : start + number.consumed;
    }
    return number.consumed == 0 ? 0.0 : number.value;
}

// num_parse_float: blanks; nothing left gives 0 with *out untouched; else *out is the number that
// begins the rest (0 when none) and the answer says whether there was one.
template <typename Unit>
int parse_float_view(std::basic_string_view<Unit> text, float* out, std::size_t* index)
{
    const std::size_t start = skip_blanks(text, 0);
    if (start == text.size()) {
        return 0;
    }
    const num_detail::Strtod_result number = num_detail::classic_strtod(text.substr(start));
    *out = number.consumed == 0 ? 0.0F : num_detail::narrow_to_float(number.value);
    if (number.consumed == 0) {
        return 0;
    }
    if (index != nullptr) {
        *index = skip_blanks(text, start + number.consumed);
    }
    return 1;
}

// A parse with an index (parse_int_view, parse_float_view) made into the whole-text test: true when
// nothing but blanks follows the number.
template <typename Unit, typename Value, int (*Parse)(std::basic_string_view<Unit>, Value*, std::size_t*)>
bool parse_whole(std::basic_string_view<Unit> text, Value* out)
{
    std::size_t index = 0;
    return Parse(text, out, &index) != 0 && index == text.size();
}

// The same made into the form that hands back the text after the number and its following blanks.
template <typename Unit, typename Value, int (*Parse)(std::basic_string_view<Unit>, Value*, std::size_t*)>
int parse_with_rest(const String_desc* desc, Value* out, String_desc* rest)
{
    const std::basic_string_view<Unit> text = desc_view<Unit>(desc);
    std::size_t index = 0;
    if (Parse(text, out, &index) == 0) {
        return 0;
    }
    if (rest != nullptr) {
        num_detail::assign_units(rest, text.substr(index));
    }
    return 1;
}

// A "C" locale object for the whole process, made once.
locale_t classic_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        throw std::bad_alloc();  // newlocale fails for want of memory only
    }
    return locale;
}

template <typename Unit>
num_detail::Strtod_result strtod_units(std::basic_string_view<Unit> text, bool comma)
{
    // Only the part strtod can read is copied: its leading white space, then up to the first white
    // space, NUL or unit of 256 or above, none of which can stand inside a number. So reading the
    // first number of a long list costs the number, not the list.
    const auto is_space = [](std::uint32_t u) { return u == ' ' || (u >= '\t' && u <= '\r'); };
    std::size_t length = 0;
    while (length < text.size() && is_space(static_cast<std::uint32_t>(text[length]))) {
        ++length;
    }
    while (length < text.size()) {
        const auto unit = static_cast<std::uint32_t>(text[length]);
        if (unit == 0 || unit >= 256 || is_space(unit)) {
            break;
        }
        ++length;
    }
    num_detail::Work_text<64> work(length);
    const std::span<char> copy = work.terminated();
    for (std::size_t i = 0; i < length; ++i) {
        copy[i] = static_cast<char>(static_cast<unsigned char>(text[i]));
    }
    if (comma) {
        num_comma_to_point(copy.data());
    }
    return num_detail::strtod_terminated(copy.data());
}

std::atomic<const Num_decimal_separator*> decimal_separator{nullptr};

}  // namespace

namespace num_detail {

std::int32_t saturate_to_int32(double value) noexcept
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

float narrow_to_float(double value) noexcept
{
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    if (std::isnan(value)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (value > largest) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -largest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// errno is left as it was: overflow shows in the value (infinity), and callers test nothing else.
Strtod_result strtod_terminated(const char* text)
{
    const int saved_errno = errno;
    char* end = nullptr;
    const double value = strtod_l(text, &end, classic_locale());
    errno = saved_errno;
    return {value, static_cast<std::size_t>(std::distance(text, static_cast<const char*>(end)))};
}

float strtof_terminated(const char* text)
{
    const int saved_errno = errno;
    const float value = strtof_l(text, nullptr, classic_locale());
    errno = saved_errno;
    return value;
}

Strtod_result classic_strtod(std::string_view text, bool comma)
{
    return strtod_units(text, comma);
}

Strtod_result classic_strtod(std::u16string_view text, bool comma)
{
    return strtod_units(text, comma);
}

}  // namespace num_detail

// ---- Integers.

bool num_parse_int_chars(const char** cursor, std::size_t* count, std::int32_t* out, unsigned radix)
{
    return parse_integer_at(cursor, count, out, radix);
}

bool num_parse_int_chars_w(const char16_t** cursor, std::size_t* count, std::int32_t* out, unsigned radix)
{
    return parse_integer_at(cursor, count, out, radix);
}

bool num_parse_int64_chars(const char** cursor, std::size_t* count, std::int64_t* out, unsigned radix)
{
    return parse_integer_at(cursor, count, out, radix);
}

bool num_parse_int64_chars_w(const char16_t** cursor, std::size_t* count, std::int64_t* out, unsigned radix)
{
    return parse_integer_at(cursor, count, out, radix);
}

int num_parse_int(const String_desc* text, std::int32_t* out, std::size_t* index)
{
    return parse_int_view(desc_view<char>(text), out, index);
}

int num_parse_int_w(const String_desc* text, std::int32_t* out, std::size_t* index)
{
    return parse_int_view(desc_view<char16_t>(text), out, index);
}

std::int32_t num_parse_int_radix(const String_desc* text, std::size_t* used, unsigned radix)
{
    return parse_int_radix<std::int32_t, char>(text, used, radix);
}

std::int32_t num_parse_int_radix_w(const String_desc* text, std::size_t* used, unsigned radix)
{
    return parse_int_radix<std::int32_t, char16_t>(text, used, radix);
}

std::int64_t num_parse_int64(const String_desc* text, std::size_t* used, unsigned radix)
{
    return parse_int_radix<std::int64_t, char>(text, used, radix);
}

std::int64_t num_parse_int64_w(const String_desc* text, std::size_t* used, unsigned radix)
{
    return parse_int_radix<std::int64_t, char16_t>(text, used, radix);
}

int num_parse_int_rest(const String_desc* text, std::int32_t* out, String_desc* rest)
{
    return parse_with_rest<char, std::int32_t, parse_int_view<char>>(text, out, rest);
}

int num_parse_int_rest_w(const String_desc* text, std::int32_t* out, String_desc* rest)
{
    return parse_with_rest<char16_t, std::int32_t, parse_int_view<char16_t>>(text, out, rest);
}

bool num_parse_int_whole(const String_desc* text, std::int32_t* out)
{
    return parse_whole<char, std::int32_t, parse_int_view<char>>(desc_view<char>(text), out);
}

bool num_parse_int_whole_w(const String_desc* text, std::int32_t* out)
{
    return parse_whole<char16_t, std::int32_t, parse_int_view<char16_t>>(desc_view<char16_t>(text), out);
}

// ---- Reals.

double num_parse_double(const String_desc* text, std::size_t* used, bool comma)
{
    return parse_double<char>(text, used, comma);
}

double num_parse_double_w(const String_desc* text, std::size_t* used, bool comma)
{
    return parse_double<char16_t>(text, used, comma);
}

int num_parse_float(const String_desc* text, float* out, std::size_t* index)
{
    return parse_float_view(desc_view<char>(text), out, index);
}

int num_parse_float_w(const String_desc* text, float* out, std::size_t* index)
{
    return parse_float_view(desc_view<char16_t>(text), out, index);
}

int num_parse_float_rest_w(const String_desc* text, float* out, String_desc* rest)
{
    return parse_with_rest<char16_t, float, parse_float_view<char16_t>>(text, out, rest);
}

int num_parse_float_pair(const String_desc* text, std::span<float, 2> out, std::size_t* index)
{
    const std::string_view whole = desc_view<char>(text);
    float first = 0.0F;
    float second = 0.0F;
    std::size_t after_first = 0;
    std::size_t after_second = 0;
    if (parse_float_view(whole, &first, &after_first) == 0 ||
        parse_float_view(whole.substr(after_first), &second, &after_second) == 0) {
        return 0;
    }
    out[0] = first;
    out[1] = second;
    if (index != nullptr) {
        *index = after_first + after_second;
    }
    return 1;
}

bool num_parse_float_whole(const String_desc* text, float* out)
{
    return parse_whole<char, float, parse_float_view<char>>(desc_view<char>(text), out);
}

bool num_parse_float_whole_w(const String_desc* text, float* out)
{
    return parse_whole<char16_t, float, parse_float_view<char16_t>>(desc_view<char16_t>(text), out);
}

bool num_parse_float_locale_w(const String_desc* text, float* out)
{
    const std::u16string_view original = desc_view<char16_t>(text);
    const std::u16string separator = num_user_decimal_separator();
    if (separator.empty() || separator == u".") {
        return num_parse_float_whole_w(text, out);
    }
    std::u16string copy;
    copy.reserve(original.size());
    std::size_t from = 0;
    for (std::size_t at = original.find(separator); at != std::u16string_view::npos;
         at = original.find(separator, from)) {
        copy.append(original.substr(from, at - from));
        copy.push_back(u'.');
        from = at + separator.size();
    }
    copy.append(original.substr(from));
    return parse_whole<char16_t, float, parse_float_view<char16_t>>(copy, out);
}

double num_wcstod(const char16_t* text, const char16_t** end)
{
    const std::u16string_view whole = text == nullptr ? std::u16string_view() : std::u16string_view(text);
    const num_detail::Strtod_result number = num_detail::classic_strtod(whole);
    if (end != nullptr) {
        *end = number.consumed == 0 ? text : whole.substr(number.consumed).data();
    }
    return number.value;
}

void num_comma_to_point(char* text)
{
    if (text == nullptr) {
        return;
    }
    const std::span<char> units(text, std::strlen(text));
    std::size_t pos = 0;
    while (pos < units.size() && units[pos] == ' ') {
        ++pos;
    }
    if (pos < units.size() && (units[pos] == '+' || units[pos] == '-')) {
        ++pos;
    }
    while (pos < units.size() && units[pos] >= '0' && units[pos] <= '9') {
        ++pos;
    }
    if (pos < units.size() && units[pos] == ',') {
        units[pos] = '.';
    }
}

void num_commas_to_points(char* text)
{
    if (text == nullptr) {
        return;
    }
    const std::span<char> units(text, std::strlen(text));
    std::replace(units.begin(), units.end(), ',', '.');
}

// ---- Other.

std::uint32_t num_hex_digit_value_w(char16_t character, std::uint32_t* out)
{
    constexpr std::u16string_view digits = u"0123456789abcdef";
    const std::size_t at = digits.find(character);
    if (at == std::u16string_view::npos) {
        *out = 0;
        return num_cond_rer;
    }
    *out = static_cast<std::uint32_t>(at);
    return 1;
}

bool num_register_decimal_separator(const Num_decimal_separator* record) noexcept
{
    if (record != nullptr && record->separator == nullptr) {
        return false;
    }
    decimal_separator.store(record, std::memory_order_release);
    return true;
}

std::u16string num_user_decimal_separator()
{
    const Num_decimal_separator* record = decimal_separator.load(std::memory_order_acquire);
    return record != nullptr ? record->separator() : std::u16string(u".");
}

// The values of data files: one reader of real numbers for every text format, so that a value no
// float can hold is refused the same way wherever it is written.
//
// The number's characters are found here, by the decimal syntax every format writes; the C library's
// strtof (in the classic locale) then gives the value, rounded once to the nearest float. Finding them
// first keeps out what strtof would read besides decimals (hexadecimal numbers, "inf", "nan"), so that
// those never reach a colour as a value.
#include "rtl/text/number_text.h"

#include <cmath>
#include <limits>

#include "rtl/text/number_text_internal.h"
#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::is_digit;
using text_ops::is_white;

template <typename Unit>
std::size_t skip_digits(std::basic_string_view<Unit> text, std::size_t at) noexcept
{
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

// The length of the ASCII word at the start of the text, compared ignoring case; 0 when the text does
// not begin with it.
template <typename Unit>
std::size_t word_at(std::basic_string_view<Unit> text, std::string_view word) noexcept
{
    if (text.size() < word.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const Unit c = text[i];
        const Unit lower = c >= Unit{'A'} && c <= Unit{'Z'} ? static_cast<Unit>(c - Unit{'A'} + Unit{'a'}) : c;
        if (lower != static_cast<Unit>(word[i])) {
            return 0;
        }
    }
    return word.size();
}

// The words strtof reads as infinity or NaN; "infinity" before "inf", so the longer is taken.
template <typename Unit>
std::size_t not_finite_word(std::basic_string_view<Unit> text) noexcept
{
    for (const std::string_view word : {"infinity", "inf", "nan"}) {
        if (const std::size_t length = word_at(text, word); length > 0) {
            return length;
        }
    }
    return 0;
}

template <typename Unit>
Num_real read_real(std::basic_string_view<Unit> text, Num_real_syntax syntax)
{
    Num_real result;
    std::size_t start = 0;
    if (syntax.leading_space) {
        while (start < text.size() && is_white(text[start])) {
            ++start;
        }
    }
    std::size_t at = start;
    if (at < text.size() && (text[at] == Unit{'-'} || (syntax.leading_plus && text[at] == Unit{'+'}))) {
        ++at;
    }
    const std::size_t integer_end = skip_digits(text, at);
    std::size_t end = integer_end;
    std::size_t point = std::basic_string_view<Unit>::npos;
    if (end < text.size() && (text[end] == Unit{'.'} || (syntax.decimal_comma && text[end] == Unit{','}))) {
        point = end;
        end = skip_digits(text, end + 1);
    }
    const std::size_t digits = (integer_end - at) + (point == std::basic_string_view<Unit>::npos ? 0 : end - point - 1);
    if (digits == 0) {
        if (const std::size_t word = not_finite_word(text.substr(at)); word > 0) {
            result.used = at + word;
            result.status = Num_real_status::refused;
        }
        return result;
    }
    if (end < text.size() && (text[end] == Unit{'e'} || text[end] == Unit{'E'})) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == Unit{'+'} || text[exponent] == Unit{'-'})) {
            ++exponent;
        }
        const std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) {
            end = exponent_end;
        }
    }
    // Only the characters found above reach strtof, each of them ASCII, the comma as a point.
    num_detail::Work_text<64> work(end - start);
    const std::span<char> copy = work.terminated();
    for (std::size_t i = start; i < end; ++i) {
        copy[i - start] = i == point ? '.' : static_cast<char>(text[i]);
    }
    const float value = num_detail::strtof_terminated(copy.data());
    result.used = end;
    if (std::isinf(value)) {
        result.status = Num_real_status::refused;
    } else {
        result.value = value;
        result.status = Num_real_status::number;
    }
    return result;
}

}  // namespace

Num_real num_read_real(std::string_view text, Num_real_syntax syntax)
{
    return read_real(text, syntax);
}

Num_real num_read_real_w(std::u16string_view text, Num_real_syntax syntax)
{
    return read_real(text, syntax);
}

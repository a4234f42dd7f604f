// The number parsers and the expression evaluator on arbitrary text, 8-bit and 16-bit. What the real
// parsers read is printed back through the output routines, so their size promises are checked too.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "rtl/text/number_text.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void print_back(float value)
{
    std::array<char, num_fixed_chars_max + 16> buffer{};
    check(static_cast<std::size_t>(num_float_to_chars(value, buffer.data(), 9) - buffer.data()) <= num_float_chars_max);
    check(static_cast<std::size_t>(num_float_to_exp_chars(value, buffer.data()) - buffer.data()) == num_exp_chars);
    check(static_cast<std::size_t>(num_float_to_compact_chars(buffer.data(), value) - buffer.data()) <=
          num_compact_chars_max);
    check(static_cast<std::size_t>(num_float_to_fixed_chars(value, buffer.data(), 1 << 20, 0) - buffer.data()) <=
          num_fixed_chars_max);
}

// The characters a reading used, as the C library's strtof reads them (the decimal comma as a point):
// the value it gives them, rounded once to the nearest float. The program runs in the C locale.
template <class Text>
float strtof_of_used(const Text& text, std::size_t used)
{
    std::string copy;
    for (std::size_t i = 0; i < used; ++i) {
        check(static_cast<std::uint32_t>(text[i]) < 0x80U);  // only ASCII belongs to a number
        copy += text[i] == ',' ? '.' : static_cast<char>(text[i]);
    }
    return std::strtof(copy.c_str(), nullptr);
}

// The one reader of data values, in each syntax: it reads within the text, a number it gives is a
// finite float equal to the bit to what strtof makes of the characters used, and nothing else gives
// a value.
template <class Text>
void read_reals(const Text& text)
{
    for (const bool comma : {false, true}) {
        for (const bool plus : {false, true}) {
            for (const bool space : {false, true}) {
                const Num_real_syntax syntax{comma, plus, space};
                Num_real real;
                if constexpr (sizeof(typename Text::value_type) == 1) {
                    real = num_read_real(text, syntax);
                } else {
                    real = num_read_real_w(text, syntax);
                }
                check(real.used <= text.size());
                if (real.status == Num_real_status::number) {
                    check(std::isfinite(real.value) && real.used > 0);
                    check(std::bit_cast<std::uint32_t>(real.value) ==
                          std::bit_cast<std::uint32_t>(strtof_of_used(text, real.used)));
                    print_back(real.value);
                } else {
                    check(real.value == 0.0F);
                    check((real.status == Num_real_status::none) == (real.used == 0));
                }
            }
        }
    }
}

void parse_narrow(const std::string& text, unsigned radix)
{
    read_reals(text);
    String_desc desc;
    dsc_view_buf_n(&desc, text.data(), text.size());

    const char* cursor = text.data();
    std::size_t count = text.size();
    std::int32_t value = 0;
    if (num_parse_int_chars(&cursor, &count, &value, radix)) {
        check(count < text.size());
    }
    std::int64_t value64 = 0;
    cursor = text.data();
    count = text.size();
    (void)num_parse_int64_chars(&cursor, &count, &value64, radix);

    std::size_t index = 0;
    if (num_parse_int(&desc, &value, &index) == 1) {
        check(index <= text.size());
    }
    std::size_t used = 0;
    (void)num_parse_int_radix(&desc, &used, radix);
    check(used <= text.size());
    (void)num_parse_int64(&desc, &used, radix);
    check(used <= text.size());
    (void)num_parse_int_whole(&desc, &value);
    String_desc rest;
    (void)num_parse_int_rest(&desc, &value, &rest);

    (void)num_parse_double(&desc, &used, true);
    check(used <= text.size());
    float real = 0.0F;
    if (num_parse_float(&desc, &real, &index) == 1) {
        check(index <= text.size());
        print_back(real);
    }
    (void)num_parse_float_whole(&desc, &real);
    std::array<float, 2> pair{};
    (void)num_parse_float_pair(&desc, pair, &index);

    const double result = num_eval_expression(&desc, &used);
    check(used <= text.size());
    print_back(static_cast<float>(result == result && result < 1e30 && result > -1e30 ? result : 0.0));

    std::string terminated = text;
    num_comma_to_point(terminated.data());
    num_commas_to_points(terminated.data());
}

void parse_wide(const std::u16string& text, unsigned radix)
{
    read_reals(text);
    String_desc desc(dsc_type_w);
    dsc_view_buf_w(&desc, text.data(), text.size());

    const char16_t* cursor = text.data();
    std::size_t count = text.size();
    std::int32_t value = 0;
    (void)num_parse_int_chars_w(&cursor, &count, &value, radix);
    std::size_t index = 0;
    (void)num_parse_int_w(&desc, &value, &index);
    std::size_t used = 0;
    (void)num_parse_int_radix_w(&desc, &used, radix);
    check(used <= text.size());
    (void)num_parse_int_whole_w(&desc, &value);
    String_desc rest(dsc_type_w);
    (void)num_parse_int_rest_w(&desc, &value, &rest);
    (void)num_parse_double_w(&desc, &used, false);
    check(used <= text.size());
    float real = 0.0F;
    (void)num_parse_float_w(&desc, &real, &index);
    (void)num_parse_float_rest_w(&desc, &real, &rest);
    (void)num_parse_float_whole_w(&desc, &real);
    (void)num_parse_float_locale_w(&desc, &real);
    const std::u16string terminated(text.c_str());
    const char16_t* end = nullptr;
    (void)num_wcstod(terminated.c_str(), &end);
    std::uint32_t digit = 0;
    for (char16_t unit : text.substr(0, 4)) {
        (void)num_hex_digit_value_w(unit, &digit);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    // The first byte picks the radix; the rest is the text.
    const unsigned radix = bytes.empty() ? 10U : 2U + bytes[0] % 35U;
    const std::span<const std::uint8_t> body = bytes.empty() ? bytes : bytes.subspan(1);
    parse_narrow(std::string(body.begin(), body.end()), radix);

    std::u16string wide;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        wide.push_back(static_cast<char16_t>(body[i] | (body[i + 1] << 8)));
    }
    parse_wide(wide, radix);
    // The same bytes widened unit by unit, so the 16-bit twins see readable numbers too.
    parse_wide(std::u16string(body.begin(), body.end()), radix);
    return 0;
}

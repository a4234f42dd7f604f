// Typed element texts (booleans, float lists, hexadecimal word lists) and the text helpers the
// model's sources share.
#include <array>
#include <charconv>
#include <limits>
#include <new>

#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_internal.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr std::array<char16_t, 16> hex_digits = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                                                 u'8', u'9', u'a', u'b', u'c', u'd', u'e', u'f'};
// A blank follows every this many words of a hexadecimal word text.
constexpr std::size_t hex_words_per_group = 32;

// White space as wcstod skips it in the classic locale.
constexpr bool is_space(char16_t u) noexcept
{
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// Fills a text of exactly `length` units built apart from the element, then swaps it in, so the
// element keeps its old text when storage runs out. The writer gets the units to fill.
template <class Fill>
Cond_value set_built_text(String_desc* text, std::size_t length, Fill fill)
{
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return zazo_vmgeterr;
    }
    try {
        String_desc built(dsc_type_w);
        char16_t* units = dsc_alloc_w(&built, length);
        const std::size_t written = fill(std::span<char16_t>(units, length));
        if (written < length) {
            dsc_truncate_w(&built, written)[written] = u'\0';
        }
        dsc_swap_w(text, &built);
        return 1;
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
}

}  // namespace

// ---- Shared helpers.

std::span<const char16_t> xml_units(const String_desc* d) noexcept
{
    if (d == nullptr || d->pointer == nullptr) {
        return {};
    }
    return {d->text_w(), dsc_length_w(d)};
}

void xml_assign_units(String_desc* target, std::span<const char16_t> units)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, units.data(), units.size());
    dsc_assign_w(target, &view);
}

void xml_double_to_text_w(double value, String_desc* out)
{
    // "%g": six significant digits, the shorter of fixed and exponent form, trailing zeros dropped.
    std::array<char, 80> chars{};
    const auto result = std::to_chars(chars.data(), chars.data() + chars.size(), value, std::chars_format::general, 6);
    std::array<char16_t, 80> units{};
    std::size_t length = 0;
    for (const char* c = chars.data(); c != result.ptr; ++c) {
        units[length++] = static_cast<char16_t>(*c);
    }
    xml_assign_units(out, std::span<const char16_t>(units.data(), length));
}

// ---- Booleans.

void Xml_element::set_text_bool(bool flag)
{
    dsc_assign_cstr_w(&text, flag ? u"true" : u"false");
}

int Xml_element::get_text_bool(int* out) const
{
    if (dsc_equals_cstr_w(&text, u"true") != 0 || dsc_equals_cstr_w(&text, u"1") != 0) {
        *out = 1;
        return 1;
    }
    if (dsc_equals_cstr_w(&text, u"false") != 0 || dsc_equals_cstr_w(&text, u"0") != 0) {
        *out = 0;
        return 1;
    }
    return 0;
}

// ---- Float lists.

Cond_value Xml_element::set_text_floats(std::span<const float> values)
{
    // Room for the longest compact number and its blank, whatever the value: a negative number with
    // a negative exponent ("-9.876543e-10") takes num_compact_chars_max characters by itself.
    constexpr std::size_t per_value = num_compact_chars_max + 1;
    if (values.size() > std::numeric_limits<std::size_t>::max() / per_value) {
        return zazo_vmgeterr;
    }
    return set_built_text(&text, values.size() * per_value, [values](std::span<char16_t> out) {
        std::size_t at = 0;
        for (const float value : values) {
            std::array<char16_t, num_compact_chars_max> number{};
            const char16_t* end = num_float_to_compact_chars_w(number.data(), value);
            for (const char16_t* u = number.data(); u != end; ++u) {
                out[at++] = *u;
            }
            out[at++] = u' ';
        }
        return at;
    });
}

namespace {

// What one word of a number list gave.
struct Word_number {
    bool read = false;     // a number: `value` and `used`
    bool refused = false;  // a value the reader refuses
    float value = 0.0F;
    std::size_t used = 0;
};

// The numbers of the text, one per word, each read by `read_word` (which sees the word alone), into
// `out` (or only counted): the loop of get_text_floats and get_text_reals.
template <class Read_word>
Cond_value read_text_numbers(const String_desc* text, float* out, std::int32_t* count, bool* refused,
                             Read_word read_word)
{
    const std::span<const char16_t> units = xml_units(text);
    const std::int32_t capacity = *count;
    std::int32_t found = 0;
    std::size_t at = 0;
    while (true) {
        while (at < units.size() && is_space(units[at])) {
            ++at;
        }
        // A number holds no white space, so it is read from the run up to the next: each read then
        // costs its own characters, not the rest of the text.
        std::size_t end = at;
        while (end < units.size() && !is_space(units[end])) {
            ++end;
        }
        if (end == at) {
            break;
        }
        const Word_number number = read_word(std::u16string_view(units.data() + at, end - at));
        if (number.refused && refused != nullptr) {
            *refused = true;
        }
        if (!number.read || number.used == 0) {
            break;
        }
        if (out != nullptr) {
            if (found >= capacity) {
                *count = capacity;
                return xml_capacity_too_small;
            }
            out[found] = number.value;
        }
        if (found < std::numeric_limits<std::int32_t>::max()) {
            ++found;
        }
        at += number.used;
    }
    *count = found;
    return 1;
}

}  // namespace

Cond_value Xml_element::get_text_floats(float* out, std::int32_t* count) const
{
    return read_text_numbers(&text, out, count, nullptr, [](std::u16string_view word) {
        String_desc token(dsc_type_w);
        dsc_view_buf_w(&token, word.data(), word.size());
        Word_number number;
        number.read = num_parse_float_w(&token, &number.value, &number.used) != 0;
        return number;
    });
}

Cond_value Xml_element::get_text_reals(float* out, std::int32_t* count, bool* refused) const
{
    return read_text_numbers(&text, out, count, refused, [](std::u16string_view word) {
        const Num_real real = num_read_real_w(word);
        return Word_number{real.status == Num_real_status::number, real.status == Num_real_status::refused, real.value,
                           real.used};
    });
}

// ---- Hexadecimal word lists.

Cond_value Xml_element::set_text_words_hex(std::span<const std::uint16_t> words)
{
    const std::size_t n = words.size();
    if (n > (std::numeric_limits<std::size_t>::max() - 2) / 5) {
        return zazo_vmgeterr;
    }
    return set_built_text(&text, n / hex_words_per_group + 4 * n + 2, [words](std::span<char16_t> out) {
        std::size_t at = 0;
        out[at++] = u' ';
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::uint16_t word = words[i];
            for (int shift = 12; shift >= 0; shift -= 4) {
                out[at++] = hex_digits[(word >> shift) & 0xFU];
            }
            if ((i + 1) % hex_words_per_group == 0) {
                out[at++] = u' ';
            }
        }
        out[at++] = u' ';
        return at;
    });
}

Cond_value Xml_element::get_text_words_hex(std::uint16_t* out, std::int32_t* count) const
{
    const std::int32_t capacity = *count;
    std::int32_t found = 0;
    std::uint32_t word = 0;
    int digits = 0;
    for (const char16_t u : xml_units(&text)) {
        std::uint32_t digit = 0;
        if (num_hex_digit_value_w(u, &digit) != 1) {
            continue;
        }
        word = (word << 4) | digit;
        if (++digits < 4) {
            continue;
        }
        if (out != nullptr) {
            if (found >= capacity) {
                *count = capacity;
                return xml_capacity_too_small;
            }
            out[found] = static_cast<std::uint16_t>(word);
        }
        if (found < std::numeric_limits<std::int32_t>::max()) {
            ++found;
        }
        word = 0;
        digits = 0;
    }
    *count = found;
    return 1;
}

// ---- UTF-8 for Expat and for files.

Cond_value xml_encode_utf8(const String_desc* text16, String_desc* target8)
{
    // Expat takes the length as an int.
    constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return dsc_encode_utf8_pairs_n(target8, text16, limit) == 1 ? 1 : zazo_vmgeterr;
}

#include "color/spotlib/book_name.h"

#include <algorithm>
#include <array>
#include <string>

#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/text/text_encoding.h"

namespace {

using spotlib_detail::equal_nocase_w;
using spotlib_detail::is_white;

// HEXACHROME parses as its own code and becomes PANTONE once its number is placed.
constexpr std::int32_t book_hexachrome = 3;

struct Book_prefix {
    std::u16string_view text;
    std::int32_t code;
};

// Tested in this order; the longest match wins.
constexpr std::array<Book_prefix, 3> book_prefixes{{
    {u"PANTONE", book_pantone},
    {u"HKS", book_hks},
    {u"HEXACHROME", book_hexachrome},
}};

constexpr std::array<std::u16string_view, 15> pantone_suffixes{
    u"", u"C", u"U", u"M", u"S", u"CVC", u"CVU", u"PC", u"EC", u"CV", u"CVP", u"CVS", u"CVV", u"CP", u"UP"};
constexpr std::array<std::u16string_view, 5> hks_suffixes{u"", u"K", u"N", u"E", u"Z"};

constexpr bool is_digit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

// The separator the search from the end stopped at: "_" or, for any other stop, the blank class.
struct Separator {
    bool underscore = false;
    [[nodiscard]] bool matches(char16_t c) const noexcept { return underscore ? c == u'_' : is_white(c); }
};

// [begin, end) of the text without separator characters at either end.
void strip(std::u16string_view text, const Separator& sep, std::size_t& begin, std::size_t& end) noexcept
{
    while (begin < end && sep.matches(text[begin])) {
        ++begin;
    }
    while (end > begin && sep.matches(text[end - 1])) {
        --end;
    }
}

template <std::size_t N>
std::int32_t find_suffix(const std::array<std::u16string_view, N>& list, std::u16string_view suffix)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (equal_nocase_w(list[i], suffix)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

std::u16string_view book_pantone_suffix(std::int32_t index) noexcept
{
    return index >= 0 && static_cast<std::size_t>(index) < pantone_suffixes.size() ? pantone_suffixes[index]
                                                                                   : std::u16string_view{};
}

std::u16string_view book_hks_suffix(std::int32_t index) noexcept
{
    return index >= 0 && static_cast<std::size_t>(index) < hks_suffixes.size() ? hks_suffixes[index]
                                                                               : std::u16string_view{};
}

void book_parse_name(Book_name* result, std::u16string_view text)
{
    const std::size_t n = text.size();
    std::int32_t book = book_none;
    std::size_t m = 0;
    for (const Book_prefix& prefix : book_prefixes) {
        const std::size_t p = prefix.text.size();
        if (p <= n && p > m && equal_nocase_w(text.substr(0, p), prefix.text)) {
            book = prefix.code;
            m = p;
        }
    }
    if (book == book_none) {
        *result = Book_name{book_none, text, -1};
        return;
    }

    // The separator between number and suffix, searched from the end. A name ending in a digit has its
    // suffix after the last blank or "_"; any other name also stops at the last digit ("185U").
    const bool ends_in_digit = is_digit(text[n - 1]);
    std::size_t stop = n;  // n: no stop found
    Separator sep;
    for (std::size_t i = n; i-- > 0;) {
        const char16_t c = text[i];
        if (is_white(c) || c == u'_' || (!ends_in_digit && is_digit(c))) {
            stop = i;
            sep.underscore = c == u'_';
            break;
        }
    }
    // The suffix text starts after the stop; a stop inside the prefix (or none) leaves it empty.
    const std::size_t suffix_begin = stop == n || stop < m ? n : stop + 1;
    std::u16string_view suffix_text = text.substr(suffix_begin);

    std::size_t begin = m;
    std::size_t end = suffix_begin;
    strip(text, sep, begin, end);
    while (end - begin > 1 && text[begin] == u'0') {
        ++begin;
    }
    const std::u16string_view span = text.substr(begin, end - begin);

    std::u16string_view number;
    std::size_t number_begin = begin;
    if (book == book_hexachrome) {
        // The number keeps the word: the prefix, one separator and the span, as far as the text goes.
        number_begin = 0;
        number = text.substr(0, std::min(n, m + 1 + span.size()));
        book = book_pantone;
    } else if (book == book_pantone && span.size() == 1 && (span[0] == u'S' || span[0] == u's')) {
        // "PANTONE S 123": the number follows the S.
        number_begin = suffix_begin;
        number = suffix_text;
        suffix_text = span;
    } else {
        number = span;
    }

    std::int32_t suffix =
        book == book_pantone ? find_suffix(pantone_suffixes, suffix_text) : find_suffix(hks_suffixes, suffix_text);
    if (suffix < 0 && !suffix_text.empty()) {
        // An unknown suffix belongs to the number, which then reads on through it (never past the text).
        const std::size_t wanted = number.empty() ? suffix_text.size() : number.size() + 1 + suffix_text.size();
        number = text.substr(number_begin, std::min(wanted, n - number_begin));
    }
    std::size_t nb = 0;
    std::size_t ne = number.size();
    strip(number, sep, nb, ne);
    *result = Book_name{book, number.substr(nb, ne - nb), suffix};
}

bool book_compare(const Book_name& a, const Book_name& b, std::int32_t* score)
{
    std::int32_t s = book_score_none;
    if (a.book == b.book && equal_nocase_w(a.number, b.number)) {
        s = a.suffix != -1 && a.suffix == b.suffix ? book_score_same_suffix : book_score_same_number;
    }
    *score = s;
    return s != book_score_none;
}

Book_candidate::Book_candidate(std::u16string_view text) : text_(text)
{
    book_parse_name(&parsed_, text);
}

std::int32_t Book_candidate::score(std::u16string_view other) const
{
    if (equal_nocase_w(text_, other)) {
        return book_score_equal;
    }
    if (parsed_.book == book_none) {
        return book_score_none;
    }
    Book_name parsed_other;
    book_parse_name(&parsed_other, other);
    std::int32_t s = book_score_none;
    (void)book_compare(parsed_, parsed_other, &s);
    return s;
}

bool book_score(std::u16string_view a, std::u16string_view b, std::int32_t* score)
{
    *score = Book_candidate(a).score(b);
    return *score != book_score_none;
}

bool book_is_book_color(std::string_view name)
{
    const std::u16string wide = spotlib_detail::decode_name(name);
    Book_name parsed;
    book_parse_name(&parsed, wide);
    return parsed.book != book_none;
}

int book_normalize_name(std::string_view name, String_desc* out, std::optional<std::string_view> pantone_suffix,
                        std::optional<std::string_view> hks_suffix)
{
    const std::u16string wide = spotlib_detail::decode_name(name);
    Book_name parsed;
    book_parse_name(&parsed, wide);
    std::u16string text;
    std::optional<std::string_view> given;
    if (parsed.book == book_pantone && pantone_suffix) {
        text = u"PANTONE ";
        given = pantone_suffix;
    } else if (parsed.book == book_hks && hks_suffix) {
        text = u"HKS ";
        given = hks_suffix;
    } else {
        spotlib_detail::assign(out, name);
        return 0;
    }
    text += parsed.number;
    if (!given->empty()) {
        // The caller's suffix is 8-bit text of the same kind as the name.
        text += u' ';
        text += spotlib_detail::decode_name(*given);
    }
    String_desc wide_text(dsc_type_w);
    spotlib_detail::assign_w(&wide_text, text);
    String_desc encoded;
    if (dsc_encode_utf8_n(&encoded, &wide_text) == 0) {
        spotlib_detail::assign(out, name);
        return 0;
    }
    dsc_assign_n(out, &encoded);
    return 1;
}

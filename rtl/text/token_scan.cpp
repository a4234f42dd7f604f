/*
 * Cuts words, quoted strings and bracketed pieces off the front of a text of char or char16_t
 * units. The templates hold the walks for both unit types, and most of the exported functions only
 * choose the type. A walk takes the cursor by reference and shrinks it from the front, so what is
 * left in it afterwards is the rest of the text. The descriptor splits make a local cursor over
 * the text, run a walk on it, then store the found piece and the remaining cursor through
 * set_pieces.
 */
#include "rtl/text/token_scan.h"

#include <string>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::is_blank_or_tab;
using text_ops::is_quote;
using text_ops::units;

// A zero `open` stands for no brackets, so scan_token tests it first; otherwise a zero unit in the
// text would count as an opening one.
template <typename Unit>
struct Bracket {
    Unit open = 0;
    Unit close = 0;
};

template <typename Unit>
Bracket<Unit> bracket_of(const Unit* pair) noexcept
{
    // pair[1] is read only once pair[0] is known to be nonzero, so an empty pair is not read past
    // its terminator. "()" gives '(' and ')', while "|" gives '|' for both.
    if (pair == nullptr || pair[0] == Unit{}) {
        return {};
    }
    return {pair[0], pair[1] == Unit{} ? pair[0] : pair[1]};
}

// `content` is a view into the scanned text, so a doubled quote is still two units there; only
// `emit` sees it as one.
template <typename Unit>
struct Token {
    int status = scan_nothing;
    std::span<const Unit> content;
};

// The one token walk behind every token scanner. `emit` receives each unit of the content as the
// copying scanners store it; with `doubled_quotes` a doubled quote inside a quoted token is one quote.
template <typename Unit, typename Emit>
Token<Unit> scan_token(const Unit* pair, std::span<const Unit>& cursor, bool doubled_quotes, Emit emit)
{
    if (cursor.empty()) {
        return {};
    }
    const std::size_t n = cursor.size();
    const Unit first = cursor[0];
    const Bracket<Unit> bracket = bracket_of(pair);
    // The content runs from 1 to `end`; the closing delimiter, if any, is at `end`.
    const auto closed = [&](std::size_t end) {
        // The content is cut before the cursor moves, since both are counted from the old start.
        // For `"ab" c`, `end` is 3: the content is the 2 units from index 1, and the cursor goes
        // on at index 4, the blank.
        const Token<Unit> t{scan_found, cursor.subspan(1, end - 1)};
        cursor = cursor.subspan(end + 1);
        return t;
    };
    const auto unclosed = [&]() {
        const Token<Unit> t{scan_unclosed, cursor.subspan(1)};
        cursor = cursor.subspan(n);
        return t;
    };
    // Quotes are tested before the bracket, so a pair that opens with a quote unit has no effect.
    if (is_quote(first)) {
        for (std::size_t i = 1; i < n; ++i) {
            if (cursor[i] == first) {
                // Stepping onto the second quote makes the emit below store one for the two.
                // `"a""b"` emits a"b; without `doubled_quotes` the token is a and the cursor is
                // left at `"b"`. The bound on i + 1 lets a quote that is the last unit close the
                // token.
                if (!(doubled_quotes && i + 1 < n && cursor[i + 1] == first)) {
                    return closed(i);
                }
                ++i;
            }
            emit(cursor[i]);
        }
        return unclosed();
    }
    if (bracket.open != Unit{} && first == bracket.open) {
        std::size_t depth = 1;
        for (std::size_t i = 1; i < n; ++i) {
            // The closing unit is tested before the opening one, so a pair with equal units closes
            // at its second occurrence and never nests. In "(a(b)c)d" the depth goes 1, 2, 1, 0,
            // which gives a(b)c and leaves d; the outer closing unit returns before it is emitted.
            if (cursor[i] == bracket.close) {
                if (--depth == 0) {
                    return closed(i);
                }
            } else if (cursor[i] == bracket.open) {
                ++depth;
            }
            emit(cursor[i]);
        }
        return unclosed();
    }
    std::size_t end = 0;
    // A cursor that starts at a blank gives an empty token with scan_found and does not move, so a
    // caller that loops has to skip blanks itself. A quote or bracket after the first unit is
    // ordinary here.
    while (end < n && !is_blank_or_tab(cursor[end])) {
        emit(cursor[end]);
        ++end;
    }
    const Token<Unit> t{scan_found, cursor.first(end)};
    cursor = cursor.subspan(end);
    return t;
}

template <typename Unit>
std::span<const Unit> skip_blanks(std::span<const Unit> s) noexcept
{
    std::size_t i = 0;
    while (i < s.size() && is_blank_or_tab(s[i])) {
        ++i;
    }
    return s.subspan(i);
}

// Even when the result is scan_nothing the cursor has moved past the blanks, but `word` is left
// alone. Quotes have no meaning here: `"a b"` gives `"a`.
template <typename Unit>
int word_chars(std::span<const Unit>& cursor, std::span<const Unit>* word) noexcept
{
    cursor = skip_blanks(cursor);
    if (cursor.empty()) {
        return scan_nothing;
    }
    std::size_t end = 0;
    while (end < cursor.size() && !is_blank_or_tab(cursor[end])) {
        ++end;
    }
    if (word != nullptr) {
        *word = cursor.first(end);
    }
    cursor = cursor.subspan(end);
    return scan_found;
}

// Reports an unclosed token as found. Doubled quotes stay off because the result is a sub-span,
// which cannot leave out a unit in its middle. An empty cursor still sets `token`, to an empty
// span.
template <typename Unit>
int token_chars(const Unit* pair, std::span<const Unit>& cursor, std::span<const Unit>* token) noexcept
{
    const Token<Unit> t = scan_token(pair, cursor, false, [](Unit) {});
    if (token != nullptr) {
        *token = t.content;
    }
    return t.status == scan_nothing ? scan_nothing : scan_found;
}

// Both outputs are copied before either is written, so either may be the text they come from.
template <typename Unit>
void set_pieces(String_desc* first, std::span<const Unit> first_units, String_desc* second,
                std::span<const Unit> second_units)
{
    String_desc a = text_ops::owned_copy<Unit>(first_units);
    String_desc b = text_ops::owned_copy<Unit>(second_units);
    if (first != nullptr) {
        text_ops::Twin<Unit>::swap(&a, first);
    }
    if (second != nullptr) {
        text_ops::Twin<Unit>::swap(&b, second);
    }
}

// The rest keeps the blanks after the word: "ab  cd" splits into "ab" and "  cd".
template <typename Unit>
int split_plain_word(const String_desc* text, String_desc* word, String_desc* rest)
{
    auto cursor = units<Unit>(text);
    std::span<const Unit> found;
    if (word_chars<Unit>(cursor, &found) == scan_nothing) {
        return 0;
    }
    set_pieces<Unit>(word, found, rest, cursor);
    return 1;
}

template <typename Unit>
int split_word(const String_desc* text, String_desc* word, String_desc* rest, const Unit* pair)
{
    // scan_token would take a leading blank for an empty word, so blanks go first; a text of
    // blanks alone then becomes an empty cursor and returns 0.
    auto cursor = skip_blanks(units<Unit>(text));
    std::span<const Unit> found;
    if (token_chars<Unit>(pair, cursor, &found) == scan_nothing) {
        return 0;
    }
    set_pieces<Unit>(word, found, rest, cursor);
    return 1;
}

// Only the very first unit decides, so a text with a blank before its quote comes back whole.
template <typename Unit>
int split_quoted(const String_desc* text, String_desc* content, String_desc* rest)
{
    const auto s = units<Unit>(text);
    if (s.empty()) {
        return 0;
    }
    if (!is_quote(s[0])) {
        set_pieces<Unit>(content, s, rest, {});
        return 1;
    }
    auto cursor = s;
    std::span<const Unit> found;
    // The status can be ignored: the cursor is not empty, so a token is found. An unclosed quote
    // gives all that follows it and an empty rest.
    token_chars<Unit>(nullptr, cursor, &found);
    set_pieces<Unit>(content, found, rest, cursor);
    return 1;
}

// Only ASCII letters and digits count, so an accented letter ends a name.
constexpr bool is_name_unit(char16_t u) noexcept
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'.';
}

}  // namespace

int scan_word_chars(std::span<const char>& cursor, std::span<const char>* word) noexcept
{
    return word_chars<char>(cursor, word);
}

int scan_word_chars_w(std::span<const char16_t>& cursor, std::span<const char16_t>* word) noexcept
{
    return word_chars<char16_t>(cursor, word);
}

int scan_token_chars(const char* pair, std::span<const char>& cursor, std::span<const char>* token) noexcept
{
    return token_chars<char>(pair, cursor, token);
}

int scan_token_chars_w(const char16_t* pair, std::span<const char16_t>& cursor,
                       std::span<const char16_t>* token) noexcept
{
    return token_chars<char16_t>(pair, cursor, token);
}

int scan_copy_token_w(std::span<char16_t> output, std::span<const char16_t>& cursor, std::size_t* units,
                      const char16_t* pair)
{
    std::size_t count = 0;
    const Token<char16_t> t = scan_token(pair, cursor, true, [&](char16_t u) {
        // Counting goes on after the output is full, so a 5-unit token with room for 3 stores 3
        // and reports 5. An empty output only measures, but the cursor moves all the same; a
        // second pass needs a saved copy of it.
        if (count < output.size()) {
            output[count] = u;
        }
        ++count;
    });
    if (units != nullptr) {
        *units = count;
    }
    return t.status;
}

int scan_next_token_w(std::span<const char16_t>& cursor, String_desc* token, const char16_t* pair)
{
    // Each emitted unit uses up at least one unit of the cursor, so a buffer of the cursor's size
    // holds the whole content and first(count) stays in range.
    std::u16string copied(cursor.size(), u'\0');
    std::size_t count = 0;
    const int status = scan_copy_token_w(copied, cursor, &count, pair);
    if (token != nullptr) {
        text_ops::assign_units<char16_t>(token, std::span<const char16_t>(copied).first(count));
    }
    return status;
}

// The outputs are set whatever the status: an empty text gives two empty pieces. Leading blanks
// are not skipped, so " ab" gives an empty token and the whole text as the rest.
int scan_split_token_w(const String_desc* text, String_desc* token, String_desc* rest, const char16_t* pair)
{
    auto cursor = units<char16_t>(text);
    std::u16string copied(cursor.size(), u'\0');
    std::size_t count = 0;
    const int status = scan_copy_token_w(copied, cursor, &count, pair);
    set_pieces<char16_t>(token, std::span<const char16_t>(copied).first(count), rest, cursor);
    return status;
}

int scan_split_plain_word(const String_desc* text, String_desc* word, String_desc* rest)
{
    return split_plain_word<char>(text, word, rest);
}

int scan_split_plain_word_w(const String_desc* text, String_desc* word, String_desc* rest)
{
    return split_plain_word<char16_t>(text, word, rest);
}

int scan_split_word(const String_desc* text, String_desc* word, String_desc* rest, const char* pair)
{
    return split_word<char>(text, word, rest, pair);
}

int scan_split_word_w(const String_desc* text, String_desc* word, String_desc* rest, const char16_t* pair)
{
    return split_word<char16_t>(text, word, rest, pair);
}

int scan_split_item_w(const String_desc* text, String_desc* item, String_desc* rest, int mode)
{
    const auto s = skip_blanks(units<char16_t>(text));
    if (s.empty()) {
        return 0;
    }
    if (is_quote(s[0])) {
        auto cursor = s;
        std::span<const char16_t> found;
        token_chars<char16_t>(nullptr, cursor, &found);
        set_pieces<char16_t>(item, found, rest, cursor);
        return 1;
    }
    std::size_t end = 0;
    // Any mode other than scan_item_word is treated as the name mode.
    while (end < s.size() && (mode == scan_item_word ? !is_blank_or_tab(s[end]) : is_name_unit(s[end]))) {
        ++end;
    }
    // Reached in name mode for a unit such as '='. Taking that one unit makes sure a caller that
    // loops over the rest moves on: "=5" gives "=" and "5".
    if (end == 0) {
        end = 1;
    }
    // Blanks are dropped here but kept after a quoted item: "a = b" leaves "= b", while `"a" = b`
    // leaves " = b".
    set_pieces<char16_t>(item, s.first(end), rest, skip_blanks(s.subspan(end)));
    return 1;
}

int scan_split_quoted(const String_desc* text, String_desc* content, String_desc* rest)
{
    return split_quoted<char>(text, content, rest);
}

int scan_split_quoted_w(const String_desc* text, String_desc* content, String_desc* rest)
{
    return split_quoted<char16_t>(text, content, rest);
}

// The table-driven parser: token matching and the state walk.
#include "rtl/text/message_compiler.h"

#include <optional>
#include <string_view>

namespace {

// Letters are A to Z, a to z and the listed ranges above 0xC0; the gaps leave out 0xD0, 0xDE,
// 0xF0, 0xFE and 0xFF. The alnum and symbol classes build on this, so a change here moves the ends
// of keywords and symbols too.
constexpr bool is_letter(char16_t u) noexcept
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 0xC0 && u <= 0xCF) ||
           (u >= 0xD1 && u <= 0xDD) || (u >= 0xDF && u <= 0xEF) || (u >= 0xF1 && u <= 0xFD);
}

constexpr bool is_decimal(char16_t u) noexcept
{
    return u >= u'0' && u <= u'9';
}

constexpr bool in_class(char16_t u, Tpa_class klass) noexcept
{
    switch (klass) {
    case Tpa_class::blank:
        return u == u' ' || u == u'\t';
    case Tpa_class::decimal:
        return is_decimal(u);
    case Tpa_class::hex:
        return is_decimal(u) || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
    case Tpa_class::alnum:
        return is_letter(u) || is_decimal(u);
    case Tpa_class::symbol:
        return is_letter(u) || is_decimal(u) || u == u'$' || u == u'_';
    }
    return false;
}

// A keyword matches the whole symbol run at the cursor: the keyword itself, or a prefix of it when the
// options allow abbreviations (a prefix of at least the minimum length is always allowed).
bool keyword_matches(std::span<const char16_t> run, const char* keyword, std::uint32_t options) noexcept
{
    // Once an action has set tpa_no_keyword and then turned its transition down, the rest of that
    // state matches no keywords. parse_from clears the flag when a transition is taken or a table
    // is entered.
    if (keyword == nullptr || run.empty() || (options & tpa_no_keyword) != 0) {
        return false;
    }
    const std::string_view word(keyword);
    if (run.size() > word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
        // The comparison is exact in case, so the text must already have the case of the table's
        // keywords.
        if (run[i] != static_cast<unsigned char>(word[i])) {
            return false;
        }
    }
    if (run.size() == word.size()) {
        return true;
    }
    // The minimum length sits in the top bits of the options. With a minimum of 3, "FAC" matches
    // "FACILITY" on its own, while "FA" needs one of the two abbreviation flags. Among keywords
    // with a common prefix the first in the state wins.
    const std::uint32_t minimum = options >> tpa_min_abbrev_shift;
    if (minimum > 0 && run.size() >= minimum) {
        return true;
    }
    return (options & (tpa_abbrev | tpa_abbrev_first)) != 0;
}

// A run of the class that converts in the radix, its length into the block's number.
std::optional<std::size_t> number_run(Tpa_block* block, Tpa_class klass, std::uint32_t radix)
{
    const std::size_t n = tpa_span_class(block->rest, klass);
    std::uint32_t value = 0;
    // The empty run is ruled out first because tpa_convert_number accepts it as 0. A run that does
    // not convert fails as a whole: octal scans decimal digits, so "18" is no match rather than a
    // 1 followed by an 8.
    if (n == 0 || !tpa_convert_number(block->rest.first(n), radix, &value)) {
        return std::nullopt;
    }
    block->number = value;
    return n;
}

std::optional<std::size_t> class_run(const Tpa_block* block, Tpa_class klass)
{
    const std::size_t n = tpa_span_class(block->rest, klass);
    // A run of length 0 has to count as no match, or the transition would be taken without reading
    // anything.
    return n == 0 ? std::nullopt : std::optional<std::size_t>(n);
}

// bad_type is an error in the table, not in the text: it ends the parse at once, where unmatched
// lets the next transition try.
enum class Outcome { matched, unmatched, bad_type };

struct Match {
    Outcome outcome = Outcome::unmatched;
    std::size_t length = 0;
    Cond_value sub_status = 0;  // a failed sub-table's status
};

Cond_value parse_from(Tpa_block* block, const Tpa_table& table, int depth);

// One unit tested by the predicate: its length and the block's character.
template <class Test>
Match one_unit(Tpa_block* block, Test test)
{
    if (block->rest.empty() || !test(block->rest.front())) {
        return {};
    }
    block->character = block->rest.front();
    return {Outcome::matched, 1, 0};
}

Match from_run(std::optional<std::size_t> run)
{
    return run ? Match{Outcome::matched, *run, 0} : Match{};
}

// Matches the transition's token at the cursor (blanks already skipped where they are skipped).
Match match_token(Tpa_block* block, const Tpa_transition& t, int depth)
{
    // The type field also carries flags such as tpa_last, which must be masked off before
    // comparing.
    const std::uint32_t type = t.type & tpa_type_mask;
    // Types below tpa_keyword are the character itself, so a table entry of u'=' matches one
    // equals sign.
    if (type < tpa_keyword) {
        return one_unit(block, [type](char16_t u) { return u == type; });
    }
    // The types from tpa_keyword up to 0x1DB are handled alike; the word to match comes from the
    // transition's keyword pointer, not from the type.
    if (type < 0x1DC) {
        const std::size_t run = tpa_span_class(block->rest, Tpa_class::symbol);
        return keyword_matches(block->rest.first(run), t.keyword, block->options) ? Match{Outcome::matched, run, 0}
                                                                                  : Match{};
    }
    switch (type) {
    case 0x1EA:
    case 0x1EB:
    case tpa_never_3:
        return {};
    case tpa_any:
        return one_unit(block, [](char16_t) { return true; });
    case tpa_alpha:
        return one_unit(block, is_letter);
    case tpa_digit:
        return one_unit(block, is_decimal);
    case tpa_string:
        return from_run(class_run(block, Tpa_class::alnum));
    case tpa_symbol:
        return from_run(class_run(block, Tpa_class::symbol));
    case tpa_blank:
        return from_run(class_run(block, Tpa_class::blank));
    case tpa_decimal:
        return from_run(number_run(block, Tpa_class::decimal, 10));
    case tpa_octal:
        return from_run(number_run(block, Tpa_class::decimal, 8));
    case tpa_hex:
        return from_run(number_run(block, Tpa_class::hex, 16));
    case tpa_lambda:
        // An empty match succeeds at any place and moves nothing, so the action runs with an empty
        // token. Put before other entries of its state, it hides them unless its action fails.
        return {Outcome::matched, 0, 0};
    case tpa_eos:
        return block->rest.empty() ? Match{Outcome::matched, 0, 0} : Match{};
    case tpa_subexpr: {
        // The depth limit bounds the recursion of tables that refer to themselves, such as nested
        // parentheses. Beyond it the entry just does not match, which normally ends in a syntax
        // error.
        if (t.sub == nullptr || depth >= tpa_nesting_max) {
            return {};
        }
        const auto before = block->rest;
        const Cond_value status = parse_from(block, *t.sub, depth + 1);
        // The caller puts the cursor back, but what the sub-table's actions have already done
        // stays done.
        if (!cond_ok(status)) {
            return {Outcome::unmatched, 0, status};
        }
        // The text the sub-table read is the token; the cursor goes back so the caller advances once.
        const std::size_t consumed = before.size() - block->rest.size();
        block->rest = before;
        return {Outcome::matched, consumed, 0};
    }
    default:
        return {Outcome::bad_type, 0, 0};
    }
}

// The index after the last entry of the state that holds entry i, or the table's size when the
// state runs off the table's end.
std::size_t state_after(std::span<const Tpa_transition> entries, std::size_t i) noexcept
{
    while (i < entries.size() && (entries[i].type & tpa_last) == 0) {
        ++i;
    }
    // Returning the table's size makes parse_from report cond_parse_token_type when it looks for
    // the next entry.
    return i < entries.size() ? i + 1 : entries.size();
}

// What a state reports when none of its transitions was taken: an action's or sub-table's failure
// when it names a message, else the syntax error.
Cond_value state_failure(Cond_value remembered) noexcept
{
    // The mask ignores the low three and the top four bits. A status of 2 has nothing left and
    // becomes the syntax error, while 0x0A keeps bit 3 and is returned unchanged.
    return (remembered & 0x0FFFFFF8U) != 0 ? remembered : cond_parse_syntax;
}

// Walks the table from entry 0. A state is a run of entries ending with one flagged tpa_last; they
// are tried in order, and the first whose token matches and whose action succeeds decides where to
// go. A failed entry gives back the text it read, and when the last one fails the state reports
// the remembered failure. Sub-tables come back here through match_token with a greater depth.
Cond_value parse_from(Tpa_block* block, const Tpa_table& table, int depth)
{
    const std::span<const Tpa_transition> entries = table.transitions;
    block->options &= ~tpa_no_keyword;
    std::size_t i = 0;
    Cond_value remembered = 0;
    for (;;) {
        if (i >= entries.size()) {
            return cond_parse_token_type;
        }
        const Tpa_transition& t = entries[i];
        // Saved before blanks are skipped, so that a following tpa_blank or tpa_lambda entry still
        // sees them.
        const auto saved = block->rest;
        if ((block->options & tpa_blanks) == 0 && (t.type & tpa_type_mask) != tpa_lambda) {
            block->rest = block->rest.subspan(tpa_span_class(block->rest, Tpa_class::blank));
        }
        const Match match = match_token(block, t, depth);
        if (match.outcome == Outcome::bad_type) {
            return cond_parse_token_type;
        }
        if (match.outcome == Outcome::matched) {
            // The action finds the token and parameter set and the cursor already behind the
            // token. A failing action loses the cursor move, but other changes it makes to the
            // block remain.
            block->token = block->rest.first(match.length);
            block->rest = block->rest.subspan(match.length);
            block->parameter = t.parameter;
            const Cond_value status = t.action != nullptr ? t.action(block) : 1;
            if (cond_ok(status)) {
                block->options &= ~tpa_no_keyword;
                if (t.next == tpa_exit_success) {
                    return 1;
                }
                if (t.next == tpa_exit_fail) {
                    return cond_parse_syntax;
                }
                if (t.next == tpa_follow) {
                    // The following state begins right after the entry flagged tpa_last in this
                    // one.
                    i = state_after(entries, i);
                } else if (t.next >= 0) {
                    i = static_cast<std::size_t>(t.next);
                } else {
                    return cond_parse_token_type;
                }
                // A failure noted in this state must not be reported for an error in a later one.
                remembered = 0;
                continue;
            }
            // An action returning 0 declines without giving a reason, so an earlier remembered
            // status is kept.
            if (status != 0) {
                remembered = status;
            }
        } else if (match.sub_status != 0 && match.sub_status != cond_parse_syntax) {
            remembered = match.sub_status;
        }
        block->rest = saved;
        if ((t.type & tpa_last) != 0) {
            // Leaves the offending text in the token for the error report: the symbol run at the
            // cursor, else a single unit, or nothing at the end of the text.
            const std::size_t run = tpa_span_class(block->rest, Tpa_class::symbol);
            block->token = block->rest.first(run == 0 && !block->rest.empty() ? 1 : run);
            return state_failure(remembered);
        }
        ++i;
    }
}

}  // namespace

// The caller sets word_count, the text and the options beforehand. Success means that the table
// reached its exit, not that the text is used up; a table that wants that must test tpa_eos.
Cond_value tpa_parse(Tpa_block* block, const Tpa_table& table)
{
    if (block == nullptr || block->word_count < tpa_block_words) {
        return cond_parse_block_short;
    }
    return parse_from(block, table, 0);
}

// Signs are accepted at any position: plus is ignored and each minus flips the sign, so "1-2" in
// radix 10 gives 0U - 12, or 0xFFFFFFF4. Empty input converts to 0. On failure *out is untouched,
// and out may be null when just the check is wanted.
bool tpa_convert_number(std::span<const char16_t> units, std::uint32_t radix, std::uint32_t* out) noexcept
{
    if (radix < 2 || radix > 36) {
        return false;
    }
    bool negative = false;
    std::uint32_t value = 0;
    for (const char16_t u : units) {
        if (u == u'+') {
            continue;
        }
        if (u == u'-') {
            negative = !negative;
            continue;
        }
        // Starting at the radix makes a unit that is neither digit nor letter fail the same test
        // as a digit too large for the radix.
        std::uint32_t digit = radix;
        if (is_decimal(u)) {
            digit = static_cast<std::uint32_t>(u - u'0');
        } else if (u >= u'A' && u <= u'Z') {
            digit = static_cast<std::uint32_t>(u - u'A') + 10;
        } else if (u >= u'a' && u <= u'z') {
            digit = static_cast<std::uint32_t>(u - u'a') + 10;
        }
        if (digit >= radix) {
            return false;
        }
        // Unsigned, so an over-long run wraps at 32 bits instead of overflowing.
        value = value * radix + digit;
    }
    if (out != nullptr) {
        *out = negative ? 0U - value : value;
    }
    return true;
}

std::size_t tpa_span_class(std::span<const char16_t> units, Tpa_class klass) noexcept
{
    std::size_t n = 0;
    while (n < units.size() && in_class(units[n], klass)) {
        ++n;
    }
    return n;
}

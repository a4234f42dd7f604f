/*
 * Runs small transition tables through tpa_parse and checks what matches, what the actions see and
 * how the block is left. A state is a run of transitions tried in order up to the one flagged
 * tpa_last; a match calls the action and goes on to the next state, given as an index into the
 * table, as the following entry or as an exit. The recording action copies the token and number
 * into two globals, because the block itself is local to the parse helper. Tests that read these
 * globals after calling that helper directly clear them first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "rtl/text/message_compiler.h"

namespace {

// The token of the last transition taken, as the action saw it.
std::u16string seen_token;
std::uint32_t seen_number = 0;

// Returning 1 accepts the transition. A return of 0 would undo the match, as the refusing actions
// below do.
Cond_value record(Tpa_block* block)
{
    seen_token.assign(block->token.begin(), block->token.end());
    seen_number = block->number;
    return 1;
}

// The value is even, so it counts as a failure, but it is not 0. That difference decides whether
// the parse reports the action's own status or a plain syntax error.
Cond_value refuse_with_message(Tpa_block*)
{
    return 0x0801841A;
}
Cond_value refuse_plainly(Tpa_block*)
{
    return 0;
}

// Every call starts from a fresh block, so nothing carries over from one parse to the next. The
// block is handed out after a failed parse too, which is how the tests look at the token and rest
// it leaves.
Cond_value parse(std::u16string_view text, const Tpa_table& table, std::uint32_t options = 0, Tpa_block* out = nullptr)
{
    Tpa_block block;
    block.options = options;
    block.rest = text;
    const Cond_value status = tpa_parse(&block, table);
    if (out != nullptr) {
        *out = block;
    }
    return status;
}

// One transition of the type, leading to success, then nothing.
Cond_value parse_one(std::uint32_t type, std::u16string_view text, std::uint32_t options = 0)
{
    // No case expects 0xDEADBEEF, so a parse that succeeded without calling the action would show
    // up in the comparison of the numbers.
    seen_token.clear();
    seen_number = 0xDEADBEEF;
    const std::array<Tpa_transition, 1> entries{{{type | tpa_last, tpa_exit_success, record, nullptr, nullptr, 0}}};
    return parse(text, Tpa_table{entries}, options);
}

TEST(TpaParse, BlockShorterThanEightWordsIsRefused)
{
    // Lambda matches without any input, so this table would succeed with a valid block and only
    // the check of the block can refuse it.
    const std::array<Tpa_transition, 1> entries{{{tpa_lambda | tpa_last, tpa_exit_success}}};
    Tpa_block block;
    block.word_count = 7;
    EXPECT_EQ(tpa_parse(&block, Tpa_table{entries}), cond_parse_block_short);
    EXPECT_EQ(tpa_parse(nullptr, Tpa_table{entries}), cond_parse_block_short);
}

TEST(TpaParse, UnknownTokenTypesAndRunawayStatesAreBadTokenTypes)
{
    for (const std::uint32_t type : {0x1DCU, 0x1E9U, 0x1F9U, 0x1FFU}) {
        EXPECT_EQ(parse_one(type, u"x"), cond_parse_token_type) << std::hex << type;
    }
    // A state whose last transition lacks the flag runs off the table.
    const std::array<Tpa_transition, 1> open{{{'a', tpa_exit_success}}};
    // The "b" does not match 'a', and without the flag the search goes on to index 1 of a table
    // with one entry.
    EXPECT_EQ(parse(u"b", Tpa_table{open}), cond_parse_token_type);
    // A next state past the table's end.
    const std::array<Tpa_transition, 1> far{{{'a' | tpa_last, 5}}};
    // The text must match here, since the jump to index 5 is taken only after a match.
    EXPECT_EQ(parse(u"a", Tpa_table{far}), cond_parse_token_type);
}

TEST(TpaParse, TokenTypes)
{
    struct Case {
        std::uint32_t type;
        std::u16string_view text;
        bool matches;
        std::u16string_view token;
        std::uint32_t number;
    };
    // Only the numeric types store a number. For the others the action must see the block's
    // initial 0, not the value that parse_one put into the global.
    constexpr std::uint32_t unchanged = 0;  // the block's number as it started
    // The numbers follow from the digits: octal "17" is 1*8+7 = 15, hexadecimal "fF" is 15*16+15 =
    // 255, and 4294967297 is 2^32+1, which leaves 1. Octal "18" does not stop after the 1 but
    // fails as a whole, while decimal "123abc" ends at the letter. Success does not need the end
    // of the text, so "xy" matches 'x' with the y left over.
    const Case cases[] = {
        {'x', u"xy", true, u"x", unchanged},
        {'x', u"X", false, u"", unchanged},
        {tpa_any, u"\u4E2D", true, u"\u4E2D", unchanged},
        {tpa_any, u"", false, u"", unchanged},
        {tpa_alpha, u"\u00E9", true, u"\u00E9", unchanged},
        {tpa_alpha, u"\u00D0", false, u"", unchanged},  // not a letter of the class
        {tpa_alpha, u"1", false, u"", unchanged},
        {tpa_digit, u"71", true, u"7", unchanged},
        {tpa_string, u"ab12_c", true, u"ab12", unchanged},
        {tpa_symbol, u"a$_1 x", true, u"a$_1", unchanged},
        {tpa_symbol, u"-a", false, u"", unchanged},
        {tpa_decimal, u"123abc", true, u"123", 123},
        {tpa_decimal, u"4294967297", true, u"4294967297", 1},  // wraps at 32 bits
        {tpa_octal, u"17", true, u"17", 15},
        {tpa_octal, u"18", false, u"", unchanged},
        {tpa_hex, u"fF", true, u"fF", 255},
        {tpa_blank, u"", false, u"", unchanged},
        {tpa_eos, u"", true, u"", unchanged},
        {tpa_eos, u"a", false, u"", unchanged},
        {tpa_lambda, u"abc", true, u"", unchanged},
        {0x1EA, u"a", false, u"", unchanged},
        {tpa_never_3, u"a", false, u"", unchanged},
    };
    for (const Case& c : cases) {
        const Cond_value status = parse_one(c.type, c.text);
        EXPECT_EQ(status, c.matches ? 1U : cond_parse_syntax) << std::hex << c.type;
        if (c.matches) {
            EXPECT_EQ(seen_token, c.token) << std::hex << c.type;
            EXPECT_EQ(seen_number, c.number) << std::hex << c.type;
        }
    }
}

TEST(TpaParse, BlanksAreSkippedUnlessSignificantOrBeforeLambda)
{
    // By default the blanks before the 5 are skipped. With tpa_blanks they are input like any
    // other unit, so the decimal type fails on them and tpa_blank takes the whole run of space and
    // tab.
    EXPECT_EQ(parse_one(tpa_decimal, u" \t 5"), 1U);
    EXPECT_EQ(parse_one(tpa_decimal, u" 5", tpa_blanks), cond_parse_syntax);
    EXPECT_EQ(parse_one(tpa_blank, u" \t5", tpa_blanks), 1U);
    EXPECT_EQ(seen_token, u" \t");

    // Lambda does not skip: the blank is still there for the end test after it.
    const std::array<Tpa_transition, 2> entries{{
        {tpa_lambda | tpa_last, tpa_follow},
        {' ' | tpa_last, tpa_exit_success},
    }};
    EXPECT_EQ(parse(u" ", Tpa_table{entries}, tpa_blanks), 1U);
}

TEST(TpaParse, KeywordsMatchWholeSymbolRunsAndAbbreviationsAsAllowed)
{
    const std::array<Tpa_transition, 1> entries{{{tpa_keyword | tpa_last, tpa_exit_success, nullptr, "SEVERITY"}}};
    struct Case {
        std::u16string_view text;
        std::uint32_t options;
        bool matches;
    };
    // The number shifted by tpa_min_abbrev_shift is the shortest length allowed: with 3, "SEV"
    // passes and "SE" does not, unless tpa_abbrev permits it as well. The whole symbol run must be
    // a beginning of the keyword, so "SEVX" fails although its first three letters fit.
    const Case cases[] = {
        {u"SEVERITY", 0, true},
        {u"SEV", 0, false},
        {u"SEV", tpa_abbrev, true},
        {u"S", tpa_abbrev_first, true},
        {u"SEV", 3U << tpa_min_abbrev_shift, true},
        {u"SE", 3U << tpa_min_abbrev_shift, false},
        {u"SE", 3U << tpa_min_abbrev_shift | tpa_abbrev, true},
        {u"SEVERITYX", tpa_abbrev, false},
        {u"SEVX", tpa_abbrev, false},
        {u"severity", tpa_abbrev, false},     // keywords compare case-sensitively
        {u"SEVERITY", tpa_no_keyword, true},  // cleared at the start of the parse
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.text, Tpa_table{entries}, c.options), c.matches ? 1U : cond_parse_syntax)
            << std::string(c.text.begin(), c.text.end()) << " " << c.options;
    }
}

TEST(TpaParse, RefusingActionsUndoTheMatchAndReportTheirStatus)
{
    // The first transition matches and is refused; the second then sees the same text.
    const std::array<Tpa_transition, 2> fallback{{
        {'a', tpa_exit_success, refuse_plainly},
        {'a' | tpa_last, tpa_exit_success, record},
    }};
    // The parse helper does not reset this global. Clearing it makes sure that the "a" found below
    // was recorded by the second transition.
    seen_token.clear();
    EXPECT_EQ(parse(u"a", Tpa_table{fallback}), 1U);
    EXPECT_EQ(seen_token, u"a");

    // With nothing left to try: a refusal with a message is reported, a bare 0 is a syntax error.
    const std::array<Tpa_transition, 1> message{{{'a' | tpa_last, tpa_exit_success, refuse_with_message}}};
    EXPECT_EQ(parse(u"a", Tpa_table{message}), 0x0801841AU);
    const std::array<Tpa_transition, 1> plain{{{'a' | tpa_last, tpa_exit_success, refuse_plainly}}};
    EXPECT_EQ(parse(u"a", Tpa_table{plain}), cond_parse_syntax);

    // The unit matches and no action objects, but the exit itself is a failure, which is reported
    // like a syntax error.
    const std::array<Tpa_transition, 1> fail{{{'a' | tpa_last, tpa_exit_fail}}};
    EXPECT_EQ(parse(u"a", Tpa_table{fail}), cond_parse_syntax);
}

TEST(TpaParse, FailureLeavesTheSymbolRunWhereItStoppedAsToken)
{
    const std::array<Tpa_transition, 2> entries{{
        {'.' | tpa_last, tpa_follow},
        {'x' | tpa_last, tpa_exit_success},
    }};
    Tpa_block block;
    // The "." is consumed, then 'x' meets "a" and the parse fails. The token becomes the symbol
    // run at that point, "abc_1", which ends at the blank.
    EXPECT_EQ(parse(u".abc_1 rest", Tpa_table{entries}, 0, &block), cond_parse_syntax);
    EXPECT_EQ(std::u16string(block.token.begin(), block.token.end()), u"abc_1");
    // Blanks skipped for the failed transitions are given back.
    EXPECT_EQ(parse(u". abc", Tpa_table{entries}, 0, &block), cond_parse_syntax);
    EXPECT_EQ(std::u16string(block.rest.begin(), block.rest.end()), u" abc");
    // A unit that is no symbol counts as one.
    EXPECT_EQ(parse(u".#", Tpa_table{entries}, 0, &block), cond_parse_syntax);
    EXPECT_EQ(std::u16string(block.token.begin(), block.token.end()), u"#");
}

// Balanced parentheses, "(" then ")" or a nested group and ")": each group is one sub-table deeper.
extern const Tpa_table group_table;
// For "(())" entry 0 takes the "(", entry 1 fails on the second "(", entry 2 reads the inner "()"
// through the same table and goes to index 3, which takes the last ")". The declaration above is
// needed because this array points to the table that is built from it.
constexpr std::array<Tpa_transition, 4> group_entries{{
    {'(' | tpa_last, tpa_follow},
    {')', tpa_exit_success},
    {tpa_subexpr | tpa_last, 3, nullptr, nullptr, &group_table},
    {')' | tpa_last, tpa_exit_success},
}};
constexpr Tpa_table group_table{group_entries};
// The sub-table's whole match is the token that the action sees. The end test after it refuses any
// text left behind the group.
constexpr std::array<Tpa_transition, 2> whole_group_entries{{
    {tpa_subexpr | tpa_last, 1, record, nullptr, &group_table},
    {tpa_eos | tpa_last, tpa_exit_success},
}};
constexpr Tpa_table whole_group_table{whole_group_entries};

// A depth of 3 gives "((()))". The depth must not be negative, since it is converted to an
// unsigned size.
std::u16string groups(int depth)
{
    const auto n = static_cast<std::size_t>(depth);
    return std::u16string(n, u'(') + std::u16string(n, u')');
}

TEST(TpaParse, SubTablesConsumeTheirTokenAndNestOnlySoDeep)
{
    seen_token.clear();
    // The blank at the end is skipped before the end test, and the recorded token does not include
    // it.
    EXPECT_EQ(parse(groups(3) + u" ", whole_group_table), 1U);
    EXPECT_EQ(seen_token, groups(3));
    // A failed sub-table gives its text back: the end test then sees the "(" again.
    Tpa_block block;
    // The inner "()" closes but the outer group lacks its ")", so the rest is the full text again
    // and not just the part after the inner group.
    EXPECT_EQ(parse(u"(()", whole_group_table, 0, &block), cond_parse_syntax);
    EXPECT_EQ(std::u16string(block.rest.begin(), block.rest.end()), u"(()");

    // Each group uses one level, so tpa_nesting_max of them still parse and one more fails. The
    // very deep text shows that the limit ends the parse with an ordinary status, however long the
    // input is.
    EXPECT_EQ(parse(groups(tpa_nesting_max), whole_group_table), 1U);
    EXPECT_EQ(parse(groups(tpa_nesting_max + 1), whole_group_table), cond_parse_syntax);
    EXPECT_EQ(parse(groups(100000), whole_group_table), cond_parse_syntax);
}

TEST(TpaParse, ConvertNumber)
{
    struct Case {
        std::u16string_view text;
        std::uint32_t radix;
        bool ok;
        std::uint32_t value;
    };
    // Each minus flips the sign of the result: "+-12" has one and gives 2^32-12 = 0xFFFFFFF4,
    // while the two in "--5" cancel out. "zZ" shows that both cases of a letter count the same,
    // 35*36+35 = 1295. A digit not below the radix fails, as does radix 1, but an empty text is a
    // valid 0.
    const Case cases[] = {
        {u"+-12", 10, true, 0xFFFFFFF4},
        {u"--5", 10, true, 5},
        {u"1-2", 10, true, 0xFFFFFFF4},  // a sign anywhere flips the whole number
        {u"zZ", 36, true, 35 * 36 + 35},
        {u"9", 8, false, 0},
        {u"G", 16, false, 0},
        {u"1", 1, false, 0},
        {u"", 10, true, 0},
    };
    for (const Case& c : cases) {
        // The preset 77 shows that a failed conversion leaves the caller's value as it was.
        std::uint32_t value = 77;
        EXPECT_EQ(tpa_convert_number(c.text, c.radix, &value), c.ok) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.ok ? c.value : 77U) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(TpaParse, SpanClass)
{
    // The result is the length of the run at the start of the text, so it is also the index of the
    // first unit outside the class: 2 for "12a", where the "a" stands.
    EXPECT_EQ(tpa_span_class(u" \t x", Tpa_class::blank), 3U);
    EXPECT_EQ(tpa_span_class(u"12a", Tpa_class::decimal), 2U);
    EXPECT_EQ(tpa_span_class(u"9aFg", Tpa_class::hex), 3U);
    EXPECT_EQ(tpa_span_class(u"a1_", Tpa_class::alnum), 2U);
    EXPECT_EQ(tpa_span_class(u"a1_$-", Tpa_class::symbol), 4U);
}

}  // namespace

// The message-definition grammar: its state tables and action routines.
#include "rtl/text/message_compiler_internal.h"

#include <array>
#include <cstdint>
#include <limits>

#include "rtl/text/message_compiler.h"
#include "rtl/text/text_ops_internal.h"

namespace msg_compiler {
namespace {

Facility_state state;

// ---- Building tables. States are written as lists of transitions whose next state is the ordinal
// of a state in the same table; join lays them out flat, marks each state's last transition and turns
// ordinals into entry indexes. A wrong ordinal stops the compilation.

constexpr Tpa_transition on_char(char c, std::int32_t next, Tpa_action action = nullptr, std::uintptr_t parameter = 0)
{
    return {static_cast<unsigned char>(c), next, action, nullptr, nullptr, parameter};
}

constexpr Tpa_transition on_type(std::uint32_t type, std::int32_t next, Tpa_action action = nullptr,
                                 std::uintptr_t parameter = 0)
{
    return {type, next, action, nullptr, nullptr, parameter};
}

constexpr Tpa_transition on_keyword(const char* keyword, std::int32_t next, Tpa_action action = nullptr,
                                    std::uintptr_t parameter = 0)
{
    return {tpa_keyword, next, action, keyword, nullptr, parameter};
}

constexpr Tpa_transition on_sub(const Tpa_table* sub, std::int32_t next, Tpa_action action = nullptr,
                                std::uintptr_t parameter = 0)
{
    return {tpa_subexpr, next, action, nullptr, sub, parameter};
}

template <std::size_t... N>
constexpr auto join(const std::array<Tpa_transition, N>&... states)
{
    std::array<Tpa_transition, (N + ...)> out{};
    std::array<std::int32_t, sizeof...(N)> starts{};
    std::size_t at = 0;
    std::size_t ordinal = 0;
    ((starts[ordinal++] = static_cast<std::int32_t>(at), at += N), ...);
    at = 0;
    auto place = [&](const auto& transitions) {
        for (std::size_t k = 0; k < transitions.size(); ++k) {
            Tpa_transition t = transitions[k];
            if (t.next >= 0) {
                t.next = starts.at(static_cast<std::size_t>(t.next));
            }
            if (k + 1 == transitions.size()) {
                t.type |= tpa_last;
            }
            out[at++] = t;
        }
    };
    (place(states), ...);
    return out;
}

template <std::size_t A, std::size_t B>
constexpr std::array<Tpa_transition, A + B> cat(const std::array<Tpa_transition, A>& a,
                                                const std::array<Tpa_transition, B>& b)
{
    std::array<Tpa_transition, A + B> out{};
    for (std::size_t i = 0; i < A; ++i) {
        out[i] = a[i];
    }
    for (std::size_t i = 0; i < B; ++i) {
        out[A + i] = b[i];
    }
    return out;
}

template <class... T>
constexpr std::array<Tpa_transition, sizeof...(T)> st(const T&... transitions)
{
    return {transitions...};
}

// The severity keywords in the order abbreviations are resolved; the parameter is the severity.
constexpr std::array<Tpa_transition, 6> severities(std::int32_t next, Tpa_action action)
{
    return {on_keyword("SUCCESS", next, action, cond_severity_success),
            on_keyword("INFORMATIONAL", next, action, cond_severity_info),
            on_keyword("WARNING", next, action, cond_severity_warning),
            on_keyword("ERROR", next, action, cond_severity_error),
            on_keyword("SEVERE", next, action, cond_severity_severe),
            on_keyword("FATAL", next, action, cond_severity_severe)};
}

// ---- Action routines.

Line_context& ctx(const Tpa_block* block) noexcept
{
    return *static_cast<Line_context*>(block->context);
}

// Where the cursor stands in the line, and where the token just matched began.
std::size_t cursor_offset(const Tpa_block* block) noexcept
{
    return ctx(block).line.size() - block->rest.size();
}
std::size_t token_offset(const Tpa_block* block) noexcept
{
    return cursor_offset(block) - block->token.size();
}

// Symbols hold only units up to 0xFD, so each fits a byte unchanged.
std::string lower_token(const Tpa_block* block)
{
    std::string out;
    out.reserve(block->token.size());
    for (const char16_t u : block->token) {
        const auto c = static_cast<char>(u);
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::string token_bytes(const Tpa_block* block)
{
    std::string out;
    for (const char16_t u : block->token) {
        out.push_back(static_cast<char>(u));
    }
    return out;
}

Cond_value push_number(Tpa_block* block)
{
    auto& stack = ctx(block).stack;
    if (stack.size() >= expression_stack_max) {
        return 0;
    }
    stack.push_back(block->number);
    return 1;
}

Cond_value negate(Tpa_block* block)
{
    auto& stack = ctx(block).stack;
    if (stack.empty()) {
        return 0;
    }
    stack.back() = 0U - stack.back();
    return 1;
}

// Two's-complement results on unsigned words, so nothing overflows. A division by zero and the one
// quotient that does not fit (the smallest value by -1) refuse the match: the line is a syntax error.
Cond_value binary(Tpa_block* block)
{
    auto& stack = ctx(block).stack;
    if (stack.size() < 2) {
        return 0;
    }
    const std::uint32_t right = stack.back();
    const std::uint32_t left = stack[stack.size() - 2];
    const auto left_signed = static_cast<std::int32_t>(left);
    const auto right_signed = static_cast<std::int32_t>(right);
    std::uint32_t result = 0;
    switch (static_cast<char>(block->parameter)) {
    case '+':
        result = left + right;
        break;
    case '-':
        result = left - right;
        break;
    case '*':
        result = left * right;
        break;
    case '/':
        if (right_signed == 0 || (left_signed == std::numeric_limits<std::int32_t>::min() && right_signed == -1)) {
            return 0;
        }
        result = static_cast<std::uint32_t>(left_signed / right_signed);
        break;
    case '@':
        // Left by the right value modulo 32; a negative right value shifts right (arithmetic).
        if (right_signed >= 0) {
            result = left << (right & 31U);
        } else {
            result = static_cast<std::uint32_t>(left_signed >> ((0U - right) & 31U));
        }
        break;
    default:
        return 0;
    }
    stack.pop_back();
    stack.back() = result;
    return 1;
}

Cond_value base_end(Tpa_block* block)
{
    const auto& stack = ctx(block).stack;
    if (stack.size() != 1) {
        return 0;
    }
    state.counter = stack.back();
    return 1;
}

Cond_value end_directive(Tpa_block* block)
{
    ctx(block).end = true;
    return 1;
}

Cond_value facility_begin(Tpa_block* block)
{
    Line_context& c = ctx(block);
    c.pending_name.clear();
    c.pending_prefix.clear();
    c.pending_number = 0;
    c.pending_has_prefix = false;
    c.pending_shared = false;
    c.pending_system = false;
    return 1;
}

Cond_value facility_name(Tpa_block* block)
{
    ctx(block).pending_name = token_bytes(block);
    return 1;
}

Cond_value facility_number(Tpa_block* block)
{
    ctx(block).pending_number = block->number;
    return 1;
}

Cond_value facility_prefix(Tpa_block* block)
{
    ctx(block).pending_prefix = lower_token(block);
    ctx(block).pending_has_prefix = true;
    return 1;
}

Cond_value facility_shared(Tpa_block* block)
{
    ctx(block).pending_shared = true;
    return 1;
}

Cond_value facility_system(Tpa_block* block)
{
    ctx(block).pending_system = true;
    return 1;
}

Cond_value facility_end(Tpa_block* block)
{
    const Line_context& c = ctx(block);
    if (c.pending_has_prefix) {
        state.prefix = c.pending_prefix;
    } else {
        state.prefix = c.pending_name + (c.pending_system ? "_" : "$_");
        for (char& ch : state.prefix) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
    }
    state.number = c.pending_number;
    state.shared = c.pending_shared;
    state.system = c.pending_system;
    state.counter = 1;
    return 1;
}

Cond_value severity_keyword(Tpa_block* block)
{
    ctx(block).pending_severity = static_cast<std::uint32_t>(block->parameter);
    return 1;
}

Cond_value severity_end(Tpa_block* block)
{
    state.default_severity = ctx(block).pending_severity;
    return 1;
}

// Quoted names and message texts keep their blanks: the parser stops skipping them until the
// closing delimiter.
Cond_value text_open(Tpa_block* block)
{
    block->options |= tpa_blanks;
    ctx(block).text_start = cursor_offset(block);
    return 1;
}

Cond_value text_close(Tpa_block* block)
{
    block->options &= ~tpa_blanks;
    ctx(block).text_end = token_offset(block);
    return 1;
}

Cond_value include_close(Tpa_block* block)
{
    Line_context& c = ctx(block);
    text_close(block);
    const auto name = c.line.subspan(c.text_start, c.text_end - c.text_start);
    c.include_name.assign(name.begin(), name.end());
    return 1;
}

Cond_value include_end(Tpa_block* block)
{
    ctx(block).include_pending = true;
    return 1;
}

Cond_value message_name(Tpa_block* block)
{
    Line_context& c = ctx(block);
    c.key = lower_token(block);
    c.severity = -1;
    c.fao_count = 0;
    c.user_value = 0;
    return 1;
}

Cond_value message_severity(Tpa_block* block)
{
    ctx(block).severity = static_cast<std::int32_t>(block->parameter);
    return 1;
}

Cond_value message_fao_count(Tpa_block* block)
{
    ctx(block).fao_count = block->number;
    return 1;
}

Cond_value message_user_value(Tpa_block* block)
{
    ctx(block).user_value = block->number;
    return 1;
}

Cond_value message_identification(Tpa_block* block)
{
    ctx(block).key = lower_token(block);
    return 1;
}

// The message's value: the severity, the counter with bit 12 unless the facility is SHARED, and the
// facility number with bit 11 unless it is SYSTEM; then the callback has the message.
Cond_value message_end(Tpa_block* block)
{
    const Line_context& c = ctx(block);
    const std::uint32_t severity = c.severity >= 0 ? static_cast<std::uint32_t>(c.severity) : state.default_severity;
    const std::uint32_t number = state.counter | (state.shared ? 0U : 0x1000U);
    const std::uint32_t facility = state.number | (state.system ? 0U : 0x800U);
    const Cond_value value = cond_make(facility, number, severity);
    ++state.counter;
    if (c.on_message == nullptr) {
        return 1;
    }
    const String_desc prefix = text_ops::view_of<char>(state.prefix);
    const String_desc key = text_ops::view_of<char>(c.key);
    return c.on_message(c.callback_context, value, &prefix, &key,
                        c.line.subspan(c.text_start, c.text_end - c.text_start));
}

// ---- The tables.

extern const Tpa_table expression_table;
extern const Tpa_table term_table;
extern const Tpa_table factor_table;

// expression: term, optionally "+" or "-" and another expression (so operators group to the right).
enum { e_start, e_operator, e_add, e_subtract };
constexpr auto expression_entries =
    join(st(on_sub(&term_table, e_operator)),
         st(on_char('+', e_add), on_char('-', e_subtract), on_type(tpa_lambda, tpa_exit_success)),
         st(on_sub(&expression_table, tpa_exit_success, binary, '+')),
         st(on_sub(&expression_table, tpa_exit_success, binary, '-')));

// term: factor, optionally "*", "/" or "@" and another term.
enum { t_start, t_operator, t_multiply, t_divide, t_shift };
constexpr auto term_entries = join(
    st(on_sub(&factor_table, t_operator)),
    st(on_char('*', t_multiply), on_char('/', t_divide), on_char('@', t_shift), on_type(tpa_lambda, tpa_exit_success)),
    st(on_sub(&term_table, tpa_exit_success, binary, '*')), st(on_sub(&term_table, tpa_exit_success, binary, '/')),
    st(on_sub(&term_table, tpa_exit_success, binary, '@')));

// factor: "-" factor, "(" expression ")", or a number after any "+": decimal, or ^D, ^O, ^X and
// decimal, octal or hexadecimal digits.
enum { f_start, f_negate, f_open, f_close, f_radix, f_decimal, f_octal, f_hex };
constexpr auto factor_entries =
    join(st(on_char('-', f_negate), on_char('(', f_open), on_char('+', f_start), on_char('^', f_radix),
            on_type(tpa_decimal, tpa_exit_success, push_number)),
         st(on_sub(&factor_table, tpa_exit_success, negate)), st(on_sub(&expression_table, f_close)),
         st(on_char(')', tpa_exit_success)), st(on_char('D', f_decimal), on_char('O', f_octal), on_char('X', f_hex)),
         st(on_type(tpa_decimal, tpa_exit_success, push_number)), st(on_type(tpa_octal, tpa_exit_success, push_number)),
         st(on_type(tpa_hex, tpa_exit_success, push_number)));

constexpr Tpa_table expression_table{expression_entries};
constexpr Tpa_table term_table{term_entries};
constexpr Tpa_table factor_table{factor_entries};

// A FACILITY qualifier: /PREFIX=symbol, /SHARED, /SYSTEM (an S alone is SHARED).
enum { fq_start, fq_keyword, fq_equals, fq_prefix };
constexpr auto facility_qualifier_entries =
    join(st(on_char('/', fq_keyword)),
         st(on_keyword("PREFIX", fq_equals), on_keyword("SHARED", tpa_exit_success, facility_shared),
            on_keyword("SYSTEM", tpa_exit_success, facility_system)),
         st(on_char('=', fq_prefix)), st(on_type(tpa_symbol, tpa_exit_success, facility_prefix)));
constexpr Tpa_table facility_qualifier_table{facility_qualifier_entries};

// A message qualifier: a severity, /FAO_COUNT=n, /IDENTIFICATION=symbol, /USER_VALUE=n.
enum { mq_start, mq_keyword, mq_fao, mq_fao_value, mq_ident, mq_ident_value, mq_user, mq_user_value };
constexpr auto message_qualifier_entries = join(
    st(on_char('/', mq_keyword)),
    cat(severities(tpa_exit_success, message_severity),
        st(on_keyword("FAO_COUNT", mq_fao), on_keyword("IDENTIFICATION", mq_ident), on_keyword("USER_VALUE", mq_user))),
    st(on_char('=', mq_fao_value)), st(on_type(tpa_decimal, tpa_exit_success, message_fao_count)),
    st(on_char('=', mq_ident_value)), st(on_type(tpa_symbol, tpa_exit_success, message_identification)),
    st(on_char('=', mq_user_value)), st(on_type(tpa_decimal, tpa_exit_success, message_user_value)));
constexpr Tpa_table message_qualifier_table{message_qualifier_entries};

enum {
    s_start,
    s_directive,
    s_base,
    s_base_end,
    s_facility_name,
    s_facility_comma,
    s_facility_tail,
    s_include,
    s_include_name,
    s_include_end,
    s_literal,
    s_literal_next,
    s_literal_value,
    s_severity,
    s_severity_end,
    s_message_text,
    s_message_angle,
    s_message_quote,
    s_message_tail,
};
constexpr auto statement_entries = join(
    // s_start: an empty line, a comment, a directive or a message line.
    st(on_type(tpa_eos, tpa_exit_success), on_char('!', tpa_exit_success), on_char('.', s_directive),
       on_type(tpa_symbol, s_message_text, message_name)),
    // s_directive: the keywords in the order abbreviations resolve (I is IDENT).
    st(on_keyword("BASE", s_base), on_keyword("END", tpa_exit_success, end_directive),
       on_keyword("FACILITY", s_facility_name, facility_begin), on_keyword("IDENT", tpa_exit_success),
       on_keyword("INCLUDE", s_include), on_keyword("LITERAL", s_literal), on_keyword("PAGE", tpa_exit_success),
       on_keyword("SEVERITY", s_severity), on_keyword("TITLE", tpa_exit_success)),
    st(on_sub(&expression_table, s_base_end)), st(on_type(tpa_eos, tpa_exit_success, base_end)),
    // FACILITY [qualifiers] name [,...] number [qualifiers]
    st(on_sub(&facility_qualifier_table, s_facility_name), on_type(tpa_symbol, s_facility_comma, facility_name)),
    st(on_char(',', s_facility_comma), on_type(tpa_decimal, s_facility_tail, facility_number)),
    st(on_sub(&facility_qualifier_table, s_facility_tail), on_type(tpa_eos, tpa_exit_success, facility_end)),
    // INCLUDE "name"
    st(on_char('"', s_include_name, text_open)),
    st(on_char('"', s_include_end, include_close), on_type(tpa_any, s_include_name)),
    st(on_type(tpa_eos, tpa_exit_success, include_end)),
    // LITERAL symbol [= number] ...
    st(on_type(tpa_symbol, s_literal_next)),
    st(on_char('=', s_literal_value), on_char(',', s_literal), on_type(tpa_symbol, s_literal_next),
       on_type(tpa_eos, tpa_exit_success)),
    st(on_type(tpa_decimal, s_literal_next)),
    // SEVERITY keyword
    severities(s_severity_end, severity_keyword), st(on_type(tpa_eos, tpa_exit_success, severity_end)),
    // name <text> or name "text", then qualifiers, then the end or a comment.
    st(on_char('<', s_message_angle, text_open), on_char('"', s_message_quote, text_open)),
    st(on_char('>', s_message_tail, text_close), on_type(tpa_any, s_message_angle)),
    st(on_char('"', s_message_tail, text_close), on_type(tpa_any, s_message_quote)),
    st(on_sub(&message_qualifier_table, s_message_tail), on_char('!', tpa_exit_success, message_end),
       on_type(tpa_eos, tpa_exit_success, message_end)));
constexpr Tpa_table statement_table{statement_entries};

// The copy the grammar reads: a leading form feed dropped, a-z upper-cased outside <...> and "...".
std::u16string parse_copy(std::span<const char16_t> line)
{
    if (!line.empty() && line.front() == u'\f') {
        line = line.subspan(1);
    }
    std::u16string copy(line.begin(), line.end());
    char16_t closing = 0;
    for (char16_t& u : copy) {
        if (closing != 0) {
            if (u == closing) {
                closing = 0;
            }
        } else if (u == u'<') {
            closing = u'>';
        } else if (u == u'"') {
            closing = u'"';
        } else if (u >= u'a' && u <= u'z') {
            u = static_cast<char16_t>(u - u'a' + u'A');
        }
    }
    return copy;
}

}  // namespace

Cond_value parse_line(Line_context& context, std::span<const char16_t> line)
{
    const std::u16string copy = parse_copy(line);
    context.line = copy;
    context.key.clear();
    context.text_start = 0;
    context.text_end = 0;
    context.severity = -1;
    context.stack.clear();
    context.include_name.clear();
    context.include_pending = false;
    context.end = false;
    // Every line starts from the compiler's options: a text left open on a failed line must not
    // leave blanks significant for the next.
    Tpa_block block;
    block.options = tpa_abbrev;
    block.rest = copy;
    block.context = &context;
    const Cond_value status = tpa_parse(&block, statement_table);
    context.line = {};
    return status;
}

const Facility_state& facility_state() noexcept
{
    return state;
}

void reset_facility_state()
{
    state = Facility_state{};
}

}  // namespace msg_compiler

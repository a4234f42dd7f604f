// The message-definition compiler and the table-driven parser beneath it.
//
// Message files are lines of a small language:
//
//     .FACILITY ZAZO,1 /PREFIX=ZAZO_      ! facility name, number and qualifiers
//     .SEVERITY ERROR                      ! default severity of the messages that follow
//     .BASE 4227                           ! number of the next message (an expression)
//     VMGETERR <Out of memory> /ERROR      ! name, text in <> or "", qualifiers
//     .INCLUDE "more.msg"
//     .END
//
// Directives start with "."; keywords and qualifiers may be abbreviated (the first keyword in table
// order that begins with the abbreviation is taken). Outside message texts everything is read in
// upper case. msg_compile_file reads such a file line by line, with nested include files, and hands
// every message line to the caller with the condition value it defines.
//
// tpa_parse is a general state-transition parser; the message grammar is its one table in the
// library. A table is a flat run of transitions; a state is a run that ends with a transition
// carrying tpa_last. Each transition matches one token type (a character, a keyword, a class of
// characters, a number, the end, or a sub-table run recursively) and names the next state and an
// optional action routine that may refuse the match.
#ifndef LUMORA_RTL_TEXT_MESSAGE_COMPILER_H
#define LUMORA_RTL_TEXT_MESSAGE_COMPILER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// ---- The parser's argument block.

// Options: blanks significant (else blanks and tabs before each token are skipped); abbreviated
// keywords allowed (either bit); keyword transitions suspended (cleared at the start of a parse and
// after every transition taken: an action sets it to keep the next keyword from matching); the
// minimum abbreviation length sits in bits 24-31.
inline constexpr std::uint32_t tpa_blanks = 0x1;
inline constexpr std::uint32_t tpa_abbrev = 0x2;
inline constexpr std::uint32_t tpa_abbrev_first = 0x4;
inline constexpr std::uint32_t tpa_no_keyword = 0x10000;
inline constexpr std::uint32_t tpa_min_abbrev_shift = 24;

// Words the block must declare: a shorter block is refused with cond_parse_block_short.
inline constexpr std::uint32_t tpa_block_words = 8;

struct Tpa_block {
    std::uint32_t word_count = tpa_block_words;
    std::uint32_t options = 0;
    std::span<const char16_t> rest;   // the text not yet parsed
    std::span<const char16_t> token;  // the token just matched (inside the text)
    char16_t character = 0;           // the unit just matched by a one-character transition
    std::uint32_t number = 0;         // the number just converted (32-bit, wrapping)
    std::uintptr_t parameter = 0;     // the parameter of the transition just taken
    void* context = nullptr;          // the caller's own, for its action routines
};

// An action runs after its transition matched, with the block describing the match. An odd result
// takes the transition; an even one undoes the match as if it had not happened, and a non-zero even
// result is reported when the state then fails.
using Tpa_action = Cond_value (*)(Tpa_block* block);

// ---- Token types.

inline constexpr std::uint32_t tpa_keyword = 0x100;  // 0x100-0x1DB: the transition's keyword
inline constexpr std::uint32_t tpa_never_1 = 0x1EA;  // 0x1EA-0x1EC never match
inline constexpr std::uint32_t tpa_never_3 = 0x1EC;
inline constexpr std::uint32_t tpa_any = 0x1ED;      // any one unit
inline constexpr std::uint32_t tpa_alpha = 0x1EE;    // one letter
inline constexpr std::uint32_t tpa_digit = 0x1EF;    // one decimal digit
inline constexpr std::uint32_t tpa_string = 0x1F0;   // a run of letters and digits
inline constexpr std::uint32_t tpa_symbol = 0x1F1;   // a run of letters, digits, "$" and "_"
inline constexpr std::uint32_t tpa_blank = 0x1F2;    // a run of blanks and tabs
inline constexpr std::uint32_t tpa_decimal = 0x1F3;  // a run of decimal digits, converted
inline constexpr std::uint32_t tpa_octal = 0x1F4;    // a run of decimal digits, converted in base 8
inline constexpr std::uint32_t tpa_hex = 0x1F5;      // a run of hexadecimal digits, converted
inline constexpr std::uint32_t tpa_lambda = 0x1F6;   // nothing: always matches, no blanks skipped
inline constexpr std::uint32_t tpa_eos = 0x1F7;      // the end of the text
inline constexpr std::uint32_t tpa_subexpr = 0x1F8;  // the sub-table run from here
inline constexpr std::uint32_t tpa_type_mask = 0x1FF;
inline constexpr std::uint32_t tpa_last = 0x400;  // last transition of its state

// Next-state values other than a state's index.
inline constexpr std::int32_t tpa_exit_success = -1;
inline constexpr std::int32_t tpa_exit_fail = -2;
inline constexpr std::int32_t tpa_follow = -3;  // the state after the current one

struct Tpa_table;

struct Tpa_transition {
    std::uint32_t type = 0;          // token type, plus tpa_last on a state's last entry
    std::int32_t next = tpa_follow;  // index of the next state's first entry, or tpa_exit_* / tpa_follow
    Tpa_action action = nullptr;
    const char* keyword = nullptr;   // keyword types: NUL-terminated, upper case
    const Tpa_table* sub = nullptr;  // tpa_subexpr
    std::uintptr_t parameter = 0;
};

struct Tpa_table {
    std::span<const Tpa_transition> transitions;
};

// Sub-tables nest at most this deep; a deeper one fails to match. Expressions that nest parentheses
// or signs without end would otherwise take the stack with them.
inline constexpr int tpa_nesting_max = 128;

// Parses the block's text from the table's first state. 1 when a transition leads to
// tpa_exit_success; cond_parse_syntax when no transition of a state matches (the block's token then
// holds the symbol run where it stopped, at least one unit when text remains) or tpa_exit_fail is
// reached; cond_parse_token_type for a transition of no known type (or a table that runs out before
// a state ends); cond_parse_block_short for a block of fewer than tpa_block_words words; or the
// non-zero even result of an action (one with a message number or facility) when the state failed
// after it.
[[nodiscard]] Cond_value tpa_parse(Tpa_block* block, const Tpa_table& table);

// The number in the units in the radix (2 to 36): "+" is passed over, each "-" flips the sign,
// digits are "0"-"9" then "A"-"Z" or "a"-"z" for 10-35. The value wraps at 32 bits. True with *out,
// false (with *out untouched) for a unit that is no digit below the radix.
bool tpa_convert_number(std::span<const char16_t> units, std::uint32_t radix, std::uint32_t* out) noexcept;

// Character classes of tpa_span_class.
enum class Tpa_class { blank, decimal, hex, alnum, symbol };

// How many units at the start of the text belong to the class.
std::size_t tpa_span_class(std::span<const char16_t> units, Tpa_class klass) noexcept;

// ---- The compiler.

// A message line's definition: its condition value, the facility prefix (8-bit, lower case, "zazo_"),
// the message key (8-bit, lower case, "vmgeterr") and the text between its delimiters. Everything is
// borrowed for the call. The result becomes the parse status of the line.
using Msg_message_callback = Cond_value (*)(void* context, Cond_value value, const String_desc* prefix,
                                            const String_desc* key, std::span<const char16_t> text);

// After every line: its parse status, the file it came from, its number in that file (from 1) and the
// line as read. Borrowed for the call; the result is not used.
using Msg_line_callback = Cond_value (*)(void* context, Cond_value status, const String_desc* file_name,
                                         std::uint32_t line_number, std::span<const char16_t> line);

// Files open at once: the outermost one and at most nine includes below it.
inline constexpr std::size_t msg_include_depth_max = 10;
// Include files opened in one compilation, all depths together. A file that includes others many
// times over, down to the depth limit, would multiply its work with every level.
inline constexpr std::size_t msg_include_total_max = 1000;
// Units of a line. A longer line is one syntax error; its tail is not read as lines of its own.
inline constexpr std::size_t msg_line_units_max = 1024;

// An include that is not followed because the depth or total limit was reached: the status the line
// callback receives for the include line in place of the parse status (our own value in the
// parser's facility).
inline constexpr Cond_value cond_include_limit = cond_make(0x15, 0x1052, cond_severity_severe);

// Compiles the message file. Paths are Windows paths (16-bit); include names are taken relative to
// the folder of this outermost file. Files are read as UTF-16 or UTF-8 when they begin with a byte
// order mark, else as ANSI (Windows-1252); LF, CR LF and a lone CR end lines.
//
// 1 when the file was opened (lines that fail to parse and includes that cannot be opened do not
// change this), 0 when it could not be opened. The error text (16-bit, when given) then reads
// "Failed to open message file NAME." and a line feed; an include that cannot be opened, or is not
// followed for a limit, leaves its own text there and compiling goes on.
//
// The facility state (name, number, prefix, qualifiers, default severity and message counter) lives
// on from one compilation to the next, as the last directives left it. Not reentrant: one file is
// compiled at a time in the process, and the callbacks must not start another compilation.
int msg_compile_file(const String_desc* file_name, String_desc* error_text, Msg_message_callback on_message,
                     Msg_line_callback on_line, void* context);

#endif  // LUMORA_RTL_TEXT_MESSAGE_COMPILER_H

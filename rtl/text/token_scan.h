// Token scanners shared by the library's text readers: the next blank-delimited word, the next token
// that may be quoted or bracketed (with nesting), and splits of a text into its first item and the
// rest. Blanks here are blank (0x20) and tab only.
//
// The cursor forms work on a span, the cursor and the count of units left, and move it past what they
// consume; the pieces they report are sub-spans of it. The descriptor forms run them over a whole
// text and hand back owned copies (an output may be the text itself).
//
// A bracket pair is a NUL-terminated text of the opening unit and the closing one ("()"); a missing
// closing unit means the same as the opening one, and null or "" means no brackets. Quotes, the
// quotation mark and the apostrophe, are always recognised.
#ifndef LUMORA_RTL_TEXT_TOKEN_SCAN_H
#define LUMORA_RTL_TEXT_TOKEN_SCAN_H

#include <cstddef>
#include <span>

#include "rtl/text/string_desc.h"

// Results of the token scanners.
inline constexpr int scan_nothing = 0;   // nothing (or only blanks) left
inline constexpr int scan_found = 1;     // a token, closed when it was opened
inline constexpr int scan_unclosed = 3;  // a quote or bracket still open at the end of the text

// ---- Cursor forms.

// Skips blanks; scan_nothing when nothing is left. Else the word up to the next blank or the end, and
// the cursor stops at that blank.
int scan_word_chars(std::span<const char>& cursor, std::span<const char>* word) noexcept;
int scan_word_chars_w(std::span<const char16_t>& cursor, std::span<const char16_t>* word) noexcept;

// The token that starts at the cursor (no blanks are skipped): a quoted token runs to the next same
// quote (no escapes, no nesting); a bracketed token to its matching closing unit (each further opening
// unit nests, unless opening and closing are the same unit); anything else is a word up to the next
// blank. The token is the content without its delimiters; a closing delimiter that is present is
// consumed, a missing one lets the token run to the end. scan_nothing when the cursor is empty.
int scan_token_chars(const char* pair, std::span<const char>& cursor, std::span<const char>* token) noexcept;
int scan_token_chars_w(const char16_t* pair, std::span<const char16_t>& cursor,
                       std::span<const char16_t>* token) noexcept;

// As scan_token_chars_w, but the content is copied into `output` (when it is not empty; at most its
// size is written) and counted in *units. Inside a quoted token a doubled quote stands for one quote;
// inside a bracketed token nested brackets are copied along. scan_unclosed when the text ends with a
// delimiter still open. The content is never longer than the cursor.
int scan_copy_token_w(std::span<char16_t> output, std::span<const char16_t>& cursor, std::size_t* units,
                      const char16_t* pair);

// scan_copy_token_w into *token (when given) as an owned copy.
int scan_next_token_w(std::span<const char16_t>& cursor, String_desc* token, const char16_t* pair);

// scan_next_token_w over the whole text: the token, and in *rest (when given) what follows it,
// including what follows its closing delimiter.
int scan_split_token_w(const String_desc* text, String_desc* token, String_desc* rest, const char16_t* pair);

// ---- Splits of a descriptor. Outputs are owned copies; they stay untouched when the result is 0.

// The first word (as scan_word_chars) and the rest from the blank after it. 0 when only blanks.
int scan_split_plain_word(const String_desc* text, String_desc* word, String_desc* rest);
int scan_split_plain_word_w(const String_desc* text, String_desc* word, String_desc* rest);

// Leading blanks skipped, then the first token (as scan_token_chars) and the rest after the token and
// its closing delimiter, its leading blanks kept. 0 when only blanks.
int scan_split_word(const String_desc* text, String_desc* word, String_desc* rest, const char* pair);
int scan_split_word_w(const String_desc* text, String_desc* word, String_desc* rest, const char16_t* pair);

// scan_split_item_w modes.
inline constexpr int scan_item_name = 0;  // letters A-Z a-z, digits, '_' and '.'
inline constexpr int scan_item_word = 1;  // everything up to the next blank

// Leading blanks skipped, then an item: a quoted one gives its content and the rest starts after the
// closing quote; otherwise the run the mode allows (the single next unit when that run is empty), and
// the rest starts after it with its leading blanks skipped. 0 when only blanks.
int scan_split_item_w(const String_desc* text, String_desc* item, String_desc* rest, int mode);

// A text that begins with a quote gives the quoted content and the rest after the closing quote; any
// other text is the content whole, with an empty rest. 0 for an empty text.
int scan_split_quoted(const String_desc* text, String_desc* content, String_desc* rest);
int scan_split_quoted_w(const String_desc* text, String_desc* content, String_desc* rest);

#endif  // LUMORA_RTL_TEXT_TOKEN_SCAN_H

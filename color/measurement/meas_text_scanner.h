// Meas_text_scanner: splits the text of a measurement file (CGATS / IT8.7 keyword and data lines, or
// the comma- or tab-separated export of a measuring instrument) into lines of tokens, cut in place in
// one buffer that holds the whole file.
//
// Tokens: CGATS text separates them by blanks and tabs; a ".csv" export by commas and tabs, except on
// a line that holds a tab outside double quotes, which is split at blanks and tabs. A token that begins
// with a double quote runs to the next double quote that is not doubled (a doubled one stays in the
// token as two characters) or to the end of the line; its closing quote ends the token by itself, so
// that in a comma-separated line the comma after it opens a further, empty token. Outside quotes '#'
// starts a comment that runs to the end of the line. A line keeps at most max_tokens tokens; a longer
// one is cut there and says so (line_cut), so that a reader can refuse it rather than use half a row.
//
// The scanner owns its buffer; token pointers are borrowed from it until the next open or reset.
// One thread at a time.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_TEXT_SCANNER_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_TEXT_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rtl/system/file_stream.h"
#include "rtl/text/number_text.h"
#include "rtl/text/string_desc.h"

class Meas_text_scanner {
public:
    // Tokens a line keeps; the rest of a longer line is skipped, and line_cut says so. Enough for a
    // data line of every column slot beside a spectrum in 1 nm steps from 380 to 780 nm (401 samples)
    // and more; a data format can name no more columns than this. The table takes 32 KB.
    static constexpr std::int32_t max_tokens = 2048;
    // The longest text before a marker that token_split_at hands back.
    static constexpr std::size_t max_split_prefix = 31;
    // How open_file opens: for reading, the bytes as they are.
    static constexpr std::uint32_t open_flags = file_flag_read | file_flag_raw;
    // The largest file or text the buffer takes: its length and terminating NUL stay within a signed
    // 32-bit count. A larger file is refused rather than cut.
    static constexpr std::uint64_t max_text_bytes = 0x7FFFFFFE;

    // Set by the caller before open_file: 1 splits lines as a ".csv" export (see above).
    std::int32_t csv = 0;
    // 0: '#' starts a comment (every reader leaves it so); otherwise '#' is an ordinary character.
    std::int32_t comment_switch = 0;

    Meas_text_scanner() noexcept = default;
    Meas_text_scanner(const Meas_text_scanner&) = delete;
    Meas_text_scanner& operator=(const Meas_text_scanner&) = delete;
    ~Meas_text_scanner() = default;

    // Reads the whole file (path 16-bit) into the buffer. 1, or 0 when the file cannot be opened, its
    // size or bytes read, or when it is larger than max_text_bytes; std::bad_alloc when the buffer or
    // the token table cannot be had, so that storage running out is never taken for a file that does
    // not read. Drops the previous buffer and tokens either way.
    [[nodiscard]] int open_file(const String_desc* path);
    // Copies the NUL-terminated text (null: empty). 1, or 0 when it is larger than max_text_bytes;
    // std::bad_alloc when the buffer or the token table cannot be had. Drops the previous buffer and
    // tokens either way.
    [[nodiscard]] int open_text(const char* text);
    // Moves to the next line that has at least one token: 1, or 0 at the end of the text.
    [[nodiscard]] int next_line();
    // Drops the buffer and the tokens.
    void reset() noexcept;

    std::int32_t token_count() const noexcept { return count_; }
    // The number of the current line in the text, from 1 (a line ends at LF, CR LF or a lone CR); 0
    // before the first line.
    std::int32_t line_number() const noexcept { return line_; }
    // Whether the current line held more than max_tokens tokens, of which only the first max_tokens
    // were kept.
    bool line_cut() const noexcept { return cut_; }
    // The lines after the current one that hold a token, counted up to the first whose first token is
    // `end_keyword` (ignoring case; an empty keyword: none), to the end of the text or to `limit`,
    // whichever comes first. The text is only looked at, not cut. A quoted end keyword is not
    // recognised, so the count may take in lines past it; it never exceeds the lines the text still
    // holds. For sizing a reservation by what a block really holds rather than by what its header
    // announces.
    std::int32_t count_lines_until(std::string_view end_keyword, std::int32_t limit) const;
    // The length of the text opened.
    std::size_t text_size() const noexcept { return dsc_length_n(&buffer_); }
    // Whether the whole text was well-formed UTF-8 when it was opened (a sequence cut off by the end of
    // the text counts as well-formed).
    std::int32_t is_utf8() const noexcept { return utf8_; }
    // The line at which the text opened shows that it is not 8-bit text: the line of its first NUL byte
    // (lines end there, so a file holding one would read only up to it) or, for a text that begins
    // with a UTF-16 byte-order mark, 1; 0 for 8-bit text. Readers refuse such a text.
    std::int32_t not_text_line() const noexcept { return not_text_line_; }

    // Token i (NUL-terminated, borrowed), or null outside 0 .. token_count() - 1.
    const char* token(std::int32_t i) const noexcept;
    // Token i as a view; empty outside the tokens.
    std::string_view token_view(std::int32_t i) const noexcept;
    // 0 when token i equals the keyword ignoring case, -1 when there is no token i, else 1.
    int token_is(std::int32_t i, std::string_view keyword) const;
    // The rest of token i after the prefix when the token begins with it ignoring case; else null.
    const char* token_has_prefix(std::int32_t i, std::string_view prefix) const;
    // The text after the first occurrence of the marker in token i (case-sensitive), with the text
    // before it, cut to max_split_prefix characters, in `before`; null (before untouched) when token i
    // is missing or does not hold the marker.
    const char* token_split_at(std::int32_t i, std::string_view marker, std::string* before) const;
    // Token i read as "%d"; 0 when it is missing or does not begin with a number.
    std::int32_t token_int(std::int32_t i) const;
    // Token i as a 64-bit decimal (blanks and '+' skipped, an optional '-'); 0 when missing.
    std::int64_t token_int64(std::int32_t i) const;
    // Token i by the number rule of measurement files (meas_read_real); no number when missing.
    [[nodiscard]] Num_real token_real(std::int32_t i) const;

private:
    struct Token {
        char* text;
        std::uint32_t length;
    };

    // The buffer becomes n + 1 bytes, the last one NUL; std::bad_alloc, with nothing kept, when it
    // cannot be had.
    char* make_buffer(std::size_t n);
    // The token table, the buffer's UTF-8 and 8-bit tests, and the cursor to its start;
    // std::bad_alloc, with the buffer dropped, when the table cannot be had.
    void start();
    // Whether the line from the cursor holds a tab outside double quotes.
    bool line_has_tab() const noexcept;
    // Counts the line break at p (an LF, or a CR not followed by LF) before it is passed or cut.
    void count_break(const char* p) noexcept
    {
        if (*p == '\n' || (*p == '\r' && p[1] != '\n')) {
            ++breaks_;
        }
    }

    String_desc buffer_;  // owned, NUL-terminated; the scanner writes NULs into it
    char* cursor_ = nullptr;
    std::int32_t breaks_ = 0;  // line breaks passed
    std::int32_t line_ = 0;    // the current line's number
    // max_tokens entries once a text was opened; on the heap, as scanners live on the stack of the
    // readers.
    std::unique_ptr<Token[]> tokens_;
    std::int32_t count_ = 0;
    bool cut_ = false;
    std::int32_t utf8_ = 0;
    std::int32_t not_text_line_ = 0;
};

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_TEXT_SCANNER_H

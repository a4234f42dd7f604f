/*
 * Holds a measurement text in one writable buffer and splits it into tokens line by line. Opening
 * a file or a C string drops the previous text, fills the buffer and sets the cursor to its start.
 * Each call of next_line then cuts the next line that has tokens, writing NULs into the buffer
 * itself, and the token functions read that line by index. Tokens point into the buffer, so they
 * last until the next open or reset. The look-ahead count walks the text from the cursor without
 * changing it.
 */
#include "color/measurement/meas_text_scanner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "color/measurement/meas_keywords.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/system/file_handle.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

bool is_line_end(char c) noexcept
{
    return c == '\r' || c == '\n' || c == '\0';
}

// Past the blanks and line breaks before the next line's first character.
template <class Char>
Char* skip_to_line(Char* p) noexcept
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
        ++p;
    }
    return p;
}

// The line (from 1) of the first NUL byte of the n bytes, or 1 when they begin with a UTF-16
// byte-order mark (FF FE or FE FF, which no 8-bit measurement text begins with); 0 when neither.
std::int32_t not_text_line(const char* text, std::size_t n) noexcept
{
    if (n == 0) {
        return 0;
    }
    const auto* nul = static_cast<const char*>(std::memchr(text, '\0', n));
    if (nul == nullptr) {
        String_desc head;  // the mark is in the first two bytes
        dsc_view_buf_n(&head, text, std::min<std::size_t>(n, 2));
        int little_endian = 0;
        return dsc_detect_utf16_bom(&head, &little_endian) != 0 ? 1 : 0;
    }
    std::int32_t line = 1;
    for (const char* p = text; p < nul; ++p) {
        // A CR LF pair counts once, at its LF, and a lone CR counts as well. Reading p[1] stays in
        // bounds because the NUL lies after p.
        if (*p == '\n' || (*p == '\r' && p[1] != '\n')) {
            ++line;
        }
    }
    return line;
}

// Closes the file on every path.
struct File_closer {
    File_handle* handle = nullptr;
    ~File_closer() { static_cast<void>(file_close(handle)); }
};

}  // namespace

char* Meas_text_scanner::make_buffer(std::size_t n)
{
    reset();
    return dsc_alloc_n(&buffer_, n);
}

void Meas_text_scanner::start()
{
    // The token array survives reset, so it is allocated once and reused for later texts.
    if (tokens_ == nullptr) {
        tokens_.reset(new (std::nothrow) Token[max_tokens]);
        if (tokens_ == nullptr) {
            reset();
            throw std::bad_alloc();
        }
    }
    // An empty text has no buffer; the cursor then rests on a shared NUL that nothing writes.
    static const char empty_text = '\0';
    // Both checks must see the text before next_line writes NULs into it.
    utf8_ = dsc_is_valid_utf8(&buffer_);
    not_text_line_ = ::not_text_line(buffer_.text_n(), dsc_length_n(&buffer_));
    cursor_ = dsc_is_empty_n(&buffer_) ? const_cast<char*>(&empty_text) : buffer_.text_n();
}

int Meas_text_scanner::open_file(const String_desc* path)
{
    reset();
    File_closer file;
    if (!cond_ok(file_open(&file.handle, path, open_flags))) {
        return 0;
    }
    const std::int64_t size = file_get_size(file.handle);
    if (size < 0 || static_cast<std::uint64_t>(size) > max_text_bytes) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(size);
    // An empty file still opens with success; it just has no lines.
    if (n > 0) {
        char* text = make_buffer(n);
        if (!cond_ok(file_read(file.handle, text, static_cast<std::uint32_t>(n)))) {
            reset();
            return 0;
        }
    }
    start();
    return 1;
}

int Meas_text_scanner::open_text(const char* text)
{
    // This frees the old buffer before `text` is read, so `text` must not point into this
    // scanner's own tokens.
    reset();
    const std::size_t n = text == nullptr ? 0 : std::strlen(text);
    if (n > max_text_bytes) {
        return 0;
    }
    if (n > 0) {
        char* copy = make_buffer(n);
        std::memcpy(copy, text, n);
    }
    start();
    return 1;
}

// A null cursor marks the scanner as closed, and a count of 0 makes the token functions find
// nothing. The csv and comment_switch settings are kept.
void Meas_text_scanner::reset() noexcept
{
    dsc_free_n(&buffer_);
    cursor_ = nullptr;
    breaks_ = 0;
    line_ = 0;
    count_ = 0;
    cut_ = false;
    utf8_ = 0;
    not_text_line_ = 0;
}

// Tabs inside quotes do not count. A doubled quote flips the state twice and so changes nothing.
bool Meas_text_scanner::line_has_tab() const noexcept
{
    bool quoted = false;
    for (const char* p = cursor_; !is_line_end(*p); ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == '\t' && !quoted) {
            return true;
        }
    }
    return false;
}

// Returns 1 with the tokens of the next line that has any, or 0 at the end of the text.
int Meas_text_scanner::next_line()
{
    count_ = 0;
    cut_ = false;
    if (cursor_ == nullptr) {
        return 0;
    }
    char* p = cursor_;
    for (;;) {
        for (; *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'; ++p) {
            count_break(p);
        }
        if (*p == '\0') {
            cursor_ = p;
            return 0;
        }
        // Set before line_has_tab is called, since that reads from the cursor.
        cursor_ = p;
        line_ = breaks_ + 1;
        // In csv mode a tab outside quotes outranks the commas: without one, "a,b c" splits into
        // "a" and "b c"; with a tab in place of the space it splits into "a,b" and "c".
        const char second_separator = csv != 0 && !line_has_tab() ? ',' : ' ';
        auto is_separator = [second_separator](char c) { return c == '\t' || c == second_separator; };
        auto skip_rest = [&p] {
            while (!is_line_end(*p)) {
                ++p;
            }
        };
        // The line is full: whatever token would follow is cut off with the rest of the line. After
        // a separator or a closing quote, anything but blanks, the line end or a comment is one.
        auto end_full_line = [this, &p, &skip_rest] {
            const char* q = p;
            while (meas_is_blank(*q)) {
                ++q;
            }
            cut_ = !is_line_end(*q) && !(*q == '#' && comment_switch == 0);
            skip_rest();
        };
        bool line_done = false;
        while (!line_done) {
            while (meas_is_blank(*p)) {
                ++p;
            }
            if (is_line_end(*p)) {
                break;
            }
            if (*p == '#' && comment_switch == 0) {
                *p++ = '\0';
                skip_rest();
                break;
            }
            // A comma found right here gives an empty token, so in csv mode "a,,b" has three
            // tokens. Runs of blanks were skipped above and give none.
            char* begin = p;
            if (*p == '"') {
                begin = ++p;
                // A doubled quote stays in the token; a quote left open ends with the line.
                while (!is_line_end(*p) && !(*p == '"' && p[1] != '"')) {
                    p += *p == '"' ? 2 : 1;
                }
                // There is room for this token: the paths that go on to another one first compare
                // count_ with max_tokens.
                tokens_[static_cast<std::size_t>(count_++)] = {begin, static_cast<std::uint32_t>(p - begin)};
                if (*p == '"') {
                    *p++ = '\0';
                    if (count_ == max_tokens) {
                        end_full_line();
                        line_done = true;
                    }
                    // The closing quote has already become the terminator, so the separator step
                    // below must not consume another character.
                    continue;
                }
            } else {
                while (!is_line_end(*p) && !is_separator(*p) && !(*p == '#' && comment_switch == 0)) {
                    ++p;
                }
                tokens_[static_cast<std::size_t>(count_++)] = {begin, static_cast<std::uint32_t>(p - begin)};
            }
            if (*p == '#' && comment_switch == 0) {
                *p++ = '\0';
                skip_rest();
                break;
            }
            if (is_line_end(*p)) {
                break;
            }
            // A separator ends the token.
            *p++ = '\0';
            if (count_ == max_tokens) {
                end_full_line();
                line_done = true;
            }
        }
        // The line end after the last token becomes its terminator.
        if (*p == '\r' || *p == '\n') {
            // count_break is handed the break before a NUL replaces it. At the text's final NUL
            // the cursor stays put, so later calls return 0 again.
            count_break(p);
            *p++ = '\0';
        }
        cursor_ = p;
        // A line holding only a comment has no tokens, and the loop goes on to the next.
        if (count_ > 0) {
            return 1;
        }
    }
}

// Counts the coming lines up to the one whose first word is `end_keyword`, which is not counted,
// or up to `limit` or the end of the text. Blank and comment lines are left out, as in next_line.
// An empty keyword never stops the count.
std::int32_t Meas_text_scanner::count_lines_until(std::string_view end_keyword, std::int32_t limit) const
{
    if (cursor_ == nullptr) {
        return 0;
    }
    const bool comma = csv != 0;
    const char* p = cursor_;
    std::int32_t n = 0;
    while (n < limit) {
        p = skip_to_line(p);
        if (*p == '\0') {
            break;
        }
        if (*p != '#' || comment_switch != 0) {
            const char* begin = p;
            while (!is_line_end(*p) && !meas_is_blank(*p) && !(comma && *p == ',') &&
                   !(*p == '#' && comment_switch == 0)) {
                ++p;
            }
            if (!end_keyword.empty() &&
                meas_same_word(std::string_view(begin, static_cast<std::size_t>(p - begin)), end_keyword)) {
                break;
            }
            ++n;
        }
        while (!is_line_end(*p)) {
            ++p;
        }
    }
    return n;
}

const char* Meas_text_scanner::token(std::int32_t i) const noexcept
{
    return i >= 0 && i < count_ ? tokens_[static_cast<std::size_t>(i)].text : nullptr;
}

// A missing token and an empty one look alike here; token() tells them apart by its null.
std::string_view Meas_text_scanner::token_view(std::int32_t i) const noexcept
{
    if (i < 0 || i >= count_) {
        return {};
    }
    const Token& t = tokens_[static_cast<std::size_t>(i)];
    return {t.text, t.length};
}

// The result is 0 for a match, 1 for a difference and -1 for no token, so it must not be read as a
// truth value.
int Meas_text_scanner::token_is(std::int32_t i, std::string_view keyword) const
{
    if (i < 0 || i >= count_) {
        return -1;
    }
    return meas_same_word(token_view(i), keyword) ? 0 : 1;
}

// A token equal to the prefix gives a pointer to its terminating NUL, not null.
const char* Meas_text_scanner::token_has_prefix(std::int32_t i, std::string_view prefix) const
{
    const std::string_view t = token_view(i);
    if (token(i) == nullptr || t.size() < prefix.size() || !meas_same_word(t.substr(0, prefix.size()), prefix)) {
        return nullptr;
    }
    return token(i) + prefix.size();
}

// Splits at the first marker: "A=B=C" at "=" stores "A" and returns "B=C". The stored part is cut
// to max_split_prefix characters, and `before` is unchanged when null is returned.
const char* Meas_text_scanner::token_split_at(std::int32_t i, std::string_view marker, std::string* before) const
{
    const std::string_view t = token_view(i);
    const std::size_t at = t.find(marker);
    if (token(i) == nullptr || at == std::string_view::npos) {
        return nullptr;
    }
    before->assign(t.substr(0, std::min(at, max_split_prefix)));
    return token(i) + at + marker.size();
}

// A result of 0 can also mean a missing token or one that does not begin with a number.
std::int32_t Meas_text_scanner::token_int(std::int32_t i) const
{
    std::int32_t value = 0;
    const Meas_scan_target targets[] = {&value};
    return meas_scan_format(token_view(i), "%d", targets) == 1 ? value : 0;
}

std::int64_t Meas_text_scanner::token_int64(std::int32_t i) const
{
    if (token(i) == nullptr) {
        return 0;
    }
    const String_desc view = meas_view_of(token_view(i));
    std::size_t used = 0;
    // `used` is not examined, so text after the number goes unnoticed.
    return num_parse_int64(&view, &used, 10);
}

Num_real Meas_text_scanner::token_real(std::int32_t i) const
{
    return meas_read_real(token_view(i));
}

/*
 * Splits a resource script into tokens for a parser, ending with one extra token that carries the
 * last line number. The run loop skips blanks and comments, then hands the text to directive when
 * a '#' is first on its line and to next_token otherwise. The methods share one position and one
 * line counter, and each leaves the position just after what it consumed. String contents are
 * gathered as UTF-8 bytes and converted to UTF-16 once the closing quote is found. The first error
 * throws Rc_error with file and line, so no partial token list is returned.
 */
#include "tools/rc/rc_lexer.h"

#include "tools/rc/rc_model.h"

namespace rc {

namespace {

bool is_ident_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Answers -1 for a character that is no hex digit, which the digit loops use as their stop test.
int hex_value(char c)
{
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

class Lexer {
public:
    // Source and file name are referred to, not copied, so both must outlive the lexer. In
    // lex_script it lives only for the one call.
    Lexer(std::string_view source, const std::string& file) : src_(source), file_(file) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        bool line_start = true;
        while (true) {
            line_start = skip_space(line_start);
            if (pos_ >= src_.size()) {
                break;
            }
            // A '#' after another token on the same line is not a directive; it reaches
            // next_token, which refuses it.
            if (line_start && src_[pos_] == '#') {
                tokens.push_back(directive());
                // directive stops in front of the line break or at the end of the source, so
                // whatever comes next starts a line.
                line_start = true;
                continue;
            }
            line_start = false;
            tokens.push_back(next_token());
        }
        // Its kind is left at the default of Token. Even an empty script yields this token.
        Token end;
        end.line = line_;
        tokens.push_back(end);
        return tokens;
    }

private:
    [[noreturn]] void fail(const std::string& message) const
    {
        throw Rc_error(file_ + ":" + std::to_string(line_) + ": " + message);
    }

    // Skips blanks and comments; answers whether a new line began (directives start lines).
    bool skip_space(bool line_start, bool stop_at_newline = false)
    {
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (c == '\n') {
                // Within a directive the line break is left unread, because it is what ends the
                // directive.
                if (stop_at_newline) {
                    return line_start;
                }
                ++line_;
                ++pos_;
                line_start = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (src_.substr(pos_, 2) == "//") {
                while (pos_ < src_.size() && src_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (src_.substr(pos_, 2) == "/*") {
                const std::size_t close = src_.find("*/", pos_ + 2);
                if (close == std::string_view::npos) {
                    fail("unterminated comment");
                }
                for (std::size_t i = pos_; i < close; ++i) {
                    if (src_[i] == '\n') {
                        ++line_;
                    }
                }
                pos_ = close + 2;
            } else if (pos_ == 0 && src_.substr(0, 3) == "\xEF\xBB\xBF") {
                pos_ = 3;  // a UTF-8 byte-order mark
            } else {
                break;
            }
        }
        return line_start;
    }

    Token directive()
    {
        Token t;
        t.kind = Token_kind::directive;
        t.line = line_;
        ++pos_;  // '#'
        // Blanks may stand between the '#' and the name, but the name must be on the same line.
        skip_space(false, true);
        const std::size_t start = pos_;
        // Only letters and underscores are taken, so a digit ends the name and begins the next
        // token.
        while (pos_ < src_.size() && is_ident_start(src_[pos_])) {
            ++pos_;
        }
        t.text = std::string(src_.substr(start, pos_ - start));
        if (t.text.empty()) {
            fail("directive without a name");
        }
        while (true) {
            skip_space(false, true);
            if (pos_ >= src_.size() || src_[pos_] == '\n') {
                break;
            }
            // The rest of the line is kept inside the directive token and does not appear in the
            // main list. skip_space has just made sure that a character is there to read, which
            // next_token relies on.
            t.directive_tokens.push_back(next_token());
        }
        return t;
    }

    // The position must be on a character that is neither blank nor the start of a comment. The
    // first character alone decides the kind of token.
    Token next_token()
    {
        Token t;
        t.line = line_;
        const char c = src_[pos_];
        if (is_ident_start(c)) {
            const std::size_t start = pos_;
            while (pos_ < src_.size() && (is_ident_start(src_[pos_]) || is_digit(src_[pos_]))) {
                ++pos_;
            }
            t.kind = Token_kind::identifier;
            t.text = std::string(src_.substr(start, pos_ - start));
        } else if (is_digit(c)) {
            t.kind = Token_kind::number;
            t.number = number();
        } else if (c == '"') {
            t.kind = Token_kind::string;
            // Signs are separate tokens: "-1" gives the punctuation '-' and then the number 1.
            t.string_value = string_literal();
        } else if (std::string_view(",|+-(){}").find(c) != std::string_view::npos) {
            t.kind = Token_kind::punct;
            t.text = std::string(1, c);
            ++pos_;
        } else {
            fail(std::string("unexpected character '") + c + "'");
        }
        return t;
    }

    std::uint32_t number()
    {
        std::uint32_t value = 0;
        if (src_.substr(pos_, 2) == "0x" || src_.substr(pos_, 2) == "0X") {
            pos_ += 2;
            int digits = 0;
            while (pos_ < src_.size() && hex_value(src_[pos_]) >= 0) {
                value = value * 16U + static_cast<std::uint32_t>(hex_value(src_[pos_]));
                ++pos_;
                ++digits;
            }
            if (digits == 0) {
                fail("hexadecimal number without digits");
            }
        } else {
            // A leading zero has no special meaning: 010 is ten.
            while (pos_ < src_.size() && is_digit(src_[pos_])) {
                value = value * 10U + static_cast<std::uint32_t>(src_[pos_] - '0');
                ++pos_;
            }
        }
        // Type suffixes (L, U) change nothing here.
        while (pos_ < src_.size() &&
               (src_[pos_] == 'L' || src_[pos_] == 'l' || src_[pos_] == 'U' || src_[pos_] == 'u')) {
            ++pos_;
        }
        // Anything that runs on from a number is an error, not a second token: 10UL is 10, while
        // 12ab and 0x1G fail.
        if (pos_ < src_.size() && (is_ident_start(src_[pos_]) || is_digit(src_[pos_]))) {
            fail("malformed number");
        }
        return value;
    }

    std::u16string string_literal()
    {
        ++pos_;  // opening quote
        std::string bytes;
        while (true) {
            if (pos_ >= src_.size()) {
                fail("unterminated string");
            }
            const char c = src_[pos_];
            if (c == '\n') {
                fail("line break inside a string");
            }
            if (c == '"') {
                // A doubled quote stands for one quote, so it has to be tested before the closing
                // quote. The source text "a""b" gives a"b.
                if (src_.substr(pos_, 2) == "\"\"") {
                    bytes.push_back('"');
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\\') {
                // escape moves the position past the whole sequence, so the loop goes on without a
                // step of its own.
                escape(bytes);
                continue;
            }
            bytes.push_back(c);
            ++pos_;
        }
        // Conversion waits for the whole string because a character may span several source bytes,
        // each of which is one pass of the loop.
        std::u16string out;
        if (!utf8_to_utf16(bytes, out)) {
            fail("string is not UTF-8");
        }
        return out;
    }

    void escape(std::string& bytes)
    {
        if (pos_ + 1 >= src_.size()) {
            fail("unterminated string");
        }
        const char e = src_[pos_ + 1];
        // Steps over the backslash and the letter, so the \x case starts at its first digit.
        pos_ += 2;
        switch (e) {
        case 'n':
            bytes.push_back('\n');
            return;
        case 'r':
            bytes.push_back('\r');
            return;
        case 't':
            bytes.push_back('\t');
            return;
        case '\\':
            bytes.push_back('\\');
            return;
        case '"':
            bytes.push_back('"');
            return;
        case '0':
            bytes.push_back('\0');
            return;
        case 'x': {
            std::uint32_t value = 0;
            int digits = 0;
            // Takes as many as four digits and stops at the first other character. \x41G is 'A'
            // then 'G', but \x41BC is the single unit 0x41BC.
            while (digits < 4 && pos_ < src_.size() && hex_value(src_[pos_]) >= 0) {
                value = value * 16U + static_cast<std::uint32_t>(hex_value(src_[pos_]));
                ++pos_;
                ++digits;
            }
            // Half of a surrogate pair is refused here with a message about the escape; otherwise
            // utf8_to_utf16 would reject the whole string.
            if (digits == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
                fail("bad \\x escape");
            }
            append_utf8(bytes, value);
            return;
        }
        default:
            fail(std::string("unknown escape \\") + e);
        }
    }

    // Three bytes are enough, since the value comes from four hex digits at most. For 0xE9 the
    // result is 0xC3 0xA9.
    static void append_utf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    std::string_view src_;
    const std::string& file_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

// Answers false at the first malformed sequence, and out then holds what was converted before it.
// Empty text succeeds with an empty result.
bool utf8_to_utf16(std::string_view text, std::u16string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        // The smallest code point that needs this length. The check below uses it to refuse
        // overlong forms: 0xC0 0x80 decodes to 0, which is under 0x80.
        std::uint32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1FU;
            extra = 1;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0FU;
            extra = 2;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07U;
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // The loop condition keeps i below the size, so the subtraction cannot wrap. This must
        // come before the continuation bytes are read.
        if (extra > text.size() - i - 1) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (b & 0x3FU);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return true;
}

std::vector<Token> lex_script(std::string_view source, const std::string& file)
{
    return Lexer(source, file).run();
}

}  // namespace rc

// Tokens of a resource script (UTF-8 text in the Windows resource-script syntax).
//
// Comments (// and /* */) are skipped. A line starting with '#' is a directive: its name and the
// tokens up to the end of the line come back as one token for the parser to act on. Strings take
// the script conventions: "" stands for one quote, and the escapes \n \r \t \\ \" \0 and \xHHHH.
#ifndef LUMORA_TOOLS_RC_RC_LEXER_H
#define LUMORA_TOOLS_RC_RC_LEXER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rc {

enum class Token_kind { identifier, number, string, punct, directive, end };

struct Token {
    Token_kind kind = Token_kind::end;
    std::string text;             // identifier or directive name as written; the punctuation mark
    std::u16string string_value;  // string contents
    std::uint32_t number = 0;     // number value (32-bit, wrapping as the Windows compiler does)
    int line = 0;
    std::vector<Token> directive_tokens;  // the rest of a directive line
};

// Splits the whole script. `file` names it in error messages. Raises Rc_error on a malformed token
// or text that is not UTF-8.
std::vector<Token> lex_script(std::string_view source, const std::string& file);

// Strict UTF-8 to UTF-16: no overlong forms, surrogates or values past U+10FFFF. False on a fault.
bool utf8_to_utf16(std::string_view text, std::u16string& out);

}  // namespace rc

#endif  // LUMORA_TOOLS_RC_RC_LEXER_H

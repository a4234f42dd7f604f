// The classes of characters PDF's syntax tells apart (ISO 32000-1, 7.2.2): white space, delimiters,
// and the regular characters that make up names, numbers and keywords.
#ifndef LUMORA_PLATFORM_HOST_SRC_PDF_CHARACTERS_H
#define LUMORA_PLATFORM_HOST_SRC_PDF_CHARACTERS_H

namespace host {

// The PDF library also reads a vertical tab as white space, and what it reads decides which object a
// header makes: so do the readers here.
inline bool is_pdf_white_space(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

inline bool is_pdf_delimiter(int c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// A character of a name, number or keyword; -1 (past the end of the data) is none.
inline bool is_pdf_regular(int c)
{
    return c >= 0 && !is_pdf_white_space(c) && !is_pdf_delimiter(c);
}

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_PDF_CHARACTERS_H

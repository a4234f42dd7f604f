// Quoting of descriptor texts: taking a quoted token off the front, removing surrounding quotes, and
// quoting. Quotes are the quotation mark and the apostrophe; inside a text, a quotation mark is
// written doubled.
#ifndef LUMORA_RTL_TEXT_DESC_QUOTE_H
#define LUMORA_RTL_TEXT_DESC_QUOTE_H

#include "rtl/text/string_desc.h"

// When the text begins with a quote, it becomes the content up to the next same quote (or the end)
// and *rest, when given, what follows that closing quote. Any other text stays and *rest is cleared.
// 0 for an empty text, else 1.
int scan_take_quoted(String_desc* text, String_desc* rest);
int scan_take_quoted_w(String_desc* text, String_desc* rest);

// A text longer than two units whose first and last units are the same quote loses them; then every
// doubled quotation mark becomes one. 0 for an empty text, else 1.
int scan_unquote_w(String_desc* text);

// Quotes the text: quote, inner text with every quotation mark doubled, quote. The quote is a
// quotation mark when `quote` is set, else nothing; but a text of more than one unit that begins and
// ends with the same quote character uses that character twice as the quote, around the text between.
void scan_quote_w(String_desc* text, bool quote);

#endif  // LUMORA_RTL_TEXT_DESC_QUOTE_H

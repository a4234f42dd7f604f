// Internal to the text run-time: what the message-file loaders share.
#ifndef LUMORA_RTL_TEXT_MESSAGE_FILES_INTERNAL_H
#define LUMORA_RTL_TEXT_MESSAGE_FILES_INTERNAL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rtl/text/message_lookup.h"
#include "rtl/text/string_desc.h"

namespace msg_files {

// The abbreviated language name ("DEU") of the user's locale, and of the default locale of its
// primary language (de_CH gives "DES" and "DEU"), as the locale functions spell them; empty when the
// locale has none.
std::u16string user_language_abbreviation();
std::u16string primary_language_abbreviation();

// The units of a 16-bit descriptor; empty for null or an 8-bit one.
std::u16string text_of(const String_desc* d);

// ASCII and Latin letters in lower case, through the system's case tables.
std::u16string lower(std::u16string text);

// The link year as decimal text; none while no source of it is registered.
std::optional<std::u16string> link_year_text();

// The built-in product-name placeholders: a placeholder ("!{product}") and its text in each edition.
struct Product_name {
    const char16_t* placeholder;
    std::array<const char16_t*, msg_edition_count> names;
};
inline constexpr std::size_t product_name_count = 4;
extern const std::array<Product_name, product_name_count> product_names;

}  // namespace msg_files

#endif  // LUMORA_RTL_TEXT_MESSAGE_FILES_INTERNAL_H

// Colour-book names: spot colours of the printed colour books written in their many ways ("PANTONE 185 C",
// "Pantone 185C", "PANTONE_185_C", with leading zeros or an old edition's suffix) parsed into book, number
// and suffix, scored against each other, and rewritten into one normal form.
//
// Three books are known: PANTONE, HKS and HEXACHROME; a HEXACHROME name counts as a PANTONE name whose
// number keeps the word HEXACHROME. Prefixes, suffixes and numbers compare without regard to case.
#ifndef LUMORA_COLOR_SPOTLIB_BOOK_NAME_H
#define LUMORA_COLOR_SPOTLIB_BOOK_NAME_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "rtl/text/string_desc.h"

inline constexpr std::int32_t book_none = 0;
inline constexpr std::int32_t book_pantone = 1;
inline constexpr std::int32_t book_hks = 2;

// Match scores of book_compare and book_score.
inline constexpr std::int32_t book_score_equal = 100;       // the same text, ignoring case
inline constexpr std::int32_t book_score_same_suffix = 75;  // same book, number and suffix
inline constexpr std::int32_t book_score_same_number = 50;  // same book and number
inline constexpr std::int32_t book_score_none = 0;

// A parsed name. `number` views the parsed text, which must outlive the record.
struct Book_name {
    std::int32_t book = book_none;  // book_none, book_pantone (HEXACHROME too) or book_hks
    std::u16string_view number;     // the number part
    std::int32_t suffix = -1;       // index into the book's suffix list; -1 for none known
};

// The suffix lists by index: PANTONE "", "C", "U", "M", "S", "CVC", "CVU", "PC", "EC", "CV", "CVP",
// "CVS", "CVV", "CP", "UP"; HKS "", "K", "N", "E", "Z".
[[nodiscard]] std::u16string_view book_pantone_suffix(std::int32_t index) noexcept;
[[nodiscard]] std::u16string_view book_hks_suffix(std::int32_t index) noexcept;

// Parses a 16-bit name. A name without a book prefix has the whole text as its number and suffix -1.
// Never reads outside the text, whatever it holds.
void book_parse_name(Book_name* result, std::u16string_view text);

// 0 when the books or the numbers differ; else 75 when a has a known suffix and b the same index, else
// 50. The score goes to *score; the answer is score != 0.
bool book_compare(const Book_name& a, const Book_name& b, std::int32_t* score);
// 100 when the texts are equal ignoring case, else book_compare of their parses.
bool book_score(std::u16string_view a, std::u16string_view b, std::int32_t* score);

// A name parsed once and scored against many others, as book_score(name, other) scores it. A name
// without a book prefix scores 0 against every text it does not equal ignoring case (its number is the
// whole text, and a prefixed name differs in book), so the others are then not parsed at all. The
// text must outlive the record.
class Book_candidate {
public:
    explicit Book_candidate(std::u16string_view text);
    [[nodiscard]] std::int32_t score(std::u16string_view other) const;

private:
    std::u16string_view text_;
    Book_name parsed_;
};

[[nodiscard]] inline bool book_is_pantone(const Book_name& name) noexcept
{
    return name.book == book_pantone;
}
[[nodiscard]] inline bool book_is_hks(const Book_name& name) noexcept
{
    return name.book == book_hks;
}
[[nodiscard]] inline std::u16string_view book_number_text(const Book_name& name) noexcept
{
    return name.number;
}

// True when the 8-bit name (UTF-8 when well-formed, else Windows-1252) has a book prefix.
[[nodiscard]] bool book_is_book_color(std::string_view name);

// Rewrites a PANTONE name given a PANTONE suffix into "PANTONE <number>[ <suffix>]", an HKS name given an
// HKS suffix into "HKS <number>[ <suffix>]" (no suffix part when the given one is empty), as UTF-8, and
// answers 1. Any other name, or a suffix not given for its book: *out = the name, 0. The input is read as
// UTF-8 when well-formed, else as Windows-1252; the given suffixes are taken as they stand.
int book_normalize_name(std::string_view name, String_desc* out, std::optional<std::string_view> pantone_suffix,
                        std::optional<std::string_view> hks_suffix);

#endif  // LUMORA_COLOR_SPOTLIB_BOOK_NAME_H

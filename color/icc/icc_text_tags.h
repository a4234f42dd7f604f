// The three text tag types of ICC profiles: decoding any of them to a 16-bit text, and making the
// description tags the writers store.
//
//   'text' (ICC.1 clause 10.24): type, 4 reserved bytes, 8-bit text to the end of the tag.
//   'desc' (ICC.1:2001 textDescriptionType): type, reserved, ASCII count n (terminator included) at 8,
//          n bytes at 12, Unicode language code, Unicode count u, 2u bytes, then the script-code part
//          (2-byte code, 1-byte count, 67 bytes).
//   'mluc' (ICC.1 clause 10.13): type, reserved, record count at 8, record size at 12, 12-byte
//          records from 16 (language, country, length in bytes, offset from the tag start), UTF-16BE
//          text at the offsets.
#ifndef LUMORA_COLOR_ICC_ICC_TEXT_TAGS_H
#define LUMORA_COLOR_ICC_ICC_TEXT_TAGS_H

#include <cstdint>
#include <span>
#include <vector>

#include "rtl/text/string_desc.h"

// The text of a tag whose bytes are `tag`, as a 16-bit descriptor; `consumed` (when given) receives
// the bytes the element occupies, 0 when that cannot be told.
//   'mluc': the first record's text (whatever its language) when the record count is above 0;
//           consumed is the largest offset + length over the records.
//   'text': up to the first zero byte, at most size - 9 bytes, as ANSI; consumed the length + 9 (9
//           for a tag below 9 bytes, whose text is empty).
//   'desc': the first n - 1 ASCII bytes as ANSI; consumed n + 90 + 2u, or n + 92 when u is 0.
//   any other type: empty, consumed 0.
// A malformed tag (a record table, a record or an ASCII text that does not fit the tag) gives an
// empty text and consumed 0; a 'desc' tag cut short before its Unicode count keeps its text, with
// consumed 0.
String_desc icc_tag_text(std::span<const std::uint8_t> tag, std::uint64_t* consumed = nullptr);

// An 'mluc' tag with the one record "enUS" holding the 16-bit text, padded to a multiple of 4 (one
// zero unit more for an odd unit count): 28 + 2 x units bytes before padding. Empty when the text is
// too long for a tag or memory runs out.
std::vector<std::uint8_t> icc_make_mluc(const String_desc* text);

// The description tag for a profile of header version `version`: icc_make_mluc for ICC 4.0 and later
// (version above 0x03FFFFFF), else a zero-filled 'desc' tag with the text as ANSI (characters
// Windows-1252 cannot hold become '?'), its count = characters + 1, and empty Unicode and script-code
// parts: characters + 91 bytes, padded to a multiple of 4. Empty when the text is too long for a tag
// or memory runs out.
std::vector<std::uint8_t> icc_make_desc(const String_desc* text, std::uint32_t version);

#endif  // LUMORA_COLOR_ICC_ICC_TEXT_TAGS_H

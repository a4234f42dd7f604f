// Conversions between 8-bit and 16-bit descriptors: ANSI text (the system code page, Windows-1252)
// through the code-page functions, UTF-8 with the library's own encoder and lenient decoder, the
// UTF-8 test that chooses between UTF-8 and ANSI, and UTF-16 byte-order marks.
//
// Every conversion writes into a target of the other width and leaves the source alone. Results are
// 1, or 0 when no storage could be had (the library's allocator raises std::bad_alloc instead, so in
// practice storage failures arrive as that exception and the target is unchanged).
//
// UTF-8 as written by dsc_encode_utf8_n encodes each 16-bit unit by itself in 1, 2 or 3 bytes,
// surrogates included: a surrogate pair becomes two 3-byte sequences (the form the library's files
// have always held). dsc_encode_utf8_pairs_n writes a pair as the one 4-byte sequence that other UTF-8
// readers (Expat among them) require.
// UTF-8 as read here accepts any bytes: a 4-byte sequence becomes a surrogate pair, and malformed
// input gives defined units instead of a failure (see dsc_decode_utf8_w).
#ifndef LUMORA_RTL_TEXT_TEXT_ENCODING_H
#define LUMORA_RTL_TEXT_TEXT_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/text/string_desc.h"

// ---- ANSI (Windows-1252) to and from UTF-16.

// The ANSI text of the source as 16-bit units. A borrowed target first becomes empty owned.
int dsc_decode_ansi_w(String_desc* target, const String_desc* source);
// The decoding work itself: a null or empty source clears the target (a view becomes an empty view).
int dsc_decode_ansi_core_w(String_desc* target, const String_desc* source);
// The target is constructed empty owned, then decoded into.
int dsc_init_decode_ansi_w(String_desc* target, const String_desc* source);
// A null or empty string clears the target; otherwise it is decoded as a class-5 view.
int dsc_decode_ansi_cstr_w(String_desc* target, const char* text);
// The target is constructed empty owned, then receives the ANSI text of the 16-bit source.
// Characters Windows-1252 cannot hold become '?'.
int dsc_init_encode_ansi_n(String_desc* target, const String_desc* source);

// ---- UTF-8.

// The UTF-8 bytes of the 16-bit source, unit by unit. An empty source clears the target.
int dsc_encode_utf8_n(String_desc* target, const String_desc* source);
// The same, but a surrogate pair becomes the 4-byte sequence of its code point (a lone surrogate stays
// a 3-byte sequence). 0, with the target unchanged, when the bytes would exceed max_bytes.
int dsc_encode_utf8_pairs_n(String_desc* target, const String_desc* source,
                            std::size_t max_bytes = static_cast<std::size_t>(-1));
// The target is constructed empty owned, then encoded into; the status goes to *status when given.
String_desc* dsc_init_encode_utf8_n(String_desc* target, const String_desc* source, int* status = nullptr);

// The 16-bit units of UTF-8 bytes. Never fails on content: continuation bytes are taken as they
// come; a byte that cannot start a sequence (and a lead byte that is the last byte) becomes its value
// sign-extended to 16 bits (0x80..0xFF give 0xFF80..0xFFFF); a lead byte with fewer bytes left than
// its sequence wants is read as the longest sequence that fits. An empty source clears the target.
int dsc_decode_utf8_w(String_desc* target, const String_desc* source);
// The same decoding into a caller's buffer, for callers that keep the units elsewhere than in a
// descriptor. No sequence gives more units than it has bytes, so `out` must hold at least
// bytes.size() units (a smaller one gets nothing, and the answer 0). Returns the units written.
std::size_t dsc_decode_utf8_into(std::span<const char> bytes, std::span<char16_t> out) noexcept;
// The target is constructed empty owned, then decoded into; the status goes to *status when given.
String_desc* dsc_init_decode_utf8_w(String_desc* target, const String_desc* source, int* status = nullptr);

// 1 when the bytes pass the library's UTF-8 test, else 0: no continuation byte where a sequence
// should begin, continuation bytes where a sequence needs them (a sequence cut short by the end of the
// text fails), a 4-byte lead of 0xF0..0xF7. Overlong forms and encoded surrogates are not rejected.
int dsc_is_valid_utf8(const String_desc* source) noexcept;

// UTF-8 when the bytes pass the test, else ANSI: so ANSI text ending in a byte that would lead a
// UTF-8 sequence ("Rosé", "Weiß") reads as ANSI. Text meant as UTF-8 is decoded by dsc_decode_utf8_w,
// which still reads such a last byte as described there.
int dsc_decode_utf8_or_ansi_w(String_desc* target, const String_desc* source);

// ---- UTF-16 bytes.

// 1 when the bytes begin with a UTF-16 byte-order mark, *little_endian then 1 for FF FE and 0 for
// FE FF; else 0 and *little_endian untouched.
int dsc_detect_utf16_bom(const String_desc* source, int* little_endian) noexcept;

// UTF-16 text after a byte-order mark (an odd last byte is ignored), else the bytes as ANSI. An
// empty source clears the target.
int dsc_decode_bom_or_ansi_w(String_desc* target, const String_desc* source);

// The target becomes an owned copy of the UTF-16 units held in the bytes, in the given byte order.
// Reads count units, so the bytes must hold at least 2 * count of them (fewer are refused with 0).
int dsc_set_utf16_w(String_desc* target, std::size_t count, std::span<const std::uint8_t> bytes, int little_endian);

#endif  // LUMORA_RTL_TEXT_TEXT_ENCODING_H

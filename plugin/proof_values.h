// What a proof's information values mean, apart from the viewer: the numbers they hold, the name in
// the approval keywords, the decoding of a stored text string, and the signature that makes a
// document a valid proof.
//
// The signature is "%08x%08x" of two Adler-32 sums (RFC 1950 clause 9): one over the nine
// checksummed information values, one over the output-intent profile's bytes. The values enter one
// of two text sums, either of which may have been used to make the signature: the 16-bit sum takes
// each value's 16-bit units as little-endian byte pairs, the 8-bit sum its stored bytes up to the
// first zero byte.
//
// Pure functions over bytes; any thread.
#ifndef LUMORA_PLUGIN_PROOF_VALUES_H
#define LUMORA_PLUGIN_PROOF_VALUES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"

// ---- Numbers. A value parses only when the whole text, blanks (space, TAB) around allowed, is the
// number; anything else leaves *out untouched and answers false, so the caller keeps its default.

// Decimal digits only (no sign) that fit 32 bits.
bool proof_parse_unsigned(std::string_view text, std::uint32_t* out) noexcept;
// An optional '+' or '-', then decimal digits that fit a signed 32-bit number.
bool proof_parse_signed(std::string_view text, std::int32_t* out) noexcept;
// proof_parse_signed, above 0: a tile size.
bool proof_parse_positive(std::string_view text, std::int32_t* out) noexcept;
// A real number that begins the text, read as the number text routines read it; finite values only.
bool proof_parse_float(std::string_view text, float* out) noexcept;

// ---- Approval keywords.

// The name in "...ONRELEASE_BUT=\"name\"...": the text after the first "ONRELEASE_BUT=\"" (exact
// case) up to the next double quote character. False, *out untouched, without both.
bool proof_parse_release_but_name(std::string_view value, std::string* out);

// ---- Text strings.

// A stored PDF text string as 16-bit text without re-encoding: after the byte-order mark FE FF the
// UTF-16BE units (an odd last byte dropped), else every byte as ANSI (Windows-1252).
void proof_decode_text_string(std::string_view bytes, String_desc* out);

// ---- The signature.

struct Proof_checksums {
    std::uint32_t text16 = 1;   // the 16-bit text sum
    std::uint32_t text8 = 1;    // the 8-bit text sum
    std::uint32_t profile = 1;  // the output-intent profile's sum
};

// Adds the 16-bit text's units, each as its low byte then its high byte.
void proof_add_text16(Proof_checksums* sums, const String_desc* text);
// Adds the bytes up to the first zero byte.
void proof_add_text8(Proof_checksums* sums, std::string_view bytes);
void proof_add_profile(Proof_checksums* sums, std::span<const std::uint8_t> bytes);

// "%08x%08x": lower-case hexadecimal, zero-filled.
std::string proof_signature_text(std::uint32_t text_sum, std::uint32_t profile_sum);
// True when the signature equals, byte for byte, the text of the 16-bit sum or of the 8-bit sum with
// the profile sum. A signature is exactly 16 characters.
bool proof_signature_matches(const Proof_checksums& sums, std::string_view signature);

#endif  // LUMORA_PLUGIN_PROOF_VALUES_H

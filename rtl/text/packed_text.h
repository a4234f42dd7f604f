// Packed texts: a text stored in a byte buffer as a little-endian 32-bit count (bytes for 8-bit text,
// units for 16-bit text), the text, and zero padding up to a multiple of 4 bytes. 16-bit units are
// stored little-endian.
#ifndef LUMORA_RTL_TEXT_PACKED_TEXT_H
#define LUMORA_RTL_TEXT_PACKED_TEXT_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/text/string_desc.h"

// The bytes util_pack_text / _w write for the text: 0 for an empty text.
std::size_t util_packed_text_size(const String_desc* text) noexcept;
std::size_t util_packed_text_size_w(const String_desc* text) noexcept;

// Writes the packed text at the start of the destination and returns the bytes written. An empty text
// writes nothing; a destination too small for the whole packed text is left untouched. Both give 0.
std::size_t util_pack_text(const String_desc* text, std::span<std::uint8_t> destination) noexcept;
std::size_t util_pack_text_w(const String_desc* text, std::span<std::uint8_t> destination) noexcept;

// Reads the packed text at the byte offset into *output as an owned copy. An offset of 0 means no
// text and does nothing (1). The count is checked against the bytes after the offset: a packed text
// that does not lie wholly inside the buffer gives 0 and leaves *output untouched.
int util_unpack_text(std::span<const std::uint8_t> buffer, std::size_t offset, String_desc* output);
int util_unpack_text_w(std::span<const std::uint8_t> buffer, std::size_t offset, String_desc* output);

#endif  // LUMORA_RTL_TEXT_PACKED_TEXT_H

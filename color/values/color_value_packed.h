// The packed binary form of a colour value and its chain of alternates.
//
// Every number is a VAX F_floating word (rtl/text/vax_float.h) in a little-endian 32-bit word. A
// chain is its parts one behind the other, each starting on a 4-byte boundary. A part in the long form
// (byte offsets):
//
//    0  16  the channels Y, M, C, K
//   16   2  the part's length in bytes: 64 + the name length rounded up to 4 (the next part's offset)
//   18   1  kind (0-6)
//   19   1  bit 0: another part follows; bits 1-3: definition space
//   20   4  tint
//   24   2  the name's offset in 4-byte words (16, that is byte 64) when the part has a name, else 0
//   26   2  the name's length in bytes
//   28   4  zero
//   32  32  the four definition words, then the four secondary words
//   64   n  the name's bytes without terminator, zero-padded to a multiple of 4
//
// The short form is the first 16 bytes alone: the channels of a process colour. The reader tells it
// from the long form by the size it is given (at most 16 bytes left), so only the last part of a chain
// can be short: a process part, or a spot without a name, is written short exactly when no part
// follows it. Everything else is written long.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_PACKED_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_PACKED_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "color/values/color_value.h"

inline constexpr std::size_t cval_packed_short_size = 16;
inline constexpr std::size_t cval_packed_header_size = 64;

// The bytes cval_pack writes for the value and its chain: per part 16 (short form) or 64 + the name
// length rounded up to 4.
[[nodiscard]] std::size_t cval_packed_size(const Color_value* v) noexcept;

// Writes the value and its chain into the buffer's first cval_packed_size(v) bytes, zero-filled first,
// and returns that count. A buffer smaller than that is refused: 0, and the buffer is untouched.
// Reals outside the VAX range are written saturated with their sign, NaN as 0.
[[nodiscard]] std::size_t cval_pack(const Color_value* v, std::span<std::uint8_t> buffer) noexcept;

// Reads a value and its chain from the buffer's whole 4-byte words; the buffer must be exactly what
// cval_pack wrote (its size tells the short form from the long one). Each part's length (at least 64,
// a multiple of 4, inside the bytes that remain), its name (inside the part), its kind (0-6) and the
// next part's place are checked against the size; no byte outside the buffer is read. The flag bits
// 0-15 come back cleared, the channels-valid bit set and the derived mark clear. A name read into a
// part keeps the part's kind; an unnamed spot comes back as process CMYK.
// True on success; false when the buffer is malformed or storage runs out, *v then untouched.
[[nodiscard]] bool cval_unpack(std::span<const std::uint8_t> buffer, Color_value* v) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_PACKED_H

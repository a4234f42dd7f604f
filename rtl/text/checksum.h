// Adler-32 checksums (RFC 1950, section 9): the proof checksum and the file checksum are built on it.
#ifndef LUMORA_RTL_TEXT_CHECKSUM_H
#define LUMORA_RTL_TEXT_CHECKSUM_H

#include <cstddef>
#include <cstdint>

// The start value of a fresh checksum.
inline constexpr std::uint32_t util_adler32_start = 1;

// The running checksum `adler` carried over the length bytes of the buffer. A null buffer returns the
// start value, so util_adler32_checksum(0, nullptr, 0) begins a checksum.
std::uint32_t util_adler32_checksum(std::uint32_t adler, const std::uint8_t* buffer, std::size_t length) noexcept;

#endif  // LUMORA_RTL_TEXT_CHECKSUM_H

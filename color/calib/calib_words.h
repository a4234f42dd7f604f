// Internal to the calibration library: the 32-bit words of the binary curve and limit blocks, the
// owner of the files they are read from, and the number text of their XML attributes.
//
// The blocks are little-endian as written; a reader asked to swap reverses the bytes of every word
// after reading (blocks written on a big-endian machine).
#ifndef LUMORA_COLOR_CALIB_CALIB_WORDS_H
#define LUMORA_COLOR_CALIB_CALIB_WORDS_H

#include <bit>
#include <cstdint>
#include <memory>

#include "rtl/system/file_handle.h"
#include "rtl/text/byte_buffer.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The owner of an open file handle: closes it on every path.
struct Calib_file_closer {
    void operator()(File_handle* handle) const noexcept { static_cast<void>(file_close(handle)); }
};
using Calib_file_ptr = std::unique_ptr<File_handle, Calib_file_closer>;

// Appends the word, least significant byte first. False when the buffer cannot grow (the word is not
// appended).
[[nodiscard]] bool calib_append_word(Byte_buffer& buffer, std::uint32_t word);
[[nodiscard]] inline bool calib_append_float(Byte_buffer& buffer, float value)
{
    return calib_append_word(buffer, std::bit_cast<std::uint32_t>(value));
}

// Stores the word at `at`, least significant byte first (the byte order of the blocks as written).
inline void calib_put_word(std::uint8_t* at, std::uint32_t word) noexcept
{
    at[0] = static_cast<std::uint8_t>(word);
    at[1] = static_cast<std::uint8_t>(word >> 8);
    at[2] = static_cast<std::uint8_t>(word >> 16);
    at[3] = static_cast<std::uint8_t>(word >> 24);
}

// Reads one word with file_read, byte-reversed when swap is non-zero. The read's status; *out is set
// only on success.
[[nodiscard]] Cond_value calib_read_word(File_handle* file, int swap, std::uint32_t* out);

// The float as the "!.7F" directive writes it (at most seven decimals, trailing zeros dropped), as
// 16-bit text for an XML attribute.
void calib_float_text_w(String_desc* out, float value);

#endif  // LUMORA_COLOR_CALIB_CALIB_WORDS_H

/*
 * Converts 32-bit words to and from their little-endian bytes through shifts, which makes the
 * result independent of the host's byte order, and formats floats as attribute text.
 */
#include "color/calib/calib_words.h"

#include <array>
#include <utility>

#include "rtl/text/fao_format.h"

// For example, 0x01020304 is appended as the bytes 04 03 02 01.
bool calib_append_word(Byte_buffer& buffer, std::uint32_t word)
{
    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                               static_cast<std::uint8_t>(word >> 16),
                                               static_cast<std::uint8_t>(word >> 24)};
    return buffer.append(bytes.data(), 4) == 1;
}

Cond_value calib_read_word(File_handle* file, int swap, std::uint32_t* out)
{
    std::array<std::uint8_t, 4> bytes{};
    const Cond_value status = file_read(file, bytes.data(), 4);
    if (!cond_ok(status)) {
        return status;
    }
    // Reversing the bytes first lets one assembly serve both orders: 01 02 03 04 gives 0x04030201
    // without a swap and 0x01020304 with one.
    if (swap != 0) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
    *out = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return status;
}

void calib_float_text_w(String_desc* out, float value)
{
    fao_format_w(out, u"!.7F", value);
}

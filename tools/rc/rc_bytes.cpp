/*
 * Writes integers least significant byte first and reads them back by offset. The wider writes go
 * through u8, and the reads of one, two and four bytes go through range, so the bounds check is in
 * one place. A failed check ends in fail, which throws Rc_error with the reader's label in front.
 */
#include "tools/rc/rc_bytes.h"

#include "tools/rc/rc_model.h"

namespace rc {

void Byte_writer::u16(std::uint32_t value)
{
    u8(value & 0xFFU);
    u8((value >> 8) & 0xFFU);
}

void Byte_writer::u32(std::uint32_t value)
{
    u16(value & 0xFFFFU);
    u16(value >> 16);
}

void Byte_writer::text(std::u16string_view text, bool terminate)
{
    for (const char16_t unit : text) {
        u16(unit);
    }
    if (terminate) {
        u16(0);
    }
}

void Byte_writer::align(std::size_t boundary)
{
    // The boundary must not be zero. With 6 bytes written and a boundary of 4, two zeros follow.
    while (bytes_.size() % boundary != 0) {
        bytes_.push_back(0);
    }
}

void Byte_writer::patch_u16(std::size_t offset, std::uint32_t value)
{
    bytes_.at(offset) = static_cast<std::uint8_t>(value & 0xFFU);
    bytes_.at(offset + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFFU);
}

std::uint8_t Byte_reader::u8(std::size_t offset) const
{
    return range(offset, 1)[0];
}

std::uint16_t Byte_reader::u16(std::size_t offset) const
{
    const auto b = range(offset, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t Byte_reader::u32(std::size_t offset) const
{
    const auto b = range(offset, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::span<const std::uint8_t> Byte_reader::range(std::size_t offset, std::size_t count) const
{
    // The first test keeps the subtraction from wrapping, and no sum is formed that could
    // overflow. For 10 bytes, offset 8 and count 4, 4 > 2 fails.
    if (offset > data_.size() || count > data_.size() - offset) {
        fail("truncated data");
    }
    return data_.subspan(offset, count);
}

void Byte_reader::fail(const std::string& message) const
{
    throw Rc_error(what_ + ": " + message);
}

}  // namespace rc

// Bounds-checked reads of little-endian values at offsets of a byte span: how the stand-ins read
// resource data, version blocks and ELF headers, none of which they may trust.
#ifndef LUMORA_PLATFORM_WIN_SRC_LE_READER_H
#define LUMORA_PLATFORM_WIN_SRC_LE_READER_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace win::detail {

class Le_reader {
public:
    explicit Le_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }

    // True when `count` bytes start at `offset` (checked in subtraction form).
    bool has(std::size_t offset, std::size_t count) const
    {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    // Each answers false, leaving `out` alone, when the value does not lie within the span.
    bool u16(std::size_t offset, std::uint16_t& out) const
    {
        std::uint64_t v = 0;
        if (!read(offset, 2, v)) {
            return false;
        }
        out = static_cast<std::uint16_t>(v);
        return true;
    }

    bool u32(std::size_t offset, std::uint32_t& out) const
    {
        std::uint64_t v = 0;
        if (!read(offset, 4, v)) {
            return false;
        }
        out = static_cast<std::uint32_t>(v);
        return true;
    }

    bool i32(std::size_t offset, std::int32_t& out) const
    {
        std::uint32_t v = 0;
        if (!u32(offset, v)) {
            return false;
        }
        out = static_cast<std::int32_t>(v);
        return true;
    }

    bool u64(std::size_t offset, std::uint64_t& out) const { return read(offset, 8, out); }

    // The sub-span, or false.
    bool range(std::size_t offset, std::size_t count, std::span<const std::uint8_t>& out) const
    {
        if (!has(offset, count)) {
            return false;
        }
        out = bytes_.subspan(offset, count);
        return true;
    }

private:
    bool read(std::size_t offset, std::size_t width, std::uint64_t& out) const
    {
        if (!has(offset, width)) {
            return false;
        }
        std::uint64_t v = 0;
        for (std::size_t i = width; i-- > 0;) {
            v = (v << 8) | bytes_[offset + i];
        }
        out = v;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
};

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_LE_READER_H

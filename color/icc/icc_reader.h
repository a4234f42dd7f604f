// The one way this module reads and writes profile bytes: bounds-checked big-endian access at offsets
// inside a byte span (the conversion-data reader uses it too, with its little-endian words).
//
// ICC images are read in place, by offsets that the image itself supplies (tag offsets, record
// offsets, CLUT offsets). Every such offset and size comes from outside, so each access checks
// `offset + count <= size` in subtraction form with 64-bit operands; a read that does not fit answers
// false (or an empty span) and leaves its output untouched. No caller computes addresses itself.
#ifndef LUMORA_COLOR_ICC_ICC_READER_H
#define LUMORA_COLOR_ICC_ICC_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

class Icc_reader {
public:
    constexpr Icc_reader() noexcept = default;
    constexpr explicit Icc_reader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    constexpr std::size_t size() const noexcept { return bytes_.size(); }
    constexpr std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

    // True when count bytes starting at offset lie inside the span.
    constexpr bool has(std::uint64_t offset, std::uint64_t count) const noexcept
    {
        const std::uint64_t size = bytes_.size();
        return offset <= size && count <= size - offset;
    }

    bool u8(std::uint64_t offset, std::uint8_t& out) const noexcept
    {
        if (!has(offset, 1)) {
            return false;
        }
        out = bytes_[static_cast<std::size_t>(offset)];
        return true;
    }

    bool u16(std::uint64_t offset, std::uint16_t& out) const noexcept
    {
        std::uint8_t b[2];
        if (!copy(offset, b)) {
            return false;
        }
        out = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
        return true;
    }

    bool u32(std::uint64_t offset, std::uint32_t& out) const noexcept { return word32(offset, out, true); }

    // Little-endian words, for the library's own binary files (conversion data) read through this
    // same reader.
    bool u16_le(std::uint64_t offset, std::uint16_t& out) const noexcept
    {
        std::uint8_t b[2];
        if (!copy(offset, b)) {
            return false;
        }
        out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }

    // The four bytes in the opposite order: the byte-reversed images some writers keep in memory.
    bool u32_le(std::uint64_t offset, std::uint32_t& out) const noexcept { return word32(offset, out, false); }

    // The sub-range [offset, offset + count), or nothing when it does not fit.
    std::optional<std::span<const std::uint8_t>> range(std::uint64_t offset, std::uint64_t count) const noexcept
    {
        if (!has(offset, count)) {
            return std::nullopt;
        }
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }

    // Everything from offset to the end, or nothing when offset is past the end.
    std::optional<std::span<const std::uint8_t>> tail(std::uint64_t offset) const noexcept
    {
        if (offset > bytes_.size()) {
            return std::nullopt;
        }
        return bytes_.subspan(static_cast<std::size_t>(offset));
    }

private:
    bool word32(std::uint64_t offset, std::uint32_t& out, bool big_endian) const noexcept
    {
        std::uint8_t b[4];
        if (!copy(offset, b)) {
            return false;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | b[big_endian ? i : 3 - i];
        }
        out = value;
        return true;
    }

    template <std::size_t N>
    bool copy(std::uint64_t offset, std::uint8_t (&out)[N]) const noexcept
    {
        if (!has(offset, N)) {
            return false;
        }
        std::memcpy(out, bytes_.subspan(static_cast<std::size_t>(offset), N).data(), N);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
};

// The writing side, for images this module lays out itself (edited directories, made tags): each
// store checks that it lands inside the span and answers false otherwise.
class Icc_store {
public:
    constexpr explicit Icc_store(std::span<std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    constexpr std::size_t size() const noexcept { return bytes_.size(); }

    bool u16(std::uint64_t offset, std::uint16_t value) const noexcept
    {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        return put(offset, b);
    }

    bool u32(std::uint64_t offset, std::uint32_t value) const noexcept
    {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        return put(offset, b);
    }

    // Little-endian words, for the library's own binary records (packed colour values).
    bool u16_le(std::uint64_t offset, std::uint16_t value) const noexcept
    {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        return put(offset, b);
    }

    bool u32_le(std::uint64_t offset, std::uint32_t value) const noexcept
    {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        return put(offset, b);
    }

    bool put(std::uint64_t offset, std::span<const std::uint8_t> source) const noexcept
    {
        const std::uint64_t size = bytes_.size();
        const std::size_t count = source.size();
        // No object is larger than PTRDIFF_MAX; saying so keeps the compiler's size analysis exact.
        if (offset > size || count > size - offset || count > static_cast<std::size_t>(PTRDIFF_MAX)) {
            return false;
        }
        if (count != 0) {
            std::memcpy(bytes_.subspan(static_cast<std::size_t>(offset)).data(), source.data(), count);
        }
        return true;
    }

    bool zero(std::uint64_t offset, std::uint64_t count) const noexcept
    {
        const std::uint64_t size = bytes_.size();
        if (offset > size || count > size - offset) {
            return false;
        }
        if (count != 0) {
            std::memset(bytes_.subspan(static_cast<std::size_t>(offset)).data(), 0, static_cast<std::size_t>(count));
        }
        return true;
    }

private:
    std::span<std::uint8_t> bytes_;
};

#endif  // LUMORA_COLOR_ICC_ICC_READER_H

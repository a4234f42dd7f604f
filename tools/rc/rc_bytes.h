// Little-endian byte building and bounds-checked reading for the resource formats.
#ifndef LUMORA_TOOLS_RC_RC_BYTES_H
#define LUMORA_TOOLS_RC_RC_BYTES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rc {

// Appends little-endian values; Windows resource structures are little-endian throughout.
class Byte_writer {
public:
    void u8(std::uint32_t value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }
    void u16(std::uint32_t value);
    void u32(std::uint32_t value);
    // UTF-16 units, then a 0 unit when asked.
    void text(std::u16string_view text, bool terminate);
    void raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Zero bytes up to the next multiple of `boundary`.
    void align(std::size_t boundary);
    // Overwrites the 16-bit value at `offset`, which must lie within what was written.
    void patch_u16(std::size_t offset, std::uint32_t value);

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads little-endian values at offsets of a byte span; every read past the end raises Rc_error
// naming `what` (the file being read).
class Byte_reader {
public:
    Byte_reader(std::span<const std::uint8_t> data, std::string what) : data_(data), what_(std::move(what)) {}

    std::uint8_t u8(std::size_t offset) const;
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    // `count` bytes from `offset`, checked in subtraction form.
    std::span<const std::uint8_t> range(std::size_t offset, std::size_t count) const;
    std::size_t size() const { return data_.size(); }
    [[noreturn]] void fail(const std::string& message) const;

private:
    std::span<const std::uint8_t> data_;
    std::string what_;
};

}  // namespace rc

#endif  // LUMORA_TOOLS_RC_RC_BYTES_H

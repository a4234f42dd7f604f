// Byte_buffer: a growable byte buffer whose capacity grows in steps of 64 KiB, for downloads and
// other byte streams collected piece by piece (the plug-in's tile download hands it to http_get
// through byte_buffer_append; the curve and density-limit writers append their binary blocks).
//
// The buffer owns its bytes. Counts are 32-bit: a size the buffer cannot describe is refused (0),
// and so is storage the allocator cannot give; either way the buffer is left as it was.
#ifndef LUMORA_RTL_TEXT_BYTE_BUFFER_H
#define LUMORA_RTL_TEXT_BYTE_BUFFER_H

#include <cstdint>
#include <memory>

// The step the capacity grows by.
inline constexpr std::uint32_t byte_buffer_step = 65536;

class Byte_buffer {
public:
    Byte_buffer() noexcept = default;
    ~Byte_buffer();
    Byte_buffer(const Byte_buffer&) = delete;
    Byte_buffer& operator=(const Byte_buffer&) = delete;

    // Room for n bytes: a capacity below n grows by the shortfall rounded up to the next step
    // (reserve(10) on an empty buffer gives 65536; then reserve(65537) gives 131072). The used bytes
    // move to a new block of the capacity either way. 1, or 0 with the buffer unchanged.
    [[nodiscard]] int reserve(std::uint32_t n);
    // Appends n bytes (reserving used + n when the capacity is smaller). 1, or 0 with the buffer
    // unchanged.
    [[nodiscard]] int append(const void* bytes, std::uint32_t n);

    std::uint32_t used() const noexcept { return used_; }
    std::uint32_t capacity() const noexcept { return capacity_; }
    // The bytes in use; null when the buffer holds none. Borrowed until the buffer next changes.
    const std::uint8_t* data() const noexcept { return data_.get(); }

    // Hands the bytes and their count to the caller and leaves the buffer empty.
    std::unique_ptr<std::uint8_t[]> release(std::uint32_t* used) noexcept;

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::uint32_t capacity_ = 0;
    std::uint32_t used_ = 0;
};

// The data-callback form of append: `buffer` is a Byte_buffer. 1, or 0 when the bytes could not be
// kept.
int byte_buffer_append(void* buffer, const void* bytes, std::uint32_t n);

#endif  // LUMORA_RTL_TEXT_BYTE_BUFFER_H
